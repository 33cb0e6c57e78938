// The manual page as the build fills it in (LISTSYNC_MANUAL), read into
// lines and sections, for the tests that hold it against the program.
#pragma once

#include <string>
#include <vector>

#include "test/files.h"

namespace test_manual {

inline const std::string kPath = LISTSYNC_MANUAL;

inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The page's lines with the roff minus "\-" read as "-".
inline std::vector<std::string> lines() {
  std::string text = test_files::read_file(kPath);
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at))
    text.erase(at, 1);
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The lines of one section, from its .SH line to the next.
inline std::vector<std::string> section(const std::vector<std::string>& lines,
                                        const std::string& name) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind(".SH", 0) == 0) in = line == ".SH " + name;
    else if (in) out.push_back(line);
  }
  return out;
}

// The terms of the section's tagged paragraphs, from the line behind each
// ".TP": the text of ".B term", or each word of ".BR a ", " b" outside the
// quotes (several terms under one tag).
inline std::vector<std::string> terms(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string& tag = lines[i + 1];
    if (tag.rfind(".B ", 0) == 0) {
      out.push_back(tag.substr(3));
    } else if (tag.rfind(".BR ", 0) == 0) {
      std::string word;
      bool quoted = false;
      for (char c : tag.substr(4) + " ") {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ' ' && !quoted) {
          if (!word.empty()) out.push_back(word);
          word.clear();
        } else if (!quoted) {
          word += c;
        }
      }
    }
  }
  return out;
}

// Whether the section has a tagged paragraph for the term (in any letter
// case).
inline bool describes(const std::vector<std::string>& lines, const std::string& term) {
  for (const std::string& t : terms(lines))
    if (upper(t) == upper(term)) return true;
  return false;
}

}  // namespace test_manual
