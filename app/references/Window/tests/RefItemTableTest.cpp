// The field rows of a reference over a real library: which rows a record gets and in which
// order, cells reused kind for kind, rows written back, row jumps, and the field editor's
// completion from a term list linked to the field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "app/references/Window/Fields/OZRefItemCell.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "app/references/Window/Fields/OZRefRatingCell.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "foundation/Common/Preferences.h"
#include "pf/UserDefaults.h"
#include "pf/spell/SpellChecker.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Color.h"
#include "pf/ui/Document.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using HVServices::RefTypes;
using Ovalith::CBasePtr;
using pf::test::Ask;

// A library document as the field table sees one: the engine library behind it.
class TestLibrary : public pf::Document, public Refloom::OZLibraryDocumentProtocol {
 public:
  explicit TestLibrary(CBasePtr<HVServices::IDatabase> db) : m_db(std::move(db)) {}
  bool canCloseLibraryDocument() override { return true; }
  CBasePtr<HVServices::IDatabase> getDatabase() override { return m_db; }
  std::int64_t spellCheckerDocumentTag() override {
    if (m_spellTag == 0) m_spellTag = pf::spell::SpellChecker::uniqueSpellDocumentTag();
    return m_spellTag;
  }

 private:
  CBasePtr<HVServices::IDatabase> m_db;
  std::int64_t m_spellTag = 0;
};

class RefItemTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    ASSERT_TRUE(apptest::CreateLibrary(home.path() / "Papers.ozk", db));
    library = pf::make<TestLibrary>(db);
    window = pf::make<pf::Window>(pf::Rect(0, 0, 400, 600));
    auto scroll = pf::make<pf::ScrollView>(pf::Rect(0, 0, 400, 600));
    window->contentView()->setFrame(pf::Rect(0, 0, 400, 600));
    window->contentView()->addSubview(scroll);
    table = pf::make<OZRefItemTable>(pf::Rect(0, 0, 400, 10));
    scroll->setDocumentView(table);
    table->setParentDocument(library.get());
    Common::Preferences::bShowEmptyFields = true;
    Common::Preferences::bShowRatingInReferenceViews = false;
  }
  void TearDown() override {
    table = nullptr;
    library = nullptr;
    if (db) (void)db->Close();
    db = nullptr;
  }

  // The fields a type labels, in the generic type's order.
  static std::vector<HVServices::FieldID> fieldsOf(HVServices::ReferenceTypeID id, bool own) {
    auto types = GetReferenceTypeTable();
    CBasePtr<HVServices::IReferenceTypeInfo> generic, type;
    EXPECT_EQ(types->GetTypeByID(13, generic.Out()), 0);
    EXPECT_EQ(types->GetTypeByID(id, type.Out()), 0);
    std::vector<HVServices::FieldID> out;
    HVServices::FieldID f = 0;
    EXPECT_EQ(generic->GetFirstField(&f), 0);
    while (f != 0) {
      CBasePtr<HVServices::IString> label;
      const bool has = type->GetFieldLabel(f, label.Out()) == 0 && label;
      if (has == own) out.push_back(f);
      HVServices::FieldID next = 0;
      if (generic->GetNextField(f, &next) != 0) break;
      f = next;
    }
    return out;
  }
  std::vector<HVServices::FieldID> rowFields() const {
    std::vector<HVServices::FieldID> out;
    for (std::int32_t i = 0; i < table->countRows(); ++i)
      out.push_back(table->FIDforRow(i));
    return out;
  }
  void show(const OZRecord& record, bool isNew) {
    table->setRecord(record);
    table->setNewRecord(isNew);
    table->createRecordViews();
  }
  static OZRecord article(std::vector<std::pair<HVServices::FieldID, std::wstring>> fields) {
    OZRecord r;
    r.SetReferenceType(RefTypes::kJournalArticle);
    for (auto& [f, text] : fields) {
      CStyledString s;
      s.text = text;
      r.SetField(f, s);
    }
    return r;
  }
  OZRefAutoCompleteText& editorOf(HVServices::FieldID field) {
    OZRefItemCell* cell = table->cellAt(table->RowIDforFieldID(field));
    EXPECT_NE(cell, nullptr);
    return *cell->editor();
  }
  static void type(OZRefAutoCompleteText& editor, std::u16string text) {
    for (char16_t c : text)
      editor.keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  }
  static void key(OZRefAutoCompleteText& editor, std::uint16_t code, std::uint64_t mods = 0) {
    editor.keyDown(pf::Event::keyDown(code, {}, mods));
  }
  static std::u16string textOf(const OZRefAutoCompleteText& editor) {
    return editor.string().units();
  }
  // The "Authors" list of the library, linked to the author field, with its terms.
  CBasePtr<Refloom::ITermList> authorsList(std::vector<const wchar_t*> terms) {
    CBasePtr<Refloom::ITermLists> lists = GetTermLists(db.get());
    CBasePtr<Refloom::ITermList> list;
    if (lists->FindTermList(L"Authors", list.Out()) != 0 || !list) {
      EXPECT_EQ(lists->CreateTermList(L"Authors", false, 0), 0);
      EXPECT_EQ(lists->FindTermList(L"Authors", list.Out()), 0);
    }
    EXPECT_EQ(list->LinkField(Fields::kAuthor), 0);
    for (const wchar_t* t : terms)
      (void)list->AddTerm(t, nullptr);
    return list;
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  CBasePtr<HVServices::IDatabase> db;
  pf::Ref<TestLibrary> library;
  pf::Ref<pf::Window> window;
  pf::Ref<OZRefItemTable> table;
};

TEST_F(RefItemTableTest, RowsFollowTheGenericOrderAndShowWhatTheRecordAndPreferencesAsk) {
  const std::vector<HVServices::FieldID> own = fieldsOf(RefTypes::kJournalArticle, true);
  const std::vector<HVServices::FieldID> foreign = fieldsOf(RefTypes::kJournalArticle, false);
  ASSERT_GT(own.size(), 5u);
  ASSERT_FALSE(foreign.empty());
  // Without the helpers the attachments and figure fields get no row.
  std::vector<HVServices::FieldID> shown;
  for (HVServices::FieldID f : own)
    if (f != Fields::kFileAttachments && f != Fields::kFigure) shown.push_back(f);

  // A new record shows every field of its type even with empty fields hidden.
  Common::Preferences::bShowEmptyFields = false;
  show(article({}), true);
  EXPECT_EQ(rowFields(), shown);
  EXPECT_EQ(table->urlFieldIsAt(), table->RowIDforFieldID(Fields::kUrl));
  EXPECT_EQ(table->pdfFieldIsAt(), -1);
  // Labelled as a journal article labels its fields.
  EXPECT_EQ(table->cellAt(table->RowIDforFieldID(Fields::kSecondaryTitle))->getTitle(),
            pf::String(u"Journal"));

  // A stored one only its filled fields; a field foreign to its type shows its generic label.
  const HVServices::FieldID alien = foreign.front();
  show(article({{Fields::kYear, L"2021"}, {Fields::kTitle, L"Rivers"}, {alien, L"kept"}}), false);
  std::vector<HVServices::FieldID> filled;
  for (HVServices::FieldID f : fieldsOf(13, true))
    if (f == Fields::kYear || f == Fields::kTitle || f == alien) filled.push_back(f);
  EXPECT_EQ(rowFields(), filled);
  EXPECT_FALSE(table->cellAt(table->RowIDforFieldID(alien))->getTitle().empty());

  // The rating row comes first and moves every field down.
  Common::Preferences::bShowRatingInReferenceViews = true;
  show(article({{Fields::kTitle, L"Rivers"}}), false);
  EXPECT_EQ(table->RowIDforFieldID(Fields::kRating), 0);
  EXPECT_TRUE(dynamic_cast<OZRefRatingCell*>(table->cellAt(0)));
  EXPECT_EQ(rowFields(), (std::vector<HVServices::FieldID>{Fields::kRating, Fields::kTitle}));
  EXPECT_EQ(table->FIDforRow(-1), 0);
  EXPECT_EQ(table->RowIDforFieldID(Fields::kPages), -1);
}

TEST_F(RefItemTableTest, RebuildingReusesCellsKindForKindAndWritesEveryRowBack) {
  show(article({{Fields::kTitle, L"Rivers"}}), false);
  const std::int32_t count = table->countRows();
  std::vector<TitledTextView*> before;
  for (std::int32_t i = 0; i < count; ++i)
    before.push_back(table->rowAt(i));
  show(article({{Fields::kTitle, L"Lakes"}}), false);
  ASSERT_EQ(table->countRows(), count);
  for (std::int32_t i = 0; i < count; ++i)
    EXPECT_NE(std::find(before.begin(), before.end(), table->rowAt(i)), before.end());
  EXPECT_EQ(table->cachedCount(OZRefItemTable::kLinks), 0u);
  // A rating cell is only reused as a rating cell.
  Common::Preferences::bShowRatingInReferenceViews = true;
  show(article({{Fields::kTitle, L"Lakes"}}), false);
  EXPECT_EQ(table->cachedCount(OZRefItemTable::kRating), 0u);
  EXPECT_EQ(table->cachedCount(OZRefItemTable::kLinks), 0u);
  Common::Preferences::bShowRatingInReferenceViews = false;
  show(article({{Fields::kTitle, L"Lakes"}}), false);
  EXPECT_EQ(table->cachedCount(OZRefItemTable::kRating), 1u);

  // Every row goes back into the record; nothing changed counts until the user types.
  EXPECT_FALSE(table->recordChanged());
  table->setRowText(table->RowIDforFieldID(Fields::kTitle), pf::String(u"Seas\nand oceans"));
  EXPECT_TRUE(table->recordChanged());
  EXPECT_TRUE(window->isDocumentEdited());
  table->commitRecordViews();
  EXPECT_EQ(table->getRecord().GetField(Fields::kTitle).text, L"Seas\rand oceans");
  table->clearChangedFlags();
  EXPECT_FALSE(table->recordChanged());

  // A table without rows leaves its record alone.
  auto empty = pf::make<OZRefItemTable>();
  const OZRecord kept = article({{Fields::kTitle, L"Alone"}});
  empty->setRecord(kept);
  empty->commitRecordViews();
  EXPECT_EQ(empty->getRecord(), kept);
}

TEST_F(RefItemTableTest, TabAndShiftTabWrapAndHomeAndEndJumpWithoutATermList) {
  show(article({}), true);
  const std::int32_t last = table->countRows() - 1;
  ASSERT_GT(last, 2);
  // Rebuilt twice: a reused cell is not observed a second time, so Tab moves by one.
  show(article({}), true);
  table->selectRow(0);
  key(*table->cellAt(0)->editor(), OZRefAutoCompleteText::kTabKey);
  EXPECT_EQ(table->selectedRow(), 1);
  EXPECT_EQ(textOf(*table->cellAt(0)->editor()), u"");  // no tab character
  table->selectRow(last);
  key(*table->cellAt(last)->editor(), OZRefAutoCompleteText::kTabKey);
  EXPECT_EQ(table->selectedRow(), 0);
  key(*table->cellAt(0)->editor(), OZRefAutoCompleteText::kTabKey, pf::ShiftKeyMask);
  EXPECT_EQ(table->selectedRow(), last);
  key(*table->cellAt(last)->editor(), OZRefAutoCompleteText::kHomeKey);
  EXPECT_EQ(table->selectedRow(), 0);
  key(*table->cellAt(0)->editor(), OZRefAutoCompleteText::kEndKey);
  EXPECT_EQ(table->selectedRow(), last);
}

TEST_F(RefItemTableTest, ShiftWithTheArrowsSelectsInAFieldAndTypingReplacesTheSelection) {
  show(article({{Fields::kTitle, L"Rivers"}}), true);
  OZRefAutoCompleteText& title = editorOf(Fields::kTitle);
  title.setSelectedRange(pf::Range{6, 0});
  for (int i = 0; i < 3; ++i)
    key(title, OZRefAutoCompleteText::kLeftArrowKey, pf::ShiftKeyMask);
  EXPECT_EQ(title.selectedRange(), (pf::Range{3, 3}));
  type(title, u"ulet");
  EXPECT_EQ(textOf(title), u"Rivulet");
  // Without Shift the arrows still only move the insertion point.
  key(title, OZRefAutoCompleteText::kLeftArrowKey);
  EXPECT_EQ(title.selectedRange(), (pf::Range{6, 0}));
}

TEST_F(RefItemTableTest, CompletionInsertsRestoresCaseStepsThroughTermsAndAcceptsWithReturn) {
  CBasePtr<Refloom::ITermList> authors =
      authorsList({L"Smith, John", L"Smithers, Odalys", L"Doe, Jane"});
  show(article({}), true);
  OZRefAutoCompleteText& author = editorOf(Fields::kAuthor);
  ASSERT_TRUE(author.autoCompleteEnabled());
  // A field the list does not serve completes nothing, and no key goes to completion there;
  // Tab is never completion's.
  EXPECT_FALSE(editorOf(Fields::kTitle).autoCompleteEnabled());
  EXPECT_FALSE(editorOf(Fields::kTitle).handleKeyDown(OZRefAutoCompleteText::kDownArrowKey));
  EXPECT_FALSE(author.handleKeyDown(OZRefAutoCompleteText::kTabKey));

  // The term's spelling replaces the typed characters; the rest is selected.
  type(author, u"smi");
  EXPECT_EQ(textOf(author), u"Smith, John");
  EXPECT_EQ(author.selectedRange(), (pf::Range{3, 8}));
  EXPECT_EQ(author.typedTerm(), L"smi");
  EXPECT_TRUE(table->isRowChanged(table->RowIDforFieldID(Fields::kAuthor)));

  // Backspace takes only the suggestion, the typed case comes back and nothing is offered
  // again at that caret.
  key(author, OZRefAutoCompleteText::kDeleteKey);
  EXPECT_EQ(textOf(author), u"smi");
  EXPECT_EQ(author.selectedRange(), (pf::Range{3, 0}));
  EXPECT_EQ(author.noCompletionCaretPosition(), 3);

  // Typing on offers again; Down steps to the next term with the typed prefix, and past
  // the last such term the beep sounds and nothing changes.
  type(author, u"t");
  EXPECT_EQ(textOf(author), u"Smith, John");
  key(author, OZRefAutoCompleteText::kDownArrowKey);
  EXPECT_EQ(textOf(author), u"Smithers, Odalys");
  EXPECT_EQ(author.selectedRange(), (pf::Range{4, 12}));
  const long beeps = pf::Application::shared().beepCount();
  key(author, OZRefAutoCompleteText::kDownArrowKey);
  EXPECT_EQ(pf::Application::shared().beepCount(), beeps + 1);
  EXPECT_EQ(textOf(author), u"Smithers, Odalys");
  key(author, OZRefAutoCompleteText::kUpArrowKey);
  EXPECT_EQ(textOf(author), u"Smith, John");

  // Return accepts the suggestion without a new line, shown at once as a term of the list;
  // the next Return is a new line.
  key(author, OZRefAutoCompleteText::kReturnKey);
  EXPECT_EQ(textOf(author), u"Smith, John");
  EXPECT_EQ(author.selectedRange(), (pf::Range{11, 0}));
  for (std::size_t at : {0u, 4u, 10u})
    EXPECT_FALSE(
        OZRefAutoCompleteText::textColorAttributeIsRed(author.textStorage().attributesAt(at)))
        << at;
  key(author, OZRefAutoCompleteText::kReturnKey);
  EXPECT_EQ(textOf(author), u"Smith, John\n");

  // A name the list lacks is shown red.
  type(author, u"Nobody, Here");
  const std::u16string text = textOf(author);
  ASSERT_EQ(text, u"Smith, John\nNobody, Here");
  EXPECT_TRUE(
      OZRefAutoCompleteText::textColorAttributeIsRed(author.textStorage().attributesAt(14)));
  EXPECT_FALSE(
      OZRefAutoCompleteText::textColorAttributeIsRed(author.textStorage().attributesAt(2)));

  // The stored text comes back with carriage returns.
  table->commitRecordViews();
  EXPECT_EQ(table->getRecord().GetField(Fields::kAuthor).text, L"Smith, John\rNobody, Here");
}

TEST_F(RefItemTableTest, CompletionFollowsTheUserDefaultAndTwoRedRunsMergeInTheRecord) {
  CBasePtr<Refloom::ITermList> authors = authorsList({L"Smith, John"});
  pf::UserDefaults& defaults = pf::UserDefaults::standard();
  ASSERT_TRUE(defaults.setString(OZRefAutoCompleteText::kSuggestTermsDefault, "0").ok());
  show(article({}), true);
  OZRefAutoCompleteText& author = editorOf(Fields::kAuthor);
  EXPECT_FALSE(author.autoCompleteEnabled());
  type(author, u"smi");
  EXPECT_EQ(textOf(author), u"smi");
  ASSERT_TRUE(defaults.setObject(OZRefAutoCompleteText::kSuggestTermsDefault, pf::Value()).ok());
  EXPECT_TRUE(author.autoCompleteEnabled());

  // Neighbouring red runs make one element.
  author.setString(pf::String(u"abcdef"));
  author.textStorage().addAttribute(pf::ForegroundColorAttributeName,
                                    pf::Value(pf::Color::redColor()), pf::Range{0, 3});
  author.textStorage().addAttribute(pf::ForegroundColorAttributeName,
                                    pf::Value(pf::Color::rgb(0.9, 0.1, 0.0)), pf::Range{3, 3});
  EXPECT_EQ(author.getTextColors().Count(), 1u);
}

TEST_F(RefItemTableTest, ColourRecordsCountCharactersAndStopAtTheirLargestCount) {
  show(article({}), true);
  OZRefAutoCompleteText& author = editorOf(Fields::kAuthor);
  // A character outside the basic plane takes two units but one place in the record.
  author.setString(pf::String(u"\U0001D538 Ash, Bo\rCho"));
  author.redrawRunColor_start_length(true, 2, 3);
  Refloom::AutoComplete::ColorRunsRecord record;
  EXPECT_TRUE(OZRefAutoCompleteText::getTextColors_fromString(record, author.textStorage()));
  ASSERT_EQ(record.Count(), 3u);
  EXPECT_EQ(Refloom::AutoComplete::ColorRunsRecord::ElementOf(record.data(), 1).startChar, 2);
  EXPECT_EQ(Refloom::AutoComplete::ColorRunsRecord::ElementOf(record.data(), 1).red, 65535);
  EXPECT_EQ(Refloom::AutoComplete::ColorRunsRecord::ElementOf(record.data(), 2).startChar, 5);
  EXPECT_TRUE(OZRefAutoCompleteText::textColorAttributeIsRed(author.textStorage().attributesAt(3)));
  EXPECT_FALSE(
      OZRefAutoCompleteText::textColorAttributeIsRed(author.textStorage().attributesAt(2)));

  // The record handed back paints the same runs on another text.
  OZRefAutoCompleteText& title = editorOf(Fields::kTitle);
  title.setString(pf::String(u"\U0001D538 Ash, Bo\rCho"));
  title.redrawColors(record.data());
  EXPECT_TRUE(OZRefAutoCompleteText::textColorAttributeIsRed(title.textStorage().attributesAt(5)));
  EXPECT_FALSE(OZRefAutoCompleteText::textColorAttributeIsRed(title.textStorage().attributesAt(6)));

  // Alternating colours past what a 16-bit count holds: the record stops at its largest
  // count, which stays positive, and the rest of the field goes with its last run.
  record = Refloom::AutoComplete::ColorRunsRecord();
  Refloom::AutoComplete::ScrpSTElement element;
  for (std::int32_t i = 0; i <= 40000; ++i) {
    element.startChar = i;
    element.red = i % 2 ? 65535 : 0;
    (void)record.Append(element);
  }
  std::int16_t stored = 0;
  std::memcpy(&stored, record.data(), sizeof stored);
  EXPECT_EQ(stored, 32767);
  EXPECT_EQ(record.Count(), Refloom::AutoComplete::ColorRunsRecord::kMaxElements);
}

TEST_F(RefItemTableTest, AFieldHoldsAtMostTheLimitTypedOrPasted) {
  show(article({}), true);
  OZRefAutoCompleteText& notes = editorOf(Fields::kNotes);
  auto board = pf::Pasteboard::general();
  const std::string big(70000, 'x');
  (void)board->declareTypes({pf::Pasteboard::kStringType}, nullptr);
  ASSERT_TRUE(board->setString(big, pf::Pasteboard::kStringType));
  agent.expect(Ask::alert().title("Refloom"));
  notes.performAction(pf::Selector("pasteAsPlainText:"), pf::Value());
  EXPECT_EQ(notes.string().length(), OZRefAutoCompleteText::kMaxFieldLength);
  // Full: a paste inserts nothing, a typed key is refused; each says why.
  agent.expect(Ask::alert().title("Refloom"));
  notes.performAction(pf::Selector("paste:"), pf::Value());
  agent.expect(Ask::alert().title("Refloom"));
  type(notes, u"y");
  EXPECT_EQ(notes.string().length(), OZRefAutoCompleteText::kMaxFieldLength);
}

TEST_F(RefItemTableTest, TheContextMenuPastesPlainAndIsCompletedOnce) {
  show(article({}), true);
  OZRefItemCell* cell = table->cellAt(0);
  pf::Menu* menu = cell->menu();
  ASSERT_NE(menu, nullptr);
  const long items = menu->numberOfItems();
  EXPECT_NE(menu->itemWithTitle(pf::String(u"Select All")), nullptr);
  pf::MenuItem* files = menu->itemWithTitle(pf::String(u"File Attachments"));
  ASSERT_TRUE(files && files->hasSubmenu());
  EXPECT_EQ(files->submenu()->numberOfItems(), 6);
  menu->addItemWithTitle(pf::String(u"Paste"), pf::Selector("paste:"));
  cell->addContextualMenuItems(*cell->editor());
  EXPECT_EQ(menu->numberOfItems(), items + 1);
  EXPECT_EQ(menu->itemWithTitle(pf::String(u"Paste"))->action(), pf::Selector("pasteAsPlainText:"));
}

TEST_F(RefItemTableTest, SearchMarksGoWhileEditingAndComeBackAfterTheFlagsAreCleared) {
  show(article({{Fields::kTitle, L"Nitrate in groundwater"}}), false);
  const std::int64_t row = table->RowIDforFieldID(Fields::kTitle);
  OZRefItemCell* cell = table->cellAt(row);
  cell->enableSearchHighlight(true, {pf::String(u"nitrate")});
  EXPECT_TRUE(cell->searchTermsHighlighted());
  type(*cell->editor(), u"!");
  EXPECT_FALSE(cell->searchTermsHighlighted());
  EXPECT_TRUE(window->isDocumentEdited());
  table->clearChangedFlags();
  EXPECT_TRUE(cell->searchTermsHighlighted());
  EXPECT_FALSE(table->isRowChanged(row));
}

}  // namespace

namespace {

class RefItemSpellingTest : public RefItemTableTest {
 protected:
  void SetUp() override {
    RefItemTableTest::SetUp();
    if (HasFatalFailure()) return;
    show(article({{Fields::kTitle, L"Rivers of the delta"},
                  {Fields::kNotes, L"see http://www.mispeled.org then wrng"},
                  {Fields::kUrl, L"http://www.exmple.org tpyo"},
                  {Fields::kAuthor, L"Hadadd, Rmai"}}),
         false);
  }
  OZRefAutoCompleteText& at(HVServices::FieldID field) { return editorOf(field); }
  static std::u16string selected(const OZRefAutoCompleteText& e) {
    const pf::Range r = e.selectedRange();
    return e.string().substring(r.location, r.length).units();
  }
};

TEST_F(RefItemSpellingTest, TheCheckGoesFromFieldToFieldPassingOverLinksNamesAndUrls) {
  // The title is right; the notes' first misspelling outside the link is found there.
  OZRefAutoCompleteText& title = at(Fields::kTitle);
  title.setSelectedRange(pf::Range{0, 0});
  title.performAction(pf::Selector("checkSpelling:"), pf::Value());
  OZRefAutoCompleteText& notes = at(Fields::kNotes);
  EXPECT_EQ(window->firstResponder(), &notes);
  EXPECT_EQ(selected(notes), u"wrng");
  // Again from there: the URL and author fields are never checked, so the walk comes round
  // to the notes, which have nothing more after the selection, and stops.
  notes.performAction(pf::Selector("checkSpelling:"), pf::Value());
  EXPECT_EQ(selected(notes), u"wrng");
  // From the URL field (not checked itself) the check goes on to the next field with an error,
  // round from the last rows to the first.
  OZRefAutoCompleteText& url = at(Fields::kUrl);
  url.setSelectedRange(pf::Range{0, 0});
  url.performAction(pf::Selector("checkSpelling:"), pf::Value());
  EXPECT_EQ(window->firstResponder(), &notes);
  EXPECT_EQ(selected(notes), u"wrng");
}

TEST_F(RefItemSpellingTest, IgnoredWordsAreSharedByTheTablesOfOneLibraryOnly) {
  OZRefAutoCompleteText& notes = at(Fields::kNotes);
  notes.setSelectedRange(pf::Range{0, 0});
  notes.performAction(pf::Selector("checkSpelling:"), pf::Value());
  ASSERT_EQ(selected(notes), u"wrng");
  notes.performAction(pf::Selector("ignoreSpelling:"), pf::Value());
  // Another table of the same library: the word is ignored there too.
  auto same = pf::make<OZRefItemTable>(pf::Rect(0, 0, 400, 10));
  same->setParentDocument(library.get());
  EXPECT_EQ(same->spellCheckerDocumentTag(), table->spellCheckerDocumentTag());
  EXPECT_FALSE(OZRefAutoCompleteText::hasSpellingErrors(pf::String(u"wrng"), 0,
                                                        same->spellCheckerDocumentTag()));
  // A table of another library has its own document.
  auto other = pf::make<TestLibrary>(db);
  auto elsewhere = pf::make<OZRefItemTable>(pf::Rect(0, 0, 400, 10));
  elsewhere->setParentDocument(other.get());
  EXPECT_NE(elsewhere->spellCheckerDocumentTag(), table->spellCheckerDocumentTag());
  EXPECT_TRUE(OZRefAutoCompleteText::hasSpellingErrors(pf::String(u"wrng"), 0,
                                                       elsewhere->spellCheckerDocumentTag()));
  // A misspelling inside a link never counts.
  EXPECT_FALSE(OZRefAutoCompleteText::hasSpellingErrors(pf::String(u"see www.mispeled.org"), 0,
                                                        elsewhere->spellCheckerDocumentTag()));
}

TEST_F(RefItemSpellingTest, ContinuousCheckingIsSwitchedForEveryEditorAtOnce) {
  ASSERT_FALSE(OZRefAutoCompleteText::continuousSpellCheckingForAll());
  at(Fields::kTitle).performAction(pf::Selector("toggleContinuousSpellChecking:"), pf::Value());
  EXPECT_TRUE(at(Fields::kTitle).isContinuousSpellCheckingEnabled());
  EXPECT_TRUE(at(Fields::kNotes).isContinuousSpellCheckingEnabled());
  auto later = FontBroadcastingTV::create<OZRefAutoCompleteText>(pf::Rect(0, 0, 100, 20));
  EXPECT_TRUE(later->isContinuousSpellCheckingEnabled());
  at(Fields::kNotes).performAction(pf::Selector("toggleContinuousSpellChecking:"), pf::Value());
  EXPECT_FALSE(at(Fields::kTitle).isContinuousSpellCheckingEnabled());
  EXPECT_FALSE(later->isContinuousSpellCheckingEnabled());
}

}  // namespace
