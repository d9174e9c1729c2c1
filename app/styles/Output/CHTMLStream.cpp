/*
 * Turns pieces of styled text into an HTML page. DoWriteMainUtf8 decides at a paragraph's start
 * whether it is a list entry, and WriteAsText then escapes the piece and adds it to m_text, with
 * its face in m_runs. A line, page or paragraph break makes WriteParagraph write what is held,
 * with its tags and links. Structural markup goes straight out through Put, so held text has to be
 * written before any tag that follows it.
 */
#include "app/styles/Output/CHTMLStream.h"

#include <algorithm>

#include "pf/TextConversion.h"

namespace {

// Names stand without "://" because WriteParagraph finds that mark first and compares the text
// just before it.
constexpr std::string_view kHtmlLinkSchemes[] = {
    "http", "ftp", "gopher", "wais",     "file",   "https",  "mailto", "msn", "news",
    "nntp", "mid", "cid",    "prospero", "telnet", "rlogin", "tn3270", "pnm", "mms"};

bool IsHtmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool HtmlEndsWithTab(std::string_view piece) {
  return !piece.empty() && piece.back() == '\t';
}

}  // namespace

void CHTMLStream::OpenMain() {
  m_list = false;
  Put("<html>\r\n<head>\r\n<title>Title</title>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"
      "</head>\r\n<body>\r\n");
}

void CHTMLStream::CloseMain() {
  // The last paragraph may have had no break to write it out, so it goes before the closing tags.
  WriteParagraph();
  if (m_list) Put("\r\n</ol>\r\n");
  Put("</body>\r\n</html>\r\n");
}

void CHTMLStream::DoWriteMain(const wchar_t* text, std::size_t length) {
  DoWriteMainUtf8(pf::wideToUtf8Replacing(std::wstring_view(text, length)));
}

// The tests look at whole pieces, so the tab and the label must come in separate calls. For "\t",
// "1.\t", "Smith" the first sets m_numberPending, the second writes the list tags and is dropped,
// and the third is ordinary text.
void CHTMLStream::DoWriteMainUtf8(std::string_view piece) {
  if (!m_paragraphStart) {
    m_numberPending = false;
    WriteAsText(piece);
    return;
  }
  // A paragraph that begins with a lone tab and then a label ending in a tab is a numbered
  // entry: it becomes a list item and its label is dropped.
  if (piece == "\t") {
    m_numberPending = true;
    return;
  }
  BeginParagraphStyles();
  m_paragraphStart = false;
  if (m_list && m_numberPending) {
    if (HtmlEndsWithTab(piece)) {
      m_numberPending = false;
      Put("\r\n<li>");
      return;
    }
    // A leading tab without a label ends the list. Control then falls into the next block, which
    // clears m_numberPending and writes the piece as text.
    Put("\r\n</ol>\r\n");
    m_list = false;
  }
  if (!m_list && m_numberPending) {
    m_numberPending = false;
    if (HtmlEndsWithTab(piece)) {
      Put("\r\n<ol>");
      m_list = true;
      Put("\r\n<li>");
      return;
    }
    WriteAsText(piece);
    return;
  }
  if (m_list && HtmlEndsWithTab(piece)) {
    Put("\r\n<li>");
    return;
  }
  WriteAsText(piece);
}

void CHTMLStream::Append(std::string_view text) {
  if (text.empty()) return;
  const int face = m_style.face & CTextStyle::kFaceMask;
  // Adjacent text of one face shares a run, so the run lengths add up to the size of m_text.
  if (!m_runs.empty() && m_runs.back().face == face)
    m_runs.back().length += text.size();
  else
    m_runs.push_back(Run{face, text.size()});
  m_text.append(text);
}

void CHTMLStream::WriteAsText(std::string_view piece) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    const char* entity = nullptr;
    switch (c) {
      case '"':
        entity = "&quot;";
        break;
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '\n':
      case '\f':
      case '\r':
        break;
      default:
        continue;
    }
    // Everything since the last special character is copied in one go; the character itself is
    // replaced or dropped.
    Append(piece.substr(start, i - start));
    start = i + 1;
    if (entity) {
      Append(entity);
      continue;
    }
    WriteParagraph();
    if (c == '\n') {
      Put("<br>\r\n");
    } else if (c == '\f') {
      Put("<hr>\r\n");
      m_paragraphStart = true;
    } else {
      EndParagraphStyles();
      Put("<p>\r\n");
      if (m_paragraph.spaceAfter == 2 || m_paragraph.spaceAfter == 3) Put("<p>\r\n");
      m_paragraphStart = true;
    }
  }
  Append(piece.substr(start));
}

// Writes only the difference from m_lastFace, which carries over between paragraphs. From bold to
// bold italic, closing is empty and opening is italic, so only "<i>" is written.
void CHTMLStream::WriteTags(int face) {
  if (face == m_lastFace) return;
  const int closing = m_lastFace & ~face;
  const int opening = face & ~m_lastFace;
  if (closing & CTextStyle::kBold) Put("</b>");
  if (closing & CTextStyle::kItalic) Put("</i>");
  if (closing & CTextStyle::kUnderline) Put("</u>");
  if (closing & CTextStyle::kSuperscript)
    Put("</sup>");
  else if (closing & CTextStyle::kSubscript)
    Put("</sub>");
  if (opening & CTextStyle::kBold) Put("<b>");
  if (opening & CTextStyle::kItalic) Put("<i>");
  if (opening & CTextStyle::kUnderline) Put("<u>");
  if (opening & CTextStyle::kSuperscript)
    Put("<sup>");
  else if (opening & CTextStyle::kSubscript)
    Put("<sub>");
  m_lastFace = face;
}

// Writes bytes from (included) to to (excluded), cutting runs at both ends. With runs of 5 and 4
// bytes, the span 3 to 7 takes two bytes from each.
void CHTMLStream::WriteSpan(std::size_t from, std::size_t to) {
  std::size_t at = 0;
  for (const Run& run : m_runs) {
    const std::size_t begin = std::max(at, from), end = std::min(at + run.length, to);
    if (begin < end) {
      WriteTags(run.face);
      Put(std::string_view(m_text).substr(begin, end - begin));
    }
    at += run.length;
    if (at >= to) break;
  }
}

void CHTMLStream::WriteParagraph() {
  const std::string_view text(m_text);
  std::size_t written = 0;
  for (std::size_t found = text.find("://"); found != std::string_view::npos;
       found = text.find("://", found)) {
    if (found + 3 >= text.size()) break;
    std::size_t start = std::string_view::npos;
    for (std::string_view scheme : kHtmlLinkSchemes)
      if (found >= scheme.size() && found - scheme.size() >= written &&
          text.substr(found - scheme.size(), scheme.size()) == scheme) {
        start = found - scheme.size();
        break;
      }
    if (start == std::string_view::npos) {
      found += 3;
      continue;
    }
    std::size_t end = found + 3;
    while (end < text.size() && !IsHtmlSpace(text[end]))
      ++end;
    WriteSpan(written, start);
    Put("<A HREF=\"");
    Put(text.substr(start, end - start));
    Put("\">");
    WriteSpan(start, end);
    Put("</A>");
    written = end;
    found = end;
  }
  WriteSpan(written, text.size());
  m_text.clear();
  m_runs.clear();
}

void CHTMLStream::BeginParagraphStyles() {
  if (m_paragraph.alignment == 1) {
    Put("<center>");
    // Remembers the open tag, so that a later paragraph that is not centred can close it if no
    // carriage return did, as after a form feed.
    m_centred = true;
  } else if (m_centred) {
    Put("</center><p>\r\n");
    m_centred = false;
  }
}

void CHTMLStream::EndParagraphStyles() {
  if (m_paragraph.alignment == 1) {
    Put("</center><p>\r\n");
    m_centred = false;
  }
}
