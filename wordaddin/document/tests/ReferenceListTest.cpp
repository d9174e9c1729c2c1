// The bibliography field: its rewrite (title, categories, indents, spacing, bookmarks,
// links), and where the model finds or makes it and the figure lists.

#include <gtest/gtest.h>

#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Hyperlink.h"
#include "pf/word/Section.h"
#include "pf/word/Style.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/AddinStyles.h"
#include "wordaddin/document/FigureFields.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTReferenceListImp.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::word::FieldType;

RefListItem Item(const wchar_t* text, std::vector<int> indents = {}) {
  RefListItem item;
  item.Text = CStyledString(text);
  item.Indents = std::move(indents);
  return item;
}

class ReferenceListTest : public AddinDocumentTest {
 protected:
  std::vector<double> FirstLineIndents(const pf::word::FieldPtr& field) {
    std::vector<double> out;
    for (const auto& p : field->result()->paragraphs())
      out.push_back(p->paragraphFormat().firstLineIndent());
    return out;
  }
  std::vector<double> SpacesAfter(const pf::word::FieldPtr& field) {
    std::vector<double> out;
    for (const auto& p : field->result()->paragraphs())
      out.push_back(p->paragraphFormat().spaceAfter());
    return out;
  }
  pf::word::FieldPtr Placeholder(const pf::word::DocumentPtr& doc, const std::u16string& after,
                                 const std::u16string& text) {
    return After(doc, after)->addField(FieldType::MacroButton, u"NoMacro " + text);
  }
};

TEST_F(ReferenceListTest, TheRewriteWritesTitleReferencesAndSpacing) {
  auto doc = NewDocument(u"Body.");
  auto model = Model(doc);
  auto list = model->GetReferenceList();
  LayoutSpec layout;
  layout.FontName = L"Liberation Serif";
  layout.FontSize = 12;
  layout.ReflistTitle = CStyledString(L"References");
  layout.HangingIndent = 0;
  layout.SpaceAfter = 2;  // one and a half lines
  list->Update({Item(L"Ash, A. (2001). First.\r"), Item(L"Birch, B. (2002). Second.\r")}, {}, 0, 0,
               layout);
  auto field = list->GetField();
  EXPECT_EQ(field->result()->text(),
            u"References\r\rAsh, A. (2001). First.\rBirch, B. (2002). Second.");
  const auto paragraphs = field->result()->paragraphs();
  ASSERT_EQ(paragraphs.size(), 4u);
  EXPECT_EQ(paragraphs[0]->style()->name(), kBibliographyTitleStyle);
  EXPECT_EQ(paragraphs[1]->style()->name(), kBibliographyTitleStyle);  // the empty paragraph
  EXPECT_EQ(paragraphs[2]->style()->name(), kBibliographyStyle);
  // Space after every reference but the last, in whole points.
  EXPECT_EQ(paragraphs[2]->paragraphFormat().spaceAfter(), 18);
  EXPECT_EQ(paragraphs[3]->paragraphFormat().spaceAfter(), 0);
  // No hanging indent asked: the indents are the style's.
  EXPECT_EQ(paragraphs[2]->paragraphFormat().firstLineIndent(), 0);
  EXPECT_TRUE(field->result()->noProofing());

  // No references: an empty result, both styles made.
  auto empty = NewDocument(u"Body.");
  auto emptyList = Model(empty)->GetReferenceList();
  emptyList->Update({}, {}, 0, 0, layout);
  EXPECT_EQ(emptyList->GetField()->result()->text(), u"");
  EXPECT_TRUE(empty->hasStyle(kBibliographyStyle));
  EXPECT_TRUE(empty->hasStyle(kBibliographyTitleStyle));
}

TEST_F(ReferenceListTest, HangingIndentsGoToTheMajorityAtOnceAndToTheOthersOneByOne) {
  LayoutSpec layout;
  layout.FirstLineIndent = 0;
  layout.HangingIndent = 720;
  // Four paragraphs from two references; indent positions start paragraphs that hang.
  struct Case {
    std::vector<RefListItem> items;
    std::vector<double> firstLines;
  };
  const Case cases[] = {
      // Two hanging of four: every paragraph hanging first, the other two reset.
      {{Item(L"Ash.\rcont.\r", {0}), Item(L"Birch.\rcont.\r", {0})}, {-36, 0, -36, 0}},
      // One of four: every paragraph plain first, that one hanging.
      {{Item(L"Ash.\rcont.\r"), Item(L"Birch.\rcont.\r", {7})}, {0, 0, 0, -36}},
  };
  for (const Case& c : cases) {
    auto doc = NewDocument(u"Body.");
    auto list = Model(doc)->GetReferenceList();
    list->Update(c.items, {}, 0, 0, layout);
    EXPECT_EQ(FirstLineIndents(list->GetField()), c.firstLines);
    const auto paragraphs = list->GetField()->result()->paragraphs();
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
      EXPECT_EQ(paragraphs[i]->paragraphFormat().leftIndent(), c.firstLines[i] < 0 ? 36 : 0);
  }
}

TEST_F(ReferenceListTest, AnIndentThatIsNotAWholePointKeepsItsFraction) {
  LayoutSpec layout;
  layout.FirstLineIndent = 0;
  layout.HangingIndent = 30;  // twentieths of a point: 1.5 points
  auto doc = NewDocument(u"Body.");
  auto list = Model(doc)->GetReferenceList();
  list->Update({Item(L"Ash.\r", {0}), Item(L"Birch.\r", {0})}, {}, 0, 0, layout);
  EXPECT_EQ(FirstLineIndents(list->GetField()), (std::vector<double>{-1.5, -1.5}));
  for (const auto& p : list->GetField()->result()->paragraphs())
    EXPECT_EQ(p->paragraphFormat().leftIndent(), 1.5);
}

TEST_F(ReferenceListTest, CategoriesAndBookmarksOfTheDocumentAndOfASection) {
  auto doc = NewDocument(u"Body.");
  auto model = Model(doc);
  LayoutSpec layout;
  layout.HyperlinksEnabled = 1;
  layout.SpaceAfter = 1;
  GroupedRefListItem primary, secondary;
  primary.Headings = {{0, CStyledString(L"Primary\r"), 1}};
  primary.ReferenceCount = 2;
  primary.RefNumbers = {4, 0};
  secondary.Headings = {{1, CStyledString(L"Secondary\r"), -1}};
  secondary.ReferenceCount = 1;
  secondary.RefNumbers = {2};
  auto list = model->GetReferenceList();
  list->Update({Item(L"Ash.\r"), Item(L"Birch.\r"), Item(L"Cole.\r")}, {primary, secondary}, 0, 0,
               layout);
  auto field = list->GetField();
  EXPECT_EQ(field->result()->text(), u"Primary\rAsh.\rBirch.\rSecondary\rCole.");
  const auto paragraphs = field->result()->paragraphs();
  EXPECT_EQ(paragraphs[0]->style()->name(), kCategoryTitleStyle);
  EXPECT_EQ(paragraphs[0]->paragraphFormat().alignment(), pf::word::Alignment::Center);
  EXPECT_EQ(paragraphs[3]->style()->name(), kCategoryHeadingStyle);
  // The last reference of a category gets its space; the last of all none.
  EXPECT_EQ(SpacesAfter(field), (std::vector<double>{6, 12, 12, 6, 0}));
  // Bookmark names from the categories' reference numbers, over each text without its mark.
  EXPECT_EQ(model->GetRefListBookmark(0, 4)->range()->text(), u"Ash.");
  EXPECT_EQ(model->GetRefListBookmark(0, 0)->range()->text(), u"Birch.");
  EXPECT_EQ(model->GetRefListBookmark(0, 2)->range()->text(), u"Cole.");
  EXPECT_EQ(MakeReflistBookmarkName(0, 2), "_OZREF_3");
  EXPECT_EQ(MakeReflistBookmarkName(2, 0), "_OZREF_2_1");
  EXPECT_TRUE(model->RangeInReferenceList(FindText(doc, u"Birch.")));
  EXPECT_FALSE(model->RangeInReferenceList(FindText(doc, u"Body.")));

  // The bibliography of section 2 names its first reference by the section's format.
  auto sectioned = OpenFixture("manuscript.docx");
  ASSERT_GE(sectioned->sectionCount(), 2);
  auto sectionModel = Model(sectioned);
  auto sectionList = sectionModel->GetSectionReferenceList(sectioned->section(2));
  sectionList->Update({Item(L"Ash.\r")}, {}, 0, 0, layout);
  EXPECT_EQ(sectionModel->GetRefListBookmark(2, 0)->range()->text(), u"Ash.");
}

TEST_F(ReferenceListTest, WebAddressesBecomeLinksWhenTheOptionIsOn) {
  const std::u16string text =
      u"See HTTP://Example.org/Paper.pdf. Or www.invented.test/a_b, ftp://x, http:// gone, "
      u"mailto:orrin.vale.";
  const auto links = WTReferenceListImp::FindLinks(text);
  std::vector<std::u16string> found;
  for (const auto& [start, end] : links)
    found.push_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  EXPECT_EQ(found,
            (std::vector<std::u16string>{u"HTTP://Example.org/Paper.pdf", u"www.invented.test/a_b",
                                         u"ftp://x", u"mailto:orrin.vale"}));

  for (bool on : {true, false}) {
    app_->autoFormatAsYouTypeReplaceHyperlinks = on;
    auto doc = NewDocument(u"Body.");
    auto list = Model(doc)->GetReferenceList();
    list->Update({Item(L"Ash. HTTP://Example.org/Paper.pdf. Next.\r"), Item(L"Birch.\r")}, {}, 0, 0,
                 LayoutSpec());
    const auto hyperlinks = doc->content()->hyperlinks();
    ASSERT_EQ(hyperlinks.size(), on ? 1u : 0u);
    if (on) {
      EXPECT_EQ(hyperlinks[0]->address(), u"HTTP://Example.org/Paper.pdf");
      EXPECT_EQ(hyperlinks[0]->range()->text(), u"HTTP://Example.org/Paper.pdf");
    }
    EXPECT_EQ(list->GetField()->result()->text(),
              u"Ash. HTTP://Example.org/Paper.pdf. Next.\rBirch.");
  }
}

TEST_F(ReferenceListTest, EmptyDeleteAndUnlink) {
  auto doc = NewDocument(u"Body.");
  auto model = Model(doc);
  auto list = model->GetReferenceList();
  list->Update({Item(L"Ash.")}, {}, 0, 0, LayoutSpec());
  list->Empty();
  EXPECT_EQ(list->GetField()->result()->text(), u"");
  const CString text(L"Plain list.");
  list->Unlink(&text);
  EXPECT_FALSE(list->GetField());
  EXPECT_EQ(doc->content()->fieldCount(), 0);
  EXPECT_NE(doc->content()->text().find(u"Plain list."), std::u16string::npos);
  EXPECT_THROW(list->Empty(), pf::word::com::Error);
}

TEST_F(ReferenceListTest, AnOlderQuoteBibliographyIsFoundAndBecomesAnAddinField) {
  auto doc = NewDocument(u"Body.\rEnd.");
  auto older = After(doc, u"End.")->addField(FieldType::Quote, u"OZ.REFLIST old settings");
  older->result()->setText(u"Ash.");
  auto model = Model(doc);
  ASSERT_TRUE(model->ReferenceListExists());
  auto field = model->GetReferenceList()->GetField();
  EXPECT_EQ(field->type(), FieldType::AddIn);
  EXPECT_EQ(field->code()->text(), u" ADDIN OZ.REFLIST ");
  EXPECT_EQ(field->result()->text(), u"Ash.");
}

TEST_F(ReferenceListTest, ANewBibliographyGoesToThePlaceholderBeforeTheListsOrAtTheEnd) {
  // Two placeholders: the later wins.
  auto doc = NewDocument(u"One.\rTwo.\rThree.");
  Placeholder(doc, u"One.", u"[Insert Reference List here]");
  Placeholder(doc, u"Two.", u"[Insert Reference List here]");
  auto model = Model(doc);
  EXPECT_FALSE(model->ReferenceListExists());
  ASSERT_TRUE(model->GetReferenceListPlaceholderRange());
  model->GetReferenceList()->Update({Item(L"Ash.")}, {}, 0, 0, LayoutSpec());
  // The list's last entry ends in the paragraph of the field's end: no empty one follows.
  EXPECT_EQ(doc->content()->text(), u"One.\rTwo.Ash.\rThree.\r");
  // The first placeholder stays.
  EXPECT_EQ(doc->content()->field(1)->type(), FieldType::MacroButton);

  // A list of figures: a paragraph of its own just before it.
  auto lists = NewDocument(u"One.\rTwo.");
  auto listsModel = Model(lists);
  listsModel->InsertFigureList(After(lists, u"Two."), GetFigureListTag(kFigure), 22011);
  listsModel->GetReferenceList()->Update({Item(L"Ash.")}, {}, 0, 0, LayoutSpec());
  EXPECT_EQ(lists->content()->text(), u"One.\rTwo.Ash.\rFigures\r\r");

  // Neither: at the end of the main text after one empty paragraph.
  auto plain = NewDocument(u"One.");
  Model(plain)->GetReferenceList()->Update({Item(L"Ash.")}, {}, 0, 0, LayoutSpec());
  EXPECT_EQ(plain->content()->text(), u"One.\r\rAsh.\r");
}

TEST_F(ReferenceListTest, DeletingABibliographyTakesTheMarksItsCreationAdded) {
  // Alone after an empty paragraph: both marks go.
  auto doc = NewDocument(u"Before.\r\r.\rAfter.");
  auto dot = FindText(doc, u".\rAfter");
  dot->setEnd(dot->start() + 1);
  auto field = dot->addField(FieldType::Quote, u".");
  field->code()->setText(u" ADDIN OZ.REFLIST ");
  auto model = Model(doc);
  ASSERT_TRUE(model->ReferenceListExists());
  auto list = model->GetReferenceList();
  model->DeleteReferenceList(list.get());
  EXPECT_EQ(doc->content()->text(), u"Before.\rAfter.\r");

  // Sharing its paragraph with text: the text stays.
  auto shared = NewDocument(u"Text before ");
  auto at = shared->content();
  at->collapse(pf::word::Collapse::End);
  auto sharedField = at->addField(FieldType::AddIn, u"OZ.REFLIST");
  sharedField->result()->setText(u"Ash.");
  auto sharedModel = Model(shared);
  auto sharedList = sharedModel->GetReferenceList();
  auto where = sharedModel->DeleteReferenceList(sharedList.get());
  EXPECT_EQ(shared->content()->text(), u"Text before \r");
  EXPECT_EQ(where->start(), 12);
}

TEST_F(ReferenceListTest, SectionBibliographies) {
  auto doc = OpenFixture("manuscript.docx");
  auto model = Model(doc);
  const int sections = doc->sectionCount();
  ASSERT_GE(sections, 3);
  auto second = doc->section(2);
  // Three bibliographies in a section: only the last one stays.
  for (int k = 0; k < 3; ++k) {
    auto f =
        After(doc, u"Second part begins here.")->addField(FieldType::AddIn, u"OZ.SECTION.REFLIST");
    f->result()->setText(k == 0 ? u"kept" : u"extra");
  }
  EXPECT_TRUE(model->SectionReferenceListExists(second));
  auto kept = model->GetSectionReferenceList(second);
  EXPECT_EQ(second->range()->fieldCount(), 1);
  EXPECT_EQ(kept->GetField()->result()->text(), u"kept");

  // The document's bibliography standing in a section is replaced there by the section's.
  auto body = NewDocument(u"Body.");
  auto bodyModel = Model(body);
  bodyModel->GetReferenceList()->Update({Item(L"Ash.")}, {}, 0, 0, LayoutSpec());
  auto only = body->section(1);
  auto sectionList = bodyModel->GetSectionReferenceList(only);
  sectionList->Update({Item(L"Birch.")}, {}, 0, 0, LayoutSpec());
  EXPECT_FALSE(bodyModel->ReferenceListExists());
  EXPECT_EQ(body->content()->fieldCount(), 1);
  // At the same place, after the one empty paragraph the document's stood after.
  EXPECT_EQ(body->content()->text(), u"Body.\r\rBirch.\r");

  // In the last section a new one goes at the end of the document.
  auto last = model->GetSectionReferenceList(doc->section(sections));
  last->Update({Item(L"Cole.")}, {}, 0, 0, LayoutSpec());
  const std::u16string text = doc->content()->text();
  EXPECT_EQ(text.substr(text.size() - 7), u"\rCole.\r");
}

TEST_F(ReferenceListTest, FigureListsComeFromPlaceholders) {
  auto doc = NewDocument(u"One.\rTwo.\rThree.");
  auto model = Model(doc);
  EXPECT_FALSE(model->GetFigureListField(kFigure));
  Placeholder(doc, u"One.", u"[Insert Figures here]");
  Placeholder(doc, u"Two.", u"[Insert Figure Legends here]");
  auto list = model->GetFigureListField(kFigure);
  ASSERT_TRUE(list);
  EXPECT_TRUE(IsOZFigureListField(list, kFigure));
  EXPECT_EQ(list->result()->text(), u"");  // no title from a placeholder
  // The legends became a table of figures without page numbers.
  const auto tables = doc->tablesOfFigures();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_NE(tables[0]->code()->text().find(u"\\n"), std::u16string::npos);
  // A list field of the kind exists: a legends placeholder still becomes a table.
  Placeholder(doc, u"Three.", u"[Insert Figure Legends here]");
  EXPECT_TRUE(model->GetFigureListField(kFigure));
  EXPECT_EQ(doc->tablesOfFigures().size(), 2u);
  EXPECT_FALSE(model->GetFigureListField(kTable));
}

}  // namespace
}  // namespace WT::test
