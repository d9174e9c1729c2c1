// The add-in's settings kept in a document's variables: the layout and its defaults, the
// instant-formatting switches, libraries, categories and retracted references.

#include <gtest/gtest.h>

#include "formats/link/AddinEventHandler.h"
#include "formats/link/IServer.h"
#include "formats/wt/AddinPrefs.h"
#include "formats/wt/WTXml.h"
#include "pf/TextConversion.h"
#include "pf/test/Command.h"
#include "pf/word/Field.h"
#include "pf/word/Style.h"
#include "pf/word/Variable.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/RetractedReferenceKeys.h"
#include "wordaddin/document/tests/AddinDocumentTest.h"

namespace WT::test {
namespace {

// A reference source that knows one style.
class KnowsNumbered : public IServer {
 public:
  // Accepting a single name lets the tests tell a style name the source knows from one it does
  // not.
  bool ValidateStyle(const CString& name) override { return name == CString(L"Numbered"); }
  // The style expected wherever neither the document, its template nor a preference supplies one.
  CString GetCurrentStyle() override { return L"Annotated"; }
};

class DocumentSettingsTest : public AddinDocumentTest {
 protected:
  DocumentSettingsTest() {
    IServer::SetFactory([] { return std::make_unique<KnowsNumbered>(); });
  }
  // The active server is shared between tests, and one of them switches it to 1, so it is put back
  // here even when a test stops early.
  ~DocumentSettingsTest() override { SetActiveServer(0); }

  // Reads the variable straight from the document, so a test sees what was really stored and not
  // what the model remembers.
  std::wstring Variable(const pf::word::DocumentPtr& doc, const char16_t* name) {
    return std::wstring(FromWord(doc->variable(name)->value()).View());
  }

  // A document whose only paragraph holds a bibliography placeholder.
  pf::word::DocumentPtr WithPlaceholder(pf::word::DocumentPtr doc, double lineSpacing,
                                        double spaceAfter) {
    auto at = doc->content();
    at->collapse(pf::word::Collapse::End);
    at->addField(pf::word::FieldType::MacroButton, u"NoMacro [Insert Reference List here]");
    // The format is fetched after the field is inserted, so it belongs to the paragraph that now
    // holds the placeholder.
    auto paragraph = doc->content()->paragraphs().back()->paragraphFormat();
    paragraph.setLineSpacing(lineSpacing);
    paragraph.setSpaceAfter(spaceAfter);
    return doc;
  }
};

RetractedReference Retracted(const wchar_t* author, std::size_t reasons) {
  RetractedReference r;
  r.citation = MakeCitation(author, L"2010", L"5");
  r.citation.MDL =
      CString((L"<record><rec-number>5</rec-number><contributors><authors><author>" +
               std::wstring(author) + L"</author></authors></contributors><titles><title>On " +
               author + L"</title></titles></record>")
                  .c_str());
  // The second parameter is a length, not a list: 70000 gives a text of 70000 letters, which lets
  // a test choose how large the stored variable grows.
  r.info.Reasons = CString(std::wstring(reasons, L'r').c_str());
  r.info.Link = L"https://example.org/notice";
  return r;
}

TEST_F(DocumentSettingsTest, WithoutALayoutTheDefaultsComeFromThePreferencesAndTheText) {
  auto doc = NewDocument(u"Body text.");
  auto model = Model(doc);
  EXPECT_FALSE(model->HasLayoutSpec());
  // The font of the paragraph style at the end of the text.
  doc->content()->paragraphs().back()->style()->font().setName(u"Liberation Serif");
  // The font is changed after the model was made and is still picked up, so the defaults are
  // worked out when the layout is first asked for.
  doc->content()->paragraphs().back()->style()->font().setSize(11);
  const LayoutSpec& layout = model->GetLayoutSpec();
  EXPECT_EQ(layout.Style, CString(L"Annotated"));
  EXPECT_EQ(layout.FontName, CString(L"Liberation Serif"));
  EXPECT_EQ(layout.FontSize, 11);
  EXPECT_TRUE(layout.ReflistTitle.IsEmpty());
  EXPECT_FALSE(model->HasLayoutSpec());  // nothing is written

  // The model hands out a constant reference; changes are made on a copy and take effect through
  // UpdateLayoutSpec.
  LayoutSpec set = layout;
  set.ReflistTitle = CStyledString(L"Works Cited");
  set.FontSize = 12;
  model->UpdateLayoutSpec(set);
  EXPECT_TRUE(model->HasLayoutSpec());
  // The next document starts with the title the user set last.
  auto next = NewDocument(u"Another.");
  EXPECT_EQ(Model(next)->GetLayoutSpec().ReflistTitle, CStyledString(L"Works Cited"));
  // A preference of the output style wins over the source's.
  OZPrefs().DefaultOutputStyle = L"Vancouver";
  // A new document is needed here, since its defaults are worked out with the preference already
  // set.
  EXPECT_EQ(Model(NewDocument(u"Third."))->GetLayoutSpec().Style, CString(L"Vancouver"));
}

TEST_F(DocumentSettingsTest, AStoredLayoutIsKeptAndClamped) {
  struct Case {
    int fontSize, firstLine, hanging;
    int wantSize, wantFirstLine, wantHanging;
    bool defaults;  // worked out again from the document
  };
  const Case cases[] = {
      {96, -200, 20000, 72, 0, 11520, false},
      {14, 300, -20000, 14, 300, -11520, false},
      {1, 0, 720, 12, 0, 720, true},
      {0, 0, 720, 12, 0, 720, true},
  };
  // Sizes above 72 are cut to 72 and a negative first line becomes 0, while the hanging indent is
  // held between -11520 and 11520. Sizes 0 and 1 are not raised to a minimum: they make the stored
  // layout count as unusable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fontSize);
    auto doc = NewDocument(u"Text.");
    // The rows that fall back to the defaults expect 12, which comes from this style.
    doc->content()->style()->font().setSize(12);
    LayoutSpec stored;
    stored.Style = L"Stored";
    stored.FontSize = c.fontSize;
    stored.FirstLineIndent = c.firstLine;
    stored.HangingIndent = c.hanging;
    // Written past the model and before it exists, so the model meets the values as it would in an
    // opened file. The XML is UTF-8 and variables hold UTF-16, hence the conversion.
    doc->addVariable(u"OZ.Layout", pf::utf8ToUtf16Replacing(StoreXML(stored)));
    const LayoutSpec& layout = Model(doc)->GetLayoutSpec();
    EXPECT_EQ(layout.FontSize, c.wantSize);
    EXPECT_EQ(layout.FirstLineIndent, c.wantFirstLine);
    EXPECT_EQ(layout.HangingIndent, c.wantHanging);
    // The style shows which way was taken: "Stored" survives clamping, while the fallback replaces
    // it with the source's "Annotated".
    EXPECT_EQ(layout.Style, CString(c.defaults ? L"Annotated" : L"Stored"));
  }
}

TEST_F(DocumentSettingsTest, APlaceholderParagraphGivesTheLayoutItsFormatToTheNearestHalfLine) {
  // The template's name, less ".dot" and what follows " (", is offered as the style.
  auto templ = NewDocument(u"Template.");
  templ->addVariable(u"OZ.Marker", u"1");
  // Cutting ".dot" leaves "Numbered (Invented Press)", and cutting from " (" leaves "Numbered",
  // the name the source accepts.
  const auto templatePath = SaveAs(templ, "Numbered (Invented Press).dot");
  struct Case {
    double lineSpacing, spaceAfter;
    int wantLineSpacing, wantSpaceAfter;
  };
  // Single, one and a half and double lines; no space, one line, one and a half lines.
  const Case cases[] = {{12, 0, 0, 0}, {18, 12, 1, 1}, {24, 18, 2, 2}, {36, 24, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lineSpacing);
    auto doc = WithPlaceholder(app_->add(templatePath), c.lineSpacing, c.spaceAfter);
    doc->content()->paragraphFormat().setLeftIndent(36);
    doc->content()->paragraphFormat().setFirstLineIndent(-36);
    const LayoutSpec& layout = Model(doc)->GetLayoutSpec();
    EXPECT_EQ(layout.Style, CString(L"Numbered"));
    // With a line of 12 points, 18 is one and a half lines and gives 1, and 24 is double and gives
    // 2. Triple spacing at 36 has no value of its own and falls back to 0, single.
    EXPECT_EQ(layout.LineSpacing, c.wantLineSpacing);
    // Counted in half lines beyond the first: 12 points give 1, 18 give 2 and 24 give 3, with 0
    // for no space.
    EXPECT_EQ(layout.SpaceAfter, c.wantSpaceAfter);
    // The layout counts twentieths of a point, so a left indent of 36 points gives 36 * 20 = 720.
    // The first line starts at 36 - 36 = 0, which is the value expected next.
    EXPECT_EQ(layout.HangingIndent, 720);
    EXPECT_EQ(layout.FirstLineIndent, 0);
    EXPECT_EQ(layout.StartingRefnum, 1);
  }
  // A name the source does not know changes nothing.
  auto other = NewDocument(u"Text.");
  // This template carries the marker too, so the unknown name "Memo" is what keeps the source's
  // style in place.
  other->addVariable(u"OZ.Marker", u"1");
  auto unknown = WithPlaceholder(app_->add(SaveAs(other, "Memo.dotx")), 12, 0);
  EXPECT_EQ(Model(unknown)->GetLayoutSpec().Style, CString(L"Annotated"));
}

TEST_F(DocumentSettingsTest, InstantFormattingSwitchesAndTheirDefaults) {
  // Set before the switches are first read, because a document without stored switches takes this
  // default from the preferences.
  OZPrefs().ScanChanges = false;
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  EXPECT_FALSE(model->IsPenwiseDocument());
  const InstantFormatSpec& spec = model->GetInstantFormatSpec();
  EXPECT_EQ(spec.Enabled, 1);
  EXPECT_EQ(spec.ScanChanges, 0);
  // Two tasks: the quick and the full scan.
  EXPECT_TRUE(model->GetDocState()->HasScanTasks());
  // Both tasks exist although scanning for changes is off.
  EXPECT_EQ(model->GetDocState()->m_tasks->ActiveTasks().size(), 2u);
  model->SetPenwiseDocument();
  EXPECT_TRUE(model->IsPenwiseDocument());
  EXPECT_TRUE(model->InstantFormattingEnabled());
  EXPECT_TRUE(model->NeedsBackgroundTask());

  model->SuspendBackgroundScanning();
  EXPECT_FALSE(model->InstantFormattingEnabled());
  // Suspension is written into the document's variable, not just kept in memory.
  EXPECT_NE(Variable(doc, u"OZ.InstantFormat").find(L"Suspended"), std::wstring::npos);
  EXPECT_FALSE(model->NeedsBackgroundTask());
  model->ResumeBackgroundScanning();
  EXPECT_TRUE(model->ScanUnformattedEnabled());

  // Never while the online library is the source, nor while a format is pending.
  SetActiveServer(1);
  EXPECT_FALSE(model->ScanUnformattedEnabled());
  EXPECT_FALSE(model->NeedsBackgroundTask());
  // The source is put back before the pending format is tested, so each condition is seen to stop
  // the background task by itself.
  SetActiveServer(0);
  model->GetDocState()->m_pendingFormat = 1;
  EXPECT_FALSE(model->NeedsBackgroundTask());
  model->GetDocState()->ResetPendingFormat();
  EXPECT_TRUE(model->NeedsBackgroundTask());
}

TEST_F(DocumentSettingsTest, AProtectedDocumentNeedsNoBackgroundTask) {
  auto doc = NewDocument(u"Text.");
  Model(doc)->SetPenwiseDocument();
  const auto path = SaveAs(doc, "protected.docx");
  // Empties the registry, so the edited copy is opened without any model left from the first
  // document.
  IDocument::OnAppQuit();
  // The script reads the saved file and writes a protected copy. Its error output is joined to the
  // normal output so that a failure below shows the reason.
  const auto edit = pf::test::runCommand(
      "/usr/bin/python3 " + pf::test::shellQuoted(TestData("protect_docx.py").string()) + " " +
      pf::test::shellQuoted(path.string()) + " " +
      pf::test::shellQuoted((dir_ / "locked.docx").string()) + " 2>&1");
  ASSERT_EQ(edit.status, 0) << edit.output;
  auto locked = app_->open(dir_ / "locked.docx");
  // Makes sure the protection was really read; without it the last check would not be testing
  // protection.
  ASSERT_EQ(locked->protectionType(), pf::word::Protection::ReadOnly);
  auto model = Model(locked);
  // The mark survived, so the missing background task is due to the protection and not to an
  // unmarked document.
  EXPECT_TRUE(model->IsPenwiseDocument());
  EXPECT_FALSE(model->NeedsBackgroundTask());
}

TEST_F(DocumentSettingsTest, TheLibraryKeyMapAndTheLibrariesUsedKeepEachOther) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  LibrariesUsedSpec libraries;
  libraries.Libraries = {L"Field notes.enl", L"Survey.enl"};
  model->UpdateLibrariesSpec(libraries);
  LibraryKeyMap keys;
  keys["lib-1"].name = "Field notes";
  keys["lib-1"].recordIDs = {3, 5};
  model->UpdateLibraryKeyMap(keys);
  // The updates alternate: libraries, key map, libraries again. If either kind overwrote the
  // other's data, one of the two comparisons after reopening would fail.
  model->UpdateLibrariesSpec(libraries);

  auto again = Reopen(doc, "libraries.docx");
  auto reread = Model(again);
  EXPECT_EQ(reread->GetLibrariesSpec().Libraries, libraries.Libraries);
  EXPECT_EQ(reread->GetLibraryKeyMap().Keys, keys);

  // A document that kept the libraries used in the shared variable keeps them when the key
  // map is written.
  auto older = NewDocument(u"Text.");
  older->addVariable(u"OZ.Libraries", pf::utf8ToUtf16Replacing(StoreXML(libraries)));
  auto olderModel = Model(older);
  // The list of libraries was never set through this model, so the update has to carry over what
  // it finds in the variable.
  olderModel->UpdateLibraryKeyMap(keys);
  auto olderAgain = Reopen(older, "older.docx");
  auto olderReread = Model(olderAgain);
  EXPECT_EQ(olderReread->GetLibrariesSpec().Libraries, libraries.Libraries);
  EXPECT_EQ(olderReread->GetLibraryKeyMap().Keys, keys);
}

TEST_F(DocumentSettingsTest, HeadingStylesAndCategoriesHaveDefaultsAndDelete) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  // Nothing is stored yet, but the getter still returns usable styles: alignment 1 and no bold.
  EXPECT_FALSE(model->HasDefaultCategoryHeadingStyles());
  const CategoryHeadingStyles& styles = model->GetDefaultCategoryHeadingStyles();
  EXPECT_EQ(styles.title.alignment, 1);
  EXPECT_EQ(styles.heading.alignment, 1);
  EXPECT_EQ(styles.title.bold, 0);
  CategoryHeadingStyles bold = styles;
  bold.title.bold = 1;
  model->UpdateDefaultCategoryHeadingStyles(bold);
  ReferenceGroup group;
  group.heading = "Primary sources";
  model->UpdateDefaultReferenceGroups({group});
  // The same group twice must come back as two, so duplicates are kept.
  model->UpdateCustomReferenceGroups({group, group});
  auto reread = Model(Reopen(doc, "groups.docx"));
  EXPECT_EQ(reread->GetDefaultCategoryHeadingStyles(), bold);
  EXPECT_EQ(reread->GetDefaultReferenceGroups().size(), 1u);
  EXPECT_EQ(reread->GetCustomReferenceGroups().size(), 2u);
  reread->DeleteDefaultReferenceGroups();
  reread->DeleteDefaultCategoryHeadingStyles();
  EXPECT_FALSE(reread->HasDefaultReferenceGroups());
  EXPECT_FALSE(reread->HasDefaultCategoryHeadingStyles());
  // Default and custom groups are stored apart; deleting the defaults leaves the custom ones
  // alone.
  EXPECT_TRUE(reread->HasCustomReferenceGroups());
}

TEST_F(DocumentSettingsTest, RetractedReferencesAreSplitOverNumberedVariablesAndCleanedUp) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  const std::vector<RetractedReference> many{Retracted(L"Ashdown", 70000),
                                             Retracted(L"Brightwater", 70000)};
  const std::size_t length =
      pf::utf8ToUtf16Replacing(StoreXML(RetractedReferencesSpec{many})).size();
  // The checks below need three pieces. Two are full at 2 * 65280 = 130560 characters, and the two
  // reasons alone come to 140000.
  ASSERT_GT(length, 2 * RetractedReferenceKeys::kPieceLength);
  model->UpdateRetractedReferences(many);
  EXPECT_EQ(doc->variable(u"OZ.RetractedReferences")->value().size(), 65280u);
  EXPECT_EQ(doc->variable(u"OZ.RetractedReferences.1")->value().size(), 65280u);
  // The first piece has the plain name and later ones are numbered from 1, so ".2" holds what
  // remains after the two full pieces.
  EXPECT_EQ(doc->variable(u"OZ.RetractedReferences.2")->value().size(), length - 2 * 65280);
  EXPECT_EQ(Model(Reopen(doc, "retracted.docx"))->GetRetractedReferences(), many);

  auto again = app_->document(1);
  auto reread = Model(again);
  const std::vector<RetractedReference> few{Retracted(L"Ashdown", 10)};
  reread->UpdateRetractedReferences(few);
  EXPECT_TRUE(reread->HasRetractedReferences());
  // The short list fits in one variable. A count of 1 proves that the pieces numbered 1 and 2 were
  // removed, since leftovers would be joined to the new text on reading.
  ASSERT_EQ(again->variableCount(), 1);
  EXPECT_EQ(again->variable(1)->name(), u"OZ.RetractedReferences");
  reread->DeleteRetractedReferences();
  EXPECT_FALSE(reread->HasRetractedReferences());
}

TEST_F(DocumentSettingsTest, OnlyReferencesTheDocumentDoesNotHoldAreNew) {
  auto doc = NewDocument(u"Text.");
  auto model = Model(doc);
  const auto ash = Retracted(L"Ashdown", 10), birch = Retracted(L"Birchall", 10);
  EXPECT_TRUE(model->HasNewRetractedReferences({ash}));
  // An empty list has nothing new in it, even for a document that holds no references.
  EXPECT_FALSE(model->HasNewRetractedReferences({}));
  model->AddNewRetractedReferences({ash});
  EXPECT_FALSE(model->HasNewRetractedReferences({ash}));
  // The stored text is kept for comparison: adding a reference the document already has must leave
  // the variable exactly as it was.
  const std::wstring before = Variable(doc, u"OZ.RetractedReferences");
  model->AddNewRetractedReferences({ash});
  EXPECT_EQ(Variable(doc, u"OZ.RetractedReferences"), before);
  model->AddNewRetractedReferences({ash, birch});
  // Of the two passed in, the known one is not added twice and the new one goes to the end.
  EXPECT_EQ(model->GetRetractedReferences(), (std::vector<RetractedReference>{ash, birch}));
  std::vector<std::wstring> seen;
  model->ForNewRetractedReferences({birch, Retracted(L"Cole", 1), Retracted(L"Dunmore", 1)},
                                   [&](const RetractedReference& r) {
                                     seen.emplace_back(r.citation.Author.View());
                                     // The return value says whether to go on. After the first
                                     // name the size is 1, so this is false and the visit stops
                                     // before "Dunmore"; "Birchall" is skipped because the
                                     // document holds it.
                                     return seen.size() < 1;
                                   });
  EXPECT_EQ(seen, std::vector<std::wstring>{L"Cole"});
}

}  // namespace
}  // namespace WT::test
