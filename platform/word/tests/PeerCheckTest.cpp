// What the model writes reads back in LibreOffice and python-docx as the model meant it,
// and the rules the model decides itself (field update, word units, the text find sees)
// agree with LibreOffice's.

#include <gtest/gtest.h>

#include <unicode/uchar.h>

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

bool contains(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

class PeerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WordPeers::libreOfficeAvailable() || !WordPeers::pythonDocxAvailable())
      GTEST_SKIP() << "LibreOffice or python3-docx missing (scripts/setup)";
  }
  WordPeers peers;
};

TEST_F(PeerCheck, InsertedFieldBookmarkNoteAndVariableReadBackInBothPeers) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Citation here: . Marked text.\rFigure : first\rFigure : second\rSee .");
  // A citation field with its result.
  auto cite = doc->range(15, 15)->addField(FieldType::AddIn, u"OZ.CITE <Refloom/>");
  cite->result()->setText(u"(Smith 2001)");
  auto marked = doc->content();
  auto find = marked->find();
  find->setText(u"Marked text");
  ASSERT_TRUE(find->execute());
  doc->addBookmark("Kept", *marked);
  doc->addBookmark("_OZREF_1", *marked);
  doc->addNote(StoryType::Footnotes, *doc->range(marked->end() + 1, marked->end() + 1), u"A note.");
  doc->addVariable(u"OZ.Layout", u"<OZLayout FontSize=\"12\"/>");
  // Sequence numbers and a reference, computed by the model.
  std::vector<std::u16string> numbers;
  for (int k = 0; k < 2; ++k) {
    auto r = doc->range(0, 0);
    auto f = r->find();
    f->setText(u"Figure :");  // the figures numbered already read "Figure 1:"
    ASSERT_TRUE(f->execute());
    r->setRange(r->start() + 7, r->start() + 7);
    numbers.push_back(r->addField(FieldType::Seq, u"Figure")->result()->text());
  }
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1", u"2"}));
  auto see = doc->content();
  see->collapse(Collapse::End);
  see->move(Unit::Character, -2);
  auto ref = see->addField(FieldType::Ref, u"Kept");
  EXPECT_EQ(ref->result()->text(), u"Marked text");
  const fs::path out = peers.scratch() / "inserted.docx";
  doc->saveAs(out);

  const auto facts = WordPeers::python("docx_facts.py", {out.string()});
  ASSERT_EQ(facts.status, 0) << facts.output;
  EXPECT_TRUE(contains(facts.output, "code 'ADDIN OZ.CITE <Refloom/>'")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "code 'SEQ Figure'")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "code 'REF Kept'")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "para 'Normal' 'Citation here: (Smith 2001). Marked text.'"))
      << facts.output;
  EXPECT_TRUE(contains(facts.output, "bookmark Kept")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "bookmark _OZREF_1")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "variable OZ.Layout '<OZLayout FontSize=\"12\"/>'"))
      << facts.output;
  EXPECT_TRUE(contains(facts.output, "footnote 1 'A note.'")) << facts.output;

  // LibreOffice computes sequence numbers and references itself: they match the model's.
  auto flat = peers.convert({out}, "fodt", ".fodt", peers.scratch());
  ASSERT_EQ(flat.size(), 1u);
  const auto summary = WordPeers::python("summary.py", {flat[0].string()});
  EXPECT_TRUE(
      contains(summary.output, "para 'Standard' 'Citation here: (Smith 2001). Marked text.[note]'"))
      << summary.output;
  EXPECT_TRUE(contains(summary.output, "bookmark Kept")) << summary.output;
  EXPECT_TRUE(contains(summary.output, "note footnote 'A note.'")) << summary.output;
  EXPECT_TRUE(contains(summary.output, "sequence '1'")) << summary.output;
  EXPECT_TRUE(contains(summary.output, "sequence '2'")) << summary.output;
  EXPECT_TRUE(contains(summary.output, "reference Kept 'Marked text'")) << summary.output;
}

TEST_F(PeerCheck, WordUnitsAndFindTextAgreeWithLibreOffice) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(
      u"The cat's toy, red. Next one!\rNumbers 12 and 3.5 count; so do e-mail and "
      u"don't.\rTabs\tand  double  spaces.");
  doc->range(4, 4)->addField(FieldType::Quote, u"\"quoted words \"");
  const fs::path out = peers.scratch() / "units.docx";
  doc->saveAs(out);
  // Word units holding a letter or digit are LibreOffice's words.
  int words = 0;
  for (const auto& w : doc->content()->words()) {
    const std::u16string t = w->text();
    if (std::any_of(t.begin(), t.end(), [](char16_t c) { return u_isalnum(c); })) ++words;
  }
  auto flat = peers.convert({out}, "fodt", ".fodt", peers.scratch());
  ASSERT_EQ(flat.size(), 1u);
  const auto stats = WordPeers::python("statistics.py", {flat[0].string()});
  EXPECT_EQ(stats.output, std::to_string(words) + "\n");
  // Find searches the text LibreOffice shows: results, not codes.
  const fs::path txtDir = peers.scratch() / "txt";
  fs::create_directories(txtDir);
  auto txt = peers.convert({out}, "txt:Text (encoded):UTF8", ".txt", txtDir);
  ASSERT_EQ(txt.size(), 1u);
  std::string shown = pf::test::readFile(txt[0]);
  if (shown.rfind("\xEF\xBB\xBF", 0) == 0) shown.erase(0, 3);
  std::u16string mine = doc->content()->text();
  std::string expected;
  for (char16_t c : mine) {
    if (c == u'\r')
      expected += '\n';
    else if (c < 0x80)
      expected += static_cast<char>(c);
    else
      expected += "?";
  }
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace pf::word
