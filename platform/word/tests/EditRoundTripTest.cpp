// A document edited, saved and opened again reads as it read before the save: its text,
// and every bookmark over the text it marked. Each case is markup that once came back
// changed once a story was written anew.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pf/test/TempDir.h"
#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"
#include "platform/word/src/Package.h"

namespace pf::word {
namespace {

namespace fs = std::filesystem;

// The main part of a document whose body is the given markup.
std::string editedMainPart(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body>" +
         body + "</w:body></w:document>";
}

// What the add-in reads again after a save: the text, and each bookmark with its text.
struct ReadBack {
  std::u16string text;
  std::vector<std::pair<std::string, std::u16string>> bookmarks;
  bool operator==(const ReadBack&) const = default;
};

ReadBack readBack(const Document& doc) {
  ReadBack seen{doc.content()->text(), {}};
  for (const auto& b : doc.bookmarks(true))
    seen.bookmarks.emplace_back(b->name(), b->range()->text());
  return seen;
}

// Paragraph and cell marks shown as \r and \a.
std::string shownText(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text)
    out += c == u'\r' ? std::string("\\r")
           : c == 7   ? std::string("\\a")
                      : std::string(1, static_cast<char>(c));
  return out;
}

void PrintTo(const ReadBack& seen, std::ostream* os) {
  *os << "\"" << shownText(seen.text) << "\"";
  for (const auto& [name, text] : seen.bookmarks)
    *os << " " << name << "=\"" << shownText(text) << "\"";
}

TEST(EditRoundTrip, AnEditedDocumentReadsTheSameAfterASave) {
  struct Case {
    const char* name;
    std::string body;
    std::u16string edited;  // the text after the edit, before the save
  };
  const std::vector<Case> cases = {
      // Text added at the end went between the table's last row and its end, where it
      // was read back as markup and not as text.
      {"a body that ends in a table",
       "<w:p><w:r><w:t>Before</w:t></w:r></w:p>"
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:sectPr/>",
       u"Before\rCell\a\aAdded\r"},
      // The tab's deletion was said only by the empty deleted text beside it, which was
      // not written again: the tab came back as text.
      {"a tab deleted outside a tracked deletion",
       "<w:p><w:r><w:delText></w:delText><w:tab/></w:r><w:r><w:t>Kept</w:t></w:r></w:p>",
       u"KeptAdded\r"},
      // A bookmark that ends after a table was ended inside the table's last row, and read
      // back one place earlier.
      {"a bookmark that ends after a table",
       "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"Around\"/><w:r><w:t>A</w:t></w:r></w:p>"
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
       "<w:bookmarkEnd w:id=\"0\"/><w:p><w:r><w:t>End</w:t></w:r></w:p>",
       u"A\rCell\a\aEndAdded\r"},
  };
  pf::test::TempDir dir{"pfword-edit-roundtrip"};
  Application app;
  const fs::path blank = dir / "blank.docx";
  app.add()->saveAs(blank);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pkg = detail::Package::read(blank, nullptr);
    ASSERT_TRUE(pkg);
    pkg->setBytes(pkg->mainPart(), editedMainPart(c.body));
    const fs::path in = dir / "in.docx", out = dir / "out.docx";
    ASSERT_TRUE(pkg->write(in, nullptr));
    auto doc = app.open(in);
    doc->content()->insertAfter(u"Added");
    const ReadBack edited = readBack(*doc);
    EXPECT_EQ(edited.text, c.edited);
    doc->saveAs(out);
    doc->close();
    auto again = app.open(out);
    EXPECT_EQ(readBack(*again), edited);
    again->close();
  }
}

}  // namespace
}  // namespace pf::word
