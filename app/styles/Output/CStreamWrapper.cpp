/*
 * Passes a data source's calls on to a format stream, turning the protocol's plain structures into
 * the stream's own page, style and paragraph types. DoFileStream runs the exchange: the source
 * opens the stream in Begin, writes through the wrapper in repeated DoNext calls and closes it
 * itself.
 */
#include "app/styles/Output/CStreamWrapper.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

// Stops at the terminator or at the capacity, so a name that fills its array is not read past the
// end.
std::wstring_view WrapperBoundedName(const wchar_t* name, std::size_t capacity) {
  return std::wstring_view(name, wcsnlen(name, capacity));
}

CParagraphLayout WrapperLayoutOf(const PrintStream::Paragraph& p) {
  CParagraphLayout layout;
  layout.leftIndent = p.leftIndent;
  layout.rightIndent = p.rightIndent;
  layout.firstIndent = p.firstIndent;
  layout.alignment = p.alignment;
  layout.lineSpacing = p.lineSpacing;
  layout.spaceAfter = p.spaceAfter;
  // Limits the count to the array: 40 becomes 32 and -1 becomes 0.
  const int count = std::clamp(p.tabCount, 0, static_cast<int>(std::size(p.tabs)));
  for (int i = 0; i < count; ++i)
    layout.tabs.AddTabStop(
        CTabSpec{p.tabs[i].position, static_cast<CTabSpec::Alignment>(p.tabs[i].alignment & 3)});
  return layout;
}

}  // namespace

void CStreamWrapper::Open(const PrintStream::PageLayout& layout) {
  // The page must be filled before OpenDocument, since the RTF stream writes the margins and takes
  // its default paragraph there.
  CPageLayout& page = m_stream.PageLayout();
  page.marginTop = layout.marginTop;
  page.marginLeft = layout.marginLeft;
  page.marginBottom = layout.marginBottom;
  page.marginRight = layout.marginRight;
  page.showPageNumbers = layout.showPageNumbers;
  page.firstPageNumber = layout.firstPageNumber;
  page.firstPageDifferent = layout.firstPageDifferent;
  page.pageNumberPosition = layout.pageNumberPosition;
  page.pageNumberAlignment = layout.pageNumberAlignment;
  page.defaultFont = CTextStyle(WrapperBoundedName(layout.fontName, std::size(layout.fontName)),
                                layout.fontFace, layout.fontSize, layout.fontCharset);
  page.defaultParagraph = WrapperLayoutOf(layout.paragraph);
  m_stream.OpenDocument();
  m_stream.OpenMain();
}

void CStreamWrapper::Write(const wchar_t* text, std::size_t length) {
  m_stream.WriteMain(text, length);
}

void CStreamWrapper::Close() {
  // CloseMain has to come first: it writes out text that is still held, while CloseDocument
  // finishes the output and closes an owned file.
  m_stream.CloseMain();
  m_stream.CloseDocument();
}

void CStreamWrapper::SetFont(const PrintStream::Font& font) {
  const CPageLayout& page = m_stream.PageLayout();
  std::wstring_view name = WrapperBoundedName(font.name, std::size(font.name));
  if (name.empty()) name = page.defaultFont.Name();
  // Replaces the whole style; face and charset are taken as given, even when the name comes from
  // the default font.
  m_stream.CurrentStyle() =
      CTextStyle(name, font.face, font.size ? font.size : page.defaultFont.size, font.charset);
}

void CStreamWrapper::SetParagraph(const PrintStream::Paragraph& paragraph) {
  m_stream.CurrentParagraph() = WrapperLayoutOf(paragraph);
}

void DoFileStream(PrintStream::IDataSource& source, CFormatStream& stream) {
  CStreamWrapper wrapper(stream);
  // When Begin returns false, DoNext is not called. The wrapper lives only for this call, so a
  // source must not keep a reference to it.
  if (!source.Begin(wrapper)) return;
  while (source.DoNext(wrapper)) {
  }
}
