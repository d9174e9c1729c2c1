/*
 * Turns an RTF, OpenDocument or Word file into plain wide text and finds the delimited citation
 * groups in such text. ReadPaperText chooses the way by file extension: RTF is loaded whole and
 * given to ReadRtf, while a package has one XML part unpacked into memory and parsed by expat. The
 * expat callbacks share one TextReader, whose two depth counters decide which characters count as
 * text. Paragraph ends become \r, line breaks \n and tabs \t. A failure gives an empty optional
 * and a reason in why.
 */
#include "formats/papers/PaperText.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <type_traits>

#include "formats/papers/RtfReader.h"
#include "pf/TextConversion.h"

namespace Papers {

namespace {

namespace fs = std::filesystem;

// The cast holds only where expat is built with 16-bit characters, so that XML_Char has the size
// of char16_t. The length counts UTF-16 units, not characters.
std::wstring Wide(const XML_Char* text, std::size_t length) {
  return pf::utf16ToWideReplacing(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// For names and attribute values, which expat ends with a zero. Character data has no such end and
// must use the overload with a length.
std::wstring Wide(const XML_Char* text) {
  std::size_t length = 0;
  while (text[length])
    ++length;
  return Wide(text, length);
}

// The element's name without its namespace prefix, and whether the prefix is the one asked.
bool Named(const std::wstring& name, std::wstring_view prefix, std::wstring_view local) {
  // The length is compared first, which keeps the index of the colon inside the name. For "w:t" it
  // is 1 + 1 + 1 = 3.
  return name.size() == prefix.size() + 1 + local.size() &&
         name.compare(0, prefix.size(), prefix) == 0 && name[prefix.size()] == L':' &&
         name.compare(prefix.size() + 1, local.size(), local) == 0;
}

// Reads a document part: text in the elements that hold it, paragraph ends, tabs, breaks.
struct TextReader {
  enum class Dialect { kOpenDocument, kWord } dialect = Dialect::kWord;
  std::wstring text;
  int textDepth = 0;  // inside w:t / w:instrText (Word), or the body (OpenDocument)
  int skipDepth = 0;  // inside what is not text (Word's field instructions, deleted text)
  bool tooLong = false;
  bool refused = false;

  // Once a piece does not fit, later ones are dropped too, even short ones that would fit, so the
  // text never has a hole in it. Parsing runs on, but the text grows no further, and ReadPart then
  // refuses the document.
  void Add(std::wstring_view piece) {
    if (tooLong) return;
    if (text.size() + piece.size() > kMaxPaperCharacters) {
      tooLong = true;
      return;
    }
    text.append(piece);
  }
};

void XMLCALL OnStart(void* data, const XML_Char* rawName, const XML_Char** attributes) {
  auto& r = *static_cast<TextReader*>(data);
  const std::wstring name = Wide(rawName);
  if (r.dialect == TextReader::Dialect::kWord) {
    // Counted rather than flagged, so that nothing is taken as text until the matching end tag has
    // brought the count back to 0.
    if (Named(name, L"w", L"instrText") || Named(name, L"w", L"delText")) ++r.skipDepth;
    if (r.skipDepth) return;
    if (Named(name, L"w", L"t"))
      ++r.textDepth;
    else if (Named(name, L"w", L"tab"))
      r.Add(L"\t");
    else if (Named(name, L"w", L"br") || Named(name, L"w", L"cr"))
      r.Add(L"\n");
    return;
  }
  // Paragraphs can nest, as when a note stands inside one, so the depth is counted. Text and tabs
  // outside any paragraph or heading are ignored.
  if (Named(name, L"text", L"p") || Named(name, L"text", L"h")) ++r.textDepth;
  if (!r.textDepth) return;
  if (Named(name, L"text", L"tab")) {
    r.Add(L"\t");
  } else if (Named(name, L"text", L"line-break")) {
    r.Add(L"\n");
  } else if (Named(name, L"text", L"s")) {
    // One element stands for a run of spaces, and without text:c for a single one. The clamp keeps
    // the count usable: "5000" gives 1000, and "x", which parses as 0, gives 1.
    long count = 1;
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
      if (Wide(a[0]) == L"text:c")
        count = std::clamp(std::wcstol(Wide(a[1]).c_str(), nullptr, 10), 1L, 1000L);
    r.Add(std::wstring(static_cast<std::size_t>(count), L' '));
  }
}

void XMLCALL OnEnd(void* data, const XML_Char* rawName) {
  auto& r = *static_cast<TextReader*>(data);
  const std::wstring name = Wide(rawName);
  if (r.dialect == TextReader::Dialect::kWord) {
    if (Named(name, L"w", L"instrText") || Named(name, L"w", L"delText")) {
      if (r.skipDepth) --r.skipDepth;
      return;
    }
    if (r.skipDepth) return;
    if (Named(name, L"w", L"t") && r.textDepth)
      --r.textDepth;
    else if (Named(name, L"w", L"p"))
      r.Add(L"\r");
    return;
  }
  if ((Named(name, L"text", L"p") || Named(name, L"text", L"h")) && r.textDepth) {
    // Only the outermost paragraph writes an end, so a note's paragraph inside another does not
    // cut that one in two.
    --r.textDepth;
    if (!r.textDepth) r.Add(L"\r");
  }
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto& r = *static_cast<TextReader*>(data);
  // Expat may hand over one stretch of text in several calls; each is appended as it comes, so the
  // cuts leave no trace.
  if (r.skipDepth || !r.textDepth || length <= 0) return;
  r.Add(Wide(text, static_cast<std::size_t>(length)));
}

std::optional<std::wstring> ReadPart(std::string_view xml, TextReader::Dialect dialect,
                                     std::string& why) {
  // XML_Parse takes the length as an int, so a longer part has to be turned away before the cast
  // below.
  if (xml.size() > INT_MAX) {
    why = "the document is too large";
    return std::nullopt;
  }
  // This parser does not resolve namespaces and reports names as written, prefix and colon
  // included, which is the form Named compares. The unique_ptr frees it on each return.
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) {
    why = "no memory for the document";
    return std::nullopt;
  }
  TextReader reader;
  reader.dialect = dialect;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  // A document type declaration could expand entities: a package's parts have none.
  XML_SetStartDoctypeDeclHandler(
      parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<TextReader*>(data)->refused = true;
      });
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_TRUE says that this is all the input, so a document that stops before its root element is
  // closed is an error.
  const auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  if (status != XML_STATUS_OK || reader.refused) {
    // The document type is reported first, because a document can both declare one and fail to
    // parse.
    why = reader.refused ? "the document declares a document type"
                         : "the document is not well-formed XML";
    return std::nullopt;
  }
  if (reader.tooLong) {
    why = "the document's text is too long";
    return std::nullopt;
  }
  return std::move(reader.text);
}

std::optional<std::string> ReadFile(const fs::path& path, std::string& why) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    why = "the file cannot be read";
    return std::nullopt;
  }
  // The size is checked before the file is opened, so one over the limit is never loaded.
  if (size > kMaxPaperBytes) {
    why = "the file is too large";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened leaves the stream failed but not at its end, and that is told
  // apart here from an empty file.
  if (!in && !in.eof()) {
    why = "the file cannot be read";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<PaperKind> PaperKindOf(const fs::path& path) {
  std::string extension = path.extension().string();
  // Folds the case so that "Paper.DOCX" is known as Word. The parameter is an unsigned char
  // because tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".rtf") return PaperKind::kRtf;
  if (extension == ".odt") return PaperKind::kOpenDocument;
  if (extension == ".docx") return PaperKind::kWord;
  return std::nullopt;
}

std::optional<std::wstring> OpenDocumentText(std::string_view contentXml, std::string& why) {
  return ReadPart(contentXml, TextReader::Dialect::kOpenDocument, why);
}

std::optional<std::wstring> WordDocumentText(std::string_view documentXml, std::string& why) {
  return ReadPart(documentXml, TextReader::Dialect::kWord, why);
}

// Returns the whole part or nothing. The general "damaged" reason is set only while why is empty,
// so callers pass an empty string.
std::optional<std::string> ReadArchivePart(const fs::path& archive, std::string_view part,
                                           std::size_t limit, std::string& why) {
  std::error_code ec;
  // On an error file_size returns the largest possible number, so the comparison is true in that
  // case as well, and ec then decides which reason is given.
  if (fs::file_size(archive, ec) > kMaxPaperBytes || ec) {
    why = ec ? "the file cannot be read" : "the file is too large";
    return std::nullopt;
  }
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) {
    why = "the file is not a package (a ZIP archive)";
    return std::nullopt;
  }
  std::optional<std::string> bytes;
  // The 1 asks for a case-sensitive match of the part's name.
  if (unzLocateFile(zip, std::string(part).c_str(), 1) != UNZ_OK) {
    why = "the package holds no " + std::string(part);
  } else if (unzOpenCurrentFile(zip) != UNZ_OK) {
    why = "the package's " + std::string(part) + " cannot be read";
  } else {
    std::string read;
    char chunk[65536];
    int got = 0;
    while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) {
      // Counts unpacked bytes as they arrive and not the size the archive states, so a small file
      // that unpacks to a huge part stops at the limit. With a limit of 100 and 90 read, a chunk
      // of 20 is refused.
      if (read.size() + static_cast<std::size_t>(got) > limit) {
        got = -1;
        why = "the package's " + std::string(part) + " is too large";
        break;
      }
      read.append(chunk, static_cast<std::size_t>(got));
    }
    // The checksum is known only once the part has been read to its end, so closing is what
    // reports a mismatch. From here 0 in got means complete and a negative value means failed.
    if (unzCloseCurrentFile(zip) != UNZ_OK && got == 0) got = -1;
    if (got == 0)
      bytes = std::move(read);
    else if (why.empty())
      why = "the package's " + std::string(part) + " is damaged";
  }
  unzClose(zip);
  return bytes;
}

std::optional<std::wstring> ReadPaperText(const fs::path& path, std::string& why) {
  const std::optional<PaperKind> kind = PaperKindOf(path);
  if (!kind) {
    why = "the paper is none of RTF, OpenDocument text or Word's .docx";
    return std::nullopt;
  }
  if (*kind == PaperKind::kRtf) {
    const std::optional<std::string> bytes = ReadFile(path, why);
    if (!bytes) return std::nullopt;
    const std::optional<CStyledString> styled = ReadRtf(*bytes);
    if (!styled) {
      why = "the file is not RTF";
      return std::nullopt;
    }
    return styled->text;
  }
  const bool word = *kind == PaperKind::kWord;
  const std::optional<std::string> part =
      ReadArchivePart(path, word ? "word/document.xml" : "content.xml", kMaxPartBytes, why);
  if (!part) return std::nullopt;
  return word ? WordDocumentText(*part, why) : OpenDocumentText(*part, why);
}

std::vector<CitationGroup> FindCitationGroups(std::wstring_view text, std::wstring_view open,
                                              std::wstring_view close) {
  std::vector<CitationGroup> groups;
  // An empty delimiter would be found at every position, so there is nothing sensible to look for.
  if (open.empty() || close.empty()) return groups;
  std::size_t at = text.find(open);
  while (at != std::wstring_view::npos) {
    const std::size_t inside = at + open.size();
    const std::size_t end = text.find(close, inside);
    // With no closing delimiter after this point, no later group can be closed either, and the
    // search ends.
    if (end == std::wstring_view::npos) break;
    // Opened again before it closed: the later delimiter starts the group.
    const std::size_t again = text.find(open, inside);
    // In "{a {b}" the first brace gives way to the one at 3, and the group is "b". If both
    // delimiters are the same text, again equals end and the group is kept.
    if (again != std::wstring_view::npos && again < end) {
      at = again;
      continue;
    }
    const std::size_t length = end - inside;
    // Empty and overlong groups are passed over without ending the search. The position and length
    // stored include the delimiters while the text does not: "{b}" at 3 is stored as 3, 3 and "b".
    if (length > 0 && length <= kMaxGroupCharacters)
      groups.push_back({at, end + close.size() - at, std::wstring(text.substr(inside, length))});
    at = text.find(open, end + close.size());
  }
  return groups;
}

}  // namespace Papers
