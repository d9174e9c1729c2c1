#pragma once

#include <cstddef>
#include <cstdint>

// The protocol between a source of formatted text and an output stream, and the output
// formats a source can be written in.
namespace PrintStream {

// The output formats by their numbers; the values are stored and passed between programs
// and never change.
enum OutputFormat : int {
  kRtf = 3,         // RTF, characters beyond ASCII as "\u" commands
  kRtfUnicode = 4,  // written as kRtf: raw UTF-8 in RTF is misread by RTF readers
  kHtml = 5,        // an HTML page in UTF-8
  kAnsiText = 6,    // text in code page 1252
  kUtf8Text = 7,    // UTF-8 text
  kUtf16Text = 8,   // UTF-16 little-endian text with its byte-order mark
  kTaggedText = 9,  // UTF-8 text led by a byte-order mark
  kRecordXml = 10,  // the records' XML, written as kUtf8Text (record lists only)
};

struct Font {
  wchar_t name[256] = {};  // terminated
  int face = 0;            // bits as CTextStyle's
  int size = 0;            // points
  int charset = 0;
};

struct TabStop {
  int position = 0;   // twips
  int alignment = 0;  // as CTabSpec
};

struct Paragraph {
  int leftIndent = 0;
  int rightIndent = 0;
  int firstIndent = 0;
  int alignment = 0;
  int lineSpacing = 0;
  int spaceAfter = 0;
  int tabCount = 0;
  TabStop tabs[32] = {};
};

struct PageLayout {
  std::int16_t marginTop = 0;
  std::int16_t marginLeft = 0;
  std::int16_t marginBottom = 0;
  std::int16_t marginRight = 0;
  bool showPageNumbers = false;
  int firstPageNumber = 1;
  bool firstPageDifferent = false;  // no number on the first page
  int pageNumberPosition = 0;       // 0 header, 1 footer
  int pageNumberAlignment = 0;
  wchar_t fontName[256] = {};
  int fontFace = 0;
  int fontSize = 0;
  int fontCharset = 0;
  Paragraph paragraph;
};

class IStream {
 public:
  virtual ~IStream() = default;
  virtual void Open(const PageLayout& layout) = 0;
  virtual void Write(const wchar_t* text, std::size_t length) = 0;
  virtual void Close() = 0;
  virtual void SetFont(const Font& font) = 0;
  virtual void SetParagraph(const Paragraph& paragraph) = 0;
};

// A source opens the stream in Begin and closes it when it is done.
class IDataSource {
 public:
  virtual ~IDataSource() = default;
  // False: nothing to write.
  virtual bool Begin(IStream& stream) = 0;
  // True: call again.
  virtual bool DoNext(IStream& stream) = 0;
  virtual bool RecordsSelected() { return false; }
  virtual void CreateAllRecSet() {}
};

}  // namespace PrintStream
