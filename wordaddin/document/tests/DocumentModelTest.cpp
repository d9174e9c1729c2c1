// The document model: its variables, the walk over stories and citation fields, citation
// insertion, field-code display, and the registry of models.

#include <gtest/gtest.h>

#include "Ovalith/CBaseObject.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/WTXml.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Font.h"
#include "pf/word/Note.h"
#include "pf/word/Selection.h"
#include "pf/word/Variable.h"
#include "pf/word/Window.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/WTDocumentImp.h"
#include "wordaddin/document/WTFormattedCitation.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

using pf::word::StoryType;

// Plants citations through the model and reads them back through its citation walk, so a test can
// compare plain lists of author names.
class DocumentModelTest : public AddinDocumentTest {
 protected:
  // The author of each citation of the walk, in order.
  std::vector<std::wstring> WalkAuthors(const Ovalith::CBasePtr<IDocument>& model) {
    std::vector<std::wstring> out;
    // The walk ends when Next() gives a null pointer, so a document without matching fields yields
    // an empty list.
    for (auto c = model->GetFirstCitation(&IDocument::IsOZCitationField); c; c = c->Next()) {
      std::vector<Citation> group;
      c->GetData(group);
      // CiteAt puts one citation in a field, so the first of the group identifies it. at(0) throws
      // if GetData left the group empty, which fails the test instead of dropping the field
      // silently.
      out.emplace_back(group.at(0).Author.View());
    }
    return out;
  }
  void CiteAt(const Ovalith::CBasePtr<IDocument>& model, pf::word::RangePtr at,
              const wchar_t* author) {
    // Collapsing leaves an empty range at the end of the text found, so the citation follows that
    // text and there is nothing selected for it to replace.
    at->collapse(pf::word::Collapse::End);
    InsertCitations(model, at, {MakeCitation(author, L"2000", L"1")}, L"(cited)");
  }
};

TEST_F(DocumentModelTest, VariablesByExactName) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  // Asking for a variable the document lacks still gives a usable object: Exists() is false and
  // the value is empty, with no error.
  auto variable = model->GetDocumentVariable(L"OZ.Test");
  EXPECT_FALSE(variable->Exists());
  EXPECT_EQ(variable->GetValue(), CString(L""));
  variable->SetValue(L"first value");
  EXPECT_TRUE(variable->Exists());
  EXPECT_EQ(variable->GetValue(), CString(L"first value"));
  EXPECT_FALSE(model->GetDocumentVariable(L"oz.test")->Exists());
  // Read from the document itself, past the model's wrapper, to show that SetValue reached the
  // stored variable.
  EXPECT_EQ(FromWord(doc->variable(u"OZ.Test")->value()), CString(L"first value"));
  // The same object follows the variable from missing to present and back. Reading a missing
  // variable is tolerated, but deleting one raises.
  variable->Delete();
  EXPECT_FALSE(variable->Exists());
  EXPECT_THROW(variable->Delete(), pf::word::com::Error);
}

TEST_F(DocumentModelTest, TheCitationWalkVisitsMainTextNotesAndTextFramesInThatOrder) {
  auto doc = OpenFixture("manuscript.docx");
  auto model = Model(doc);
  // A citation in every kind of story, the frame's and the notes' written first.
  CiteAt(model, doc->storyRange(StoryType::TextFrame), L"Frame");
  auto endnote = doc->note(StoryType::Endnotes, 1)->range();
  CiteAt(model, endnote, L"Endnote");
  CiteAt(model, doc->note(StoryType::Footnotes, 3)->range(), L"Footnote3");
  CiteAt(model, doc->note(StoryType::Footnotes, 1)->range(), L"Footnote1");
  // Comments, headers and footers are stories the walk leaves out. These three citations must be
  // absent from the list below, which names six of the nine inserted.
  CiteAt(model, doc->storyRange(StoryType::Comments), L"Comment");
  CiteAt(model, doc->storyRange(StoryType::PrimaryHeader), L"Header");
  CiteAt(model, doc->storyRange(StoryType::PrimaryFooter), L"Footer");
  // Main2 goes in before Main1, as Footnote3 did before Footnote1, so the expected order can come
  // from position in the text but not from the time of insertion.
  CiteAt(model, FindText(doc, u"Closing paragraph"), L"Main2");
  CiteAt(model, FindText(doc, u"The first claim"), L"Main1");
  // Fields that are not citations: a nested data field's code and another program's field.
  After(doc, u"earlier work")->addField(pf::word::FieldType::AddIn, u"OZ.CITE.DATA");
  After(doc, u"earlier work")->addField(pf::word::FieldType::AddIn, u"OTHER.PROGRAM x");

  EXPECT_EQ(WalkAuthors(model), (std::vector<std::wstring>{L"Main1", L"Main2", L"Footnote1",
                                                           L"Footnote3", L"Endnote", L"Frame"}));
  // The stories in the order of the walk.
  std::vector<StoryType> stories;
  // Each step is found from the range before it, and a null range ends the loop.
  for (auto s = model->FirstStoryRange(); s; s = model->NextStoryRange(s))
    stories.push_back(s->storyType());
  EXPECT_EQ(stories, (std::vector<StoryType>{StoryType::MainText, StoryType::Footnotes,
                                             StoryType::Endnotes, StoryType::TextFrame}));
  // Fields of other kinds are no citations (field 1 is the first citation).
  EXPECT_FALSE(model->GetFieldCitation(doc->content()->field(2)));
  EXPECT_FALSE(model->GetFieldCitation(doc->content()->field(3)));
  // A null field is accepted and simply gives no citation, so a caller may pass on the result of a
  // search that found nothing.
  EXPECT_FALSE(model->GetFieldCitation(nullptr));
  EXPECT_TRUE(model->GetFieldCitation(model->FirstCitationField(&IDocument::IsOZCitationField)));
}

TEST_F(DocumentModelTest, FormattedInsertionKeepsAPlainResultAndStylesAStyledOne) {
  auto doc = NewDocument(u"One two.");
  auto model = Model(doc);
  InsertCitations(model, After(doc, u"One"), {MakeCitation(L"Hale", L"1999", L"1")},
                  L"(Hale, 1999)");
  CStyledString styled(L"(Hale et al.)");
  // A styled string built from plain text already has a run. Setting the face of that run is
  // enough to make the whole result italic, as the font check below expects.
  styled.runs[0].face = kStyleItalic;
  model->InsertFormatted(After(doc, u"two"), styled, {MakeCitation(L"Hale", L"1999", L"1")},
                         stInsertState(model.get()));
  auto first = model->GetFirstCitation(&IDocument::IsOZCitationField);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetField()->type(), pf::word::FieldType::AddIn);
  EXPECT_EQ(first->GetField()->result()->text(), u"(Hale, 1999)");
  EXPECT_EQ(first->GetField()->result()->font().italic(), 0);
  auto second = first->Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetField()->result()->font().italic(), pf::word::Font::kTrue);
  EXPECT_TRUE(second->GetField()->result()->noProofing());
  // The text holds the field results but not their codes: "One" + "(Hale, 1999)" + " two" + "(Hale
  // et al.)" + "." and the paragraph mark.
  EXPECT_EQ(doc->content()->text(), u"One(Hale, 1999) two(Hale et al.).\r");
}

TEST_F(DocumentModelTest, InsertionReplacesOrKeepsTheRangeAndPlacesTheInsertionPoint) {
  // With typing not replacing the selection, a formatted insertion still takes the range's
  // place.
  app_->replaceSelection = false;
  auto doc = NewDocument(u"Cite OLD here.");
  auto model = Model(doc);
  auto old = FindText(doc, u"OLD");
  // The state records the typing option as it is at this moment, so it has to be made after the
  // option is switched off. InsertFormatted gets this same record.
  const stInsertState state(model.get());
  EXPECT_EQ(state.m_replaceSelection, 0);
  model->InsertFormatted(old, CStyledString(L"(Kell, 2001)"),
                         {MakeCitation(L"Kell", L"2001", L"3")}, state);
  EXPECT_EQ(doc->content()->text(), u"Cite (Kell, 2001) here.\r");

  // At the insertion point: afterwards it stands after the field, and after the text.
  app_->replaceSelection = true;
  auto point = NewDocument(u"Start end.");
  auto pointModel = Model(point);
  auto selection = pointModel->GetSelection();
  // "Start" fills positions 0 to 4, so 5 is the empty place between the word and the space.
  selection->setRange(5, 5);
  pointModel->InsertCitationGroup(selection->range(), CStyledString(L"(Kell)"),
                                  {MakeCitation(L"Kell", L"2001", L"3")});
  auto field = pointModel->FirstCitationField(&IDocument::IsOZCitationField);
  // The field's end mark takes one position after its result, so end + 1 is the first place
  // outside the field. Text typed there does not become part of the citation.
  EXPECT_EQ(selection->start(), field->result()->end() + 1);
  EXPECT_EQ(selection->type(), pf::word::SelectionType::InsertionPoint);

  // A copy is changed and handed back through the update call. With instant formatting off, the
  // next insertion puts its text in as it stands, without a field.
  InstantFormatSpec off = pointModel->GetInstantFormatSpec();
  off.Enabled = 0;
  pointModel->UpdateInstantFormatSpec(off);
  const std::int32_t before = selection->start();
  pointModel->InsertCitationGroup(selection->range(), CStyledString(L"{Kell, 2001 #3}"),
                                  {MakeCitation(L"Kell", L"2001", L"3")});
  // "{Kell, 2001 #3}" is 15 characters long, and plain text has no hidden code or marks, so the
  // insertion point moves by exactly that much.
  EXPECT_EQ(selection->start(), before + 15);
  EXPECT_EQ(point->content()->text(), u"Start(Kell){Kell, 2001 #3} end.\r");

  // A selection elsewhere stays on its text.
  auto away = FindText(point, u"end");
  selection->setRange(away->start(), away->end());
  pointModel->InsertCitationGroup(After(point, u"Start"), CStyledString(L"{Ash}"),
                                  {MakeCitation(L"Ash", L"2002", L"4")});
  // The five characters of "{Ash}" go in earlier in the text and shift the selection's positions,
  // so the check compares the selected text and not its offsets.
  EXPECT_EQ(selection->text(), u"end");
}

TEST_F(DocumentModelTest, FieldCodesAreHiddenForTheAddinsDocumentsWhenThePreferenceSaysSo) {
  auto marked = NewDocument(u"Text.");
  // This variable marks a document as the add-in's own. It must be there before the model is made,
  // because making the model is what applies the display preference.
  marked->addVariable(u"OZ.InstantFormat", u"<OZInstantFormat/>");
  marked->activeWindow()->setShowFieldCodes(true);
  auto plain = NewDocument(u"Text.");
  plain->activeWindow()->setShowFieldCodes(true);
  // Called for its effect on the window; the returned model is not needed.
  Model(marked);
  Model(plain);
  EXPECT_FALSE(marked->activeWindow()->showFieldCodes());
  EXPECT_TRUE(plain->activeWindow()->showFieldCodes());

  OZPrefs().HideFieldCodes = false;
  auto kept = NewDocument(u"Text.");
  kept->addVariable(u"OZ.InstantFormat", u"<OZInstantFormat/>");
  kept->activeWindow()->setShowFieldCodes(true);
  Model(kept);
  EXPECT_TRUE(kept->activeWindow()->showFieldCodes());
}

TEST_F(DocumentModelTest, TheRegistryKeepsOneModelPerDocumentUntilItCloses) {
  int bindings = 0;
  // The hook counts its calls in a local variable held by reference, so it has to be removed
  // before the test returns.
  SetBindCommandKeys([&] { ++bindings; });
  auto first = NewDocument(u"First.");
  auto second = NewDocument(u"Second.");
  app_->activate(*first);
  auto active = IDocument::GetActiveDocument();
  // Raw pointers are compared because the rule is identity: lookups by activity, by document and
  // by name must all reach the same object.
  EXPECT_EQ(active.get(), IDocument::GetDocument(first).get());
  EXPECT_EQ(active.get(), IDocument::GetActiveDocument().get());
  EXPECT_EQ(IDocument::GetDocument(FromWord(second->name())).get(),
            IDocument::GetDocument(second).get());
  EXPECT_THROW(IDocument::GetDocument(CString(L"No such document")), pf::word::com::Error);
  // Ids are the models' own: different documents, different ids, never reused.
  const std::int32_t firstID = active->GetDocID();
  EXPECT_NE(firstID, IDocument::GetDocument(second)->GetDocID());
  EXPECT_EQ(firstID, IDocument::GetDocument(first)->GetDocID());

  IDocument::OnDocumentChange();
  EXPECT_EQ(bindings, 1);
  IDocument::OnDocumentChange();  // the active document did not change: nothing happens
  EXPECT_EQ(bindings, 1);

  // Closing the active document and switching drops its model on the next change.
  Ovalith::CBasePtr<IDocument> held = active;
  active = nullptr;
  // The interface does not show the reference count, so the cast goes to the counted
  // implementation. The local "active" was released first; otherwise the count would be 3.
  auto* counted = dynamic_cast<Ovalith::CBaseObject<WTDocumentImp>*>(held.get());
  ASSERT_NE(counted, nullptr);
  EXPECT_EQ(counted->RefCount(), 2);  // the registry's and ours
  first->close();
  app_->activate(*second);
  // A model someone still holds outlives its document and reports that the document is no longer
  // valid.
  EXPECT_EQ(held->IsValidDocument(), 0);
  // The registry lets go on the change notification, not at the moment of closing, so the count
  // falls from 2 to 1 here.
  IDocument::OnDocumentChange();
  EXPECT_EQ(counted->RefCount(), 1);
  EXPECT_EQ(bindings, 1);  // bound once per process
  // A document the word processor closed gets no new model.
  EXPECT_THROW(IDocument::GetDocument(first), pf::word::com::Error);

  // After quitting every request makes a fresh model.
  auto before = IDocument::GetDocument(second);
  IDocument::OnAppQuit();
  // "before" keeps the old model alive, so the new one cannot be given the same address and the
  // comparison of pointers is meaningful.
  EXPECT_NE(IDocument::GetDocument(second).get(), before.get());
  SetBindCommandKeys(nullptr);
}

TEST_F(DocumentModelTest, WithoutTheWordProcessorTheRegistryRaises) {
  gWordApp = nullptr;
  try {
    IDocument::GetActiveDocument();
    ADD_FAILURE() << "no error";
  } catch (const pf::word::com::Error& e) {
    // The error is caught by hand because its code matters as well as its type.
    EXPECT_EQ(e.code(), pf::word::com::E_POINTER);
  }
  gWordApp = app_.get();
  // The two empty situations differ: with no application the registry raises, while an application
  // without documents gives a null model.
  EXPECT_FALSE(IDocument::GetActiveDocument());  // no document open
}

}  // namespace
}  // namespace WT::test
