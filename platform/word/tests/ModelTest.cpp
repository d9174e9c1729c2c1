// What the model decides itself: field codes and results, text with fields, variables,
// bookmarks, find, units and undo.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pf/test/TempDir.h"
#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Selection.h"
#include "pf/word/Style.h"
#include "pf/word/Variable.h"
#include "pf/word/Window.h"
#include "platform/word/src/DocState.h"
#include "platform/word/src/Package.h"
#include "platform/word/tests/WordPeers.h"

namespace pf::word {
namespace {

namespace fs = std::filesystem;

// Widens one char at a time with no decoding, so it is right for ASCII alone; a UTF-8 sequence
// would come out as several wrong units. The tests feed it decimal numbers and generated bookmark
// names.
std::u16string toU16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Binary mode matters because the result is compared byte for byte: text mode may translate line
// ends on some platforms. A file that cannot be opened reads as an empty string.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// gtest builds a fresh fixture for each test, so each one starts with its own application holding
// one new document. Members initialise in the order declared, and doc calls app.add(), so app has
// to stay above it.
class Model : public ::testing::Test {
 protected:
  Application app;
  DocumentPtr doc = app.add();
  pf::test::TempDir dir{"pfword-model"};

  // Saves, closes and opens the file again, so what the caller gets back was read from disk. The
  // member doc still refers to the closed document afterwards; a test that wants to go on through
  // doc, or to call this twice, must assign the result to it first.
  DocumentPtr reopen() {
    const auto path = dir / "saved.docx";
    doc->saveAs(path);
    doc->close();
    return app.open(path);
  }
};

TEST_F(Model, AnAddinFieldHasTheKeywordCodeAndSpansItsMarks) {
  doc->content()->setText(u"Before after");
  auto at = doc->range(7, 7);
  auto f = at->addField(FieldType::AddIn);
  EXPECT_EQ(f->code()->text(), u" ADDIN ");
  EXPECT_EQ(f->type(), FieldType::AddIn);
  EXPECT_EQ(f->kind(), FieldKind::Warm);
  // begin, 7 code characters, separator, empty result, end
  EXPECT_EQ(f->code()->start(), 8);
  // The begin mark takes position 7, the code " ADDIN " covers [8, 15) and the separator takes 15.
  // The empty result therefore starts and ends at 16, where the end mark stands.
  EXPECT_EQ(f->result()->start(), 16);
  EXPECT_EQ(f->result()->end(), 16);
  // By default the text leaves out the field's marks and code; the range below has to ask for
  // them.
  EXPECT_EQ(doc->content()->text(), u"Before after\r");
  auto codes = doc->content();
  codes->setIncludeFieldCodes(true);
  // The literal is split after \x15 because a hex escape runs on through hex digits: the "a" and
  // "f" of "after" would be swallowed into it.
  EXPECT_EQ(codes->text(),
            u"Before \x13 ADDIN \x14\x15"
            u"after\r");
}

TEST_F(Model, CodesAndResultsEditedThroughTheirRanges) {
  doc->content()->setText(u"x");
  // Adding the field also computes it: the quoted argument is already in the result without a call
  // to update().
  auto f = doc->range(0, 0)->addField(FieldType::Quote, u"\"shown\"");
  EXPECT_EQ(f->result()->text(), u"shown");
  // Rewriting the code keeps the result until an update: an ADDIN keeps it even then.
  auto code = f->code();
  // The field's type is read from the keyword in its code, so replacing the text turns the QUOTE
  // into an ADDIN while the field object stays the same.
  code->setText(u" ADDIN OZ.CITE <x/>");
  EXPECT_EQ(f->type(), FieldType::AddIn);
  f->update();
  EXPECT_EQ(f->result()->text(), u"shown");
  EXPECT_EQ(doc->content()->text(), u"shownx\r");
  // A nested field in the code: its own code hides, its result shows.
  auto end = f->code();
  // Collapsing to the end puts the insertion point after the last code character and still inside
  // the outer code, which is what makes the new field nested.
  end->collapse(Collapse::End);
  auto inner = end->addField(FieldType::AddIn, u"OZ.CITE.DATA");
  inner->setData(u"\x3c52\x3e65");
  EXPECT_EQ(f->code()->text(), u" ADDIN OZ.CITE <x/>");
  EXPECT_EQ(f->code()->fieldCount(), 1);
  // The count over the whole text includes nested fields, the outer and the inner, while the count
  // over the outer code one line up finds just the inner one.
  EXPECT_EQ(doc->content()->fieldCount(), 2);
  EXPECT_EQ(inner->data(), u"\x3c52\x3e65");
}

TEST_F(Model, FieldDataAndLocksSurviveSaving) {
  doc->content()->setText(u"text");
  auto f = doc->range(0, 0)->addField(FieldType::AddIn, u"OZ.CITE.DATA");
  std::u16string data;
  // Gives 2999 units, from 7 up to 2999 * 7 = 20993. Among them are control characters such as 7
  // and 14, which XML 1.0 text cannot hold, so data written into the file as plain characters
  // would not come back. The range stops well short of the surrogates.
  for (char16_t c = 1; c < 3000; ++c)
    data.push_back(static_cast<char16_t>(c * 7));
  f->setData(data);
  f->setLocked(true);
  // One unit over the limit raises, and the refused call must leave the earlier data in place: the
  // comparison after reopening expects the 2999 units.
  EXPECT_THROW(f->setData(std::u16string(Field::kMaxData + 1, u'a')), com::Error);
  auto again = reopen();
  auto fields = again->content()->fields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0]->data(), data);
  EXPECT_TRUE(fields[0]->locked());
  EXPECT_EQ(fields[0]->code()->text(), u" ADDIN OZ.CITE.DATA ");
}

// New fields start alike, but what one of them is given (data, a lock) is its own: the others
// and the fields made after it start without, in the document and once it is saved.
TEST_F(Model, WhatOneNewFieldIsGivenIsItsOwn) {
  doc->content()->setText(u"ab");
  auto first = doc->range(0, 0)->addField(FieldType::AddIn, u"OZ.CITE.DATA");
  // The content's end lies after the final paragraph mark, so one less is the last place before
  // that mark.
  auto second = doc->range(doc->content()->end() - 1, doc->content()->end() - 1)
                    ->addField(FieldType::AddIn, u"OZ.CITE.DATA");
  first->setData(u"first's data");
  first->setLocked(true);
  // Made after the first field got its data and lock, so it would show them if new fields were
  // copied from a shared starting state that the first one had changed. The second field, made
  // before, covers sharing in the other direction.
  auto third = doc->range(0, 0)->addField(FieldType::AddIn, u"OZ.CITE.DATA");
  for (const auto& other : {second, third}) {
    EXPECT_EQ(other->data(), u"");
    EXPECT_FALSE(other->locked());
  }
  EXPECT_EQ(first->data(), u"first's data");
  auto fields = reopen()->content()->fields();
  ASSERT_EQ(fields.size(), 3u);
  // The saved fields are told apart by their lock and not by index, so the check does not rest on
  // their order. The count catches a lock that was lost as well as one that spread.
  int locked = 0;
  for (const auto& f : fields) {
    if (f->locked()) {
      ++locked;
      EXPECT_EQ(f->data(), u"first's data");
    } else {
      EXPECT_EQ(f->data(), u"");
    }
  }
  EXPECT_EQ(locked, 1);
}

TEST_F(Model, UpdateComputesQuoteRefSeqAndKeepsLockedResults) {
  doc->content()->setText(u"Intro\rFig A\rFig B\rsee ");
  doc->addBookmark("target", *doc->range(6, 11));
  auto end = doc->content();
  end->collapse(Collapse::End);
  auto ref = end->addField(FieldType::Ref, u"target");
  EXPECT_EQ(ref->result()->text(), u"Fig A");
  // The second paragraph starts at 6, so 10 is just before the "A" of "Fig A" and the number lands
  // between the label and the letter.
  auto s1 = doc->range(10, 10)->addField(FieldType::Seq, u"Figure");
  // The result's end is the position of the field's end mark. From there, +1 is "A", +2 the
  // paragraph mark, +3 to +6 "Fig " and +7 the "B", so the second number goes right before it.
  auto s2 = doc->range(s1->result()->end() + 7, s1->result()->end() + 7)
                ->addField(FieldType::Seq, u"Figure");
  EXPECT_EQ(s1->result()->text(), u"1");
  EXPECT_EQ(s2->result()->text(), u"2");
  // A new first figure renumbers the others on update.
  auto s0 = doc->range(0, 0)->addField(FieldType::Seq, u"figure");
  s1->update();
  s2->update();
  EXPECT_EQ(s0->result()->text(), u"1");
  EXPECT_EQ(s1->result()->text(), u"2");
  EXPECT_EQ(s2->result()->text(), u"3");
  // With the first figure removed below, an update would bring this field down from 3 to 2. The
  // lock makes update() leave the old result standing.
  s2->setLocked(true);
  s0->remove();
  s2->update();
  EXPECT_EQ(s2->result()->text(), u"3");
  // A reference to a bookmark that does not exist does not raise; the message becomes the field's
  // result.
  auto missing = doc->range(0, 0)->addField(FieldType::Ref, u"nowhere");
  EXPECT_EQ(missing->result()->text(), u"Error! Reference source not found.");
}

TEST_F(Model, DeletedAndUnlinkedFieldsAreNoLongerValid) {
  doc->content()->setText(u"ab");
  auto f = doc->range(1, 1)->addField(FieldType::Quote, u"\"mid\"");
  auto g = doc->range(0, 0)->addField(FieldType::Quote, u"\"first\"");
  EXPECT_TRUE(app.isObjectValid(f.get()));
  // Unlinking leaves the result behind as plain text and drops the field around it, so "mid" stays
  // while the object goes invalid. The handle itself can still be held and asked about, but using
  // it raises.
  f->unlink();
  EXPECT_FALSE(app.isObjectValid(f.get()));
  EXPECT_THROW(f->result(), com::Error);
  EXPECT_EQ(doc->content()->text(), u"firstamidb\r");
  // Unlike unlink(), this takes the result along with the field, so "first" disappears from the
  // text.
  g->remove();
  EXPECT_FALSE(g->valid());
  EXPECT_EQ(doc->content()->text(), u"amidb\r");
}

TEST_F(Model, DeletingPartOfAFieldTakesItWhole) {
  doc->content()->setText(u"abc");
  auto f = doc->range(1, 1)->addField(FieldType::Quote, u"\"xyz\"");
  // The field's begin mark is at 1 and its code starts at 2, so the range is [0, 4): the "a", the
  // mark and two code characters. Cutting there would leave a separator and end mark with no
  // beginning, so the deletion has to take in the rest of the field, result included.
  auto r = doc->range(0, f->code()->start() + 2);
  r->remove();
  EXPECT_EQ(doc->content()->text(), u"bc\r");
  EXPECT_EQ(doc->content()->fieldCount(), 0);
}

TEST_F(Model, VariablesCompareExactlyHoldWordsLimitAndSurviveSaving) {
  // Holds what a careless trip through XML would change: a carriage return, a tab, markup
  // characters, and "_x0041_", which has the form of the Office escape for "A" and must come back
  // as these seven characters.
  const std::u16string odd = u"line\rtab\t<&>\"_x0041_ \x00e9\x4e2d";
  doc->addVariable(u"OZ.Layout", odd);
  // A value of exactly the limit is accepted; one character more, set below, raises.
  doc->addVariable(u"OZ.Long", std::u16string(Variable::kMaxValue, u'v'));
  // Names are matched by exact case, unlike style names, which a later test looks up in lower
  // case.
  EXPECT_THROW(doc->variable(u"oz.layout"), com::Error);
  EXPECT_THROW(doc->variable(u"OZ.Long")->setValue(std::u16string(Variable::kMaxValue + 1, u'v')),
               com::Error);
  auto again = reopen();
  EXPECT_EQ(again->variableCount(), 2);
  EXPECT_EQ(again->variable(u"OZ.Layout")->value(), odd);
  // Variables are numbered from 1, so index 2 is the last of the two.
  EXPECT_EQ(again->variable(2)->name(), u"OZ.Long");
  again->variable(u"OZ.Long")->remove();
  EXPECT_EQ(again->variableCount(), 1);
}

TEST_F(Model, BookmarksHiddenSortedAndGoneWithTheirText) {
  doc->content()->setText(u"one two three");
  doc->addBookmark("zeta", *doc->range(0, 3));
  doc->addBookmark("_Ref1", *doc->range(4, 7));
  doc->addBookmark("alpha", *doc->range(8, 13));
  auto visible = doc->bookmarks();
  // The plain list leaves out names that begin with an underscore, and it is sorted by name:
  // "alpha" comes first although its text stands last.
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0]->name(), "alpha");
  EXPECT_EQ(doc->bookmarks(true).size(), 3u);
  EXPECT_TRUE(doc->bookmarkExists("_Ref1"));
  doc->range(3, 8)->remove();  // " two " goes with the hidden bookmark's text
  // A bookmark goes when all its text is deleted. The two others merely touch the cut [3, 8) at
  // its ends: "zeta" keeps [0, 3), and "alpha" moves from [8, 13) to [3, 8).
  EXPECT_FALSE(doc->bookmarkExists("_Ref1"));
  EXPECT_EQ(doc->bookmark("alpha")->range()->text(), u"three");
  auto again = reopen();
  EXPECT_EQ(again->bookmark("zeta")->range()->text(), u"one");
  EXPECT_EQ(again->bookmark("alpha")->range()->text(), u"three");
}

struct FindCase {
  const char16_t* text;
  const char16_t* pattern;
  bool wildcards;
  const char16_t* found;  // null: no match
};

TEST_F(Model, FindTable) {
  // Each row pins one matching rule. Braces and brackets need a backslash because they are pattern
  // operators. "*" stops at the nearest close, giving "{Smith, 2001}" and not the text through
  // "{Doe}"; "?" stands for exactly one character; "{2}" takes two digits of "123". Wildcard
  // searches heed case while plain ones here do not, so the last two rows find different words.
  const FindCase cases[] = {
      {u"see {Smith, 2001} and {Doe}", u"\\{(*)\\}", true, u"{Smith, 2001}"},
      {u"no citation here", u"\\{(*)\\}", true, nullptr},
      {u"a [x] b", u"\\[(*)\\]", true, u"[x]"},
      {u"colour color", u"colo?r", true, u"colour"},
      {u"lot loot", u"lo@t", true, u"lot"},
      {u"abc 123 def", u"[0-9]{2}", true, u"12"},
      {u"cat concat", u"<cat>", true, u"cat"},
      {u"Case case", u"case", false, u"Case"},
      {u"Case case", u"case", true, u"case"},
  };
  for (const auto& c : cases) {
    doc->content()->setText(c.text);
    // The search runs forward from this empty range at the start, and a hit moves the same range
    // onto the match, which is why r is read for the text found.
    auto r = doc->range(0, 0);
    auto f = r->find();
    f->setText(c.pattern);
    f->setMatchWildcards(c.wildcards);
    const bool hit = f->execute();
    EXPECT_EQ(hit, c.found != nullptr) << std::string(c.text, c.text + 3);
    // Both conditions are needed: on an unexpected hit c.found is null and must not be compared as
    // a string.
    if (hit && c.found) {
      EXPECT_EQ(r->text(), c.found);
    }
  }
}

TEST_F(Model, FindSeesResultsNotCodesAndMovesOn) {
  doc->content()->setText(u"{A} mid {B}");
  auto f = doc->range(4, 4)->addField(FieldType::Quote, u"\"{C}\"");
  auto r = doc->range(0, 0);
  std::vector<std::u16string> hits;
  for (;;) {
    // After a hit the range covers the match. Collapsing it to its end makes the next search start
    // behind that match; the loop needs this to move on and finish. On the first round the range
    // is already empty and nothing changes.
    r->collapse(Collapse::End);
    auto find = r->find();
    find->setText(u"\\{(*)\\}");
    find->setMatchWildcards(true);
    if (!find->execute()) break;
    hits.push_back(r->text());
    if (r->inRange(*f->result())) hits.back() += u" in a result";
  }
  // "{C}" stands in the field's code as well as in its result, but is listed once, so codes are
  // not searched.
  EXPECT_EQ(hits, (std::vector<std::u16string>{u"{A}", u"{C} in a result", u"{B}"}));
}

TEST_F(Model, WordSentenceAndParagraphUnits) {
  doc->content()->setText(u"The cat's toy, red. Next one!\rSecond para");
  auto w = doc->content()->words();
  std::vector<std::u16string> words;
  for (auto& r : w)
    words.push_back(r->text());
  // Spaces belong to the word or punctuation before them, an apostrophe inside a word does not
  // split it, and each paragraph mark is a unit of its own. The final mark of the document counts
  // too.
  EXPECT_EQ(words,
            (std::vector<std::u16string>{u"The ", u"cat's ", u"toy", u", ", u"red", u". ", u"Next ",
                                         u"one", u"!", u"\r", u"Second ", u"para", u"\r"}));
  auto r = doc->range(22, 22);  // inside "one"
  // The first sentence's full stop is at 18, and the space at 19 still belongs to it, so the
  // second sentence starts at 20.
  r->startOf(Unit::Sentence);
  EXPECT_EQ(r->start(), 20);
  r->expand(Unit::Paragraph);
  EXPECT_EQ(r->text(), u"The cat's toy, red. Next one!\r");
  auto m = doc->range(0, 0);
  // The return value is the number of units moved. Two words are "The " and "cat's ", 4 + 6
  // characters, trailing spaces included.
  EXPECT_EQ(m->moveEnd(Unit::Word, 2), 2);
  EXPECT_EQ(m->text(), u"The cat's ");
}

TEST_F(Model, UndoRestoresAndACustomRecordIsOneStep) {
  doc->content()->setText(u"start");
  // Setting the text may have left steps of its own, so the test compares against this count and
  // not against zero.
  const int before = doc->undoSteps();
  app.undoRecord().startCustomRecord(u"Insert citation");
  EXPECT_TRUE(app.undoRecord().isRecordingCustomRecord());
  doc->range(5, 5)->insertAfter(u" one");
  doc->range(0, 0)->addField(FieldType::Quote, u"\"q\"");
  doc->addVariable(u"v", u"1");
  app.undoRecord().endCustomRecord();
  // Three edits of different kinds, to text, a field and a variable, add one step together, and
  // the single undo below takes back all three, the variable included.
  EXPECT_EQ(doc->undoSteps(), before + 1);
  EXPECT_EQ(doc->content()->text(), u"qstart one\r");
  EXPECT_TRUE(doc->undo());
  EXPECT_EQ(doc->content()->text(), u"start\r");
  EXPECT_EQ(doc->variableCount(), 0);
}

TEST_F(Model, SelectionFollowsEditsAndKnowsItsType) {
  doc->content()->setText(u"Hello world");
  auto sel = doc->activeWindow()->selection();
  sel->setRange(6, 6);
  EXPECT_EQ(sel->type(), SelectionType::InsertionPoint);
  doc->range(0, 0)->insertBefore(u">> ");
  // The three characters inserted at the start push the insertion point from 6 to 9. Typing "big "
  // then leaves it after the typed text, at 9 + 4 = 13.
  EXPECT_EQ(sel->start(), 9);
  sel->typeText(u"big ");
  EXPECT_EQ(doc->content()->text(), u">> Hello big world\r");
  EXPECT_EQ(app.selection()->start(), 13);
  doc->range(3, 8)->select();
  EXPECT_EQ(app.selection()->type(), SelectionType::Normal);
}

TEST_F(Model, StylesByNameAndBuiltinIdFontsAndParagraphFormats) {
  auto normal = doc->style(BuiltinStyle::Normal);
  auto st = doc->addStyle(u"Refloom Bibliography", StyleType::Paragraph);
  st->setBaseStyle(*normal);
  st->font().setName(u"Garamond");
  st->font().setSize(11);
  st->paragraphFormat().setAlignment(Alignment::Center);
  // Line spacing is kept in points. One line is 12 points, so 1.5 lines should read back as 18
  // after saving.
  st->paragraphFormat().setLineSpacing(app.linesToPoints(1.5));
  doc->content()->setText(u"Entry");
  doc->content()->setStyle(*st);
  auto first = doc->content()->font().duplicate();
  EXPECT_EQ(first.name(), u"Garamond");
  EXPECT_EQ(first.size(), 11);
  auto r = doc->range(0, 2);
  // Covers the first two of the five letters, so one letter is probed inside the bold part and one
  // outside it.
  r->font().setBold(true);
  EXPECT_EQ(doc->range(0, 1)->font().bold(), Font::kTrue);
  EXPECT_EQ(doc->range(3, 4)->font().bold(), 0);
  auto again = reopen();
  auto back = again->style(u"refloom bibliography");
  EXPECT_EQ(back->paragraphFormat().alignment(), Alignment::Center);
  EXPECT_DOUBLE_EQ(back->paragraphFormat().lineSpacing(), 18.0);
  EXPECT_EQ(again->content()->style()->name(), u"Refloom Bibliography");
  // A built-in style can be asked for by its id although this document never used it.
  EXPECT_EQ(again->style(BuiltinStyle::Caption)->name(), u"caption");
}

TEST_F(Model, DocumentsFromEmptyFilesAndTemplates) {
  const auto empty = dir.write("_launching_", "");
  // A file of zero length opens as a blank document, one paragraph mark long, where the non-empty
  // junk at the end of this test raises.
  auto blank = app.open(empty);
  EXPECT_EQ(blank->name(), u"_launching_");
  EXPECT_EQ(blank->content()->text(), u"\r");
  blank->content()->setText(u"Template body");
  blank->addVariable(u"kept", u"yes");
  const auto tpl = dir / "Manuscript.dotx";
  blank->saveAs(tpl);
  blank->close();
  // The one left is the fixture's own document, since the blank one was closed.
  EXPECT_EQ(app.documentCount(), 1);
  auto made = app.add(tpl);
  EXPECT_EQ(made->content()->text(), u"Template body\r");
  EXPECT_EQ(made->variable(u"kept")->value(), u"yes");
  EXPECT_EQ(made->attachedTemplateName(), u"Manuscript.dotx");
  EXPECT_EQ(app.activeDocument(), made);
  EXPECT_THROW(app.open(dir / "missing.docx"), com::Error);
  EXPECT_THROW(app.open(dir.write("junk.docx", "not a zip")), com::Error);
}

TEST_F(Model, LineEndsInsideTextElementsSurviveAnEdit) {
  // A document whose text elements hold a carriage return and a line feed.
  const auto path = dir / "LineEnds.docx";
  // Saving a real document first gives a complete package; the test then replaces its main part
  // alone and leaves the rest valid.
  doc->saveAs(path);
  doc->close();
  auto package = detail::Package::read(path, nullptr);
  ASSERT_TRUE(package);
  package->setBytes("word/document.xml",
                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                    "2006/main\"><w:body><w:p><w:r><w:t>one&#13;two</w:t></w:r></w:p>"
                    "<w:p><w:r><w:t>three\nfour</w:t></w:r></w:p></w:body></w:document>");
  ASSERT_TRUE(package->write(path, nullptr));

  doc = app.open(path);
  // The carriage return is written as &#13; in the part because an XML parser turns a raw one into
  // a line feed. It reads as \r in the text, just like a paragraph mark.
  EXPECT_EQ(doc->content()->text(), u"one\rtwo\rthree\nfour\r");
  // The edit is what forces the story to be written anew. Left unedited, its part would go back as
  // it was read and the test would say nothing about writing.
  doc->content()->insertAfter(u" five");
  auto again = reopen();
  EXPECT_EQ(again->content()->text(), u"one\rtwo\rthree\nfour five\r");
  // The text shows three \r but there are two paragraphs: the one inside the text element must not
  // become a paragraph break on the way through the file.
  EXPECT_EQ(again->content()->paragraphCount(), 2);
}

TEST_F(Model, CaptionsNumberInOrderAndCrossReferencesAndTablesOfFiguresFollowThem) {
  doc->content()->setText(u"First picture\rSecond picture\rSee .\rList");
  // The later paragraph is captioned first, so it is number 1 until the next line adds a caption
  // above it. The expected text then shows it as 2, so inserting a caption renumbers those after
  // it. Working from the bottom also keeps paragraph index 0 valid.
  doc->content()->paragraphs()[1]->insertCaption(CaptionLabel::Figure, u". Growth");
  doc->content()->paragraphs()[0]->insertCaption(CaptionLabel::Figure);
  EXPECT_EQ(doc->content()->text(),
            u"First picture\rFigure 1\rSecond picture\rFigure 2. Growth\rSee .\rList\r");
  auto paras = doc->content()->paragraphs();
  EXPECT_EQ(paras[1]->style()->name(), u"caption");
  EXPECT_EQ(paras[0]->style()->name(), u"Normal");
  ASSERT_EQ(paras[3]->fieldCount(), 1);
  EXPECT_EQ(paras[3]->fields()[0]->code()->text(), u" SEQ Figure \\* ARABIC ");

  // A cross-reference: a REF to a hidden bookmark over the label and number.
  auto at = doc->range(paras[4]->start() + 4, paras[4]->start() + 4);
  auto ref = at->insertCrossReference(CaptionLabel::Figure, ReferenceKind::OnlyLabelAndNumber, 2);
  EXPECT_EQ(ref->result()->text(), u"Figure 2");
  // The range that was empty has grown over the inserted reference, so its end can serve below as
  // the place for the next one.
  EXPECT_EQ(at->text(), u"Figure 2");
  EXPECT_TRUE(doc->bookmarks().empty());
  auto hidden = doc->bookmarks(true);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0]->range()->text(), u"Figure 2");
  EXPECT_EQ(ref->code()->text(), u" REF " + toU16(hidden[0]->name()) + u" ");
  // Referring again reuses the bookmark; a missing caption raises.
  auto again = doc->range(at->end(), at->end());
  again->insertCrossReference(CaptionLabel::Figure, ReferenceKind::OnlyLabelAndNumber, 2);
  EXPECT_EQ(doc->bookmarks(true).size(), 1u);
  EXPECT_THROW(
      again->insertCrossReference(CaptionLabel::Table, ReferenceKind::OnlyLabelAndNumber, 1),
      com::Error);

  // A table of figures lists the captions, without page numbers.
  auto list = doc->content()->paragraphs().back();
  // Leaves the final paragraph mark out of the range handed over for the table.
  list->moveEnd(Unit::Character, -1);
  auto tof = doc->addTableOfFigures(*list, CaptionLabel::Figure);
  EXPECT_EQ(tof->code()->text(), u" TOC \\h \\z \\c \"Figure\" \\n ");
  EXPECT_EQ(tof->result()->text(), u"Figure 1\rFigure 2. Growth");
  ASSERT_EQ(doc->tablesOfFigures().size(), 1u);

  // A caption above the first picture renumbers the captions; references and the table
  // follow when updated, as the add-in does.
  doc->content()->paragraphs()[0]->insertCaption(CaptionLabel::Figure, u"", CaptionPosition::Above);
  EXPECT_EQ(doc->content()->paragraphs()[0]->text(), u"Figure 1\r");
  // Inserting the caption renumbered the captions, but the reference keeps its old text until it
  // is updated. Its hidden bookmark stayed with the same caption, which went from 2 to 3, so the
  // update gives "Figure 3".
  EXPECT_EQ(ref->result()->text(), u"Figure 2");
  ref->update();
  EXPECT_EQ(ref->result()->text(), u"Figure 3");
  doc->tablesOfFigures()[0]->update();
  EXPECT_EQ(tof->result()->text(), u"Figure 1\rFigure 2\rFigure 3. Growth");
  // Each caption is one undo step.
  const std::u16string before = doc->content()->text();
  doc->content()->paragraphs()[2]->insertCaption(u"Plate");
  EXPECT_NE(doc->content()->text(), before);
  // The caption brought a new paragraph, a label and a number, yet one undo must restore the text
  // exactly.
  doc->undo();
  EXPECT_EQ(doc->content()->text(), before);
}

TEST_F(Model, ACaptionBelowAParagraphInsideAFieldResultStaysInTheResult) {
  doc->content()->setText(u"x");
  auto f = doc->range(0, 0)->addField(FieldType::AddIn, u"OZ.FIGURE");
  f->result()->setText(u"Picture\rafter");
  auto result = f->result();
  // "Picture" is 7 characters, so the paragraph mark inside the result is at its start + 7, and
  // the range covers that mark alone.
  auto mark = doc->range(result->start() + 7, result->start() + 8);
  ASSERT_EQ(mark->text(), u"\r");
  // The new paragraph goes between the mark and "after", both within the field, so the result
  // grows and the "x" behind the field stays outside it.
  mark->insertCaption(CaptionLabel::Figure);
  EXPECT_EQ(f->result()->text(), u"Picture\rFigure 1\rafter");
  EXPECT_EQ(doc->content()->text(), u"Picture\rFigure 1\rafterx\r");
}

TEST_F(Model, APictureIsOneInlineShapeSavedWithTheDocumentOrLinked) {
  const auto png = test::testData("pixels.png");  // 4 by 2 pixels
  doc->content()->setText(u"Before after");
  auto at = doc->range(7, 7);
  auto shape = at->addPicture(png);
  EXPECT_EQ(at->text(), u"\x01");
  EXPECT_EQ(shape->range()->start(), 7);
  // The width is 4 pixels * 72 / 96 = 3 points, and the height 2 * 72 / 96 = 1.5.
  EXPECT_DOUBLE_EQ(shape->width(), 3.0);  // 96 pixels an inch
  EXPECT_DOUBLE_EQ(shape->height(), 1.5);
  doc->range(0, 0)->addPicture(png, true, false);
  EXPECT_EQ(doc->content()->inlineShapes().size(), 2u);
  // A picture takes one character, so the one added at the start moves this shape from 7 to 8.
  EXPECT_EQ(shape->range()->start(), 8);
  // Files that cannot be read or are no pictures raise and change nothing.
  const auto notPicture = dir / "note.txt";
  std::ofstream(notPicture) << "text";
  // Taken before the failing calls, to show that a refused picture leaves no empty step in the
  // undo list.
  const int steps = doc->undoSteps();
  for (const auto& bad : {dir / "missing.png", notPicture})
    EXPECT_THROW(doc->range(0, 0)->addPicture(bad), com::Error) << bad;
  EXPECT_EQ(doc->undoSteps(), steps);
  EXPECT_EQ(doc->content()->text(),
            u"\x01"
            u"Before \x01"
            u"after\r");

  auto again = reopen();
  EXPECT_EQ(again->content()->text(),
            u"\x01"
            u"Before \x01"
            u"after\r");
  auto shapes = again->content()->inlineShapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_DOUBLE_EQ(shapes[1]->height(), 1.5);
  // Deleting its character deletes the shape.
  shapes[0]->range()->remove();
  EXPECT_FALSE(app.isObjectValid(shapes[0].get()));
  EXPECT_TRUE(app.isObjectValid(shapes[1].get()));
}

TEST_F(Model, ALinkedObjectIsALinkFieldAroundAnEmptyFrameThatCanBeLocked) {
  // A quote and a backslash in the name cannot end the path's argument.
  const auto file = dir / "odd\"name\\x.dat";
  std::ofstream(file) << "data";
  doc->content()->setText(u"Object: .");
  auto at = doc->range(8, 8);
  auto shape = at->addOLEObject(u"", file);
  EXPECT_EQ(doc->content()->text(), u"Object: \x01.\r");
  auto link = shape->field();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->type(), FieldType::Link);
  // Its range is the whole LINK field, so moving or deleting it takes the field along.
  EXPECT_EQ(shape->range()->start(), link->beginPosition());
  // The result ends where the field's end mark stands, so one more takes the mark in.
  EXPECT_EQ(shape->range()->end(), link->result()->end() + 1);
  std::u16string path;
  // Builds the argument the code should hold, with a backslash before each quote and backslash:
  // odd"name\x.dat becomes odd\"name\\x.dat. It goes byte by byte, so it suits an ASCII path.
  for (char c : fs::absolute(file).string())
    path += (c == '"' || c == '\\') ? u"\\" + std::u16string(1, char16_t(c))
                                    : std::u16string(1, char16_t(c));
  EXPECT_EQ(link->code()->text(), u" LINK Package \"" + path + u"\" \"\" \\p ");
  link->setLocked(true);
  // Copied out now because reopen() closes this document before the saved code is compared.
  const std::u16string code = link->code()->text();
  EXPECT_EQ(at->fieldCount(), 1);
  EXPECT_THROW(doc->range(0, 0)->addOLEObject(u"", dir / "missing.dat"), com::Error);
  EXPECT_THROW(doc->range(0, 0)->addOLEObject(u"", file, false), com::Error);

  auto again = reopen();
  auto shapes = again->content()->inlineShapes();
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_TRUE(shapes[0]->field());
  EXPECT_TRUE(shapes[0]->field()->locked());
  EXPECT_EQ(shapes[0]->field()->code()->text(), code);
}

TEST_F(Model, WholeParagraphsDeletedThroughTheStorysEndGoAsFromItsMiddle) {
  struct Case {
    const char* what;
    std::u16string text;
    std::int32_t start, end;
    std::u16string after;
  };
  // The end offsets count the final mark: "One.\rTwo." is 9 characters, so 10 reaches through it.
  // Deleting [5, 10) leaves "One.\r" with no empty paragraph behind, while [5, 9) spares the mark
  // and leaves "One.\r\r". Whatever is deleted, one mark remains.
  const Case cases[] = {
      {"the last paragraph", u"One.\rTwo.", 5, 10, u"One.\r"},
      {"the last two", u"One.\rTwo.\rThree.", 5, 17, u"One.\r"},
      {"an empty last paragraph", u"One.\r", 5, 6, u"One.\r"},
      {"the whole story keeps one mark", u"One.\rTwo.", 0, 10, u"\r"},
      {"the last paragraph's text only", u"One.\rTwo.", 5, 9, u"One.\r\r"},
      {"from inside a paragraph", u"One.\rTwo.", 2, 10, u"On\r"},
      {"a middle paragraph", u"One.\rTwo.\rThree.", 5, 10, u"One.\rThree.\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = app.add();
    d->content()->setText(c.text);
    auto r = d->range(c.start, c.end);
    r->remove();
    EXPECT_EQ(d->content()->text(), c.after);
    EXPECT_EQ(r->start(), r->end());
    // The emptied range must end before the remaining final mark. In the first case "One.\r" is 5
    // long, so the old start 5 is out of bounds and the range has to come back to 4 or less.
    EXPECT_LE(r->end(), d->content()->end() - 1);
  }
}

// A save writes each changed story into the archive as it goes, from the story as it is
// then: saving again gives the same file, an edit after a save goes into the next one, and
// the edit undone gives the file saved before it.
TEST_F(Model, EachSaveWritesTheStoriesAsTheyAreThen) {
  doc->content()->setText(u"First text.");
  doc->addNote(StoryType::Footnotes, *doc->range(5, 5), u" A note.");
  const fs::path first = dir / "first.docx", again = dir / "again.docx",
                 edited = dir / "edited.docx", undone = dir / "undone.docx";
  doc->saveAs(first);
  doc->saveAs(again);
  // Equal bytes also mean that nothing which varies from save to save, such as the current time,
  // gets into the archive.
  EXPECT_EQ(fileBytes(again), fileBytes(first));
  doc->content()->insertAfter(u"More.");
  doc->note(StoryType::Footnotes, 1)->range()->insertAfter(u" Longer.");
  doc->saveAs(edited);
  auto read = app.open(edited);
  EXPECT_EQ(read->content()->text(), doc->content()->text());
  EXPECT_EQ(read->note(StoryType::Footnotes, 1)->range()->text(), u" A note. Longer.");
  read->close();
  // The two steps are the insertions into the body and into the note; the saves between add none.
  ASSERT_TRUE(doc->undo(2));
  doc->saveAs(undone);
  EXPECT_EQ(fileBytes(undone), fileBytes(first));
}

// An undo step holds what the document held, sharing with it what the edit left alone: the
// parts of the package too, of which a long document's main part is many megabytes.
TEST_F(Model, AnUndoStepSharesThePackagesPartsWithTheDocument) {
  doc->content()->setText(u"Saved text.");
  doc = reopen();
  const detail::DocState& state = *doc->state();
  // The edit pushes the undo step examined below. Since state is a reference into the open
  // document, it shows the step without being fetched again.
  doc->content()->insertAfter(u" More.");
  ASSERT_FALSE(state.undo.empty());
  for (const std::string& part : state.data.pkg.names())
    EXPECT_EQ(state.undo.back().pkg.bytes(part), state.data.pkg.bytes(part)) << part;
}

// A story's part is only written back as it was read until the story is edited: a long
// document's main part is kept packed, a fraction of its size, and still written back byte
// for byte, or given whole to a copy.
TEST_F(Model, ALongDocumentsMainPartIsKeptPackedAndStillWrittenBackAsRead) {
  std::u16string text;
  // At least 44 characters a paragraph makes over 170,000 in all, and such repetitive text packs
  // well, so the limit of a quarter leaves room.
  for (int i = 0; i < 4000; ++i)
    text += u"A paragraph of a long manuscript, number " + toU16(std::to_string(i)) + u".\r";
  doc->content()->setText(text);
  const fs::path path = dir / "long.docx", same = dir / "same.docx";
  doc->saveAs(path);
  doc->close();
  const auto read = detail::Package::read(path, nullptr);
  ASSERT_TRUE(read);
  // The size of the main part unpacked, taken as the yardstick for what the open document holds in
  // memory for its whole package.
  const std::size_t whole = read->bytes(read->mainPart())->size();
  doc = app.open(path);
  EXPECT_LT(doc->state()->data.pkg.bytesHeld(), whole / 4) << "of a main part of " << whole;
  doc->saveAs(same);
  EXPECT_EQ(fileBytes(same), fileBytes(path));
  auto copy = app.addCopy(*doc);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of this length.
  EXPECT_TRUE(copy->content()->text() == doc->content()->text());
}

TEST_F(Model, ACopyHoldsWhatTheDocumentHoldsNowAndLeavesItAndItsFileAlone) {
  doc->content()->setText(u"Saved text.");
  const auto path = dir / "source.docx";
  doc->saveAs(path);
  const std::string onDisk = fileBytes(path);
  // Edits not saved: text, a field, a note, a bookmark, a variable and a style.
  doc->content()->setText(u"Edited text.");
  doc->range(7, 7)->addField(FieldType::AddIn, u"OZ.CITE <x/>")->result()->setText(u"(Vale)");
  doc->addNote(StoryType::Footnotes, *doc->range(0, 0), u" A note.");
  doc->addBookmark("kept", *doc->range(1, 5));
  doc->addVariable(u"OZ.Layout", u"<OZLayout/>");
  doc->addStyle(u"Copied Style", StyleType::Paragraph);
  const std::u16string text = doc->content()->text();

  // The copy is taken from the document in memory, so it has the edits the file lacks. It becomes
  // the active document and has no path, being tied to no file yet.
  auto copy = app.addCopy(*doc);
  EXPECT_EQ(app.activeDocument(), copy);
  EXPECT_TRUE(copy->path().empty());
  EXPECT_NE(copy->name(), doc->name());
  EXPECT_EQ(copy->content()->text(), text);
  EXPECT_EQ(copy->content()->fieldCount(), 1);
  EXPECT_EQ(copy->noteCount(StoryType::Footnotes), 1);
  EXPECT_TRUE(copy->bookmarkExists("kept"));
  EXPECT_EQ(copy->variable(u"OZ.Layout")->value(), u"<OZLayout/>");
  EXPECT_TRUE(copy->hasStyle(u"Copied Style"));

  // The two go their own ways; the source's file was never written.
  copy->content()->setText(u"Only the copy.");
  copy->addStyle(u"Only The Copy", StyleType::Paragraph);
  // The copy starts with equal content but shares no changes: neither its new text nor its new
  // style may show in the source.
  EXPECT_EQ(doc->content()->text(), text);
  EXPECT_FALSE(doc->hasStyle(u"Only The Copy"));
  EXPECT_EQ(fileBytes(path), onDisk);
  // Saving the source now puts the edits into its file, which shows that making the copy did not
  // cut the document off from its own path.
  doc->save();
  EXPECT_EQ(app.open(path)->content()->text(), text);
}

}  // namespace
}  // namespace pf::word
