/*
 * Writes RTF in two stages. DoWriteMain collects a paragraph's runs, and FlushParagraph sends them
 * through DoWriteText, which puts settings before the escaped text. All of it passes through Emit,
 * which holds the body while m_buffering is set. CloseDocument then clears that flag, writes the
 * font table directly and copies the held body after it. The calls must come in the order
 * OpenDocument, DoWriteMain, CloseMain, CloseDocument.
 */
#include "app/styles/Output/CRTFStream.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "foundation/Common/RtfUnicode.h"
#include "pf/TextConversion.h"

namespace {

constexpr const char* kRtfFamilyWords[8] = {"\\fnil",    "\\froman", "\\fswiss", "\\fmodern",
                                            "\\fscript", "\\fdecor", "\\ftech",  "\\fbidi"};
constexpr const char* kRtfAlignmentWords[4] = {"", "\\qc", "\\qr", "\\qj"};
constexpr const char* kRtfTabWords[4] = {"", "\\tqc", "\\tqr", "\\tqd"};

bool IsRtfSpecial(wchar_t c) {
  return c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r' || c == L'\\' || c == L'{' ||
         c == L'}' || static_cast<unsigned long>(c) > 127;
}

}  // namespace

CRTFStream::~CRTFStream() {
  // Covers a document that was never closed; CloseDocument sets the pointer to null after closing
  // the file itself.
  if (m_spill) std::fclose(m_spill);
}

void CRTFStream::Emit(std::string_view bytes) {
  if (!m_buffering) {
    Put(bytes);
    return;
  }
  m_body.append(bytes);
  // Below the limit of 4,194,304 bytes the body stays in memory. At or above it, all of m_body
  // moves to the file, so the file always holds the earlier bytes and m_body the later ones.
  if (m_body.size() < kBodyInMemory) return;
  if (!m_spill) m_spill = std::tmpfile();
  if (!m_spill || std::fwrite(m_body.data(), 1, m_body.size(), m_spill) != m_body.size())
    throw std::runtime_error("The RTF document could not be held in a temporary file.");
  m_body.clear();
}

void CRTFStream::Command(std::string_view word) {
  Emit(word);
  // The budget may fall below zero here; the next WriteText then starts a new line before its
  // first character.
  m_budget -= static_cast<int>(word.size());
}

void CRTFStream::Command(std::string_view word, long number) {
  char digits[24];
  const auto length =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  Emit(word);
  Emit(std::string_view(digits, static_cast<std::size_t>(length)));
  m_budget -= static_cast<int>(word.size()) + length;
}

void CRTFStream::NewLine() {
  Emit("\r\n");
  m_budget = kLineLength;
}

// With a budget of 80, 100 characters go out as 80, a line break and 20, leaving 60. If commands
// have used up the budget, n is 0 and the first round only writes the break, which resets the
// budget, so the loop still ends. RTF readers ignore these breaks.
void CRTFStream::WriteText(std::wstring_view text) {
  std::string utf8;
  while (!text.empty()) {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(m_budget, 0)), text.size());
    const std::wstring_view piece = text.substr(0, n);
    // What is left after the escapes is ASCII, its own UTF-8.
    if (std::all_of(piece.begin(), piece.end(), [](wchar_t c) { return c >= 0 && c < 0x80; })) {
      utf8.resize(piece.size());
      std::transform(piece.begin(), piece.end(), utf8.begin(),
                     [](wchar_t c) { return static_cast<char>(c); });
    } else {
      utf8.clear();
      pf::appendUtf8Replacing(utf8, piece);
    }
    Emit(utf8);
    m_budget -= static_cast<int>(n);
    text.remove_prefix(n);
    if (m_budget <= 0) NewLine();
  }
}

// Plain stretches go to WriteText and may be split between lines; each escape goes out whole as a
// command. The space after a control word such as "\tab" ends the word and is not shown as text.
void CRTFStream::SendEscapedText(std::wstring_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (!IsRtfSpecial(c)) continue;
    if (i > start) WriteText(text.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case L'\t':
        Command("\\tab ");
        break;
      case L'\n':
        Command("\\line ");
        break;
      case L'\f':
        Command("\\page ");
        NewLine();
        break;
      case L'\r':
        Command("\\par ");
        break;
      case L'\\':
        Command("\\\\");
        break;
      case L'{':
        Command("\\{");
        break;
      case L'}':
        Command("\\}");
        break;
      default: {
        std::string escaped;
        Common::AppendRtfUnicode(escaped, static_cast<char32_t>(c));
        Command(escaped);
        break;
      }
    }
  }
  if (start < text.size()) WriteText(text.substr(start));
}

void CRTFStream::OpenDocument() {
  m_budget = kLineLength;
  // Goes out before buffering starts, so it comes ahead of the font table. The group it opens is
  // closed by CloseDocument.
  Put("{\\rtf1\\ansi\\ansicpg1252");
  m_buffering = true;
  m_body.clear();
  if (m_spill) std::fclose(m_spill);
  m_spill = nullptr;
  Command("\\margl", m_page.marginLeft);
  Command("\\margr", m_page.marginRight);
  Command("\\margt", m_page.marginTop);
  Command("\\margb", m_page.marginBottom);
  Command("\\sectd");
  if (m_page.firstPageDifferent) Command("\\titlepg");
  if (m_page.showPageNumbers) {
    // The page number in the header or footer, where the page says; a first page set
    // apart has none.
    Command("\\pgnstarts", std::max(m_page.firstPageNumber, 1));
    Command("\\pgnrestart");
    Command(m_page.pageNumberPosition == 0 ? "{\\header\\pard" : "{\\footer\\pard");
    Command(m_page.pageNumberAlignment == 0   ? "\\ql"
            : m_page.pageNumberAlignment == 1 ? "\\qc"
                                              : "\\qr");
    Command("\\plain\\chpgn\\par}");
    NewLine();
  }
  // Forces settings for the first paragraph even when its layout equals the page default stored in
  // m_lastParagraph.
  m_settingsPending = true;
  m_paragraphStart = true;
  m_lastParagraph = m_page.defaultParagraph;
  m_lastStyle = m_style;
  m_groupOpen = false;
}

void CRTFStream::DoWriteMain(const wchar_t* text, std::size_t length) {
  if (length == 0) return;
  m_runText.append(text, length);
  // Stores the end offset, not the length: "Ti" followed by "tle\r" gives ends 2 and 6.
  m_runs.emplace_back(m_style, m_runText.size());
  if (text[length - 1] == L'\r') FlushParagraph();
}

// Replays each run under the style it was written with. The layout is not stored with the runs, so
// the m_paragraph in force at the flush applies to the whole paragraph.
void CRTFStream::FlushParagraph() {
  std::size_t start = 0;
  for (const auto& [style, end] : m_runs) {
    m_style = style;
    DoWriteText(std::wstring_view(m_runText).substr(start, end - start));
    start = end;
  }
  m_runs.clear();
  m_runText.clear();
}

void CRTFStream::CloseMain() {
  // A last paragraph without a carriage return is still held and must go out before its group is
  // closed.
  FlushParagraph();
  if (m_groupOpen) {
    Command("}");
    m_groupOpen = false;
  }
}

void CRTFStream::DoWriteText(std::wstring_view text) {
  bool styleChanged = !(m_style == m_lastStyle);
  const bool paragraphChanged =
      m_settingsPending || (m_paragraphStart && !(m_paragraph == m_lastParagraph));
  if (m_paragraphStart) {
    // The character group is closed first because RTF restores formatting at a closing brace;
    // paragraph settings must stand outside it.
    if (m_groupOpen) {
      Command("}");
      m_groupOpen = false;
    }
    NewLine();
    m_lastStyle = m_page.defaultFont;
    styleChanged = true;
  }
  if (paragraphChanged) {
    ExtractParagraphSettings();
    m_lastParagraph = m_paragraph;
    m_settingsPending = false;
  }
  // The space that ends the settings is written as part of them: a line break between the
  // two would make readers take the space for text.
  if (styleChanged) {
    ExtractCharacterSettings();
    m_lastStyle = m_style;
    Command(" ");
  } else if (paragraphChanged) {
    Command(" ");
  }
  SendEscapedText(text);
  m_paragraphStart = !text.empty() && text.back() == L'\r';
}

void CRTFStream::WriteFontAndSize() {
  if (const int font = FindFontIndex(m_style)) Command("\\f", font);
  const bool raised = m_style.face & (CTextStyle::kSuperscript | CTextStyle::kSubscript);
  // RTF counts font size in half points, so 12 becomes "\fs24". Raised and lowered text takes the
  // page's default size.
  Command("\\fs", 2L * (raised ? m_page.defaultFont.size : m_style.size));
}

void CRTFStream::ExtractParagraphSettings() {
  const CParagraphLayout& p = m_paragraph;
  Command("\\pard");
  // The double remainder keeps the index between 0 and 3 even for negative values: -1 gives 3.
  Command(kRtfAlignmentWords[((p.alignment % 4) + 4) % 4]);
  Command("\\li", p.leftIndent);
  Command("\\ri", p.rightIndent);
  Command("\\fi", p.firstIndent);
  if (p.lineSpacing == 1 || p.lineSpacing == 2) {
    // 240 is a single line, so 1 means one and a half lines and 2 means double spacing.
    Command("\\sl", p.lineSpacing == 1 ? 360 : 480);
    Command("\\slmult1");
  }
  // Values 1, 2 and 3 give 240, 360 and 480 twips; others add no space.
  if (p.spaceAfter >= 1 && p.spaceAfter <= 3) Command("\\sa", 120L * p.spaceAfter + 120);
  for (int i = 0; i < p.tabs.count && i < CTabArray::kCapacity; ++i) {
    // The alignment word has to precede the "\tx" it applies to.
    Command(kRtfTabWords[((p.tabs.tabs[i].alignment % 4) + 4) % 4]);
    Command("\\tx", p.tabs.tabs[i].position);
  }
  WriteFontAndSize();
  NewLine();
}

// Each style gets a group of its own, so faces are only ever switched on; closing the group
// switches them off.
void CRTFStream::ExtractCharacterSettings() {
  if (m_groupOpen) Command("}");
  Command("{");
  m_groupOpen = true;
  WriteFontAndSize();
  const int face = m_style.face & CTextStyle::kFaceMask;
  if (!face) return;
  if (face & CTextStyle::kBold) Command("\\b");
  if (face & CTextStyle::kItalic) Command("\\i");
  if (face & CTextStyle::kUnderline) Command("\\ul");
  if (face & CTextStyle::kSuperscript)
    Command("\\super");
  else if (face & CTextStyle::kSubscript)
    Command("\\sub");
}

int CRTFStream::FindFontIndex(const CTextStyle& style) {
  const std::wstring_view name = style.Name();
  if (name.empty()) return 0;
  for (std::size_t i = 0; i < m_fonts.size(); ++i)
    if (m_fonts[i].name == name && m_fonts[i].charset == style.charset)
      return static_cast<int>(i) + 1;
  // Entries are only appended, so font numbers already written into the held body stay valid.
  m_fonts.push_back(RTFFont{std::wstring(name), style.charset, 0});
  return static_cast<int>(m_fonts.size());
}

void CRTFStream::WriteFontTable() {
  // Comes before the loop because it may add the default font to the table.
  if (const int font = FindFontIndex(m_page.defaultFont)) Command("\\deff", font);
  Command("\\deflang1033");
  Command("{\\fonttbl");
  for (std::size_t i = 0; i < m_fonts.size(); ++i) {
    Command("{\\f", static_cast<long>(i) + 1);
    // The bits above the low four pick the family and the low two the pitch. The 0 that
    // FindFontIndex stores gives "\fnil" and "\fprq0".
    Command(kRtfFamilyWords[(m_fonts[i].pitchAndFamily >> 4) % 8]);
    Command("\\fcharset", m_fonts[i].charset);
    Command("\\fprq", m_fonts[i].pitchAndFamily & 3);
    Command(" ");
    SendEscapedText(m_fonts[i].name);
    Command(";}");
  }
  Command("}");
}

void CRTFStream::CloseDocument() {
  // Still buffered, so this brace, which ends the whole document, lands behind the body and not
  // before the font table.
  Command("}");
  m_buffering = false;
  WriteFontTable();
  if (m_spill) {
    std::rewind(m_spill);
    std::string chunk(1 << 16, '\0');
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), m_spill)) > 0;)
      Put(std::string_view(chunk.data(), n));
    // fread returns 0 both at the end and on an error, so the error flag is read before the file
    // is closed.
    const bool failed = std::ferror(m_spill) != 0;
    std::fclose(m_spill);
    m_spill = nullptr;
    if (failed) throw std::runtime_error("The RTF document could not be read back.");
  }
  Put(m_body);
  m_body.clear();
  m_body.shrink_to_fit();
  CloseOwnedFile();
}
