/*
 * Turns the bytes of a word file into terms and teaches their words to a spell checker. The bytes
 * are first brought to UTF-8, then cut into lines, and a tab anywhere decides which of two line
 * formats holds for the whole file. Teaching splits each term at its blanks, but the count kept
 * for the summary is that of terms, not of words.
 */
#include "app/companions/LexDocument.h"

#include <cctype>

#include "pf/String.h"
#include "pf/spell/SpellChecker.h"

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F (0 where it defines none).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The choice of encoding holds for the whole text: one invalid UTF-8 sequence makes each byte a
// character of its own. The byte 0xF6 lies outside the table and keeps its value, U+00F6. A byte
// the table leaves undefined, or a zero byte, becomes U+FFFD. The byte-order mark goes first, or
// it would stick to the first term.
std::string lexUtf8Text(std::string_view data) {
  if (data.rfind("\xEF\xBB\xBF", 0) == 0) data.remove_prefix(3);
  if (pf::String::fromUtf8(data)) return std::string(data);
  std::u16string wide;
  for (unsigned char c : data) {
    const char16_t unit = c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c;
    wide.push_back(unit ? unit : u'\uFFFD');
  }
  return pf::String(wide).utf8().value_or("");
}

std::string lexTrimmed(std::string s) {
  // std::isspace is undefined for negative values, which a plain char above 0x7F can have, hence
  // the casts to unsigned char.
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(static_cast<unsigned char>(s.back())))
    s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && space(static_cast<unsigned char>(s[start])))
    ++start;
  return s.substr(start);
}

bool lexAllDigits(const std::string& s) {
  // Without this an empty string would pass as a number, as the loop would find nothing against
  // it.
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

}  // namespace

std::vector<std::string> LexDocument::termsOfData(std::string_view data) {
  const std::string text = lexUtf8Text(data);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The index runs one past the last byte so that an unended last line is stored too. "a\r\nb"
  // gives "a", "" and "b"; the empty line is skipped below.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  // This needs a pass of its own, because a tab on the last line changes how the first one is
  // read.
  bool termList = false;
  for (const std::string& line : lines)
    termList = termList || line.find('\t') != std::string::npos;
  std::vector<std::string> terms;
  bool first = true;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    std::string term;
    if (termList) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      term = lexTrimmed(line.substr(0, tab));
    } else {
      // Without a "/" find gives npos, and substr then takes the whole line.
      term = lexTrimmed(line.substr(0, line.find('/')));
      // A Hunspell word list begins with the number of its words.
      if (first && lexAllDigits(term)) {
        // Only the first line that is not empty can be the count; a number further down is kept as
        // a word.
        first = false;
        continue;
      }
    }
    first = false;
    if (!term.empty()) terms.push_back(term);
  }
  return terms;
}

std::optional<int> LexDocument::processData(std::string_view data, pf::spell::SpellChecker& checker,
                                            std::string* why) {
  const std::vector<std::string> terms = termsOfData(data);
  std::vector<pf::String> words;
  for (const std::string& term : terms) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= term.size(); ++i)
      if (i == term.size() || term[i] == ' ' || term[i] == '\t') {
        // Blanks in a row leave an empty stretch between them, which is no word.
        if (i > start)
          if (auto word = pf::String::fromUtf8(term.substr(start, i - start)))
            words.push_back(*word);
        start = i + 1;
      }
  }
  // Zero words learnt means failure only when there were words to learn, so an empty file succeeds
  // with a count of 0. On failure the former count stays.
  if (!words.empty() && checker.learnWords(words, why) == 0) return std::nullopt;
  m_count = static_cast<int>(terms.size());
  return m_count;
}

bool LexDocument::readFromData_ofType_error(std::string_view data, const std::string&,
                                            pf::spell::SpellChecker& checker, std::string* error) {
  return processData(data, checker, error).has_value();
}

std::string LexDocument::summary() const {
  return "Successfully added " + std::to_string(m_count) + " terms to system dictionary.";
}
