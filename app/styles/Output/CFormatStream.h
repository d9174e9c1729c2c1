#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

// The value types a format stream is driven with, the stream base `CFormatStream` and the
// file-backed base `CFileBasedStream` that every writer of formatted output derives from.

// A font as the streams see it.
struct CTextStyle {
  static constexpr int kBold = 0x01;
  static constexpr int kItalic = 0x02;
  static constexpr int kUnderline = 0x04;
  static constexpr int kSmallCaps = 0x08;
  static constexpr int kSuperscript = 0x20;
  static constexpr int kSubscript = 0x40;
  // Only the low bits count when the streams ask whether any face is set.
  static constexpr int kFaceMask = 0xFFFF;
  static constexpr std::size_t kNameCapacity = 64;  // 63 characters and the terminator

  CTextStyle() : CTextStyle(L"Times New Roman", 0, 12, 0) {}
  CTextStyle(std::wstring_view name, int face, int size, int charset);

  // Names longer than 63 characters are cut.
  void SetName(std::wstring_view name);
  std::wstring_view Name() const { return fontName; }
  bool operator==(const CTextStyle& other) const;

  wchar_t fontName[kNameCapacity] = {};
  int face = 0;
  int size = 12;
  int charset = 0;
};

struct CTabSpec {
  enum Alignment : int { kLeft = 0, kCentre = 1, kRight = 2, kDecimal = 3 };
  int position = 0;  // twips
  Alignment alignment = kLeft;
};

struct CTabArray {
  static constexpr int kCapacity = 20;
  // Further stops past the capacity are ignored.
  void AddTabStop(const CTabSpec& tab);

  int count = 0;
  CTabSpec tabs[kCapacity] = {};
};

struct CParagraphLayout {
  int leftIndent = 0;   // twips
  int rightIndent = 0;  // twips
  int firstIndent = 0;  // twips; negative for a hanging paragraph
  int alignment = 0;    // 0 left, 1 centre, 2 right, 3 justified
  int lineSpacing = 0;  // 0 single, 1 one and a half, 2 double
  int spaceAfter = 0;   // 0 none, 1 to 3 lines
  CTabArray tabs;

  bool operator==(const CParagraphLayout& other) const;
};

// One per document. RTF numbers its pages as these settings say; the other formats have
// no pages.
struct CPageLayout {
  std::int16_t marginTop = 1440;
  std::int16_t marginLeft = 1800;
  std::int16_t marginBottom = 1440;
  std::int16_t marginRight = 1800;
  int showPageNumbers = 0;
  int firstPageNumber = 1;
  int firstPageDifferent = 0;  // no page number on the first page
  int pageNumberPosition = 0;  // 0 header, 1 footer
  int pageNumberAlignment = 1;
  CTextStyle defaultFont;
  CParagraphLayout defaultParagraph;
};

// Turns styled text pieces into the bytes of one format. Driven in this order: the page
// layout set, OpenDocument, OpenMain, then any number of (style set, paragraph set,
// WriteMain), then CloseMain and CloseDocument.
class CFormatStream {
 public:
  virtual ~CFormatStream() = default;
  virtual void OpenDocument() {}
  virtual void CloseDocument() {}
  virtual void OpenMain() {}
  virtual void WriteMain(wchar_t character);
  virtual void WriteMain(const wchar_t* text);
  virtual void WriteMain(const wchar_t* text, std::size_t length);
  virtual void CloseMain() {}
  // Cuts the text into pieces that each end just after a tab, line feed, form feed or
  // carriage return and hands each to DoWriteMain; small capitals become capitals at three
  // quarters of the size, a character at a time.
  virtual void ProcessText(const wchar_t* text, std::size_t length);
  virtual void DoWriteMain(const wchar_t* /*text*/, std::size_t /*length*/) {}

  CTextStyle& CurrentStyle() { return m_style; }
  CParagraphLayout& CurrentParagraph() { return m_paragraph; }
  CPageLayout& PageLayout() { return m_page; }

 protected:
  CTextStyle m_style;
  CParagraphLayout m_paragraph;
  CPageLayout m_page;
};

class CFileBasedStream : public CFormatStream {
 public:
  ~CFileBasedStream() override;

  // Creates, truncates and owns the file; throws std::runtime_error
  // ("Failed to open file: "…) when it cannot be opened.
  void AssignFile(const std::wstring& path);
  // Writes to the caller's stream, which it never closes.
  void AssignFile(std::ostream& out);

  bool Failed() const { return m_failed; }

 protected:
  // Closes the file only when the stream opened it; a failed close marks the stream failed.
  void CloseOwnedFile();
  void Put(std::string_view bytes) {
    if (m_out) m_out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  bool m_ownsFile = false;
  std::unique_ptr<std::ofstream> m_file;
  std::ostream* m_out = nullptr;
  bool m_failed = false;
};
