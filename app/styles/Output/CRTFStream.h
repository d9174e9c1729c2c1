#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/styles/Output/CFormatStream.h"

// RTF. The body is held until the document closes, because the font table that precedes it
// is known only then: in memory while it is small, past kBodyInMemory in an unnamed
// temporary file, so that a long document takes no more memory than a short one. Each
// paragraph's runs are held until its carriage return.
// One line budget of 80 characters runs through the whole file: text breaks the line when
// the budget is spent, commands never do. Characters above 127 are written as "\u"
// commands of signed 16-bit units, each with one "?" for readers without Unicode.
class CRTFStream : public CFileBasedStream {
 public:
  // How characters beyond ASCII are written. Raw UTF-8 inside RTF is read as code page 1252
  // by every reader we know, so the one encoding written is the escaped one.
  enum UnicodeEncoding : int { kEscaped = 0 };

  struct RTFFont {
    std::wstring name;
    int charset = 0;
    int pitchAndFamily = 0;
  };

  static constexpr std::size_t kBodyInMemory = 4 << 20;

  explicit CRTFStream(UnicodeEncoding /*encoding*/ = kEscaped) {}
  ~CRTFStream() override;

  void OpenDocument() override;
  void CloseDocument() override;
  void CloseMain() override;
  void DoWriteMain(const wchar_t* text, std::size_t length) override;

 private:
  static constexpr int kLineLength = 80;

  void Emit(std::string_view bytes);
  void Command(std::string_view word);
  void Command(std::string_view word, long number);
  void NewLine();
  void WriteText(std::wstring_view text);
  void SendEscapedText(std::wstring_view text);
  void FlushParagraph();
  void DoWriteText(std::wstring_view text);
  void ExtractParagraphSettings();
  void ExtractCharacterSettings();
  void WriteFontAndSize();
  // The 1-based index of the style's font, added to the table when new; 0 for no name.
  int FindFontIndex(const CTextStyle& style);
  void WriteFontTable();

  int m_budget = kLineLength;
  bool m_paragraphStart = true;
  bool m_settingsPending = true;
  bool m_groupOpen = false;
  CTextStyle m_lastStyle;
  CParagraphLayout m_lastParagraph;
  std::vector<RTFFont> m_fonts;
  // The paragraph's runs: each one's style and where its text ends in m_runText.
  std::vector<std::pair<CTextStyle, std::size_t>> m_runs;
  std::wstring m_runText;
  std::string m_body;
  // The body's bytes past what memory keeps, in order; null until there are some.
  std::FILE* m_spill = nullptr;
  bool m_buffering = false;
};
