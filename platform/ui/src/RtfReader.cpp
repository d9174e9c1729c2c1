/*
 * Turns RTF bytes into an attributed string in a single pass. The parser keeps a stack of
 * formatting states, one for each open group, and control words change the top one. Characters go
 * through text(), which sends them to the font table, drops them in skipped destinations, or adds
 * them to a run with the current attributes. At the end run() joins the runs, so the font table
 * must come before the text that uses it.
 */
#include "pf/ui/RtfReader.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pf/ui/FontManager.h"

namespace pf {

namespace {

// Code page 1252's characters for 0x80 to 0x9F; the rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t FromCp1252(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
}

// Counts the outermost state too, so 199 nested groups are read and anything deeper is passed
// over.
constexpr int kMaxDepth = 200;

// The formatting in force within one group. It is copied when a group opens and dropped when it
// closes, so changes inside braces do not leak out.
struct RtfState {
  // No entry is stored under a negative number, so -1 leads to the default font.
  int font = -1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int raised = 0;      // 1 superscript, -1 subscript
  int halfPoints = 0;  // 0: the default font's size
  int skipAfterUnicode = 1;
  bool skip = false;  // a destination that is no text of the document
  bool fontTable = false;
};

class RtfParser {
 public:
  RtfParser(std::string_view rtf, Ref<Font> defaultFont)
      : in_(rtf), defaultFont_(std::move(defaultFont)) {}

  Ref<AttributedString> run() {
    auto out = make<AttributedString>();
    states_.push_back(RtfState{});
    while (at_ < in_.size()) {
      const char c = in_[at_++];
      if (c == '{') {
        openGroup();
      } else if (c == '}') {
        closeGroup();
      } else if (c == '\\') {
        controlWord();
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only lay out the source; breaks in the text come from words such as \par
        // or from an escaped line break.
        continue;
      } else {
        text(FromCp1252(static_cast<unsigned char>(c)));
      }
    }
    for (auto& [units, attributes] : pieces_)
      out->append(AttributedString(String(units), attributes));
    return out;
  }

 private:
  RtfState& state() { return states_.back(); }

  void openGroup() {
    // The group is consumed here up to its closing brace, so that no brace is left over to pop a
    // state that was never pushed.
    if (states_.size() >= kMaxDepth) {
      skipGroup();
      return;
    }
    states_.push_back(states_.back());
  }

  void closeGroup() {
    // Closes a font entry that lacks its final semicolon.
    if (state().fontTable && !fontName_.empty()) endFontEntry();
    // A surplus closing brace leaves the outermost state in place, because state() needs at least
    // one.
    if (states_.size() > 1) states_.pop_back();
  }

  // Past the group just opened, nested groups and all.
  void skipGroup() {
    int depth = 1;
    while (at_ < in_.size() && depth > 0) {
      const char c = in_[at_++];
      // An escaped character is stepped over whole, so that "\}" is not counted as a closing
      // brace.
      if (c == '\\' && at_ < in_.size())
        ++at_;
      else if (c == '{')
        ++depth;
      else if (c == '}')
        --depth;
    }
  }

  // Reads letters, an optional signed number and one space that ends the word, so "\b0 x" becomes
  // word "b", number 0 and text "x". A second space would be text.
  void controlWord() {
    if (at_ >= in_.size()) return;
    const char first = in_[at_];
    if (!std::isalpha(static_cast<unsigned char>(first))) {
      ++at_;
      controlSymbol(first);
      return;
    }
    std::string word;
    while (at_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[at_])) &&
           word.size() < 32)
      word += in_[at_++];
    bool hasNumber = false;
    bool negative = false;
    long number = 0;
    if (at_ < in_.size() && in_[at_] == '-') {
      negative = true;
      ++at_;
    }
    while (at_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[at_]))) {
      hasNumber = true;
      // Further digits are consumed but ignored once the number reaches 1000000, so it stays below
      // 10000000 and cannot overflow.
      if (number < 1000000) number = number * 10 + (in_[at_] - '0');
      ++at_;
    }
    if (negative) number = -number;
    if (at_ < in_.size() && in_[at_] == ' ') ++at_;
    apply(word, hasNumber, number);
  }

  void controlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        text(char16_t(c));
        break;
      case '~':
        text(0x00A0);
        break;
      case '_':
        text(0x2011);
        break;
      // Up to two hex digits give one byte: "\'e9" is 14 * 16 + 9 = 233, the letter é. A character
      // that is no hex digit is left to be read as usual.
      case '\'': {
        int value = 0;
        for (int i = 0; i < 2 && at_ < in_.size(); ++i) {
          const char h = in_[at_];
          const int digit = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                            : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                            : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                                                                        : -1;
          if (digit < 0) break;
          value = value * 16 + digit;
          ++at_;
        }
        text(FromCp1252(static_cast<unsigned char>(value)));
        break;
      }
      // Marks a destination that readers may ignore if they do not know it; the rest of the group
      // is dropped.
      case '*':
        state().skip = true;
        break;
      case '\r':
      case '\n':
        text(u'\n');
        break;
      default:
        break;  // "\-" (an optional hyphen) and the rest add nothing
    }
  }

  void apply(const std::string& word, bool hasNumber, long n) {
    RtfState& s = state();
    // A switch without a number turns on: "\b" starts bold and "\b0" ends it.
    const bool on = !hasNumber || n != 0;
    if (word == "fonttbl") {
      s.fontTable = true;
      // Both flags are set, but text() looks at fontTable first, so the names are collected and
      // not shown.
      s.skip = true;
    } else if (word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict" ||
               word == "header" || word == "footer" || word == "headerl" || word == "headerr" ||
               word == "footerl" || word == "footerr" || word == "fldinst" || word == "listtable" ||
               word == "listoverridetable" || word == "object" || word == "xmlnstbl" ||
               word == "themedata") {
      s.skip = true;
    } else if (word == "f") {
      // In the font table the number names the entry being defined; elsewhere it picks a font.
      if (s.fontTable)
        fontNumber_ = int(n);
      else
        s.font = int(n);
    } else if (word == "b") {
      s.bold = on;
    } else if (word == "i") {
      s.italic = on;
    } else if (word == "ul") {
      s.underline = on;
    } else if (word == "ulnone") {
      s.underline = false;
    } else if (word == "super") {
      s.raised = 1;
    } else if (word == "sub") {
      s.raised = -1;
    } else if (word == "nosupersub") {
      s.raised = 0;
    } else if (word == "fs") {
      if (n > 0 && n < 4000) s.halfPoints = int(n);
    } else if (word == "plain") {
      const RtfState kept = s;
      s = RtfState{};
      s.skip = kept.skip;
      s.fontTable = kept.fontTable;
      s.skipAfterUnicode = kept.skipAfterUnicode;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      text(u'\n');
    } else if (word == "tab") {
      text(u'\t');
    } else if (word == "uc") {
      if (n >= 0 && n < 16) s.skipAfterUnicode = int(n);
    } else if (word == "u") {
      // The number is a signed 16-bit value, so those above 32767 come as negatives: -3913 + 65536
      // = 61623, or 0xF0B7.
      text(char16_t(n < 0 ? n + 65536 : n));
      skipStandIns(s.skipAfterUnicode);
    } else if (word == "emdash") {
      text(0x2014);
    } else if (word == "endash") {
      text(0x2013);
    } else if (word == "lquote") {
      text(0x2018);
    } else if (word == "rquote") {
      text(0x2019);
    } else if (word == "ldblquote") {
      text(0x201C);
    } else if (word == "rdblquote") {
      text(0x201D);
    } else if (word == "bullet") {
      text(0x2022);
    }
  }

  // The characters that stand in for a "\u" character where it cannot be read.
  void skipStandIns(int count) {
    while (count > 0 && at_ < in_.size()) {
      const char c = in_[at_];
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (at_ + 1 < in_.size() && in_[at_ + 1] == '\'') {
          at_ += std::min<std::size_t>(4, in_.size() - at_);
        } else {
          return;  // a control word is no stand-in
        }
      } else {
        ++at_;
      }
      --count;
    }
  }

  void text(char16_t c) {
    RtfState& s = state();
    if (s.fontTable) {
      if (c == u';')
        endFontEntry();
      else
        fontName_ += c;
      return;
    }
    if (s.skip) return;
    const AttributedString::Attributes attributes = attributesOf(s);
    // Neighbouring characters with equal attributes share one piece; a change of attributes starts
    // the next.
    if (pieces_.empty() || pieces_.back().second != attributes)
      pieces_.emplace_back(std::u16string(), attributes);
    pieces_.back().first += c;
  }

  // Stores the collected name without its non-ASCII characters and outer spaces. The buffer is
  // cleared even if nothing is stored, so that the next entry starts empty.
  void endFontEntry() {
    std::string name;
    for (char16_t c : fontName_)
      if (c < 0x80) name += char(c);
    while (!name.empty() && name.front() == ' ')
      name.erase(name.begin());
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    if (fontNumber_ >= 0 && !name.empty()) fonts_[fontNumber_] = name;
    fontName_.clear();
  }

  AttributedString::Attributes attributesOf(const RtfState& s) {
    // Sizes come in half points, so "\fs25" gives 12.5. Without one, the default font's size is
    // used, or 12 if there is no default font.
    const double size = s.halfPoints > 0 ? s.halfPoints / 2.0
                        : defaultFont_   ? defaultFont_->pointSize()
                                         : 12;
    Ref<Font> font;
    if (auto it = fonts_.find(s.font); it != fonts_.end())
      font = Font::fontWithName(it->second, size);
    // A font that is not in the table or cannot be made falls back to the default font at the
    // wanted size.
    if (!font && defaultFont_) font = FontManager::shared().convertFont_toSize(defaultFont_, size);
    if (font) {
      unsigned traits = 0;
      if (s.bold) traits |= BoldFontMask;
      if (s.italic) traits |= ItalicFontMask;
      if (traits) font = FontManager::shared().convertFont_toHaveTrait(font, traits);
    }
    AttributedString::Attributes a;
    if (font) a.emplace(FontAttributeName, Value(Ref<Object>(font)));
    if (s.underline) a.emplace(UnderlineStyleAttributeName, Value(std::int64_t{1}));
    if (s.raised) a.emplace(SuperscriptAttributeName, Value(std::int64_t{s.raised}));
    return a;
  }

  // A view of the caller's bytes, which must outlive the parser.
  std::string_view in_;
  std::size_t at_ = 0;
  Ref<Font> defaultFont_;
  std::vector<RtfState> states_;
  std::map<int, std::string> fonts_;
  int fontNumber_ = -1;
  std::u16string fontName_;
  std::vector<std::pair<std::u16string, AttributedString::Attributes>> pieces_;
};

}  // namespace

Ref<AttributedString> AttributedStringFromRtf(std::string_view rtf, const Ref<Font>& defaultFont) {
  return RtfParser(rtf, defaultFont).run();
}

}  // namespace pf
