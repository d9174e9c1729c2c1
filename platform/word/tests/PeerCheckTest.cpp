// What the model writes reads back in LibreOffice and python-docx as the model meant it,
// and the rules the model decides itself (field update, word units, the text find sees)
// agree with LibreOffice's.

#include <gtest/gtest.h>

#include <fstream>

#include <unicode/uchar.h>

#include "pf/word/Application.h"
#include "pf/word/Bookmark.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Find.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Style.h"
#include "pf/word/Variable.h"
#include "pf/word/Window.h"
#include "platform/word/tests/WordPeers.h"

namespace pf::word {
namespace {

using test::WordPeers;
namespace fs = std::filesystem;

// True when the text holds the given words right before a newline. The end is anchored but the
// start is not: "bookmark Kept" matches "x bookmark Kept\n" but not "bookmark Kept2\n". A last
// line without a newline does not match.
bool contains(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// Each test gets its own fixture object, so its own WordPeers, and writes its files under that
// object's scratch directory.
class PeerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies use both peers without
    // checking for them again.
    if (!WordPeers::libreOfficeAvailable() || !WordPeers::pythonDocxAvailable())
      GTEST_SKIP() << "LibreOffice or python3-docx missing (scripts/setup)";
  }
  WordPeers peers;
};

TEST_F(PeerCheck, InsertedFieldBookmarkNoteAndVariableReadBackInBothPeers) {
  Application app;
  auto doc = app.add();
  // Offset 15 is just past "Citation here: ", so the citation lands before the full stop. The
  // later insertions look for their places with find, because the field moves what follows it.
  doc->content()->setText(u"Citation here: . Marked text.\rFigure : first\rFigure : second\rSee .");
  // A citation field with its result.
  auto cite = doc->range(15, 15)->addField(FieldType::AddIn, u"OZ.CITE <Refloom/>");
  cite->result()->setText(u"(Smith 2001)");
  auto marked = doc->content();
  auto find = marked->find();
  find->setText(u"Marked text");
  ASSERT_TRUE(find->execute());
  // Two bookmarks cover the same words, so both names have to survive on one range; a leading
  // underscore must not drop the second.
  doc->addBookmark("Kept", *marked);
  doc->addBookmark("_OZREF_1", *marked);
  // One past the end of "Marked text" is after its full stop. The note's mark therefore stays
  // outside both bookmarks and does not get into the reference's result below.
  doc->addNote(StoryType::Footnotes, *doc->range(marked->end() + 1, marked->end() + 1), u"A note.");
  doc->addVariable(u"OZ.Layout", u"<OZLayout FontSize=\"12\"/>");
  // Sequence numbers and a reference, computed by the model.
  std::vector<std::u16string> numbers;
  // Each round searches from the start of the document. The first turns "Figure :" into "Figure
  // 1:", so the second no longer matches there and finds the next caption.
  for (int k = 0; k < 2; ++k) {
    auto r = doc->range(0, 0);
    auto f = r->find();
    f->setText(u"Figure :");  // the figures numbered already read "Figure 1:"
    ASSERT_TRUE(f->execute());
    // "Figure " is 7 characters, so the empty range sits between the space and the colon, and the
    // number goes in there.
    r->setRange(r->start() + 7, r->start() + 7);
    numbers.push_back(r->addField(FieldType::Seq, u"Figure")->result()->text());
  }
  EXPECT_EQ(numbers, (std::vector<std::u16string>{u"1", u"2"}));
  auto see = doc->content();
  see->collapse(Collapse::End);
  see->move(Unit::Character, -2);
  // Kept has to exist before this field is added, since the field's result is read straight
  // afterwards and must already be the bookmarked words.
  auto ref = see->addField(FieldType::Ref, u"Kept");
  EXPECT_EQ(ref->result()->text(), u"Marked text");
  const fs::path out = peers.scratch() / "inserted.docx";
  doc->saveAs(out);

  const auto facts = WordPeers::python("docx_facts.py", {out.string()});
  // Stops here when the script fails, so its error text is shown once instead of a row of failed
  // lookups.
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
  // The citation's result reads as plain text and the note shows as a mark after the full stop,
  // which confirms the place chosen for it above.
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
  // The text mixes apostrophes, a decimal number, a hyphen, a tab and double spaces, places where
  // two ways of splitting words could easily disagree.
  doc->content()->setText(
      u"The cat's toy, red. Next one!\rNumbers 12 and 3.5 count; so do e-mail and "
      u"don't.\rTabs\tand  double  spaces.");
  // Offset 4 is just before "cat's". The quoted text ends in a space, so the result does not run
  // into that word; its words count like typed ones.
  doc->range(4, 4)->addField(FieldType::Quote, u"\"quoted words \"");
  const fs::path out = peers.scratch() / "units.docx";
  doc->saveAs(out);
  // Word units holding a letter or digit are LibreOffice's words.
  int words = 0;
  // Punctuation can form a unit of its own, so a unit counts when at least one of its characters
  // is a letter or digit, and then once however many it has.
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
  // The export may begin with a UTF-8 byte order mark of three bytes, which the model's text does
  // not have. Searching backwards from position 0 tests just the start of the string.
  if (shown.rfind("\xEF\xBB\xBF", 0) == 0) shown.erase(0, 3);
  std::u16string mine = doc->content()->text();
  std::string expected;
  // Brings the model's text into the export's form: paragraph marks become newlines, and other
  // ASCII, tabs included, stays as it is. The test text is plain ASCII, so the question mark is a
  // stand-by for characters that are not expected here. Had the field's code been part of the
  // text, the comparison would fail.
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

TEST_F(PeerCheck, TrackedChangesReadAsFinalTextAndTheSettingTravels) {
  const fs::path in = peers.scratch() / "tracked.fodt";
  fs::copy_file(test::testData("tracked.fodt"), in);
  auto made = peers.convert({in}, "docx:MS Word 2007 XML", ".docx", peers.scratch());
  ASSERT_EQ(made.size(), 1u);
  Application app;
  auto doc = app.open(made[0]);
  EXPECT_TRUE(doc->trackRevisions());
  // The final view (the default, and what a command sets) leaves tracked deletions out of
  // the text and of find; the original view shows them. Positions count them either way.
  EXPECT_EQ(doc->content()->text(), u"Kept added text.\r");
  // The visible text is 17 characters with its mark; the deleted "removed " adds 8, which makes
  // 25. An offset into the text is therefore not always a position in the document.
  EXPECT_EQ(doc->content()->end(), 25);
  auto search = doc->content();
  // The search text is set through one call of find() and used through the next, so the range has
  // to keep its search settings between calls.
  search->find()->setText(u"removed");
  EXPECT_FALSE(search->find()->execute());
  search->find()->setText(u"added text");
  EXPECT_TRUE(search->find()->execute());
  // "added text" is 10 characters, but the match spans the 8 deleted ones between its two words,
  // so the range is 18 long.
  EXPECT_EQ(search->end() - search->start(), 18);
  doc->activeWindow()->setRevisionsView(1);
  // This view still shows the inserted word as well, so both changes appear together and the text
  // now has the full 25 characters.
  EXPECT_EQ(doc->content()->text(), u"Kept added removed text.\r");
  doc->activeWindow()->setRevisionsView(0);

  // Switching recording off must not accept or reject the changes already in the document; the
  // saved file is checked for both below.
  doc->setTrackRevisions(false);
  EXPECT_FALSE(doc->trackRevisions());
  const fs::path out = peers.scratch() / "untracked.docx";
  doc->saveAs(out);
  // LibreOffice still sees both changes, and no longer records new ones.
  auto flat = peers.convert({out}, "fodt", ".fodt", peers.scratch());
  ASSERT_EQ(flat.size(), 1u);
  const std::string odt = pf::test::readFile(flat[0]);
  EXPECT_NE(odt.find("<text:insertion>"), std::string::npos);
  EXPECT_NE(odt.find("<text:deletion>"), std::string::npos);
  // Looks for the value "true", so the check passes whether the attribute is left out or written
  // as false.
  EXPECT_EQ(odt.find("text:track-changes=\"true\""), std::string::npos);

  // A package without settings: switching tracking off changes nothing; on makes them.
  const fs::path bare = peers.scratch() / "bare.docx";
  // Leaves out the settings part and also its relationship, which would otherwise point at a part
  // that is no longer in the package. The other entries are copied as they are.
  const auto strip = peers.pythonCode(
      "import sys, zipfile, re\n"
      "a = zipfile.ZipFile(sys.argv[1]); b = zipfile.ZipFile(sys.argv[2], 'w')\n"
      "for i in a.infolist():\n"
      "    data = a.read(i.filename)\n"
      "    if i.filename == 'word/settings.xml': continue\n"
      "    if i.filename == 'word/_rels/document.xml.rels':\n"
      "        data = re.sub(rb'<Relationship [^>]*settings.xml\"/>', b'', data)\n"
      "    b.writestr(i, data)\n"
      "b.close()\n",
      {out.string(), bare.string()});
  ASSERT_EQ(strip.status, 0) << strip.output;
  auto plain = app.open(bare);
  EXPECT_FALSE(plain->trackRevisions());
  // Off comes before on, while the package still has no settings, so that case is exercised before
  // the next call makes them.
  plain->setTrackRevisions(false);
  plain->setTrackRevisions(true);
  EXPECT_TRUE(plain->trackRevisions());
  const fs::path tracked = peers.scratch() / "tracking.docx";
  plain->saveAs(tracked);
  // Opening the saved file again shows that the new settings reached the package and were not just
  // held in memory.
  auto again = app.open(tracked);
  EXPECT_TRUE(again->trackRevisions());
}

TEST_F(PeerCheck, PictureCaptionReferenceAndTableOfFiguresReadBackInBothPeers) {
  Application app;
  auto doc = app.add();
  doc->content()->setText(u"Text citing .\r\rFigures");
  // The second paragraph is empty; collapsing to its start puts the picture before its mark.
  auto place = doc->content()->paragraphs()[1];
  place->collapse(Collapse::Start);
  auto shape = place->addPicture(test::testData("pixels.png"));
  auto below = shape->range();
  // Covers the one character after the picture, its paragraph's mark, so the caption becomes a
  // paragraph of its own below.
  below->setRange(below->end(), below->end() + 1);
  below->insertCaption(CaptionLabel::Figure, u". Pixels");
  // Offset 12 is just past "Text citing ". The caption has to exist first, as the reference names
  // item 1, and the offset still holds because the picture and caption come later in the text.
  doc->range(12, 12)->insertCrossReference(CaptionLabel::Figure, ReferenceKind::OnlyLabelAndNumber,
                                           1);
  auto list = doc->content()->paragraphs().back();
  // Leaves the final paragraph mark out, so the table takes the place of the word "Figures" and
  // the mark stays.
  list->moveEnd(Unit::Character, -1);
  doc->addTableOfFigures(*list, CaptionLabel::Figure);
  // \x01 stands for the picture. The first "Figure 1. Pixels" is the caption, the second the
  // table's entry, which has no page number.
  EXPECT_EQ(doc->content()->text(),
            u"Text citing Figure 1.\r\x01\rFigure 1. Pixels\rFigure 1. Pixels\r");
  const fs::path out = peers.scratch() / "figure.docx";
  doc->saveAs(out);

  const auto facts = WordPeers::python("docx_facts.py", {out.string()});
  ASSERT_EQ(facts.status, 0) << facts.output;
  // In a raw string both backslashes belong to the expected text: the script prints the code's
  // backslash doubled, as Python's repr does.
  EXPECT_TRUE(contains(facts.output, R"(code 'SEQ Figure \\* ARABIC')")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "code 'REF _Ref100000001'")) << facts.output;
  EXPECT_TRUE(contains(facts.output, R"(code 'TOC \\h \\z \\c "Figure" \\n')")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "para 'Caption' 'Figure 1. Pixels'")) << facts.output;
  EXPECT_TRUE(contains(facts.output, "bookmark _Ref100000001")) << facts.output;
  // Follows the picture's relationship id to the part it names, so the check covers the link to
  // the image as well as the shape's size in points.
  const auto shapes = peers.pythonCode(
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "s = d.inline_shapes[0]\n"
      "rid = s._inline.graphic.graphicData.pic.blipFill.blip.embed\n"
      "print(len(d.inline_shapes), s.width.pt, s.height.pt, "
      "d.part.related_parts[rid].content_type)\n",
      {out.string()});
  EXPECT_EQ(shapes.output, "1 3.0 1.5 image/png\n");

  // LibreOffice shows the picture, numbers the caption and resolves the reference itself.
  auto flat = peers.convert({out}, "fodt", ".fodt", peers.scratch());
  ASSERT_EQ(flat.size(), 1u);
  const std::string odt = pf::test::readFile(flat[0]);
  EXPECT_NE(odt.find("<draw:image"), std::string::npos);
  // The flat format holds embedded images inline, so this shows that the picture's data came
  // through and not just its frame.
  EXPECT_NE(odt.find("<office:binary-data>"), std::string::npos);
  const auto summary = WordPeers::python("summary.py", {flat[0].string()});
  EXPECT_TRUE(contains(summary.output, "sequence '1'")) << summary.output;
  // The reference covers label and number; the caption's ". Pixels" stays out of it.
  EXPECT_TRUE(contains(summary.output, "reference _Ref100000001 'Figure 1'")) << summary.output;
  EXPECT_TRUE(contains(summary.output, "bookmark _Ref100000001")) << summary.output;
}

// Paragraphs added at the end of a user's file and deleted whole leave it as it was: as
// python-docx and LibreOffice write them, the story's final mark is the last paragraph's.
TEST_F(PeerCheck, ParagraphsAddedAtTheEndOfAProducersFileAndDeletedLeaveItAsItWas) {
  // In both source files the last paragraph has a style of its own, so a deletion that leaves it
  // with a neighbour's style is noticed.
  const fs::path python = peers.scratch() / "python-docx.docx";
  ASSERT_EQ(peers
                .pythonCode("import sys, docx\nd = docx.Document()\n"
                            "d.add_paragraph('Wells were sampled.')\n"
                            "d.add_paragraph('Nitrate rose.')\n"
                            "d.add_paragraph('The survey ends.', style='Quote')\n"
                            "d.save(sys.argv[1])\n",
                            {python.string()})
                .status,
            0);
  const fs::path flat = peers.scratch() / "LibreOffice.fodt";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before LibreOffice opens it.
  std::ofstream(flat)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
         "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
         "<text:p>Wells were sampled.</text:p><text:p>Nitrate rose.</text:p>"
         "<text:p text:style-name=\"Quotations\">The survey ends.</text:p>"
         "</office:text></office:body></office:document>\n";
  const auto made = peers.convert({flat}, "docx:MS Word 2007 XML", ".docx", peers.scratch());
  ASSERT_EQ(made.size(), 1u);
  const std::u16string original = u"Wells were sampled.\rNitrate rose.\rThe survey ends.\r";
  for (const fs::path& file : {python, made[0]}) {
    SCOPED_TRACE(file.filename().string());
    Application app;
    auto doc = app.open(file);
    ASSERT_EQ(doc->content()->text(), original);
    // Read before any edit, to compare with the style left after both rounds of adding and
    // deleting.
    const std::u16string style = doc->content()->paragraphs().back()->style()->name();

    // Two marks and a field at the end, as a bibliography is placed, then deleted whole.
    auto end = doc->content();
    end->collapse(Collapse::End);
    // Text put in at the end goes before the story's final mark. The two marks typed here and the
    // one in the field's result thus give "\r", the entry with its mark, and the old final mark.
    end->setText(u"\r\r");
    end->collapse(Collapse::End);
    auto field = end->addField(FieldType::AddIn, u"OZ.REFLIST");
    field->result()->setText(u"Haddad, R. 2021.\r");
    EXPECT_EQ(doc->content()->text(), original + u"\rHaddad, R. 2021.\r\r");
    // The original text has no fields, so its length, 51, is also the position just past its last
    // mark. The range runs to the end of the story and so takes in the final mark too.
    auto all = doc->range(static_cast<std::int32_t>(original.size()), doc->content()->end());
    all->remove();
    EXPECT_EQ(doc->content()->text(), original);

    // A paragraph appended, a field put into it, the paragraph deleted.
    auto content = doc->content();
    content->insertParagraphAfter();
    content->collapse(Collapse::End);
    content->addField(FieldType::AddIn);
    // Grows from the field to its whole paragraph, so the removal takes the mark along with the
    // field.
    content->expand(Unit::Paragraph);
    content->remove();
    EXPECT_EQ(doc->content()->text(), original);
    // This field was given no code or result, so one left behind might not show in the text; the
    // count would reveal it.
    EXPECT_EQ(doc->content()->fieldCount(), 0);

    // The last paragraph keeps its own style, and the file reads the same again.
    EXPECT_EQ(doc->content()->paragraphs().back()->style()->name(), style);
    const fs::path saved = peers.scratch() / ("saved-" + file.filename().string());
    doc->saveAs(saved);
    EXPECT_EQ(app.open(saved)->content()->text(), original);
  }

  // The mark that ends a section stays: the section after it does not join the one before.
  const fs::path sectioned = peers.scratch() / "sections.docx";
  ASSERT_EQ(peers
                .pythonCode("import sys, docx\nfrom docx.enum.section import WD_SECTION\n"
                            "d = docx.Document()\nd.add_paragraph('First part.')\n"
                            "d.add_section(WD_SECTION.NEW_PAGE)\nd.add_paragraph('Second part.')\n"
                            "d.save(sys.argv[1])\n",
                            {sectioned.string()})
                .status,
            0);
  Application app;
  auto doc = app.open(sectioned);
  ASSERT_EQ(doc->sectionCount(), 2);
  const std::u16string text = doc->content()->text();
  const auto second = static_cast<std::int32_t>(text.find(u"Second part."));
  // The range starts right after the mark that ends the first section and reaches the end of the
  // story. Here that earlier mark cannot take over as the last one, or the two sections would
  // become one.
  doc->range(second, doc->content()->end())->remove();
  EXPECT_EQ(doc->sectionCount(), 2);
}

}  // namespace
}  // namespace pf::word
