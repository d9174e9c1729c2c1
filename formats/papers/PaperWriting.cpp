/*
 * Writes a formatted copy of a paper and turns styled text into RTF. An RTF paper is read whole
 * into styled text, spliced and written again; a package gets a new document part while its other
 * entries are copied still compressed. For a package, Expat's callbacks record where each stretch
 * of character data lies in the part's bytes and in the paper's text, so a replacement given in
 * text positions can be made in the bytes. This needs the callbacks to count characters just as
 * the paper's text reader does. Both ways fill a temporary file, which is renamed to the output
 * last.
 */
#include "formats/papers/PaperWriting.h"

#include <expat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <type_traits>

#include "formats/papers/PaperText.h"
#include "formats/papers/RtfReader.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/RtfUnicode.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace Papers {

namespace {

namespace fs = std::filesystem;

// --- RTF

void RtfText(std::string& out, std::wstring_view text) {
  for (wchar_t c : text) {
    if (c == L'\r') {
      // The line end closes the control word and a reader ignores it, while the space after \line
      // and \tab is taken as part of the word. Without them a following letter would be read into
      // the command.
      out += "\\par\n";
    } else if (c == L'\n') {
      out += "\\line ";
    } else if (c == L'\t') {
      out += "\\tab ";
    } else if (c == L'\\' || c == L'{' || c == L'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // A remaining control character is written as two hex digits: 0x0B has high digit 0 and low
      // digit b, which gives \'0b.
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      Common::AppendRtfUnicode(out, static_cast<char32_t>(c));
    }
  }
}

// --- packages

// A character-data stretch of the document part: its bytes and its place in the text.
struct Chunk {
  // The raw length is in bytes of the part as written, escapes included: "&amp;" is five raw bytes
  // but one character of text.
  std::size_t rawStart = 0, rawLength = 0;
  std::size_t textStart = 0;
  std::wstring text;
};

// State the three callbacks share during one parse. The parser is kept here because only it can
// tell a callback the byte position of the current event.
struct ChunkReader {
  bool word = true;
  XML_Parser parser = nullptr;
  // The position the next character will have. Tabs, breaks, repeated spaces and paragraph ends
  // advance it without making a chunk.
  std::size_t textLength = 0;
  // Character data counts only while textDepth is above zero and skipDepth is zero.
  int textDepth = 0, skipDepth = 0;
  std::vector<Chunk> chunks;
};

// The length is in UTF-16 units, not bytes. Where wchar_t has 32 bits a surrogate pair becomes one
// character, so positions must be counted on the converted text.
std::wstring XmlWide(const XML_Char* text, std::size_t length) {
  return pf::utf16ToWideReplacing(
      std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::wstring XmlWide(const XML_Char* text) {
  std::size_t length = 0;
  while (text[length])
    ++length;
  return XmlWide(text, length);
}

// The same text as PaperText's readers make, counted rather than kept.
void XMLCALL OnChunkStart(void* data, const XML_Char* rawName, const XML_Char** attributes) {
  auto& r = *static_cast<ChunkReader*>(data);
  // The parser does no namespace processing, so names arrive with their prefixes as written and
  // are compared that way.
  const std::wstring name = XmlWide(rawName);
  if (r.word) {
    if (name == L"w:instrText" || name == L"w:delText") ++r.skipDepth;
    // Tabs and breaks within a field instruction or deleted text do not count either.
    if (r.skipDepth) return;
    if (name == L"w:t")
      ++r.textDepth;
    else if (name == L"w:tab" || name == L"w:br" || name == L"w:cr")
      ++r.textLength;
    return;
  }
  if (name == L"text:p" || name == L"text:h") ++r.textDepth;
  if (!r.textDepth) return;
  if (name == L"text:tab" || name == L"text:line-break") {
    ++r.textLength;
  } else if (name == L"text:s") {
    // One element stands for several spaces. A missing or unreadable count gives 1, and a number
    // is held between 1 and 1000, so 5000 counts as 1000.
    long count = 1;
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
      if (XmlWide(a[0]) == L"text:c")
        count = std::clamp(std::wcstol(XmlWide(a[1]).c_str(), nullptr, 10), 1L, 1000L);
    r.textLength += static_cast<std::size_t>(count);
  }
}

void XMLCALL OnChunkEnd(void* data, const XML_Char* rawName) {
  auto& r = *static_cast<ChunkReader*>(data);
  const std::wstring name = XmlWide(rawName);
  if (r.word) {
    if (name == L"w:instrText" || name == L"w:delText") {
      if (r.skipDepth) --r.skipDepth;
      return;
    }
    if (r.skipDepth) return;
    // The end of a Word paragraph counts as one character, its carriage return, even when the
    // paragraph is empty.
    if (name == L"w:t" && r.textDepth)
      --r.textDepth;
    else if (name == L"w:p")
      ++r.textLength;
    return;
  }
  if ((name == L"text:p" || name == L"text:h") && r.textDepth) {
    --r.textDepth;
    // A paragraph nested in another, as in a note or a frame, adds no character at its end; only
    // the outermost one does.
    if (!r.textDepth) ++r.textLength;
  }
}

void XMLCALL OnChunkText(void* data, const XML_Char* text, int length) {
  auto& r = *static_cast<ChunkReader*>(data);
  if (r.skipDepth || !r.textDepth || length <= 0) return;
  Chunk chunk;
  // Expat gives these two values for the event being handled, so they must be taken inside the
  // callback. It may split one stretch of text over several calls, each of which then makes its
  // own chunk.
  chunk.rawStart = static_cast<std::size_t>(XML_GetCurrentByteIndex(r.parser));
  chunk.rawLength = static_cast<std::size_t>(XML_GetCurrentByteCount(r.parser));
  chunk.textStart = r.textLength;
  chunk.text = XmlWide(text, static_cast<std::size_t>(length));
  r.textLength += chunk.text.size();
  r.chunks.push_back(std::move(chunk));
}

std::optional<std::vector<Chunk>> ChunksOf(const std::string& xml, bool word, std::string& why) {
  // XML_Parse takes the length as an int, so a larger size could not be passed in one call.
  if (xml.size() > INT_MAX) {
    why = "the document is too large";
    return std::nullopt;
  }
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return std::nullopt;
  ChunkReader reader;
  reader.word = word;
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), OnChunkStart, OnChunkEnd);
  XML_SetCharacterDataHandler(parser.get(), OnChunkText);
  // Parameter entities and an external DTD subset are not read.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    why = "the document is not well-formed XML";
    return std::nullopt;
  }
  return std::move(reader.chunks);
}

std::string Escaped(const std::wstring& text) {
  return pf::xmlEscaped(pf::wideToUtf8Replacing(text));
}

// The document part with the replacements made in its character data and the bibliography's
// paragraphs before the end of its body.
std::optional<std::string> RewrittenPart(const std::string& xml, bool word,
                                         const std::vector<PaperReplacement>& replacements,
                                         const std::vector<CStyledString>& bibliography,
                                         std::string& why) {
  std::optional<std::vector<Chunk>> chunks = ChunksOf(xml, word, why);
  if (!chunks) return std::nullopt;
  // An unset entry leaves its chunk's bytes as they are; an empty string removes the chunk's text.
  std::vector<std::optional<std::wstring>> newText(chunks->size());
  // Finds the chunk that covers a text position. A position on a tab, a break or a paragraph end
  // lies in no chunk and gives SIZE_MAX.
  auto chunkAt = [&](std::size_t position) -> std::size_t {
    for (std::size_t i = 0; i < chunks->size(); ++i) {
      const Chunk& c = (*chunks)[i];
      if (position >= c.textStart && position < c.textStart + c.text.size()) return i;
    }
    return SIZE_MAX;
  };
  for (const PaperReplacement& r : replacements) {
    if (r.length == 0) continue;
    const std::size_t first = chunkAt(r.start), last = chunkAt(r.start + r.length - 1);
    // A replacement that starts or ends on a character without a chunk is passed over, as there
    // are no bytes to put it in.
    if (first == SIZE_MAX || last == SIZE_MAX) continue;
    auto current = [&](std::size_t i) { return newText[i] ? *newText[i] : (*chunks)[i].text; };
    // Earlier replacements in a chunk changed its length: this one is placed from its end.
    const Chunk& a = (*chunks)[first];
    const Chunk& b = (*chunks)[last];
    const std::wstring before = a.text.substr(0, r.start - a.textStart);
    const std::wstring after = b.text.substr(r.start + r.length - b.textStart);
    std::wstring headKept = current(first);
    // What follows the start of this replacement is still unchanged, so it is measured from the
    // end. In "X {a} Y {b}", 11 characters, replacing {a} by "(Long)" gives 14; the second group
    // starts at 8, so 11 - 8 = 3 characters are cut from the 14 and "X (Long) Y " is kept.
    headKept = headKept.substr(0, headKept.size() - (a.text.size() - before.size()));
    if (first == last) {
      const std::wstring all = current(first);
      newText[first] = headKept + r.text.text + all.substr(all.size() - after.size());
    } else {
      // The first chunk takes the whole new text, and with it the formatting of its run. The
      // chunks between are emptied and the last keeps only what follows the group; the tags among
      // them stay, so the XML remains balanced.
      newText[first] = headKept + r.text.text;
      for (std::size_t i = first + 1; i < last; ++i)
        newText[i] = std::wstring();
      const std::wstring tail = current(last);
      newText[last] = tail.substr(tail.size() - after.size());
    }
  }
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < chunks->size(); ++i) {
    if (!newText[i]) continue;
    const Chunk& c = (*chunks)[i];
    // Bytes between changed chunks are copied untouched. This relies on the chunks being in
    // document order, which is the order the parser reports them in.
    out.append(xml, at, c.rawStart - at);
    out += Escaped(*newText[i]);
    at = c.rawStart + c.rawLength;
  }
  out.append(xml, at, std::string::npos);
  std::string paragraphs;
  for (const CStyledString& entry : bibliography) {
    std::wstring text = entry.text;
    // The paragraph element ends the entry, so line ends at the end of its text are dropped.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
      text.pop_back();
    // Without xml:space="preserve" Word would drop spaces at the ends of the text.
    if (word)
      paragraphs += "<w:p><w:r><w:t xml:space=\"preserve\">" + Escaped(text) + "</w:t></w:r></w:p>";
    else
      paragraphs += "<text:p>" + Escaped(text) + "</text:p>";
  }
  std::size_t end = word ? out.rfind("</w:body>") : out.rfind("</office:text>");
  if (end == std::string::npos) {
    why = "the document has no body";
    return std::nullopt;
  }
  // A .docx's last section properties close its body.
  if (word)
    if (const std::size_t section = out.rfind("<w:sectPr", end);
        section != std::string::npos && out.rfind("</w:p>", end) < section)
      end = section;
  // The place is before the body's closing tag or, in Word, before the section properties that
  // stand last in the body. Section properties with a paragraph end after them belong to that
  // paragraph and do not move the place.
  out.insert(end, paragraphs);
  return out;
}

// Copies every entry of the package as it is, but the part, which is written new.
bool WritePackage(const fs::path& source, const fs::path& output, const std::string& partName,
                  const std::string& part, std::string& why) {
  unzFile in = unzOpen64(source.c_str());
  if (!in) {
    why = "the paper is not a package";
    return false;
  }
  zipFile out = zipOpen64(output.c_str(), APPEND_STATUS_CREATE);
  if (!out) {
    unzClose(in);
    why = "the copy cannot be written";
    return false;
  }
  bool ok = true;
  // Entries are written in the source's order, so the mimetype entry that OpenDocument wants first
  // stays first.
  for (int r = unzGoToFirstFile(in); ok && r == UNZ_OK; r = unzGoToNextFile(in)) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = false;
      break;
    }
    zip_fileinfo zi{};
    zi.dosDate = info.dosDate;
    if (partName == name) {
      // The new part is compressed here, and the library works out its size and checksum.
      ok = zipOpenNewFileInZip64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION,
                                 part.size() > 0xFFFFFFFFu ? 1 : 0) == ZIP_OK &&
           zipWriteInFileInZip(out, part.data(), static_cast<unsigned>(part.size())) == ZIP_OK &&
           zipCloseFileInZip(out) == ZIP_OK;
      continue;
    }
    int method = 0, level = 0;
    // The last argument opens the entry raw: its compressed bytes are read as stored, and method
    // and level are filled in for the copy.
    if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK) {
      ok = false;
      break;
    }
    ok = zipOpenNewFileInZip2_64(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1,
                                 info.uncompressed_size > 0xFFFFFFFFu ? 1 : 0) == ZIP_OK;
    char chunk[65536];
    int got = 0;
    while (ok && (got = unzReadCurrentFile(in, chunk, sizeof chunk)) > 0)
      ok = zipWriteInFileInZip(out, chunk, static_cast<unsigned>(got)) == ZIP_OK;
    // A read result of zero is the end of the entry and a negative one an error. A raw entry must
    // be closed with the source's uncompressed size and checksum, because the writer saw only
    // compressed bytes.
    ok = ok && got == 0 && zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) == ZIP_OK;
    (void)unzCloseCurrentFile(in);
  }
  unzClose(in);
  // Closing writes the archive's central directory, so a failure here spoils the copy too.
  if (zipClose(out, nullptr) != ZIP_OK) ok = false;
  if (!ok && why.empty()) why = "the copy cannot be written";
  return ok;
}

// The same directory keeps the later rename within one file system. For "out.docx" the name is
// ".out.docx.", a random number and ".part", so two writers are unlikely to share a file.
fs::path TemporaryBeside(const fs::path& output) {
  std::random_device entropy;
  return output.parent_path() /
         ("." + output.filename().string() + "." + std::to_string(entropy()) + ".part");
}

}  // namespace

std::string StyledTextAsRtf(const CStyledString& text) {
  // Font 0 is the unnamed font, which \deff0 makes the default and the font table calls Times New
  // Roman. A new name gets the map's size as its number and a repeated one keeps its own: Arial,
  // Arial, Courier give 1, 1, 2.
  std::map<std::wstring, int> fonts{{L"", 0}};
  for (int r = 0; r < text.runs.GetSize(); ++r)
    fonts.emplace(std::wstring(text.runs[r].FontName()), static_cast<int>(fonts.size()));
  std::string body;
  int at = 0;
  // Each run is a group of its own, so its formatting ends at the brace and need not be switched
  // off.
  auto run = [&](const CStyleRunElement* style, int length) {
    body += "{";
    if (style) {
      body += "\\f" + std::to_string(fonts[std::wstring(style->FontName())]);
      // RTF counts sizes in half points, so 12 points become \fs24; size 0 writes no command and
      // leaves the reader's default.
      if (style->size > 0) body += "\\fs" + std::to_string(style->size * 2);
      if (style->face & kStyleBold) body += "\\b";
      if (style->face & kStyleItalic) body += "\\i";
      if (style->face & kStyleUnderline) body += "\\ul";
      if (style->face & kStyleSmallCaps) body += "\\scaps";
      if (style->face & kStyleSubscript)
        body += "\\sub";
      else if (style->face & kStyleSuperscript)
        body += "\\super";
    }
    body += " ";
    RtfText(body, std::wstring_view(text.text).substr(static_cast<std::size_t>(at),
                                                      static_cast<std::size_t>(length)));
    body += "}";
    at += length;
  };
  // Runs are cut to the text: lengths 5 and 10 over 12 characters write 5 and then 7.
  for (int r = 0; r < text.runs.GetSize() && at < text.GetLength(); ++r)
    if (const int length = std::min(text.runs[r].length, text.GetLength() - at); length > 0)
      run(&text.runs[r], length);
  if (at < text.GetLength()) run(nullptr, text.GetLength() - at);
  std::string fontTable = "{\\fonttbl";
  for (const auto& [name, number] : fonts) {
    fontTable += "{\\f" + std::to_string(number) + "\\fnil ";
    RtfText(fontTable, name.empty() ? L"Times New Roman" : name);
    fontTable += ";}";
  }
  fontTable += "}";
  return "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0" + fontTable + "\n" + body + "}";
}

bool WriteFormattedPaper(const fs::path& paper, const fs::path& output,
                         const std::vector<PaperReplacement>& replacements,
                         const std::vector<CStyledString>& bibliography, std::string& why) {
  const std::optional<PaperKind> kind = PaperKindOf(paper);
  if (!kind) {
    why = "the paper is none of RTF, OpenDocument text or Word's .docx";
    return false;
  }
  const fs::path temporary = TemporaryBeside(output);
  bool written = false;
  if (*kind == PaperKind::kRtf) {
    std::ifstream in(paper, std::ios::binary);
    // A file that cannot be opened gives no bytes, and ReadRtf then refuses it.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<CStyledString> text = ReadRtf(bytes);
    if (!text) {
      why = "the paper is not RTF";
      return false;
    }
    CStyledString copy;
    // The end of the source text already copied. The text between replacements is taken with its
    // styles, and a replacement that starts before this point or runs past the text is left out.
    std::size_t at = 0;
    for (const PaperReplacement& r : replacements) {
      if (r.start < at || r.start + r.length > static_cast<std::size_t>(text->GetLength()))
        continue;
      copy += text->Mid(static_cast<int>(at), static_cast<int>(r.start - at));
      copy += r.text;
      at = r.start + r.length;
    }
    copy += text->Mid(static_cast<int>(at), text->GetLength() - static_cast<int>(at));
    if (copy.IsEmpty() || copy.text.back() != L'\r') copy += L'\r';
    // The text already ends with a carriage return, so the one added here leaves an empty
    // paragraph before the first entry. Later entries follow directly, as trailing returns are
    // stripped: "A\r" with entries "X\r" and "Y" becomes "A\r\rX\rY".
    for (const CStyledString& entry : bibliography) {
      copy += L'\r';
      copy += entry;
      while (!copy.IsEmpty() && copy.text.back() == L'\r')
        copy.Delete(copy.GetLength() - 1, 1);
    }
    copy += L'\r';
    std::ofstream out(temporary, std::ios::binary);
    out << StyledTextAsRtf(copy);
    // Flushing brings out a write error, such as a full disk, before the file is renamed.
    written = static_cast<bool>(out.flush());
    if (!written) why = "the copy cannot be written";
  } else {
    const bool word = *kind == PaperKind::kWord;
    const std::string partName = word ? "word/document.xml" : "content.xml";
    const std::optional<std::string> part = ReadArchivePart(paper, partName, kMaxPartBytes, why);
    // When a step fails, the later ones do not run and why keeps that step's reason.
    const std::optional<std::string> rewritten =
        part ? RewrittenPart(*part, word, replacements, bibliography, why) : std::nullopt;
    written = rewritten && WritePackage(paper, temporary, partName, *rewritten, why);
  }
  std::error_code ec;
  // The rename is tried only after a complete write, so an earlier file at output stays until the
  // new one can take its place.
  if (!written || (fs::rename(temporary, output, ec), ec)) {
    if (written) why = "the copy cannot be put at " + output.string();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace Papers
