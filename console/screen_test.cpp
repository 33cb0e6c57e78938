#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/blink.h"
#include "console/message.h"
#include "test/chars.h"

namespace {

std::string row_text(int y) {
  char buf[1100];
  con_virtual_row(y, buf, sizeof buf);
  return buf;
}

// The screen on the virtual console, sized as scr_setup sizes it, but
// without the blink thread, so that every console call is the test's own.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { use_console(80, 25); }
  void TearDown() override { scr_reset_for_test(); }
  void use_console(int columns, int rows) {
    scr_reset_for_test();
    con_use_virtual(columns, rows);
    screen.console = con_open_output();
    scr_set_size(25, 80);
    con_virtual_reset_counts();
  }
};

TEST_F(ScreenTest, ColourTable) {
  struct Row {
    int color;
    CellColor stored;
    int blinking;
  };
  const Row rows[] = {
      {0x0017, 0x1717, 0}, {0xFF17, 0x1117, 1}, {0xBB17, 0x7117, 1},
      {0xFFB4, 0x4BB4, 1}, {0xFF00, 0x0000, 0}, {0xBB00, 0x0000, 0},
      {0x3017, 0x3017, 1}, {0x12345617, 0x5617, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.color);
    EXPECT_EQ(color_normalize(r.color), r.stored);
    scr_put_cell('x', r.color, 3, 3);
    EXPECT_EQ(scr_shadow_color(2 * 80 + 2), r.stored);
    EXPECT_EQ(screen.blink_count.load(), r.blinking);
    EXPECT_EQ(con_virtual_attr(2, 2), r.stored & 0xFF);
  }
}

TEST_F(ScreenTest, RedrawOfAnUnchangedCellMakesNoCall) {
  scr_put_cell('A', 0x17, 1, 1);
  EXPECT_EQ(con_virtual_counts().writes(), 2);
  scr_put_cell('A', 0x17, 1, 1);
  EXPECT_EQ(con_virtual_counts().writes(), 2);
  // Only the half that changed is written.
  con_virtual_reset_counts();
  scr_put_cell('A', 0x1F, 1, 1);
  EXPECT_EQ(con_virtual_counts().write_attributes, 1);
  EXPECT_EQ(con_virtual_counts().write_chars, 0);
  scr_put_cell('B', 0x1F, 1, 1);
  EXPECT_EQ(con_virtual_counts().write_attributes, 1);
  EXPECT_EQ(con_virtual_counts().write_chars, 1);
  EXPECT_EQ(con_virtual_char(0, 0), 'B');
  EXPECT_EQ(con_virtual_attr(0, 0), 0x1F);
}

TEST_F(ScreenTest, ChangedTextRunCostsExactlyTwoCalls) {
  scr_put_text("Hello, screen", 0x17, 4, 10);
  EXPECT_EQ(con_virtual_counts().writes(), 2);
  scr_put_text("Hello, screen", 0x17, 4, 10);
  EXPECT_EQ(con_virtual_counts().writes(), 2);
  con_virtual_reset_counts();
  scr_put_text("Hello, Screen", 0x17, 4, 10);  // one character differs
  ConWriteRecord log[4];
  ASSERT_EQ(con_virtual_write_log(log, 4), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(log[i].n, 13);  // the whole run, not just the changed cell
    EXPECT_EQ(log[i].at.x, 9);
    EXPECT_EQ(log[i].at.y, 3);
  }
  EXPECT_TRUE(log[0].attributes);
  EXPECT_FALSE(log[1].attributes);
  EXPECT_EQ(row_text(3).substr(9, 13), "Hello, Screen");
}

TEST_F(ScreenTest, TextsAreClippedAndCut) {
  struct Row {
    const char* name;
    const char* text;
    int row;
    int column;
    int drawn;  // cells written, 0 for no call
    const char* shown;  // the row's last characters
  };
  const Row rows[] = {
      {"clipped at the right edge", "ABCDE", 2, 78, 3, "  ABC"},
      {"fits exactly", "ABCDE", 2, 76, 5, "ABCDE"},
      {"starts past the edge", "ABCDE", 2, 81, 0, "     "},
      {"empty text", "", 2, 1, 0, "     "},
      {"row 0", "ABCDE", 0, 1, 0, "     "},
      {"row 26", "ABCDE", 26, 1, 0, "     "},
      {"column 0", "ABCDE", 2, 0, 0, "     "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    use_console(80, 25);
    scr_put_text(r.text, 0x17, r.row, r.column);
    EXPECT_EQ(row_text(1).substr(75), r.shown);
    EXPECT_EQ(row_text(2).substr(0, 5), "     ");  // never wraps
    ConWriteRecord log[4];
    int n = con_virtual_write_log(log, 4);
    if (r.drawn == 0) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_EQ(n, 2);
    EXPECT_EQ(log[0].n, r.drawn);
    EXPECT_EQ(log[1].n, r.drawn);
  }
}

// Texts read as UTF-8 take a cell per character and two per wide one; the
// cells behind them do not shift. Texts that are not UTF-8 (Latin-1, code
// page 437), and every text without a UTF-8 locale, take a cell per byte,
// as they always did.
TEST_F(ScreenTest, TextsTakeTheCellsOfTheirCharacters) {
  struct Case {
    const char* name;
    bool locale;
    const char* text;
    int cells;           // cells of the text
    std::string shown;   // the row from column 3 as the console holds it
  };
  const Case cases[] = {
      {"UTF-8 name", true, "H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL", 15,
       "H\xC3\xA4mmer Gr\xC3\xB6\xC3\x9F" "e XL|"},
      {"wide characters", true, "\xE4\xB8\xAD\xE6\x96\x87 ok", 7, "\xE4\xB8\xAD\xE6\x96\x87 ok|"},
      {"a combining mark shows as a replacement", true, "o\xCC\x88", 2, "o\xEF\xBF\xBD|"},
      {"a C1 control shows as a replacement", true, "a\xC2\x85" "b", 3, "a\xEF\xBF\xBD" "b|"},
      {"Latin-1 name byte by byte", true, "M\xFCller", 6, "M\xFCller|"},
      {"code page 437 name byte by byte", true, "H\x84mmer", 6, "H\x84mmer|"},
      {"UTF-8 bytes without a UTF-8 locale", false, "H\xC3\xA4mmer", 7, "H\xC3\xA4mmer|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_chars::Locale locale(c.locale);
    use_console(80, 25);
    scr_put_text("..........................", 0x17, 5, 1);
    con_virtual_reset_counts();
    scr_put_text(c.text, 0x1F, 5, 3);
    scr_put_text("|", 0x17, 5, 3 + c.cells);
    EXPECT_EQ(row_text(4).substr(2, c.shown.size()), c.shown);
    EXPECT_EQ(con_virtual_attr(2 + c.cells - 1, 4), 0x1F);
    EXPECT_EQ(con_virtual_attr(2 + c.cells, 4), 0x17);
    // The text's run is still two calls, over its cells.
    ConWriteRecord log[4];
    ASSERT_EQ(con_virtual_write_log(log, 4), 4);
    EXPECT_EQ(log[0].n, c.cells);
    EXPECT_EQ(log[1].n, c.cells);
  }
}

// A cell drawn over half of a wide character blanks the other half, in the
// shadow and on the console, so the two never disagree; a wide character
// that would cross the right edge is a blank.
TEST_F(ScreenTest, WideCharactersStayWhole) {
  test_chars::Locale locale;
  const char* wide = "\xE4\xB8\xAD";  // 中
  scr_put_text("ab\xE4\xB8\xAD" "cd", 0x17, 3, 1);
  ASSERT_EQ(row_text(2).substr(0, 7), "ab\xE4\xB8\xAD" "cd");
  scr_put_cell('X', 0x17, 3, 4);  // the right half
  EXPECT_EQ(row_text(2).substr(0, 6), "ab Xcd");
  EXPECT_EQ(con_virtual_char(2, 2), ConChar{' '});

  scr_put_text(wide, 0x17, 3, 3);
  scr_put_text("Y", 0x17, 3, 3);  // the left half
  EXPECT_EQ(row_text(2).substr(0, 6), "abY cd");

  scr_put_text(wide, 0x17, 3, 3);
  scr_put_text(wide, 0x17, 3, 4);  // a wide character over the right half
  EXPECT_EQ(row_text(2).substr(0, 7), "ab \xE4\xB8\xAD" "d");

  scr_put_text(wide, 0x17, 3, 80);  // no room for the right half
  EXPECT_EQ(con_virtual_char(79, 2), ConChar{' '});
  scr_put_cell(static_cast<int>(kConCharUnicode | kConCharWide | 0x4E2D), 0x17, 4, 10);
  EXPECT_EQ(row_text(3).substr(9, 3), wide);
  EXPECT_EQ(con_virtual_char(10, 3), kConCharWideRight);
  scr_put_cell(static_cast<int>(kConCharUnicode | kConCharWide | 0x4E2D), 0x17, 4, 80);
  EXPECT_EQ(con_virtual_char(79, 3), ConChar{' '});

  // Redrawing the same wide character makes no call.
  con_virtual_reset_counts();
  scr_put_text(wide, 0x17, 4, 10);
  EXPECT_EQ(con_virtual_counts().writes(), 0);
}

// scr_put_row draws the text within its row and blanks the rest of the
// row: a wide character at the right edge and a longer earlier text go,
// in one run of two calls; an unchanged row makes none.
TEST_F(ScreenTest, PutRowBlanksTheRestOfTheRow) {
  test_chars::Locale locale;
  const std::string wide_row = std::string(71, 'w') + "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD";
  scr_put_text(wide_row.c_str(), 0x17, 6, 5);  // to column 80: the last one is left out
  EXPECT_EQ(row_text(5), std::string(4, ' ') + std::string(71, 'w') +
                             "\xE4\xB8\xAD\xE4\xB8\xAD" " ");
  con_virtual_reset_counts();
  scr_put_row("Alpha", 0x1F, 6, 5);
  EXPECT_EQ(row_text(5), std::string(4, ' ') + "Alpha" + std::string(71, ' '));
  EXPECT_EQ(con_virtual_attr(79, 5), 0x1F);
  EXPECT_EQ(con_virtual_attr(3, 5), 7);  // before the start: untouched
  ConWriteRecord log[4];
  ASSERT_EQ(con_virtual_write_log(log, 4), 2);
  EXPECT_EQ(log[0].n, 76);
  EXPECT_EQ(log[0].at.x, 4);
  con_virtual_reset_counts();
  scr_put_row("Alpha", 0x1F, 6, 5);
  EXPECT_EQ(con_virtual_counts().writes(), 0);
  // A text longer than the row is clipped as scr_put_text clips it.
  scr_put_row(wide_row.c_str(), 0x17, 7, 5);
  EXPECT_EQ(row_text(6), std::string(4, ' ') + std::string(71, 'w') +
                             "\xE4\xB8\xAD\xE4\xB8\xAD" " ");
}

// scr_put_chars counts characters of the whole text by its rule.
TEST_F(ScreenTest, PutCharsCountsCharacters) {
  test_chars::Locale locale;
  scr_put_chars("\xC3\xA4\xC3\xB6\xC3\xBC", 2, 0x17, 1, 1);
  EXPECT_EQ(row_text(0).substr(0, 5), "\xC3\xA4\xC3\xB6 ");
  scr_put_chars("\xE4\xF6\xFC\xC3", 2, 0x17, 2, 1);  // Latin-1: bytes
  EXPECT_EQ(row_text(1).substr(0, 3), "\xE4\xF6 ");
}

TEST_F(ScreenTest, BlankAndPutCharsLimits) {
  scr_blank(2000, 0x17, 5, 1);
  ConWriteRecord log[4];
  ASSERT_EQ(con_virtual_write_log(log, 4), 2);
  EXPECT_EQ(log[0].n, 80);
  EXPECT_EQ(con_virtual_attr(79, 4), 0x17);
  scr_put_chars("HELLO", 3, 0x17, 6, 1);
  scr_put_chars("AB", 10, 0x17, 7, 1);
  scr_put_chars("XYZ", 0, 0x17, 8, 1);
  EXPECT_EQ(row_text(5).substr(0, 4), "HEL ");
  EXPECT_EQ(row_text(6).substr(0, 3), "AB ");
  EXPECT_EQ(row_text(7).substr(0, 1), " ");
}

TEST_F(ScreenTest, CursorOutsideTheScreenIsIgnored) {
  const int outside[][2] = {{0, 5}, {26, 1}, {1, 0}, {1, 81}};
  for (const auto& cell : outside) {
    SCOPED_TRACE(cell[0] * 100 + cell[1]);
    scr_set_cursor(cell[0], cell[1]);
    EXPECT_EQ(con_virtual_counts().set_cursor_position, 0);
  }
  scr_set_cursor(25, 80);
  EXPECT_EQ(con_virtual_cursor().x, 79);
  EXPECT_EQ(con_virtual_cursor().y, 24);
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 79);
}

TEST_F(ScreenTest, SizesAreClamped) {
  struct Row {
    const char* name;
    int largest_columns;
    int largest_rows;
    int rows;
    int columns;
    int want_rows;
    int want_columns;
  };
  const Row rows[] = {
      {"window only 20 rows high", 80, 20, 25, 80, 20, 80},
      {"too small", 80, 25, 1, 5, 2, 16},
      {"large display", 1024, 768, 1000, 2000, 768, 1024},
      {"exactly fits", 80, 25, 25, 80, 25, 80},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    use_console(r.largest_columns, r.largest_rows);
    scr_set_size(r.rows, r.columns);
    EXPECT_EQ(screen.rows, r.want_rows);
    EXPECT_EQ(screen.columns, r.want_columns);
    ConBufferInfo info;
    con_buffer_info(screen.console, &info);
    EXPECT_EQ(info.size.x, r.want_columns);
    EXPECT_EQ(info.size.y, r.want_rows);
    EXPECT_EQ(info.window.right, r.want_columns - 1);
    EXPECT_EQ(info.window.bottom, r.want_rows - 1);
    EXPECT_EQ(con_virtual_counts().set_buffer_size, 2);  // the sequence runs twice
    EXPECT_EQ(con_virtual_counts().largest_window, 2);
    // Cleared in colour 7, bottom row first.
    EXPECT_EQ(con_virtual_attr(r.want_columns - 1, r.want_rows - 1), 7);
    EXPECT_EQ(con_virtual_char(0, 0), ' ');
    ConWriteRecord log[kConWriteLogSize];
    int n = con_virtual_write_log(log, kConWriteLogSize);
    ASSERT_GE(n, 2);
    EXPECT_EQ(log[n - 1].at.y, 0);  // the top row last
    EXPECT_EQ(log[n - 1].n, r.want_columns);
  }
}

TEST_F(ScreenTest, ClearGoesFromTheBottomRowUp) {
  scr_clear(0x17);
  ConWriteRecord log[kConWriteLogSize];
  int n = con_virtual_write_log(log, kConWriteLogSize);
  ASSERT_EQ(n, 50);
  EXPECT_EQ(log[0].at.y, 24);
  EXPECT_EQ(log[48].at.y, 0);
  EXPECT_EQ(log[0].n, 80);
}

TEST_F(ScreenTest, BlinkCountThroughOverdraws) {
  struct Step {
    const char* name;
    int ch;
    int color;
    int column;
    int count;
  };
  const Step steps[] = {
      {"blinking cell", 'a', 0xFF17, 1, 1},
      {"second blinking cell", 'b', 0xBB17, 2, 2},
      {"only the character of a blinking cell", 'c', 0xFF17, 1, 2},
      {"another blinking colour over a blinking cell", 'c', 0x4017, 1, 2},
      {"steady colour over a blinking cell", 'c', 0x17, 1, 1},
      {"steady over steady", 'd', 0x1F, 1, 1},
      {"steady over the last blinking cell", 'b', 0x17, 2, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    scr_put_cell(s.ch, s.color, 10, s.column);
    EXPECT_EQ(screen.blink_count.load(), s.count);
  }
  scr_put_text("12345", 0xFF1F, 11, 1);
  EXPECT_EQ(screen.blink_count.load(), 5);
  scr_put_text("abcde", 0xFF1E, 11, 1);
  EXPECT_EQ(screen.blink_count.load(), 5);
  scr_put_text("ab", 0x1E, 11, 1);
  EXPECT_EQ(screen.blink_count.load(), 3);
  scr_set_size(25, 80);  // a fresh shadow holds no blinking cell
  EXPECT_EQ(screen.blink_count.load(), 0);
}

TEST_F(ScreenTest, CellDrawnInTheAlternatePhaseShowsItsAlternateAttribute) {
  blink_apply(0);
  EXPECT_EQ(screen.blink_phase, 1);
  scr_put_cell('!', 0xFF17, 2, 2);
  EXPECT_EQ(con_virtual_attr(1, 1), 0x11);
  scr_put_text("ab", 0xBB17, 2, 4);
  EXPECT_EQ(con_virtual_attr(3, 1), 0x71);
  scr_put_cell('.', 0x1E, 2, 7);  // steady colours look the same in both phases
  EXPECT_EQ(con_virtual_attr(6, 1), 0x1E);
  blink_apply(1);
  EXPECT_EQ(screen.blink_phase, 0);
  EXPECT_EQ(con_virtual_attr(1, 1), 0x17);
  EXPECT_EQ(con_virtual_attr(3, 1), 0x17);
  EXPECT_EQ(con_virtual_attr(4, 1), 0x17);
}

TEST_F(ScreenTest, CursorShapes) {
  struct Row {
    int kind;
    int size;
    bool visible;
  };
  const Row rows[] = {{1, 20, true}, {2, 50, true}, {3, 100, true}, {0, 1, false}, {7, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    scr_cursor_shape(r.kind);
    EXPECT_EQ(con_virtual_cursor_info().size, r.size);
    EXPECT_EQ(con_virtual_cursor_info().visible, r.visible);
  }
}

TEST_F(ScreenTest, FieldFills) {
  form_fill_empty(5, 10, 3);
  form_fill_blank(5, 13, 2);
  form_mark_invalid(5, 15, 2);
  EXPECT_EQ(con_virtual_char(9, 4), 177);
  EXPECT_EQ(con_virtual_char(11, 4), 177);
  EXPECT_EQ(con_virtual_attr(11, 4), 7);
  EXPECT_EQ(con_virtual_char(12, 4), ' ');
  EXPECT_EQ(con_virtual_char(14, 4), '*');
  EXPECT_EQ(con_virtual_char(15, 4), '*');
  EXPECT_EQ(con_virtual_char(16, 4), ' ');
  EXPECT_EQ(scr_shadow_color(4 * 80 + 14), 0x000F);  // 15 | 0xFF00: blinks away
  EXPECT_EQ(screen.blink_count.load(), 2);
}

TEST_F(ScreenTest, NothingIsDrawnBeforeSetup) {
  scr_reset_for_test();
  con_virtual_reset_counts();
  scr_put_cell('A', 7, 1, 1);
  scr_put_text("A", 7, 1, 1);
  scr_set_cursor(1, 1);
  scr_clear(7);
  EXPECT_EQ(con_virtual_counts().total(), 0);
}

// ---- redraw and the small-terminal notice ------------------------------------------

// Every cell of the console as the shadow says it should show.
void expect_console_matches_shadow() {
  for (int i = 0; i < screen.rows * screen.columns; ++i) {
    const int x = i % screen.columns;
    const int y = i / screen.columns;
    const uint8_t ch = screen.shadow_chars[i];
    ASSERT_EQ(con_virtual_char(x, y), ch) << "cell " << x << "," << y;
    const CellColor c = scr_shadow_color(i);
    ASSERT_EQ(con_virtual_attr(x, y), screen.blink_phase ? c >> 8 : c & 0xFF)
        << "cell " << x << "," << y;
  }
}

TEST_F(ScreenTest, RedrawWritesEveryCellAndTheCursorFromTheShadow) {
  scr_clear(0x17);
  scr_put_text("title", 0x17, 1, 15);
  scr_put_text("field", 0x1F, 11, 35);
  scr_put_text("blinking", 0xFF17, 25, 1);
  scr_set_cursor(11, 37);
  ConCursorInfo shown{20, true};
  con_set_cursor_info(screen.console, &shown);
  // Something else writes over the console behind the model's back (a
  // shell while the run was stopped, a terminal that lost its picture).
  Handle h = screen.console;
  const ConChar garbage[7] = {'g', 'a', 'r', 'b', 'a', 'g', 'e'};
  con_write_chars(h, garbage, 7, ConCoord{14, 0}, nullptr);
  const uint16_t grey[3] = {7, 7, 7};
  con_write_attributes(h, grey, 3, ConCoord{34, 10}, nullptr);
  con_set_cursor_position(h, ConCoord{0, 0});
  con_virtual_reset_counts();
  const uint32_t changes = screen.change_count;
  scr_redraw();
  expect_console_matches_shadow();
  EXPECT_EQ(row_text(0).substr(14, 5), "title");
  EXPECT_EQ(con_virtual_cursor().x, 36);
  EXPECT_EQ(con_virtual_cursor().y, 10);
  // The cursor's shape and visibility are sent again as last set.
  EXPECT_EQ(con_virtual_counts().set_cursor_info, 1);
  EXPECT_TRUE(con_virtual_cursor_info().visible);
  EXPECT_EQ(con_virtual_cursor_info().size, 20);
  // Two calls a row, after one clear; the shadow itself is unchanged.
  EXPECT_EQ(con_virtual_counts().set_buffer_size, 1);
  EXPECT_EQ(con_virtual_counts().writes(), 2 * 25);
  EXPECT_EQ(screen.change_count, changes);
  // In the alternate phase the blinking cells show their other bytes.
  screen.blink_phase = 1;
  scr_redraw();
  expect_console_matches_shadow();
  screen.blink_phase = 0;
}

// While the console is held, drawing and redraws change the shadow only;
// the release writes the whole screen once, as it then stands. A band of
// rows kept and put back brings back exactly its cells.
TEST_F(ScreenTest, AHeldConsoleGetsTheWholeScreenAtTheRelease) {
  scr_clear(0x17);
  scr_put_text("before", 0x17, 4, 1);
  con_virtual_reset_counts();
  scr_hold(true);
  for (int n = 0; n < 1000; ++n) scr_print_at(4, 58, 0x17, "%5i of 1000", n);
  scr_put_text("question", 0x1F, 11, 35);
  scr_redraw();  // a resize meanwhile: made at the release
  EXPECT_EQ(con_virtual_counts().writes(), 0);
  EXPECT_EQ(row_text(10).substr(34, 8), "        ");
  scr_hold(false);
  expect_console_matches_shadow();
  EXPECT_EQ(row_text(3).substr(0, 6), "before");
  EXPECT_EQ(row_text(3).substr(57, 13), "  999 of 1000");
  EXPECT_EQ(row_text(10).substr(34, 8), "question");
  EXPECT_EQ(con_virtual_counts().writes(), 2 * 25);
  // Drawing reaches the console again at once.
  con_virtual_reset_counts();
  scr_put_text("after", 0x17, 12, 1);
  EXPECT_EQ(con_virtual_counts().writes(), 2);
}

TEST_F(ScreenTest, ABandOfRowsIsPutBackAsItWas) {
  test_chars::Locale locale;
  scr_clear(0x17);
  scr_put_text("kept", 0x1F, 5, 3);
  scr_put_text("blinks", 0xFF17, 6, 1);
  scr_put_text("\xE4\xB8\xAD", 0x17, 7, 10);  // a wide character, two cells
  static ScreenRows band;
  scr_rows_save(5, 7, &band);
  EXPECT_EQ(band.count, 3);
  scr_put_text("over it all, over it all", 0x17, 5, 1);
  scr_blank(80, 0x17, 6, 1);
  scr_put_text("x", 0x17, 7, 10);
  const int blinking = screen.blink_count.load();
  scr_rows_restore(band);
  EXPECT_EQ(row_text(4).substr(0, 10), "  kept    ");
  EXPECT_EQ(row_text(5).substr(0, 6), "blinks");
  EXPECT_EQ(con_virtual_char(9, 6) & kConCharCodeMask, 0x4E2Du);
  EXPECT_EQ(con_virtual_char(10, 6), kConCharWideRight);
  EXPECT_EQ(screen.blink_count.load(), blinking + 6);
  // Putting back what stands already writes nothing.
  con_virtual_reset_counts();
  scr_rows_restore(band);
  EXPECT_EQ(con_virtual_counts().writes(), 0);
}

TEST_F(ScreenTest, ARedrawIsMadeOnlyWhenTheConsoleReportsOne) {
  scr_put_text("kept", 0x17, 2, 2);
  con_virtual_reset_counts();
  scr_redraw_if_due();
  EXPECT_EQ(con_virtual_counts().total(), 0);
  con_virtual_resize(100, 30);  // larger: the screen is drawn whole again
  scr_redraw_if_due();
  EXPECT_EQ(con_virtual_counts().writes(), 2 * 25);
  expect_console_matches_shadow();
  con_virtual_reset_counts();
  scr_redraw_if_due();  // reported once
  EXPECT_EQ(con_virtual_counts().total(), 0);
}

// A console that shrinks below the screen shows the notice instead; the
// model goes on taking every change without writing it, and once the
// console is large enough again everything drawn meanwhile appears.
TEST_F(ScreenTest, ShrunkConsoleShowsTheNoticeUntilItIsLargeEnoughAgain) {
  scr_put_text("before", 0x17, 1, 1);
  con_virtual_resize(60, 20);
  scr_redraw_if_due();
  EXPECT_TRUE(screen.hidden);
  EXPECT_EQ(row_text(0), "listsync needs a terminal of at least 80 by 25; this one is ");
  EXPECT_EQ(row_text(1).substr(0, 9), "60 by 20 ");
  con_virtual_reset_counts();
  scr_put_text("while small", 0x1F, 3, 5);
  scr_put_cell('x', 0xFF17, 4, 1);
  scr_set_cursor(3, 5);
  blink_apply(0);
  cursor_refresh();
  blink_apply(1);
  EXPECT_EQ(con_virtual_counts().writes(), 0);
  EXPECT_EQ(con_virtual_counts().set_cursor_position, 0);
  EXPECT_EQ(screen.blink_count.load(), 1);
  // Still too small after another resize: the notice, with the new size.
  con_virtual_resize(79, 30);
  scr_redraw_if_due();
  EXPECT_EQ(row_text(0).substr(0, 68),
            "listsync needs a terminal of at least 80 by 25; this one is 79 by 30");
  con_virtual_resize(80, 25);
  scr_redraw_if_due();
  EXPECT_FALSE(screen.hidden);
  expect_console_matches_shadow();
  EXPECT_EQ(row_text(0).substr(0, 6), "before");
  EXPECT_EQ(row_text(2).substr(4, 11), "while small");
  EXPECT_EQ(con_virtual_cursor().x, 4);
  EXPECT_EQ(con_virtual_cursor().y, 2);
}

TEST_F(ScreenTest, NoticeIsBrokenAtBlanksIntoLinesOfTheConsolesWidth) {
  const struct {
    int columns;
    int rows;
    std::vector<std::string> lines;
  } cases[] = {
      {79, 25, {"listsync needs a terminal of at least 80 by 25; this one is 79 by 25"}},
      {30, 10, {"listsync needs a terminal of", "at least 80 by 25; this one is", "30 by 10"}},
      {20, 2, {"listsync needs a", "terminal of at least"}},  // as much as fits
      {16, 24, {"listsync needs a", "terminal of at", "least 80 by 25;", "this one is 16", "by 24"}},
      {5, 3, {"lists", "ync", "needs"}},  // a word longer than a line is cut
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    con_virtual_resize(c.columns, c.rows);
    scr_redraw_if_due();
    for (int y = 0; y < c.rows; ++y) {
      std::string row = row_text(y);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      EXPECT_EQ(row, y < static_cast<int>(c.lines.size()) ? c.lines[y] : "") << "row " << y;
    }
  }
}

// Before setup, a console too small for the screen shows the notice and the
// wait goes on until a resize brings it to size; the notice follows every
// resize. The sleeps of the wait are where the test resizes.
std::vector<std::string> await_rows;
void await_sleep(int) {
  await_rows.push_back(row_text(0));
  if (await_rows.size() == 2) con_virtual_resize(75, 25);
  if (await_rows.size() == 4) con_virtual_resize(80, 25);
}

TEST(ScreenAwaitRoom, WaitsWithTheNoticeUntilTheConsoleIsLargeEnough) {
  scr_reset_for_test();
  con_use_virtual(70, 20);
  await_rows.clear();
  os_set_sleep_hook(await_sleep);
  scr_await_room(25, 80);
  ASSERT_EQ(await_rows.size(), 4u);
  EXPECT_EQ(await_rows[0].substr(0, 68),
            "listsync needs a terminal of at least 80 by 25; this one is 70 by 20");
  EXPECT_EQ(await_rows[1], await_rows[0]);
  EXPECT_EQ(await_rows[2].substr(0, 68),
            "listsync needs a terminal of at least 80 by 25; this one is 75 by 25");
  // Large enough: at once, and nothing drawn.
  await_rows.clear();
  con_virtual_reset_counts();
  scr_await_room(25, 80);
  EXPECT_TRUE(await_rows.empty());
  EXPECT_EQ(con_virtual_counts().writes() + con_virtual_counts().set_buffer_size, 0);
  os_set_sleep_hook(nullptr);
}

// scr_setup saves the console, starts the thread; scr_shutdown stops it and
// puts the console back as it was.
TEST(ScreenSetup, SavesAndRestoresTheConsole) {
  scr_reset_for_test();
  os_set_sleep_hook([](int) { std::this_thread::yield(); });
  con_use_virtual(80, 25);
  Handle h = con_open_output();
  const ConChar before[6] = {'b', 'e', 'f', 'o', 'r', 'e'};
  con_write_chars(h, before, 6, ConCoord{0, 3}, nullptr);
  const uint16_t attrs[2] = {0x4E, 0x4E};
  con_write_attributes(h, attrs, 2, ConCoord{79, 24}, nullptr);
  con_set_cursor_position(h, ConCoord{5, 6});
  scr_setup(1, 25, 80);
  EXPECT_NE(screen.blink_thread.load(), 0u);
  EXPECT_EQ(screen.cursor_row, 1);
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.normal_ms, 700);
  EXPECT_EQ(screen.alternate_ms, 300);
  EXPECT_FALSE(con_virtual_cursor_info().visible);
  EXPECT_EQ(row_text(3).substr(0, 6), "      ");
  scr_put_text("during", 0x1F, 4, 1);
  scr_shutdown();
  EXPECT_EQ(screen.blink_thread.load(), 0u);
  EXPECT_EQ(screen.stop_request.load(), 0);
  EXPECT_EQ(row_text(3).substr(0, 6), "before");
  EXPECT_EQ(con_virtual_attr(0, 3), 7);
  EXPECT_EQ(con_virtual_attr(79, 24), 0x4E);
  EXPECT_EQ(con_virtual_cursor().x, 5);
  EXPECT_EQ(con_virtual_cursor().y, 6);
  EXPECT_TRUE(con_virtual_cursor_info().visible);
  EXPECT_EQ(screen.saved.contents, nullptr);
  scr_reset_for_test();
  os_set_sleep_hook(nullptr);
}

TEST(ScreenSetup, ZeroSizeTakesTheConsolesOwn) {
  scr_reset_for_test();
  os_set_sleep_hook([](int) { std::this_thread::yield(); });
  con_use_virtual(100, 30);
  scr_setup(0, 0, 0);
  EXPECT_EQ(screen.rows, 30);
  EXPECT_EQ(screen.columns, 100);
  scr_setup(0, 25, 80);  // again while the thread runs: shut down first
  EXPECT_EQ(screen.rows, 25);
  EXPECT_NE(screen.blink_thread.load(), 0u);
  scr_reset_for_test();
  os_set_sleep_hook(nullptr);
}

}  // namespace
