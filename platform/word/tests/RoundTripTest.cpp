// Real documents, made by LibreOffice from ODT and HTML sources and by python-docx, open
// and save with every part kept; a rewritten document reads the same in LibreOffice.

#include <gtest/gtest.h>

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Variable.h"
#include "platform/word/tests/WordPeers.h"

namespace pf::word {
namespace {

using test::WordPeers;
namespace fs = std::filesystem;

class RoundTrip : public ::testing::Test {
 protected:
  // One LibreOffice run makes every input of the suite.
  static void SetUpTestSuite() {
    if (!WordPeers::libreOfficeAvailable() || !WordPeers::pythonDocxAvailable()) return;
    peers_ = new WordPeers();
    const fs::path in = peers_->scratch() / "in";
    fs::create_directories(in);
    fs::copy_file(test::testData("sample.fodt"), in / "fromodt.fodt");
    fs::copy_file(test::testData("sample.html"), in / "fromhtml.html");
    auto made = peers_->convert({in / "fromodt.fodt", in / "fromhtml.html"},
                                "docx:MS Word 2007 XML", ".docx", in);
    auto py = WordPeers::python("make_docx.py", {(in / "frompython.docx").string()});
    if (py.status == 0) made.push_back(in / "frompython.docx");
    inputs_ = new std::vector<fs::path>(made);
  }
  static void TearDownTestSuite() {
    delete inputs_;
    delete peers_;
    inputs_ = nullptr;
    peers_ = nullptr;
  }
  void SetUp() override {
    if (!peers_) GTEST_SKIP() << "LibreOffice or python3-docx missing (scripts/setup)";
    ASSERT_EQ(inputs_->size(), 3u);
  }

  static std::string zipdiff(const fs::path& a, const fs::path& b) {
    return WordPeers::python("zipdiff.py", {a.string(), b.string()}).output;
  }

  static WordPeers* peers_;
  static std::vector<fs::path>* inputs_;
};

WordPeers* RoundTrip::peers_ = nullptr;
std::vector<fs::path>* RoundTrip::inputs_ = nullptr;

TEST_F(RoundTrip, SavingUntouchedKeepsEveryPartByteForByte) {
  Application app;
  for (const auto& in : *inputs_) {
    auto doc = app.open(in);
    const fs::path out = peers_->scratch() / ("same-" + in.filename().string());
    doc->saveAs(out);
    EXPECT_EQ(zipdiff(in, out), "") << in;
  }
}

TEST_F(RoundTrip, AnEditRewritesOnlyItsStoryAndReadsTheSameInLibreOffice) {
  Application app;
  const fs::path outDir = peers_->scratch() / "rewritten";
  fs::create_directories(outDir);
  std::vector<fs::path> originals, rewritten;
  for (const auto& in : *inputs_) {
    auto doc = app.open(in);
    // Every story is written anew: a character in and out again changes nothing else.
    for (auto& story : doc->storyRanges()) {
      auto r = story->duplicate();
      r->collapse(Collapse::Start);
      r->insertBefore(u"x");
      r->remove();
    }
    const fs::path out = outDir / in.filename();
    doc->saveAs(out);
    // Only the parts of stories changed; relationships and the rest are as they were.
    const std::string diff = zipdiff(in, out);
    for (const char* kept : {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                             "word/styles.xml", "word/settings.xml"})
      EXPECT_EQ(diff.find(kept), std::string::npos) << in << "\n" << diff;
    EXPECT_EQ(diff.find("missing"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("order"), std::string::npos) << diff;
    originals.push_back(in);
    rewritten.push_back(out);
  }
  // LibreOffice sees the same paragraphs, styles, bookmarks, notes, fields and links.
  const fs::path a = peers_->scratch() / "flat-original", b = peers_->scratch() / "flat-rewritten";
  fs::create_directories(a);
  fs::create_directories(b);
  auto fa = peers_->convert(originals, "fodt", ".fodt", a);
  auto fb = peers_->convert(rewritten, "fodt", ".fodt", b);
  ASSERT_EQ(fa.size(), originals.size());
  ASSERT_EQ(fb.size(), rewritten.size());
  for (std::size_t k = 0; k < fa.size(); ++k) {
    const auto sa = WordPeers::python("summary.py", {fa[k].string()});
    const auto sb = WordPeers::python("summary.py", {fb[k].string()});
    ASSERT_EQ(sa.status, 0) << sa.output;
    EXPECT_FALSE(sa.output.empty());
    EXPECT_EQ(sa.output, sb.output) << fa[k];
  }
}

TEST_F(RoundTrip, TheModelReadsWhatLibreOfficeWrote) {
  Application app;
  auto doc = app.open(inputs_->at(0));  // from the ODT source
  const std::u16string text = doc->content()->text();
  EXPECT_NE(text.find(u"Intro with bold text\x02."), std::u16string::npos);
  EXPECT_TRUE(doc->bookmarkExists("mark1"));
  EXPECT_EQ(doc->bookmark("mark1")->range()->text(), u"Marked words");
  ASSERT_EQ(doc->noteCount(StoryType::Footnotes), 1);
  EXPECT_EQ(doc->note(StoryType::Footnotes, 1)->range()->text(), u"\tFootnote one.");
  ASSERT_EQ(doc->noteCount(StoryType::Endnotes), 1);
  EXPECT_EQ(doc->note(StoryType::Endnotes, 1)->range()->text(), u"\tEndnote one.");
  std::vector<FieldType> types;
  for (const auto& f : doc->content()->fields())
    types.push_back(f->type());
  EXPECT_NE(std::find(types.begin(), types.end(), FieldType::Seq), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), FieldType::Ref), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), FieldType::Hyperlink), types.end());
  EXPECT_EQ(doc->storyRange(StoryType::PrimaryHeader)->text(), u"Running head\r");
  EXPECT_EQ(doc->storyRange(StoryType::Comments)->text(), u"A remark.\r");
  // Each text box is a story; the boxes follow one another in document order.
  auto box = doc->storyRange(StoryType::TextFrame);
  EXPECT_EQ(box->text(), u"Boxed words\r");
  auto next = box->nextStoryRange();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text(), u"Second box\r");
  EXPECT_FALSE(next->nextStoryRange());
  // LibreOffice writes objects anchored as characters at the end of their paragraph.
  EXPECT_NE(text.find(u"Boxes:  and .\x01\x01\r"), std::u16string::npos);
}

// A document of python-docx written again in the Strict form (one LibreOffice run in all,
// so that the test stays short on a loaded machine).
TEST(StrictForm, AStrictDocumentOpensAndSavesInItsOwnFormAndReadsInLibreOffice) {
  if (!WordPeers::libreOfficeAvailable() || !WordPeers::pythonDocxAvailable())
    GTEST_SKIP() << "LibreOffice or python3-docx missing (scripts/setup)";
  WordPeers peers;
  const fs::path dir = peers.scratch() / "strict";
  fs::create_directories(dir);
  ASSERT_EQ(WordPeers::python("make_docx.py", {(dir / "frompython.docx").string()}).status, 0);
  const auto zipdiff = [](const fs::path& a, const fs::path& b) {
    return WordPeers::python("zipdiff.py", {a.string(), b.string()}).output;
  };
  const std::vector<fs::path> inputs{dir / "frompython.docx"};
  Application app;
  std::vector<fs::path> edited, editedStrict;
  for (const auto& in : inputs) {
    const fs::path strict = dir / ("strict-" + in.filename().string());
    ASSERT_EQ(WordPeers::python("to_strict.py", {in.string(), strict.string()}).status, 0);
    auto plain = app.open(in);
    auto doc = app.open(strict);
    EXPECT_EQ(doc->content()->text(), plain->content()->text()) << in;
    EXPECT_EQ(doc->content()->fieldCount(), plain->content()->fieldCount()) << in;
    EXPECT_EQ(doc->bookmarks(true).size(), plain->bookmarks(true).size()) << in;
    const fs::path same = dir / ("same-" + in.filename().string());
    doc->saveAs(same);
    EXPECT_EQ(zipdiff(strict, same), "") << in;

    // The same edit in both forms: a field, a bookmark, a variable and a note.
    for (auto* d : {plain.get(), doc.get()}) {
      auto at = d->range(0, 0);
      at->insertBefore(u"Edited ");
      d->addBookmark("Edited", *d->range(0, 6));
      auto end = d->range(6, 6);
      end->addField(FieldType::Quote, u"\"quoted\"");
      d->addVariable(u"Edited.Variable", u"kept");
      d->addNote(StoryType::Footnotes, *d->range(0, 0), u"A new note.");
    }
    edited.push_back(dir / ("plain-" + in.filename().string()));
    editedStrict.push_back(dir / ("edited-" + in.filename().string()));
    plain->saveAs(edited.back());
    doc->saveAs(editedStrict.back());
    // Every XML part of the saved file names only Strict namespaces and relationship types.
    const auto names = peers.pythonCode(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for n in z.namelist():\n"
        "  if n.endswith(('.xml', '.rels')):\n"
        "    x = z.read(n).decode()\n"
        "    for t in ('wordprocessingml/2006', 'officeDocument/2006/relationships',\n"
        "              'drawingml/2006'):\n"
        "      if t in x: print(n, t)\n"
        "print('strict' if 'w:conformance=\"strict\"' in z.read('word/document.xml').decode()"
        " else 'transitional')\n",
        {editedStrict.back().string()});
    EXPECT_EQ(names.output, "strict\n") << in;
    auto again = app.open(editedStrict.back());
    EXPECT_EQ(again->content()->text(), plain->content()->text()) << in;
    EXPECT_EQ(again->variable(u"Edited.Variable")->value(), u"kept");
  }
  // LibreOffice reads the Strict saves as it reads the Transitional ones (one run for both:
  // their names differ).
  const fs::path flat = dir / "flat";
  fs::create_directories(flat);
  std::vector<fs::path> all = edited;
  all.insert(all.end(), editedStrict.begin(), editedStrict.end());
  const auto converted = peers.convert(all, "fodt", ".fodt", flat);
  ASSERT_EQ(converted.size(), all.size());
  const std::vector<fs::path> fa(converted.begin(), converted.begin() + long(edited.size())),
      fb(converted.begin() + long(edited.size()), converted.end());
  for (std::size_t k = 0; k < fa.size(); ++k) {
    const auto sa = WordPeers::python("summary.py", {fa[k].string()});
    const auto sb = WordPeers::python("summary.py", {fb[k].string()});
    EXPECT_NE(sa.output.find("Edited"), std::string::npos) << sa.output;
    EXPECT_EQ(sa.output, sb.output) << fa[k];
  }
}

TEST_F(RoundTrip, TextBoxesAndCommentsAreEditedInPlaceAndABoxGoesWithItsObject) {
  Application app;
  auto doc = app.open(inputs_->at(0));
  auto box = doc->storyRange(StoryType::TextFrame);
  auto words = box->duplicate();
  auto find = words->find();
  find->setText(u"words");
  ASSERT_TRUE(find->execute());
  words->setText(u"text with a field ");
  auto at = words->duplicate();
  at->collapse(Collapse::End);
  auto field = at->addField(FieldType::Quote, u"\"quoted\"");
  doc->addBookmark("InTheBox", *words);
  EXPECT_EQ(box->text(), u"Boxed text with a field quoted\r");
  EXPECT_EQ(box->fieldCount(), 1);
  // A comment's text is a story edited the same way.
  auto remark = doc->storyRange(StoryType::Comments);
  remark->setRange(2, 8);
  ASSERT_EQ(remark->text(), u"remark");
  remark->setText(u"changed remark");
  const fs::path out = peers_->scratch() / "box-edited.docx";
  doc->saveAs(out);

  // Reopened: the box holds the edit; LibreOffice shows it in the box (both forms of the
  // box carry it, so a reader of either sees the same).
  auto again = app.open(out);
  auto box2 = again->storyRange(StoryType::TextFrame);
  EXPECT_EQ(box2->text(), u"Boxed text with a field quoted\r");
  EXPECT_EQ(box2->nextStoryRange()->text(), u"Second box\r");
  EXPECT_EQ(again->bookmark("InTheBox")->range()->text(), u"text with a field ");
  const auto forms = peers_->pythonCode(
      "import sys, zipfile\n"
      "x = zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
      "print(x.count('text with a field '), x.count('<w:txbxContent>'))\n",
      {out.string()});
  EXPECT_EQ(forms.output, "2 4\n");
  auto flat = peers_->convert({out}, "fodt", ".fodt", peers_->scratch());
  ASSERT_EQ(flat.size(), 1u);
  const auto summary = WordPeers::python("summary.py", {flat[0].string()});
  EXPECT_NE(summary.output.find("'Boxed text with a field quoted'\n"), std::string::npos)
      << summary.output;
  EXPECT_NE(summary.output.find("bookmark InTheBox\n"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("'A changed remark.'\n"), std::string::npos) << summary.output;
  EXPECT_EQ(again->storyRange(StoryType::Comments)->text(), u"A changed remark.\r");

  // Deleting the box's object deletes the box story: its ranges and fields are gone.
  auto object = again->content();
  auto f2 = object->find();
  f2->setText(u"Boxes:  and .");
  ASSERT_TRUE(f2->execute());
  object->setRange(object->end(), object->end() + 1);
  ASSERT_EQ(object->text(), u"\x01");
  object->remove();
  EXPECT_FALSE(app.isObjectValid(box2.get()));
  EXPECT_EQ(again->storyRange(StoryType::TextFrame)->text(), u"Second box\r");
  EXPECT_FALSE(again->bookmarkExists("InTheBox"));
  (void)field;
}

}  // namespace
}  // namespace pf::word
