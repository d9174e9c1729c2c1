// Figures and tables: their fields and citations, inserting them in the text or in their
// lists, captions and spacing, and formatting them after their citations.

#include <gtest/gtest.h>

#include "formats/wt/AddinPrefs.h"
#include "pf/TextConversion.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Font.h"
#include "pf/word/InlineShape.h"
#include "pf/word/Selection.h"
#include "pf/word/Style.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/FigureCaptions.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/FigureFormatting.h"
#include "wordaddin/document/FigureInsertion.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::word::FieldType;

// The layout the commands preset before asking the reference source.
FigureLayoutSpec PresetLayout() {
  return FigureLayoutSpec{1, 0, 2, 2, 0, 0, 1, 0, 0, 0, 0};
}

class FigureTest : public AddinDocumentTest {
 protected:
  Figure MakeFigure(const wchar_t* caption, int kind = kFigure, const std::string& file = "") {
    Figure f;
    const std::filesystem::path image = file.empty() ? TestData("pixels.png") : dir_ / file;
    f.Image = CString(image.wstring().c_str());
    f.Caption = CStyledString(caption);
    f.Kind = kind;
    f.FigureXML = CString(
        (L"<FIGURE IMAGE=\"" + image.wstring() + L"\" CAPTION=\"" + std::wstring(caption) + L"\"/>")
            .c_str());
    return f;
  }
  // Inserts figures at the insertion point just after a text.
  void InsertAt(const Ovalith::CBasePtr<IDocument>& model, const std::u16string& after,
                const std::vector<Figure>& figures, FigureLayoutSpec layout = PresetLayout()) {
    auto point = After(model->GetWordDocument(), after);
    model->GetSelection()->setRange(point->start(), point->start());
    DoInsertFigures(model.get(), figures, layout, false);
  }
  std::vector<pf::word::FieldPtr> Figures(const Ovalith::CBasePtr<IDocument>& model, int kind) {
    std::vector<pf::word::FieldPtr> out;
    figure_iterator walk(model.get(), kind);
    for (auto f = walk.first(); f; f = walk.next(f))
      out.push_back(f);
    return out;
  }
  // The caption text shown in a figure field's result.
  std::u16string Caption(const pf::word::FieldPtr& figure) {
    std::u16string shown = figure->result()->text();
    std::erase(shown, u'\x01');
    return shown;
  }
};

TEST_F(FigureTest, TagsTellFiguresListsAndTablesApart) {
  auto doc = NewDocument(u"Text.");
  EXPECT_EQ(GetFigureTag(kFigure), u" ADDIN OZ.FIGURE ");
  EXPECT_EQ(GetFigureTag(kTable), u" ADDIN OZ.TABLE ");
  EXPECT_EQ(GetFigureListTag(kFigure), u" ADDIN OZ.FIGURES ");
  EXPECT_EQ(GetFigureListTag(kTable), u" ADDIN OZ.TABLES ");
  EXPECT_EQ(GetFigureListTitle(kTable), 22014u);
  EXPECT_EQ(GetFigureListTitle(kFigure), 22011u);
  EXPECT_EQ(GetCaptionType(kTable), pf::word::CaptionLabel::Table);
  auto model = Model(doc);
  auto list = model->InsertFigureList(After(doc, u"Text."), GetFigureListTag(kFigure), 0);
  EXPECT_TRUE(IsOZFigureListField(list, kFigure));
  EXPECT_FALSE(IsOZFigureListField(list, kTable));
  EXPECT_FALSE(figure_iterator(model.get(), kFigure).IsOZFigureField(list));
  EXPECT_TRUE(IsPictureFormat(L"/data/scan.TIF"));
  EXPECT_TRUE(IsPictureFormat(L"plot.jpeg"));
  EXPECT_FALSE(IsPictureFormat(L"/data/notes.docx"));
  EXPECT_FALSE(IsPictureFormat(L"no-extension"));
}

TEST_F(FigureTest, InlineFiguresFollowTheirCitingParagraphAndAreCitedByNumber) {
  auto doc = NewDocument(u"Intro cites here.\rSecond paragraph.");
  auto model = Model(doc);
  InsertAt(model, u"Intro cites", {MakeFigure(L"Growth curves"), MakeFigure(L"Decay")});
  EXPECT_EQ(doc->content()->paragraphs()[0]->text(), u"Intro cites(Figure 1)(Figure 2) here.\r");
  const auto figures = Figures(model, kFigure);
  ASSERT_EQ(figures.size(), 2u);
  // Each figure: the picture, then its caption below with the period after the number.
  EXPECT_EQ(Caption(figures[0]), u"\rFigure 1. Growth curves\r");
  EXPECT_EQ(Caption(figures[1]), u"\rFigure 2. Decay\r");
  EXPECT_EQ(figures[0]->result()->inlineShapes().size(), 1u);
  EXPECT_TRUE(doc->content()->paragraphs().back()->text() == u"Second paragraph.\r");
  // The citations are cross-references to the captions.
  std::vector<ReferenceFigurePair> pairs;
  std::vector<CollectionSafeFieldPtr> uncited;
  ASSERT_TRUE(GetFigureList(model.get(), kFigure, pairs, uncited));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_TRUE(uncited.empty());
  EXPECT_EQ(pairs[0].figure->index(), figures[0]->index());
  EXPECT_EQ(pairs[1].figure->index(), figures[1]->index());

  // The same figure again: only a citation; it moves only when cited before its first one.
  InsertAt(model, u"Second paragraph", {MakeFigure(L"Growth curves")});
  EXPECT_EQ(Figures(model, kFigure).size(), 2u);
  EXPECT_NE(doc->content()->text().find(u"Second paragraph(Figure 1)"), std::u16string::npos);
  InsertAt(model, u"Intro", {MakeFigure(L"Decay")});
  // It moved in front of the other figure and is cited as the first caption, which shows
  // the number it had until the fields are updated.
  const auto moved = Figures(model, kFigure);
  EXPECT_NE(Caption(moved[0]).find(u"Decay"), std::u16string::npos);
  EXPECT_NE(doc->content()->text().find(u"Intro(Figure 2) cites(Figure 1)(Figure 2)"),
            std::u16string::npos);
  FigureLayoutSpec layout = PresetLayout();
  FormatFigures(model.get(), layout, true);
  EXPECT_NE(doc->content()->text().find(u"Intro(Figure 1) cites(Figure 2)(Figure 1)"),
            std::u16string::npos);
}

TEST_F(FigureTest, ListedFiguresAndTablesGoToTheirListsAtTheEnd) {
  auto doc = NewDocument(u"Text cites here.");
  auto model = Model(doc);
  FigureLayoutSpec layout = PresetLayout();
  layout.FigurePlacement = 1;
  layout.TablePlacement = 1;
  InsertAt(model, u"Text cites", {MakeFigure(L"Growth"), MakeFigure(L"Counts", kTable)}, layout);
  EXPECT_NE(doc->content()->text().find(u"Text cites(Figure 1)(Table 1) here."),
            std::u16string::npos);
  auto figures = model->GetFigureListField(kFigure);
  auto tables = model->GetFigureListField(kTable);
  ASSERT_TRUE(figures);
  ASSERT_TRUE(tables);
  // The table list in front of the figure list, two paragraph marks between; each titled.
  EXPECT_LT(tables->result()->end(), figures->code()->start());
  EXPECT_EQ(doc->range(MakeFieldRange(tables)->end(), MakeFieldRange(figures)->start())->text(),
            u"\r\r");
  EXPECT_EQ(figures->result()->paragraphs().front()->text(), u"Figures\r");
  EXPECT_EQ(tables->result()->paragraphs().front()->text(), u"Tables\r");
  EXPECT_EQ(FindText(doc, u"Figures")->font().bold(), pf::word::Font::kTrue);
  // The figure field stands inside the list.
  const auto listed = Figures(model, kFigure);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0]->code()->inRange(*figures->result()));
  // The document did not end with an empty paragraph: two marks went before the lists.
  EXPECT_EQ(doc->content()->paragraphs()[1]->text(), u"\r");
}

TEST_F(FigureTest, WhereANewInlineFigureGoes) {
  // Before the figure of a later citation in the paragraph, after that of an earlier one.
  auto doc = NewDocument(u"Alpha beta gamma delta.\rNext.");
  auto model = Model(doc);
  InsertAt(model, u"beta", {MakeFigure(L"B")});
  InsertAt(model, u"Alpha", {MakeFigure(L"A")});
  InsertAt(model, u"delta", {MakeFigure(L"D")});
  auto figures = Figures(model, kFigure);
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_EQ(Caption(figures[0]), u"\rFigure 1. A\r");
  EXPECT_EQ(Caption(figures[1]), u"\rFigure 2. B\r");
  EXPECT_EQ(Caption(figures[2]), u"\rFigure 3. D\r");
  EXPECT_NE(doc->content()->text().find(u"Alpha(Figure 1) beta(Figure 1)"), std::u16string::npos)
      << "citations keep the numbers they were typed with until updated";

  // A citation in the last paragraph: a new last paragraph for the figure.
  auto last = NewDocument(u"Only paragraph.");
  auto lastModel = Model(last);
  InsertAt(lastModel, u"Only", {MakeFigure(L"End")});
  EXPECT_EQ(last->content()->paragraphs().front()->text(), u"Only(Figure 1) paragraph.\r");
  EXPECT_EQ(Figures(lastModel, kFigure).size(), 1u);
}

TEST_F(FigureTest, ResetFigurePositionsDecidesForACitationWhereAnotherStarts) {
  for (int reset : {0, 1}) {
    SCOPED_TRACE(reset);
    OZPrefs().ResetFigurePositions = reset;
    auto doc = NewDocument(u"First cite, second cite.\rNext.");
    auto model = Model(doc);
    InsertAt(model, u"First cite", {MakeFigure(L"One")});
    InsertAt(model, u"second cite", {MakeFigure(L"Two")});
    const auto figures = Figures(model, kFigure);
    ASSERT_EQ(figures.size(), 2u);
    std::vector<ReferenceFigurePair> pairs;
    std::vector<CollectionSafeFieldPtr> uncited;
    ASSERT_TRUE(GetFigureList(model.get(), kFigure, pairs, uncited));
    // A new citation exactly where the second one starts.
    auto citing = pairs[1].citation->result();
    citing->collapse(pf::word::Collapse::Start);
    FigureLayoutSpec layout = PresetLayout();
    InlineFigureInserter inserter(model.get(), layout);
    auto at = inserter.GetNewFigureRange(doc, citing, pairs);
    // Off: after the figure of the citation before it; on: in front of the other's figure.
    EXPECT_EQ(at->start(),
              reset == 0 ? MakeFieldRange(figures[0])->end() : MakeFieldRange(figures[1])->start());
  }
}

TEST_F(FigureTest, AFileThatIsNoPictureBecomesALockedLinkAndOnlyLocalFilesAreTaken) {
  auto doc = NewDocument(u"Cites here.");
  auto model = Model(doc);
  std::filesystem::copy_file(TestData("pydocx.docx"), dir_ / "notes.docx");
  InsertAt(model, u"Cites", {MakeFigure(L"Notes", kFigure, "notes.docx")});
  const auto figures = Figures(model, kFigure);
  ASSERT_EQ(figures.size(), 1u);
  pf::word::FieldPtr link;
  for (const auto& f : figures[0]->result()->fields())
    if (f->type() == FieldType::Link) link = f;
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->locked());
  {
    StLockLinkedFigures unlocked(model.get());
    EXPECT_TRUE(link->locked());
  }
  EXPECT_FALSE(link->locked());
  StLockLinkedFigures::LockLinkedFigures(model.get(), 1);
  EXPECT_TRUE(link->locked());

  // A name the source handed over that is no local file is refused, and nothing is cited.
  std::filesystem::create_directory(dir_ / "folder.pict");
  const std::u16string before = doc->content()->text();
  EXPECT_THROW(InsertAt(model, u"Cites", {MakeFigure(L"Folder", kFigure, "folder.pict")}),
               pf::word::com::Error);
  EXPECT_EQ(Figures(model, kFigure).size(), 1u);
}

TEST_F(FigureTest, CaptionsTakeThePunctuationAndSpacingOfTheLayout) {
  FigureLayoutSpec layout = PresetLayout();
  layout.EndWithPeriod = 1;
  struct Case {
    const wchar_t* caption;
    int numberPeriod;
    std::wstring want;
  };
  for (const Case& c : {Case{L"What is it?", 1, L". What is it?"}, Case{L"Growth", 1, L". Growth."},
                        Case{L"", 0, L""}, Case{L"", 1, L"."}}) {
    layout.NumberPeriod = c.numberPeriod;
    Figure f;
    f.Caption = CStyledString(c.caption);
    EXPECT_EQ(MakeCaption(f, layout).text, c.want);
  }
  layout.NumberPeriod = 1;
  layout.FigureCaptionOwnLine = 1;
  Figure own;
  own.Caption = CStyledString(L"Growth");
  EXPECT_EQ(MakeCaption(own, layout).text, L".\rGrowth.");

  // Inline, caption below, two blank lines: 24 points before the picture and after the
  // caption, the same after the caption is made again.
  auto doc = NewDocument(u"Cites here.\rNext.");
  auto model = Model(doc);
  InsertAt(model, u"Cites", {MakeFigure(L"Spaced")});
  auto figure = Figures(model, kFigure).at(0);
  auto paragraphs = figure->result()->paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0]->paragraphFormat().spaceBefore(), 24);
  EXPECT_EQ(paragraphs[1]->paragraphFormat().spaceAfter(), 24);
  EXPECT_EQ(paragraphs[1]->style()->styleId(),
            doc->style(pf::word::BuiltinStyle::Caption)->styleId());
  FigureLayoutSpec again = PresetLayout();
  FormatFigures(model.get(), again, true);
  figure = Figures(model, kFigure).at(0);
  paragraphs = figure->result()->paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0]->paragraphFormat().spaceBefore(), 24);
  EXPECT_EQ(paragraphs[1]->paragraphFormat().spaceAfter(), 24);

  // Above: the result starts with the caption paragraph, not an empty one.
  auto above = NewDocument(u"Cites here.\rNext.");
  auto aboveModel = Model(above);
  FigureLayoutSpec top = PresetLayout();
  top.FigureCaptionPosition = 0;
  InsertAt(aboveModel, u"Cites", {MakeFigure(L"On top")}, top);
  auto topFigure = Figures(aboveModel, kFigure).at(0);
  EXPECT_EQ(Caption(topFigure), u"Figure 1. On top\r\r");
  const auto topParagraphs = topFigure->result()->paragraphs();
  EXPECT_EQ(topParagraphs[0]->paragraphFormat().spaceBefore(), 24);

  // Listed with page breaks: a new page and no extra space.
  auto listed = NewDocument(u"Cites here.");
  auto listedModel = Model(listed);
  FigureLayoutSpec pages = PresetLayout();
  pages.FigurePlacement = 1;
  pages.ListPageBreaks = 1;
  InsertAt(listedModel, u"Cites", {MakeFigure(L"Paged")}, pages);
  auto paged = Figures(listedModel, kFigure).at(0)->result()->paragraphs();
  EXPECT_TRUE(paged[0]->paragraphFormat().pageBreakBefore());
  EXPECT_EQ(paged[0]->paragraphFormat().spaceBefore(), 0);
  EXPECT_EQ(paged.back()->paragraphFormat().spaceAfter(), 0);
}

TEST_F(FigureTest, PairingFiguresWithTheirFirstCitations) {
  auto doc = NewDocument(u"A one. B two. C three.\rHeading text.");
  auto model = Model(doc);
  std::vector<ReferenceFigurePair> pairs;
  std::vector<CollectionSafeFieldPtr> uncited;
  // No figure fields: false, even with a REF field.
  doc->addBookmark("Heading", *FindText(doc, u"Heading text"));
  After(doc, u"C three")->addField(FieldType::Ref, u"Heading");
  EXPECT_FALSE(GetFigureList(model.get(), kFigure, pairs, uncited));
  EXPECT_TRUE(pairs.empty());

  InsertAt(model, u"A one", {MakeFigure(L"First")});
  InsertAt(model, u"B two", {MakeFigure(L"First")});  // cited twice
  ASSERT_TRUE(GetFigureList(model.get(), kFigure, pairs, uncited));
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_TRUE(pairs[0].figure);   // the first citation
  EXPECT_FALSE(pairs[1].figure);  // the second citation of the same figure
  EXPECT_FALSE(pairs[2].figure);  // the heading reference
  EXPECT_TRUE(uncited.empty());

  // A figure nobody cites is left over.
  auto lone = NewDocument(u"Text.\rMore.");
  auto loneModel = Model(lone);
  InsertAt(loneModel, u"Text", {MakeFigure(L"Lone")});
  lone->content()->field(1)->remove();  // the citation
  pairs.clear();
  ASSERT_TRUE(GetFigureList(loneModel.get(), kFigure, pairs, uncited));
  EXPECT_TRUE(pairs.empty());
  EXPECT_EQ(uncited.size(), 1u);
}

TEST_F(FigureTest, MovingAFieldKeepsItsBookmarks) {
  auto doc = NewDocument(u"Cites here.\rTarget paragraph.\rEnd.");
  auto model = Model(doc);
  InsertAt(model, u"Cites", {MakeFigure(L"Moved")});
  auto figure = Figures(model, kFigure).at(0);
  const auto marks = figure->result()->bookmarks(true);
  ASSERT_EQ(marks.size(), 1u);
  const std::string name = marks[0]->name();
  const std::u16string marked = marks[0]->range()->text();

  // To where it already starts, or right after it: nothing happens.
  const std::int32_t start = MakeFieldRange(figure)->start();
  auto same = doc->range(start, start);
  MoveField(figure, same);
  EXPECT_EQ(MakeFieldRange(figure)->start(), start);
  auto after = doc->range(MakeFieldRange(figure)->end(), MakeFieldRange(figure)->end());
  MoveField(figure, after);
  EXPECT_EQ(MakeFieldRange(figure)->start(), start);

  auto target = After(doc, u"Target paragraph.");
  MoveField(figure, target);
  EXPECT_GT(figure->code()->start(), FindText(doc, u"Target")->start());
  EXPECT_EQ(Figures(model, kFigure).size(), 1u);
  ASSERT_TRUE(doc->bookmarkExists(name));
  EXPECT_EQ(doc->bookmark(name)->range()->text(), marked);
  EXPECT_TRUE(doc->bookmark(name)->range()->inRange(*figure->result()));
}

TEST_F(FigureTest, FormattingDeletesUncitedFiguresAndSwitchesBetweenTextAndList) {
  auto doc = NewDocument(u"B cited first. A cited second.\rEnd.");
  auto model = Model(doc);
  InsertAt(model, u"A cited", {MakeFigure(L"A")});
  InsertAt(model, u"B cited", {MakeFigure(L"B")});
  InsertAt(model, u"End", {MakeFigure(L"Uncited")});
  // The user deletes the last citation by hand.
  FindText(doc, u"(Figure 3)")->remove();
  FigureLayoutSpec listedLayout = PresetLayout();
  listedLayout.FigurePlacement = 1;
  FormatFigures(model.get(), listedLayout, true);
  auto list = model->GetFigureListField(kFigure);
  ASSERT_TRUE(list);
  auto figures = Figures(model, kFigure);
  ASSERT_EQ(figures.size(), 2u);
  // In citation order inside the list, numbered and cited as they stand now.
  for (const auto& f : figures)
    EXPECT_TRUE(f->code()->inRange(*list->result()));
  EXPECT_EQ(Caption(figures[0]), u"\rFigure 1. B\r");
  EXPECT_EQ(Caption(figures[1]), u"\rFigure 2. A\r");
  EXPECT_EQ(doc->content()->paragraphs()[0]->text(),
            u"B cited(Figure 1) first. A cited(Figure 2) second.\r");
  EXPECT_EQ(list->result()->font().hidden(), 0);

  // Back to the text: each after its citing paragraph, the list hidden.
  FigureLayoutSpec inlineLayout = PresetLayout();
  FormatFigures(model.get(), inlineLayout, false);
  figures = Figures(model, kFigure);
  ASSERT_EQ(figures.size(), 2u);
  for (const auto& f : figures)
    EXPECT_FALSE(f->code()->inRange(*list->result()));
  EXPECT_NE(list->result()->font().hidden(), 0);
  EXPECT_LT(figures[0]->code()->start(), FindText(doc, u"End")->start());
}

TEST_F(FigureTest, RebuildingCaptionsReadsTheFieldsFigureAndKeepsCitationsPointing) {
  auto doc = NewDocument(u"Cites here.\rNext.");
  auto model = Model(doc);
  InsertAt(model, u"Cites", {MakeFigure(L"Original")});
  auto figure = Figures(model, kFigure).at(0);
  // The user edits the caption; the code is shown All Caps.
  auto title = FindText(doc, u"Original");
  title->setText(u"Edited by hand");
  figure->code()->font().setAllCaps(true);
  FigureLayoutSpec layout = PresetLayout();
  FormatFigures(model.get(), layout, false);
  EXPECT_EQ(Caption(Figures(model, kFigure).at(0)), u"\rFigure 1. Edited by hand\r");
  FormatFigures(model.get(), layout, true);
  figure = Figures(model, kFigure).at(0);
  EXPECT_EQ(Caption(figure), u"\rFigure 1. Original\r");
  EXPECT_NE(figure->code()->font().allCaps(), 0);
  // The citation still resolves to the caption's number.
  auto citation = doc->content()->field(1);
  ASSERT_EQ(citation->type(), FieldType::Ref);
  EXPECT_EQ(citation->result()->text(), u"Figure 1");
}

TEST_F(FigureTest, WithoutFigureFieldsOnlyTablesOfFiguresAreUpdated) {
  auto doc = NewDocument(u"Text.\rList here.");
  auto model = Model(doc);
  auto at = After(doc, u"List here.");
  auto table = doc->addTableOfFigures(*at, pf::word::CaptionLabel::Figure, false);
  table->result()->setText(u"stale");
  FigureLayoutSpec layout = PresetLayout();
  FormatFigures(model.get(), layout, true);
  EXPECT_EQ(doc->tablesOfFigures().at(0)->result()->text(), u"No table of figures entries found.");
}

}  // namespace
}  // namespace WT::test
