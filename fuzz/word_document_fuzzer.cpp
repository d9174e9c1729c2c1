// Opens a .docx whose XML parts come from the input, as the add-in's word processor
// opens a document: the input is cut at its zero bytes into the main document, styles,
// settings, footnotes, endnotes, comments and one header, the parts present are packed
// with their content types and relationships, and the package is opened. Everything the
// add-in reads of a document is read (stories, fields with their codes and results,
// bookmarks, variables); then a text is added to the main story, the document is saved
// and opened again, and it must hold that text where it was added, and every bookmark
// over the text it marked.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"
#include "pf/word/Variable.h"
#include "platform/word/src/Package.h"

namespace {

namespace fs = std::filesystem;
using pf::word::detail::Package;

[[noreturn]] void FailWord(const char* what) {
  std::fprintf(stderr, "word document: %s\n", what);
  std::abort();
}

const fs::path& DocumentFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "word-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

struct PartKind {
  const char* name;     // under word/
  const char* type;     // content type after the word-processing prefix
  const char* related;  // relationship type of the main part; null for the main part
};

constexpr PartKind kParts[] = {
    {"document.xml", "document.main+xml", nullptr}, {"styles.xml", "styles+xml", "styles"},
    {"settings.xml", "settings+xml", "settings"},   {"footnotes.xml", "footnotes+xml", "footnotes"},
    {"endnotes.xml", "endnotes+xml", "endnotes"},   {"comments.xml", "comments+xml", "comments"},
    {"header1.xml", "header+xml", "header"},
};

Package PackageOf(std::string_view input) {
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0; pieces.size() < std::size(kParts);) {
    const std::size_t zero = input.find('\0', at);
    pieces.push_back(input.substr(at, zero == std::string_view::npos ? zero : zero - at));
    if (zero == std::string_view::npos) break;
    at = zero + 1;
  }
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  std::string related =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  Package package;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const PartKind& kind = kParts[i];
    if (i > 0 && pieces[i].empty()) continue;
    package.setBytes(std::string("word/") + kind.name, std::string(pieces[i]));
    types += std::string("<Override PartName=\"/word/") + kind.name + "\" ContentType=\"" +
             pf::word::detail::kTypeBase + kind.type + "\"/>";
    if (kind.related)
      related += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" +
                 pf::word::detail::kRelBase + kind.related + "\" Target=\"" + kind.name + "\"/>";
  }
  package.setBytes("[Content_Types].xml", types + "</Types>");
  package.setBytes("_rels/.rels",
                   std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<Relationships xmlns=\"http://schemas.openxmlformats.org/"
                               "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"") +
                       pf::word::detail::kRelOfficeDocument +
                       "\" Target=\"word/document.xml\"/></Relationships>");
  package.setBytes("word/_rels/document.xml.rels", related + "</Relationships>");
  return package;
}

// What the add-in reads of the main story again after a save: its text, and each
// bookmark's name and text.
struct Seen {
  std::u16string text;
  std::vector<std::pair<std::string, std::u16string>> bookmarks;
  bool operator==(const Seen&) const = default;
};

Seen SeenOf(const pf::word::Document& document) {
  Seen seen{document.content()->text(), {}};
  for (const auto& bookmark : document.bookmarks(true))
    seen.bookmarks.emplace_back(bookmark->name(), bookmark->range()->text());
  return seen;
}

// The text as characters, controls as \xNN, for the report of a failure.
std::string Shown(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) {
    char code[12];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(code, sizeof code, "\\x%X", static_cast<unsigned>(c));
      out += code;
    }
  }
  return out;
}

void Report(const char* what, const Seen& seen) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, Shown(seen.text).c_str());
  for (const auto& [name, text] : seen.bookmarks)
    std::fprintf(stderr, "  bookmark %s: \"%s\"\n", name.c_str(), Shown(text).c_str());
}

void ReadAll(const pf::word::Document& document) {
  for (const auto& story : document.storyRanges()) {
    (void)story->text();
    story->setIncludeFieldCodes(true);
    (void)story->text();
    for (const auto& field : story->fields()) {
      (void)field->type();
      (void)field->code()->text();
      (void)field->result()->text();
      (void)field->data();
    }
    for (const auto& bookmark : story->bookmarks(true))
      (void)bookmark->range()->text();
    (void)story->paragraphCount();
  }
  for (int i = 1; i <= document.variableCount(); ++i)
    (void)document.variable(i)->value();
  (void)document.bookmarks(true);
  (void)document.sectionCount();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const fs::path path = DocumentFolder() / "Manuscript.docx";
  const fs::path saved = DocumentFolder() / "Saved.docx";
  std::string error;
  if (!PackageOf(std::string_view(reinterpret_cast<const char*>(data), size)).write(path, &error))
    FailWord("the package cannot be written");

  pf::word::Application word;
  pf::word::DocumentPtr document;
  try {
    document = word.open(path);
  } catch (const pf::word::com::Error&) {
    return 0;  // not a word-processing document
  }
  ReadAll(*document);
  pf::word::RangePtr content = document->content();
  content->insertAfter(u"Zephyr");
  const Seen expected = SeenOf(*document);
  try {
    document->saveAs(saved);
  } catch (const pf::word::com::Error&) {
    FailWord("an open document cannot be saved");
  }
  document->close();
  pf::word::DocumentPtr reopened;
  try {
    reopened = word.open(saved);
  } catch (const pf::word::com::Error&) {
    FailWord("a saved document does not open");
  }
  ReadAll(*reopened);
  const Seen again = SeenOf(*reopened);
  if (again != expected) {
    Report("before the save", expected);
    Report("after the save", again);
    FailWord(again.text != expected.text ? "the saved text changed" : "a saved bookmark changed");
  }
  reopened->close();
  return 0;
}
