// Content controls of a document LibreOffice made (with the properties the word processor
// writes that LibreOffice cannot): where a range is inside one, what the control is, and
// that the controls come back from a save as they were read.

#include <gtest/gtest.h>

#include <sstream>

#include "pf/word/Application.h"
#include "pf/word/ContentControl.h"
#include "pf/word/Document.h"
#include "pf/word/Find.h"
#include "pf/word/Range.h"
#include "platform/word/tests/WordPeers.h"

namespace pf::word {
namespace {

using test::WordPeers;
namespace fs = std::filesystem;

// Checks content controls against a document made once for the whole suite: a flat ODT is
// converted to docx by LibreOffice, then a Python script completes it. One test asks ranges which
// control holds them, types marks at the carets and dumps the saved file to see where the marks
// landed. The other compares dumps from before and after a save. The suite's two static pointers
// carry the tools and the document, and SetUp decides from them whether a test runs, skips or
// fails.
class ContentControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!WordPeers::libreOfficeAvailable()) return;
    peers_ = new WordPeers();
    const fs::path in = peers_->scratch() / "content_controls.fodt";
    fs::copy_file(test::testData("content_controls.fodt"), in);
    const auto made = peers_->convert({in}, "docx:MS Word 2007 XML", ".docx", peers_->scratch());
    // An early return leaves file_ null while peers_ is set, which SetUp reports as a failure and
    // not as a skip.
    if (made.size() != 1) return;
    const fs::path file = peers_->scratch() / "controls.docx";
    if (WordPeers::python("content_controls.py", {made[0].string(), file.string()}).status == 0)
      file_ = new fs::path(file);
  }
  static void TearDownTestSuite() {
    // After a skipped suite both pointers are still null, and deleting null does nothing.
    delete file_;
    delete peers_;
    file_ = nullptr;
    peers_ = nullptr;
  }
  void SetUp() override {
    if (!peers_) GTEST_SKIP() << "LibreOffice missing (scripts/setup)";
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
    // file_ without a check.
    ASSERT_TRUE(file_) << "LibreOffice's document with content controls was not made";
  }

  // The range of the first match of text in the main text.
  static RangePtr Found(Document& doc, const std::u16string& text) {
    // The finder is taken from r and r itself is returned, so the callers rely on execute to move
    // r from the whole text onto the match.
    RangePtr r = doc.content();
    auto find = r->find();
    find->setText(text);
    find->setMatchCase(true);
    EXPECT_TRUE(find->execute()) << std::string(text.begin(), text.end());
    return r;
  }

  // Gives the script's dump line by line; the tests count on six lines for this document.
  static std::vector<std::string> Controls(const fs::path& file) {
    std::istringstream lines(
        WordPeers::python("content_controls.py", {"--dump", file.string()}).output);
    std::vector<std::string> out;
    for (std::string l; std::getline(lines, l);)
      out.push_back(l);
    return out;
  }

  static WordPeers* peers_;
  static fs::path* file_;
};

WordPeers* ContentControls::peers_ = nullptr;
fs::path* ContentControls::file_ = nullptr;

TEST_F(ContentControls, ARangeIsInsideTheControlWhoseContentHoldsItAndTypingThereGoesIntoIt) {
  struct Case {
    const char* what;
    std::u16string text;  // the range: this text, or the caret after it (before it if "^")
    bool caret;
    bool before;
    bool inControl;
    ContentControlType type;
    bool locked;
    std::u16string title;
    bool inCitation;
  };
  using T = ContentControlType;
  // The edges differ by kind of control: the caret before "notes on the" is outside its inline
  // control, while the caret before "A block of" is already inside the block. Where inControl is
  // false, the type, lock and title are fillers that are not compared.
  const std::vector<Case> cases = {
      {"rich text", u"notes on the", true, false, true, T::RichText, false, u"Survey notes", false},
      {"locked rich text", u"Dana Okafor", true, false, true, T::RichText, true, u"Reviewer",
       false},
      {"plain text", u"Tamsin", true, false, true, T::Text, false, u"Project code", false},
      {"date", u"2021-03", true, false, true, T::Date, false, u"", false},
      {"a selection inside", u"Okafor signs", false, false, true, T::RichText, true, u"Reviewer",
       false},
      {"a selection across the edge", u"spring: notes", false, false, false, T::RichText, false,
       u"", false},
      {"before the control's text", u"notes on the", true, true, false, T::RichText, false, u"",
       false},
      {"after the control's text", u"Quillbrook survey", true, false, false, T::RichText, false,
       u"", false},
      {"free text", u"Marlow", true, false, false, T::RichText, false, u"", false},
      {"a block's first position", u"A block of", true, true, true, T::RichText, false,
       u"Boilerplate", false},
      {"inside a block", u"boilerplate", true, false, true, T::RichText, false, u"Boilerplate",
       false},
      {"the word processor's citation", u"(Vantreight", true, false, false, T::RichText, false, u"",
       true},
  };
  Application app;
  auto doc = app.open(*file_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RangePtr r = Found(*doc, c.text);
    if (c.caret) r->collapse(c.before ? Collapse::Start : Collapse::End);
    EXPECT_EQ(r->information(Information::InContentControl), c.inControl);
    EXPECT_EQ(r->information(Information::InCitation), c.inCitation);
    EXPECT_FALSE(r->information(Information::InBibliography));
    auto control = r->parentContentControl();
    // Fatal on a mismatch, so past this line a null control means that none was expected.
    ASSERT_EQ(control != nullptr, c.inControl);
    if (!control) continue;
    EXPECT_EQ(control->type(), c.type);
    EXPECT_EQ(control->lockContents(), c.locked);
    EXPECT_FALSE(control->lockContentControl());
    EXPECT_EQ(control->title(), c.title);
    EXPECT_TRUE(r->inRange(*control->range()));
  }

  // Typed at each caret, a mark lands inside a control exactly where the range was inside.
  int n = 0;
  // Typing waits for a loop of its own because it breaks up texts the first loop searches for: a
  // mark after "Dana Okafor" would split "Okafor signs".
  std::vector<std::pair<std::string, bool>> marks;
  for (const Case& c : cases) {
    if (!c.caret) continue;
    // Searched for anew, since the marks typed before have shifted the text.
    RangePtr r = Found(*doc, c.text);
    r->collapse(c.before ? Collapse::Start : Collapse::End);
    // The brackets keep marks apart in the substring search below: ten carets are typed at, and a
    // bare "1" would also be found in "10".
    const std::string mark = "[" + std::to_string(++n) + "]";
    r->setText(std::u16string(mark.begin(), mark.end()));
    // The word processor's citation is markup of the same kind, though not a control.
    marks.emplace_back(mark, c.inControl || c.inCitation);
  }
  const fs::path typed = peers_->scratch() / "typed.docx";
  doc->saveAs(typed);
  const std::vector<std::string> controls = Controls(typed);
  // The dump takes in the citation's markup too, as the mark typed there is expected in one of
  // these lines.
  ASSERT_EQ(controls.size(), 6u);
  for (const auto& [mark, inside] : marks) {
    bool found = false;
    for (const auto& line : controls)
      found = found || line.find(mark) != std::string::npos;
    EXPECT_EQ(found, inside) << mark;
  }
}

TEST_F(ContentControls, TheControlsComeBackFromASaveAsTheyWereRead) {
  Application app;
  const std::vector<std::string> before = Controls(*file_);
  ASSERT_EQ(before.size(), 6u);
  {
    auto doc = app.open(*file_);
    const fs::path same = peers_->scratch() / "same.docx";
    doc->saveAs(same);
    // Saved without an edit, the package is expected to show no difference at all from the one
    // read.
    EXPECT_EQ(WordPeers::python("zipdiff.py", {file_->string(), same.string()}).output, "");
  }
  // A rewritten story writes each control back with its properties and content.
  auto doc = app.open(*file_);
  // This text lies outside the controls, so the edit has the story written anew while the dump
  // must stay equal. The full stop after "Creek" ends up after "mills", which the last check looks
  // for.
  RangePtr r = Found(*doc, u"Marlow Creek");
  r->collapse(Collapse::End);
  r->setText(u" and its mills");
  const fs::path edited = peers_->scratch() / "edited.docx";
  doc->saveAs(edited);
  EXPECT_EQ(Controls(edited), before);
  auto again = app.open(edited);
  EXPECT_NE(again->content()->text().find(u"Marlow Creek and its mills."), std::u16string::npos);
}

}  // namespace
}  // namespace pf::word
