/*
 * Writes the format request as XML, reads the search answer back into record texts, and turns
 * search texts into queries and failed calls into messages. StoreXML escapes a citation's text
 * fields but inserts its record raw, so RequestRecord checks the record first. LoadXML widens the
 * answer and runs one ResponseReader over it: the reader decodes the text and payloadEscaped
 * encodes it again, which turns a raw line break into the reference FilterXMLFormatting looks for.
 * QueryTerms keeps its position in the search text, so one object serves one pass.
 */
#include "wordaddin/online/OnlinePayloads.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "formats/wt/XMLArchive.h"
#include "pf/TextConversion.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

// Escaped as the service reads it: the five entities and character references below 0x20.
std::wstring payloadEscaped(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    switch (c) {
      case L'"':
        out += L"&quot;";
        break;
      case L'&':
        out += L"&amp;";
        break;
      case L'\'':
        out += L"&apos;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      default:
        // A line feed (0x0A) becomes &#xA; here, exactly the text FilterXMLFormatting searches
        // for, so the hexadecimal form and its capital letters must stay as they are.
        if (static_cast<unsigned>(c) < 0x20) {
          wchar_t ref[12];
          std::swprintf(ref, 12, L"&#x%X;", static_cast<unsigned>(c));
          out += ref;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string utf8Of(const CString& text) {
  return pf::wideToUtf8Replacing(std::wstring(text.View()));
}

// The content goes in as given, so the caller must already have escaped any plain text.
void element(std::string& out, const char* name, const std::string& content) {
  out += std::string("<") + name + ">" + content + "</" + name + ">";
}

// A small reader of the search response: elements, attributes, text, entities and CDATA;
// comments, processing instructions and the declaration are passed over.
class ResponseReader {
 public:
  // Keeps a reference, so the string must outlive the reader; a temporary would not.
  explicit ResponseReader(const std::wstring& text) : m_text(text) {}

  // One root element is accepted, with blanks, comments and instructions around it. Other text
  // after the root gives false, though its records are already in the response.
  bool Read(SearchResponse& response) {
    skipProlog();
    if (!parseElement(Level::top, response, nullptr)) return false;
    skipMisc();
    return m_at == m_text.size();
  }

 private:
  // Where an element stands: at the top (or in an "xml"), inside "records", or anywhere else
  // (skipped); out is the record being rebuilt, if any.
  enum class Level { top, records, skipped };

  // Calls itself for each child. out is null until a record starts; from there everything below is
  // copied into that record's text, so a record nested in a record stays part of the outer one and
  // is no entry of its own. After false the position is wherever reading stopped.
  bool parseElement(Level level, SearchResponse& response, std::wstring* out) {
    if (!take(L'<')) return false;
    const std::wstring name = readName();
    if (name.empty()) return false;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    for (;;) {
      skipSpace();
      if (peek(L"/>") || peek(L">")) break;
      const std::wstring attribute = readName();
      skipSpace();
      if (attribute.empty() || !take(L'=')) return false;
      skipSpace();
      // Zero stands for the end of the text and fails the quote test below.
      const wchar_t quote = m_at < m_text.size() ? m_text[m_at] : 0;
      if (quote != L'"' && quote != L'\'') return false;
      ++m_at;
      std::wstring value;
      while (m_at < m_text.size() && m_text[m_at] != quote) {
        // Decoding as it goes keeps a quote written as an entity from ending the value early.
        if (!readChar(value)) return false;
      }
      if (!take(quote)) return false;
      attributes.emplace_back(attribute, value);
    }
    std::wstring* target = out;
    std::wstring rebuilt;
    const bool isRecord = !out && level == Level::records && name == L"record";
    if (isRecord) target = &rebuilt;
    // Children are skipped unless the path leads through "xml" elements to "records". So xml,
    // records, record yields an entry, while result, records, record is parsed but yields none.
    Level inside = Level::skipped;
    if (!out && level == Level::top && name == L"xml") inside = Level::top;
    if (!out && level == Level::top && name == L"records") inside = Level::records;
    if (target) {
      *target += L"<" + name;
      // The values were decoded above and must be escaped again; they come out in double quotes
      // whichever quote the answer used.
      for (const auto& [key, value] : attributes)
        *target += L" " + key + L"=\"" + payloadEscaped(value) + L"\"";
      *target += L">";
    }
    // A self-closing element skips the content loop and is rebuilt with separate start and end
    // tags.
    if (!take(L"/>")) {
      if (!take(L'>')) return false;
      for (;;) {
        if (m_at >= m_text.size()) return false;
        if (peek(L"</")) break;
        // The openings of comments, CDATA and instructions also begin with a less-than sign, so
        // they must be tried before the child element test further down.
        if (take(L"<!--")) {
          const std::size_t end = m_text.find(L"-->", m_at);
          if (end == std::wstring::npos) return false;
          m_at = end + 3;
        } else if (take(L"<![CDATA[")) {
          const std::size_t end = m_text.find(L"]]>", m_at);
          if (end == std::wstring::npos) return false;
          // CDATA content is literal and the rebuilt text has no CDATA section, so an ampersand in
          // it must become &amp; here.
          if (target) *target += payloadEscaped(m_text.substr(m_at, end - m_at));
          m_at = end + 3;
        } else if (take(L"<?")) {
          const std::size_t end = m_text.find(L"?>", m_at);
          if (end == std::wstring::npos) return false;
          m_at = end + 2;
        } else if (peek(L"<")) {
          if (!parseElement(inside, response, target)) return false;
        } else {
          std::wstring text;
          while (m_at < m_text.size() && m_text[m_at] != L'<')
            if (!readChar(text)) return false;
          if (target) *target += payloadEscaped(text);
        }
      }
      take(L"</");
      if (readName() != name) return false;
      skipSpace();
      if (!take(L'>')) return false;
    }
    if (target) *target += L"</" + name + L">";
    // Added only once its end tag has been read: when the third record is broken, the first two
    // are in the response and the third is not.
    if (isRecord) response.push_back(rebuilt);
    return true;
  }

  // Moves past one character or one whole reference and appends what it stands for. The position
  // must lie inside the text; the callers test that first.
  bool readChar(std::wstring& out) {
    if (m_text[m_at] != L'&') {
      out += m_text[m_at++];
      return true;
    }
    const std::size_t end = m_text.find(L';', m_at);
    if (end == std::wstring::npos) return false;
    const std::wstring entity = m_text.substr(m_at + 1, end - m_at - 1);
    m_at = end + 1;
    if (entity == L"amp")
      out += L'&';
    else if (entity == L"lt")
      out += L'<';
    else if (entity == L"gt")
      out += L'>';
    else if (entity == L"quot")
      out += L'"';
    else if (entity == L"apos")
      out += L'\'';
    else if (entity.size() > 1 && entity[0] == L'#') {
      // For &#x41; the entity is #x41: the digits after the x are read in base 16 and give 65, the
      // letter A. For &#65; only the # is cut and base 10 gives the same.
      const bool hex = entity[1] == L'x';
      // stoul throws invalid_argument without digits and out_of_range for a number too large; both
      // are logic_error, so either one ends the parse with false instead of leaving the reader.
      try {
        out += static_cast<wchar_t>(std::stoul(entity.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10));
      } catch (const std::logic_error&) {
        // Not a number: no character reference.
        return false;
      }
    } else {
      return false;
    }
    return true;
  }

  // An empty result means that no name starts here; parseElement takes that as an error for
  // elements and attributes.
  std::wstring readName() {
    const std::size_t start = m_at;
    while (m_at < m_text.size() &&
           (iswalnum(m_text[m_at]) || m_text[m_at] == L':' || m_text[m_at] == L'_' ||
            m_text[m_at] == L'-' || m_text[m_at] == L'.'))
      ++m_at;
    return m_text.substr(start, m_at - start);
  }
  void skipSpace() {
    while (m_at < m_text.size() && iswspace(m_text[m_at]))
      ++m_at;
  }
  // An unclosed comment or instruction moves the position to the end, so before the root the parse
  // then fails for lack of an element.
  void skipMisc() {
    for (;;) {
      skipSpace();
      if (take(L"<?")) {
        const std::size_t end = m_text.find(L"?>", m_at);
        m_at = end == std::wstring::npos ? m_text.size() : end + 2;
      } else if (take(L"<!--")) {
        const std::size_t end = m_text.find(L"-->", m_at);
        m_at = end == std::wstring::npos ? m_text.size() : end + 3;
      } else {
        return;
      }
    }
  }
  void skipProlog() {
    skipMisc();
    if (take(L"<!DOCTYPE")) {
      const std::size_t end = m_text.find(L'>', m_at);
      m_at = end == std::wstring::npos ? m_text.size() : end + 1;
      skipMisc();
    }
  }
  // The position may equal the text's size: compare allows that and finds the empty rest unequal.
  bool peek(const wchar_t* what) const {
    return m_text.compare(m_at, std::wcslen(what), what) == 0;
  }
  bool take(const wchar_t* what) {
    if (!peek(what)) return false;
    m_at += std::wcslen(what);
    return true;
  }
  bool take(wchar_t c) {
    if (m_at >= m_text.size() || m_text[m_at] != c) return false;
    ++m_at;
    return true;
  }

  const std::wstring& m_text;
  std::size_t m_at = 0;
};

// Works on the text without parsing it. A tag end, &#xA;, two blanks and a next tag lose the
// reference and the blanks; if a word follows the blanks instead, all of it stays, since it is
// content.
template <class Text>
Text filterFormatting(const Text& xml, const Text& lineBreak) {
  Text out;
  std::size_t at = 0;
  while (at < xml.size()) {
    const std::size_t gt = xml.find('>', at);
    if (gt == Text::npos) break;
    out.append(xml, at, gt + 1 - at);
    at = gt + 1;
    // Only a line break directly behind a tag end is looked at; one inside a text is copied with
    // the next piece.
    if (xml.compare(at, lineBreak.size(), lineBreak) != 0) continue;
    std::size_t after = at + lineBreak.size();
    while (after < xml.size() && xml[after] == ' ')
      ++after;
    if (after < xml.size() && xml[after] == '<') at = after;
  }
  out.append(xml, at, Text::npos);
  return out;
}

}  // namespace

std::string RequestRecord(const CString& mdl, std::size_t place) {
  std::string record = utf8Of(mdl);
  // The record is later inserted unescaped, so this check is what keeps it from adding elements of
  // its own to the request.
  if (!record.empty() && !IsOneRawElement(record, "record")) throw RecordXmlRefused(place);
  return record;
}

std::string StoreXML(const FormatSpec& spec) {
  std::string out = "<REQUEST>";
  element(out, "Style", pf::wideToUtf8Replacing(payloadEscaped(std::wstring(spec.Style.View()))));
  element(out, "StartingRefnum", std::to_string(spec.StartingRefnum));
  out += "<Citations>";
  std::size_t place = 0;
  for (const FormattedCitation& formatted : spec.Citations) {
    const Citation& cite = formatted.citation;
    // Counted before the skip below, so the place in RecordXmlRefused is that of the full list:
    // with a note first, the next citation is 2.
    ++place;
    if (!cite.Note.IsEmpty()) continue;
    out += "<Cite";
    // Zero is left out of the request, here and for the numbers further down, so an absent item
    // stands for zero.
    if (cite.ExcludeAuth) out += " ExcludeAuth=\"" + std::to_string(cite.ExcludeAuth) + "\"";
    if (cite.ExcludeYear) out += " ExcludeYear=\"" + std::to_string(cite.ExcludeYear) + "\"";
    out += ">";
    const auto text = [&out](const char* name, const CString& value) {
      if (!value.IsEmpty())
        element(out, name, pf::wideToUtf8Replacing(payloadEscaped(std::wstring(value.View()))));
    };
    text("Prefix", cite.Prefix);
    text("Suffix", cite.Suffix);
    text("Pages", cite.Pages);
    out += RequestRecord(cite.MDL, place);
    const auto number = [&out](const char* name, int value) {
      if (value) element(out, name, std::to_string(value));
    };
    number("Footnote", formatted.Footnote);
    number("Contiguous", formatted.Contiguous);
    number("NoteID", formatted.NoteID);
    number("SectionID", formatted.SectionID);
    out += "</Cite>";
  }
  out += "</Citations></REQUEST>";
  return out;
}

bool LoadXML(const std::string& text, SearchResponse& response) {
  // Must be a named variable, because the reader only refers to it.
  const std::wstring wide = pf::utf8ToWideReplacing(text);
  return ResponseReader(wide).Read(response);
}

std::string FilterXMLFormatting(const std::string& xml) {
  return filterFormatting<std::string>(xml, "&#xA;");
}

std::wstring FilterXMLFormatting(const std::wstring& xml) {
  return filterFormatting<std::wstring>(xml, L"&#xA;");
}

wchar_t QueryTerms::GetCloseQuote(wchar_t open) {
  if (open == 0x2018) return 0x2019;
  if (open == 0x201C) return 0x201D;
  return open;
}

// Returns a pointer into m_term, valid until the next call, and null at the end of the text.
// first() does not rewind; it is simply the next term.
const wchar_t* QueryTerms::next() {
  const auto delimiter = [](wchar_t c) {
    return c == L' ' || c == L',' || c == L'\t' || c == L'\n';
  };
  while (m_position < m_text.size() && delimiter(m_text[m_position]))
    ++m_position;
  if (m_position >= m_text.size()) return nullptr;
  const wchar_t first = m_text[m_position];
  if (first == L'"' || first == L'\'' || first == 0x2018 || first == 0x201C) {
    // Only a quote at a term's start opens a phrase, so don't stays one term. Curly quotes around
    // red fox give the phrase in straight quotes; without a closing quote the rest of the text,
    // opening quote included, is one term.
    const std::size_t close = m_text.find(GetCloseQuote(first), m_position + 1);
    if (close != std::wstring::npos) {
      m_term = L"\"" + m_text.substr(m_position + 1, close - m_position - 1) + L"\"";
      m_position = close + 1;
    } else {
      m_term = m_text.substr(m_position);
      m_position = m_text.size();
    }
    return m_term.c_str();
  }
  const std::size_t start = m_position;
  while (m_position < m_text.size() && !delimiter(m_text[m_position]))
    ++m_position;
  m_term = m_text.substr(start, m_position - start);
  return m_term.c_str();
}

std::wstring QueryTerms::RemoveQuotes(const std::wstring& term) {
  // The size test keeps a lone quote, which is both front and back, from being cut.
  if (term.size() >= 2 && term.front() == L'"' && term.back() == L'"')
    return term.substr(1, term.size() - 2);
  return term;
}

std::string MakeOZWebQuery(const std::wstring& text, bool wildcard) {
  std::wstring query;
  QueryTerms terms(text);
  for (const wchar_t* term = terms.first(); term; term = terms.next()) {
    // With wildcard set, the text cat "red fox" #3 becomes +cat* +"red fox".
    if (term[0] == L'#') continue;
    if (!query.empty()) query += L' ';
    query += L'+';
    query += term;
    if (wildcard && term[0] != L'"') query += L'*';
  }
  return pf::wideToUtf8Replacing(query);
}

void AppendTerm(std::wstring& query, const std::wstring& term) {
  if (term.empty()) return;
  if (!query.empty()) query += L' ';
  if (term.find_first_of(L" ,\t\n") != std::wstring::npos)
    query += L"\"" + term + L"\"";
  else
    query += term;
}

std::wstring TranslateErrorMessage(const CSoapException& error) {
  const auto text = [](unsigned id) { return pf::utf16ToWideReplacing(LoadWordString(id)); };
  switch (error.GetErrorCode()) {
    case 1:
    case 28:
    case 29:
      return text(25096);
    case 13:
    case 39:
      return text(25097);
    case 10001:
      return text(25095);
    case SoapError::kSslError:
      return text(25103);
    case SoapError::kUntrustedAddress:
      return text(25100);
    case SoapError::kUnreadableAnswer:
      return text(25101);
    // This code alone shows the message the exception carries; the others take theirs from the
    // string resources.
    case 12:
      return error.GetErrorMessage();
    case -1:
      return text(25098);
    default: {
      const std::wstring format = text(25099);
      wchar_t message[512];
      // A resource text without %d would lose the code, so the bare number is shown instead.
      std::swprintf(message, 512, format.find(L"%d") != std::wstring::npos ? format.c_str() : L"%d",
                    error.GetErrorCode());
      return message;
    }
  }
}

}  // namespace WT
