#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "console/blink.h"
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
