// Real documents, made by LibreOffice from ODT and HTML sources and by python-docx, open
// and save with every part kept; a rewritten document reads the same in LibreOffice.

#include <gtest/gtest.h>

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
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
}

}  // namespace
}  // namespace pf::word
