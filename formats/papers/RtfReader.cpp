/*
 * Reads RTF into styled text in one pass over the bytes. Braces save and restore the current
 * formatting, control words change it or stand for characters, and characters are sorted by where
 * they occur: into a font's name, into nothing for fallbacks and skipped destinations, or into the
 * result with the formatting then in force. Fonts are gathered from the font table first, since
 * text looks its font up by number as it is added. Reading fails for input that is too long, does
 * not begin as RTF or is nested too deeply; unknown commands are passed over.
 */
#include "formats/papers/RtfReader.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/Common/CStyleRunElement.h"
#include "pf/TextConversion.h"

namespace {

// What a group sets; a group starts with its parent's state and loses its own at its end.
struct RtfState {
  // Bits of the kStyle constants.
  std::uint16_t face = 0;
  int halfPoints = 0;  // 0: the reader's base size
  // A number from the font table; -1, or a number the table lacks, leaves the text without a font
  // name.
  int font = -1;
  int unicodeSkip = 1;  // characters standing for each "\u" character
  bool skip = false;    // a destination that is not body text
  bool fontTable = false;
};

// Serves one reading: the position only moves forward and Read moves the result out.
class RtfParser {
 public:
  explicit RtfParser(std::string_view rtf) : m_in(rtf) {}

  std::optional<CStyledString> Read() {
    if (m_in.size() > kMaxRtfBytes || m_in.substr(0, 5) != "{\\rtf") return std::nullopt;
    while (m_at < m_in.size()) {
      const char c = m_in[m_at++];
      if (c == '{') {
        if (m_stack.size() >= static_cast<std::size_t>(kMaxRtfDepth)) return std::nullopt;
        // A copy is saved and the current state stays as it is, which is how a group inherits from
        // its parent.
        m_stack.push_back(m_state);
        continue;
      }
      if (c == '}') {
        // A font's entry may end with its brace and no semicolon, as in {\f1 Arial}; its name is
        // stored here.
        EndFontName();
        if (m_stack.empty()) break;
        m_state = m_stack.back();
        m_stack.pop_back();
        // Bytes after the document's group are not read.
        if (m_stack.empty()) break;  // the document's own group has ended
        continue;
      }
      if (c == '\\') {
        ControlWord();
        continue;
      }
      // Raw line ends only wrap the file; paragraphs come from commands.
      if (c == '\r' || c == '\n') continue;
      Character(static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c)
                                                     : Cp1252(static_cast<unsigned char>(c)));
    }
    return std::move(m_out);
  }

 private:
  static wchar_t Cp1252(unsigned char byte) {
    const char32_t c = pf::cp1252Character(byte);
    // A zero for a byte other than zero means the code page has no character there, and U+FFFD
    // stands in for it.
    return c || byte == 0 ? static_cast<wchar_t>(c) : L'\uFFFD';
  }

  // The word's letters and its number, if any; the space that ends a word is part of it.
  void ControlWord() {
    if (m_at >= m_in.size()) return;
    const char first = m_in[m_at];
    if (!IsLetter(first)) {
      ++m_at;
      ControlSymbol(first);
      return;
    }
    std::string word;
    while (m_at < m_in.size() && IsLetter(m_in[m_at]) && word.size() < 32)
      word += m_in[m_at++];
    bool hasNumber = false;
    long number = 0;
    bool negative = false;
    if (m_at < m_in.size() && m_in[m_at] == '-') {
      negative = true;
      ++m_at;
    }
    int digits = 0;
    while (m_at < m_in.size() && m_in[m_at] >= '0' && m_in[m_at] <= '9') {
      // Digits after the tenth are consumed but not added, which bounds the number.
      if (digits++ < 10) number = number * 10 + (m_in[m_at] - '0');
      hasNumber = true;
      ++m_at;
    }
    if (negative) number = -number;
    // Just one space belongs to the command, so "\b  x" still gives a space before the x.
    if (m_at < m_in.size() && m_in[m_at] == ' ') ++m_at;
    Apply(word, hasNumber, number);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Character(static_cast<wchar_t>(c));
        return;
      case '~':
        Character(L'\u00A0');
        return;
      case '_':
        Character(L'\u2011');
        return;
      case '*':
        // Marks a destination a reader may ignore; it is skipped to the end of its group, whatever
        // its name.
        m_state.skip = true;
        return;
      case '\'': {
        if (m_at + 2 > m_in.size()) return;
        const int hi = Hex(m_in[m_at]), lo = Hex(m_in[m_at + 1]);
        // Both digits are consumed even when they are not hex, so they do not turn up as text.
        m_at += 2;
        if (hi < 0 || lo < 0) return;
        if (m_pendingSkip > 0) {
          --m_pendingSkip;
          return;
        }
        Character(Cp1252(static_cast<unsigned char>(hi * 16 + lo)));
        return;
      }
      case '\r':
      case '\n':
        // A backslash before a line end means the same as \par.
        Character(L'\r');
        return;
      default:
        return;  // "\-" (an optional hyphen) and unknown symbols
    }
  }

  void Apply(const std::string& word, bool hasNumber, long number) {
    // A switch without a number, or with one other than zero, turns on: \b and \b1 set bold, \b0
    // clears it.
    const bool on = !hasNumber || number != 0;
    auto face = [&](std::uint16_t bit) {
      m_state.face = static_cast<std::uint16_t>(on ? (m_state.face | bit) : (m_state.face & ~bit));
    };
    static const char* const kDestinations[] = {
        "colortbl",  "stylesheet",   "info",      "pict",
        "header",    "footer",       "headerl",   "headerr",
        "headerf",   "footerl",      "footerr",   "footerf",
        "fldinst",   "object",       "listtable", "listoverridetable",
        "rsidtbl",   "generator",    "xmlnstbl",  "themedata",
        "datastore", "latentstyles", "filetbl",   "revtbl"};
    for (const char* d : kDestinations)
      if (word == d) {
        // The flag is part of the group's state, so nested groups inherit it and text counts again
        // once the group closes.
        m_state.skip = true;
        return;
      }
    if (word == "fonttbl") {
      m_state.fontTable = true;
      m_state.skip = true;
      return;
    }
    // Within the font table only \f matters: it stores the entry before it and opens a new one.
    // Other commands there must not alter the formatting.
    if (m_state.fontTable) {
      if (word == "f" && hasNumber) {
        EndFontName();
        m_fontNumber = static_cast<int>(number);
        m_fontName.clear();
      }
      return;
    }
    if (word == "par" || word == "sect" || word == "page") {
      Character(L'\r');
    } else if (word == "line") {
      Character(L'\n');
    } else if (word == "tab") {
      Character(L'\t');
    } else if (word == "u" && hasNumber) {
      // RTF writes the number as a signed 16-bit value, so units from 0x8000 up come as negatives:
      // -10179 is 55357, or 0xD83D.
      long code = number < 0 ? number + 65536 : number;
      Unicode(static_cast<std::uint32_t>(code));
      // Set after the character is added; set earlier, the count would swallow the character
      // itself.
      m_pendingSkip = m_state.unicodeSkip;
    } else if (word == "uc" && hasNumber) {
      m_state.unicodeSkip = number < 0 ? 0 : static_cast<int>(std::min(number, 8L));
    } else if (word == "b") {
      face(kStyleBold);
    } else if (word == "i") {
      face(kStyleItalic);
    } else if (word == "ul") {
      face(kStyleUnderline);
    } else if (word == "ulnone") {
      m_state.face = static_cast<std::uint16_t>(m_state.face & ~kStyleUnderline);
    } else if (word == "scaps") {
      face(kStyleSmallCaps);
    } else if (word == "super") {
      m_state.face = static_cast<std::uint16_t>((m_state.face & ~kStyleSubscript) |
                                                (on ? kStyleSuperscript : 0));
    } else if (word == "sub") {
      m_state.face = static_cast<std::uint16_t>((m_state.face & ~kStyleSuperscript) |
                                                (on ? kStyleSubscript : 0));
    } else if (word == "nosupersub") {
      m_state.face =
          static_cast<std::uint16_t>(m_state.face & ~(kStyleSuperscript | kStyleSubscript));
    } else if (word == "plain") {
      m_state.face = 0;
      m_state.halfPoints = 0;
    } else if (word == "fs" && hasNumber) {
      // Styled text holds sizes up to 255 points.
      m_state.halfPoints = number > 0 ? static_cast<int>(std::min(number, 510L)) : 0;
    } else if (word == "f" && hasNumber) {
      m_state.font = static_cast<int>(number);
    } else if (word == "emdash") {
      Character(L'\u2014');
    } else if (word == "endash") {
      Character(L'\u2013');
    } else if (word == "lquote") {
      Character(L'\u2018');
    } else if (word == "rquote") {
      Character(L'\u2019');
    } else if (word == "ldblquote") {
      Character(L'\u201C');
    } else if (word == "rdblquote") {
      Character(L'\u201D');
    } else if (word == "bullet") {
      Character(L'\u2022');
    }
  }

  // A surrogate pair of "\u" commands becomes one character; a lone half, and a number
  // past 16 bits, is replaced.
  void Unicode(std::uint32_t unit) {
    if (m_highSurrogate && !(unit >= 0xDC00 && unit <= 0xDFFF)) {
      // Cleared before Character is called, which would otherwise add a second U+FFFD for the same
      // half.
      m_highSurrogate = 0;
      Character(L'\uFFFD');
    }
    if (unit > 0xFFFF) {
      Character(L'\uFFFD');
      return;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      m_highSurrogate = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      const std::uint32_t high = m_highSurrogate;
      m_highSurrogate = 0;
      if (!high) {
        Character(L'\uFFFD');
        return;
      }
      // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      Character(static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00)));
      return;
    }
    Character(static_cast<wchar_t>(unit));
  }

  void Character(wchar_t ch) {
    if (m_state.fontTable) {
      // Text outside an open entry is dropped; the semicolon ends the name and is not part of it.
      if (m_fontNumber >= 0 && ch != L';') m_fontName += ch;
      if (ch == L';') EndFontName();
      return;
    }
    if (m_pendingSkip > 0) {
      --m_pendingSkip;
      return;
    }
    if (m_state.skip) return;
    // Ordinary text came where the low half was due, so the lone half is replaced first.
    if (m_highSurrogate) {
      m_highSurrogate = 0;
      AddCharacter(L'\uFFFD');
    }
    AddCharacter(ch);
  }

  void AddCharacter(wchar_t ch) {
    CStyleRunElement run;
    run.length = 1;
    run.face = m_state.face;
    // Whole points only: \fs25 gives 12. Zero stays zero, the base size.
    run.size = static_cast<std::uint16_t>(m_state.halfPoints / 2);
    if (auto f = m_fonts.find(m_state.font); f != m_fonts.end()) run.SetFontName(f->second);
    m_out.AddStyledText(&ch, 1, run);
  }

  void EndFontName() {
    // With no entry open this does nothing, so it can be called at every closing brace.
    if (m_fontNumber < 0) return;
    std::wstring name = m_fontName;
    while (!name.empty() && name.front() == L' ')
      name.erase(0, 1);
    while (!name.empty() && name.back() == L' ')
      name.pop_back();
    // The first name given for a number is kept, and an empty name is not stored.
    if (!name.empty() && !m_fonts.count(m_fontNumber)) m_fonts[m_fontNumber] = name;
    m_fontNumber = -1;
    m_fontName.clear();
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view m_in;
  std::size_t m_at = 0;
  RtfState m_state;
  std::vector<RtfState> m_stack;
  int m_pendingSkip = 0;
  // A high half waiting for its low half; 0 when there is none.
  std::uint32_t m_highSurrogate = 0;
  std::map<int, std::wstring> m_fonts;
  // The font table entry being read; -1 when none is open.
  int m_fontNumber = -1;
  std::wstring m_fontName;
  CStyledString m_out;
};

}  // namespace

std::optional<CStyledString> ReadRtf(std::string_view rtf) {
  return RtfParser(rtf).Read();
}
