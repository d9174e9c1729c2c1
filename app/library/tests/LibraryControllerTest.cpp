// The library controller driven through the controller bus against a real
// library in a temporary folder: its menu commands, the trash, batch field
// edits, the citation-index addresses and the shared-group page.
#include <gtest/gtest.h>

#include "Coreshelf/FailureReporter.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/IWideStringListImp.h"
#include "app/library/controllers/CChangeMoveFieldsController.h"
#include "app/library/controllers/CChangeTextController.h"
#include "app/library/controllers/CitationLinkAddress.h"
#include "app/library/controllers/LibrarySyncServices.h"
#include "app/library/tests/LibraryControllerTestSupport.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/UserDefaults.h"
#include "pf/test/ScopedPreferences.h"

namespace {

using namespace libtest;
using HVServices::Fields;
namespace MenuId = Controller::MenuId;
namespace DialogId = Controller::DialogId;

// The empty subclass gives the tests their suite name. The fixture behind it brings the library,
// the window and the helpers, and tests queue replies in `answers` and read back `alerts` and
// `urls`.
class LibraryController : public LibraryFixture {};

// The steps build on one another: what is selected, read or in the trash at one point is the
// starting state of the next, so new steps are best added at the end.
TEST_F(LibraryController, MenuCommandsChangeTheLibraryAsAsked) {
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  const std::string b = Add({{Fields::kTitle, L"Beta"}});
  Show({a, b});

  // Mark as Read / Unread on the selection.
  Select({a, b});
  // RunMenu answers 1 when the command was taken, so the effect is checked separately in the
  // records.
  EXPECT_EQ(RunMenu(MenuId::kMarkAsRead), 1);
  EXPECT_EQ(Field(a, Fields::kRead), L"1");
  EXPECT_EQ(Field(b, Fields::kRead), L"1");
  Select({a});
  EXPECT_FALSE(Enabled(MenuId::kMarkAsRead)) << "one read reference: only Mark as Unread";
  EXPECT_TRUE(Enabled(MenuId::kMarkAsUnread));
  EXPECT_EQ(RunMenu(MenuId::kMarkAsUnread), 1);
  EXPECT_EQ(Field(a, Fields::kRead), L"0");

  // Edit References, Change Text, Import and the summaries open their dialogs.
  const std::int64_t opening[] = {MenuId::kEditReferences,      MenuId::kEditChangeText,
                                  MenuId::kChangeAndMoveFields, MenuId::kFileImport,
                                  MenuId::kRecordSummary,       MenuId::kLibrarySummary};
  for (std::int64_t id : opening)
    EXPECT_EQ(RunMenu(id), 1) << id;
  // The window notes the dialogs in the order asked, so this list has to follow the order of
  // `opening`.
  EXPECT_EQ(window->dialogs,
            (std::vector<std::int64_t>{DialogId::kEditReferences, DialogId::kChangeText,
                                       DialogId::kChangeAndMoveFields, DialogId::kImport,
                                       DialogId::kRecordSummary, DialogId::kLibrarySummary}));
  // Commands whose dialog is not built are claimed but stay disabled, and the window
  // is never asked for the dialog.
  for (std::int64_t id : {MenuId::kFileImportOther})
    EXPECT_TRUE(controller->IsMenuHandled(id) && !Enabled(id) && RunMenu(id) == 0) << id;
  // Still the six dialogs from above; the disabled command added none.
  EXPECT_EQ(window->dialogs.size(), 6u);

  // The later sub-controllers' ids are claimed but stay disabled.
  for (std::int64_t id : {MenuId::kUnnamed1634, MenuId::kUnnamed51})
    EXPECT_TRUE(controller->IsMenuHandled(id) && !Enabled(id)) << id;
  // Sync and the status commands are the sync controller's, on while it is idle.
  for (std::int64_t id : {MenuId::kSync, MenuId::kSyncStatus, MenuId::kSyncStatusRefresh})
    EXPECT_TRUE(controller->IsMenuHandled(id) && Enabled(id)) << id;
  // Find Reference Updates takes the selection.
  EXPECT_TRUE(controller->IsMenuHandled(MenuId::kRecordUpdate) && Enabled(MenuId::kRecordUpdate));
  // With nothing selected, the command has nothing to update and is switched off.
  Select({});
  EXPECT_FALSE(Enabled(MenuId::kRecordUpdate));
  Select({a});

  // Move to the trash, then Restore from Trash with the Trash shown.
  ListPtr victims = List({b});
  // The message packs a raw pointer, so `victims` has to stay alive until the broadcast is over.
  ParameterVector p = Controller::AddToTrashMsg{victims.get()}.Pack();
  EXPECT_EQ(Broadcast(Controller::AddToTrashMsg::kCode, &p), 1);
  // Of the two references, one is left in the library and one is in the trash, which is a separate
  // database reached through the controller.
  EXPECT_EQ(db->GetRecordCount(), 1);
  EXPECT_EQ(All(controller->Trash())->GetCount(), 1);
  groups->ShowTrash();
  Select({});
  // The trashed reference is no longer among those of `db`, so the selection is set directly to
  // the trash's own list.
  window->selected = All(controller->Trash());
  EXPECT_TRUE(Enabled(MenuId::kRestoreTrash));
  EXPECT_EQ(RunMenu(MenuId::kRestoreTrash), 1);
  EXPECT_EQ(groups->received.back(), Controller::RefreshPartsMsg::kCode)
      << "the group controller refreshes the Trash";
  EXPECT_EQ(db->GetRecordCount(), 2);
  EXPECT_EQ(All(controller->Trash())->GetCount(), 0);
}

TEST_F(LibraryController, ExportAndSubjectBibliographyNeedAnOutputStyleFolder) {
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  Show({a});
  // Any folder that exists will do for the command to be on; this test puts no style file into it.
  Ovalith::StylePaths::SetBuiltInFolder(dir.path().wstring());
  // The preference is cleared so that the built-in folder alone decides the outcome.
  Common::Preferences::strStylesFolder = L"";
  EXPECT_TRUE(Enabled(MenuId::kFileExport));
  // No folder of styles at all: nothing could be formatted.
  Ovalith::StylePaths::SetBuiltInFolder((dir.path() / "no styles").wstring());
  for (std::int64_t id : {MenuId::kFileExport, MenuId::kSubjectBibliography})
    EXPECT_FALSE(Enabled(id)) << id;
  // The folder is set for the whole process, so it is emptied again to keep it from reaching later
  // tests.
  Ovalith::StylePaths::SetBuiltInFolder(L"");
}

TEST_F(LibraryController, EmptyingTheTrashAsksFirstAndDeletesForGood) {
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  const std::string b = Add({{Fields::kTitle, L"Beta"}});
  ListPtr both = List({a, b});
  // The references go to the trash through the database itself, so no question is asked and
  // `alerts` is still empty.
  ASSERT_EQ(db->MoveToTrash(both.get(), nullptr, false), 0);
  ParameterVector whole = Controller::EmptyTrashMsg{true}.Pack();
  answers = {7};  // No
  EXPECT_EQ(Broadcast(Controller::EmptyTrashMsg::kCode, &whole), 0);
  EXPECT_EQ(All(controller->Trash())->GetCount(), 2);
  answers = {6};  // Yes
  // Broadcast gets a pointer it may write through, so the second round uses a freshly packed
  // request.
  whole = Controller::EmptyTrashMsg{true}.Pack();
  EXPECT_EQ(Broadcast(Controller::EmptyTrashMsg::kCode, &whole), 1);
  EXPECT_EQ(All(controller->Trash())->GetCount(), 0);
  EXPECT_EQ(db->GetRecordCount(), 0);
  // One question per broadcast, the refused and the accepted one.
  EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(LibraryController, CopiesTheSelectionIntoAnotherLibraryWithAGroupThere) {
  DatabasePtr other;
  // The created library is offered as a copy target in the menu below without any further step.
  ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Other.ozk", other));
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  Select({a});
  std::vector<Controller::dynamic_menu_item> items;
  ASSERT_TRUE(controller->DynamicMenu(MenuId::kDynamicMenuPart, MenuId::kCopyReferences, items));
  // Four entries are needed because the next lines read items 2 and 3: a separator, then the first
  // open library.
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[2].id, MenuId::kSeparator);
  EXPECT_EQ(items[3].id, MenuId::kFirstCopyTarget);
  EXPECT_EQ(items[3].title, L"Other.ozk");
  EXPECT_EQ(RunMenu(MenuId::kFirstCopyTarget), 1);
  EXPECT_EQ(other->GetRecordCount(), 1);
  // A copy asked for by message answers 0 but hands the copies back, with a reference
  // that passes to the asker.
  Controller::CopyRecordsMsg copy;
  copy.target = MenuId::kFirstCopyTarget;
  ParameterVector p = copy.Pack();
  EXPECT_EQ(Broadcast(Controller::CopyRecordsMsg::kCode, &p), 0);
  // One copy from the menu command and one from the message, which shows that the answer 0 does
  // not mean failure.
  EXPECT_EQ(other->GetRecordCount(), 2);
  // The list ends up in a ListPtr, which gives its reference back when the test ends, so nothing
  // is released by hand.
  ListPtr copies = Controller::CopyRecordsMsg::Take(p, 1);
  ASSERT_TRUE(copies);
  EXPECT_EQ(copies->GetCount(), 1);
}

TEST_F(LibraryController, CopiesIntoALibraryTheWindowAsksFor) {
  DatabasePtr other;
  ASSERT_TRUE(apptest::CreateLibrary(dir.path() / "Asked.ozk", other));
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  Select({a});
  // Copy to Another Library and to a new one take what the window hands back; with
  // nothing chosen nothing is copied.
  EXPECT_EQ(RunMenu(MenuId::kCopyToChosenLibrary), 1);
  // The command answers 1 even with no library chosen, so the record count is what shows that
  // nothing was copied.
  EXPECT_EQ(other->GetRecordCount(), 0);
  window->anotherLibrary = other;
  EXPECT_EQ(RunMenu(MenuId::kCopyToChosenLibrary), 1);
  EXPECT_EQ(RunMenu(MenuId::kCopyToNewLibrary), 1);
  // One copy from each of the two commands, since both got the same library from the window.
  EXPECT_EQ(other->GetRecordCount(), 2);
  OZRecord copy;
  LoadXML(All(other.get()).get(), 0, copy);
  EXPECT_EQ(copy.GetField(Fields::kTitle).text, L"Alpha");
  EXPECT_EQ(db->GetRecordCount(), 1) << "the source keeps its reference";
}

// Files dropped from outside, as the window's clip source hands them over.
class FileDrop : public Ovalith::CBaseObject<Controller::IClipSource> {
 public:
  std::vector<std::wstring> names;
  // Answers for file names alone, and refuses a null vector before writing to it. The list travels
  // as an address in an integer vector; its single reference is not released here, so it passes to
  // whoever takes the list.
  bool Get(std::int64_t type, std::vector<std::int64_t>* data) noexcept override {
    if (type != Controller::ClipKind::kFileNames || !data) return false;
    HVServices::IWideStringListImp* list = HVServices::IWideStringListImp::CreateInstance();
    // Without this reference the list would have no owner while its address is on the way to the
    // receiver.
    list->AddRef();
    for (const auto& n : names)
      list->push_back(n.c_str());
    data->push_back(addr(list));
    return true;
  }
  bool Put(std::int64_t, std::vector<std::int64_t>*) noexcept override { return false; }
  bool IsAvailable(std::int64_t type) noexcept override {
    return type == Controller::ClipKind::kFileNames;
  }
  void SetDrag(std::int64_t) noexcept override {}
};

TEST_F(LibraryController, DroppedFilesAreAttachedToTheReferenceOfTheRow) {
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  const std::string b = Add({{Fields::kTitle, L"Beta"}});
  Show({a, b});
  Ovalith::CBasePtr<FileDrop> drop(new FileDrop);
  // The second name has an accent, to show that it comes through the integer vector unchanged.
  drop->names = {L"/tmp/one.pdf", L"/tmp/d\u00e9ux.pdf"};
  // The second argument is the row, counted from 0, so row 1 is Beta. The last one tells asking
  // (true) from dropping (false).
  EXPECT_TRUE(controller->Drop(1, 1, drop.get(), true));
  EXPECT_TRUE(window->attached.empty()) << "asking attaches nothing";
  EXPECT_TRUE(controller->Drop(1, 1, drop.get(), false));
  ASSERT_EQ(window->attached.size(), 2u);
  EXPECT_EQ(window->attached[0].key, b);
  EXPECT_EQ(window->attached[1].path, L"/tmp/d\u00e9ux.pdf");
  EXPECT_TRUE(window->attached[0].copy) << "copied into the library unless set otherwise";
  EXPECT_FALSE(controller->Drop(1, 5, drop.get(), false)) << "no such row";
  // Row 0 exists, so the refusal below is due to the empty list and not to the row.
  drop->names.clear();
  EXPECT_FALSE(controller->Drop(1, 0, drop.get(), false)) << "nothing dropped";
  // Neither refused drop added to the two files attached before.
  EXPECT_EQ(window->attached.size(), 2u);
}

TEST_F(LibraryController, RemoveMissingLinksAsksThenKeepsOnlyWhatExists) {
  // Attachments are kept in one field, separated by \r. The first names a file that is not in the
  // data folder, the second a web address.
  const std::string linked =
      Add({{Fields::kTitle, L"Linked"},
           {Fields::kFileAttachments, L"ozdata:2/gone.pdf\rhttps://example.org/paper"}});
  const std::string plain = Add({{Fields::kTitle, L"Plain"}});
  Show({linked, plain});
  answers = {0};  // Cancel: nothing changes
  EXPECT_EQ(RunMenu(MenuId::kRemoveMissingLinks), 1);
  EXPECT_EQ(Field(linked, Fields::kFileAttachments),
            L"ozdata:2/gone.pdf\rhttps://example.org/paper");
  // Two replies are needed: one for the question and one for the report that follows.
  answers = {1, 1};
  EXPECT_EQ(RunMenu(MenuId::kRemoveMissingLinks), 1);
  // The missing file goes together with its separator, so no empty entry is left in front of the
  // web address.
  EXPECT_EQ(Field(linked, Fields::kFileAttachments), L"https://example.org/paper");
  // One alert from the cancelled run, then the question and the report of the second run.
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_NE(alerts.back().find(L"1"), std::wstring::npos) << alerts.back();
  ASSERT_FALSE(window->displays.empty()) << "the changed reference is shown again";
  // Just the reference that lost a link is shown again; the plain one was not changed.
  EXPECT_EQ(window->displays.back().selection->GetCount(), 1);
}

TEST_F(LibraryController, FindMissingLinksWithNoneSaysSo) {
  Add({{Fields::kTitle, L"Alpha"}});
  EXPECT_EQ(RunMenu(MenuId::kFindMissingLinks), 1);
  ASSERT_EQ(alerts.size(), 1u);
  // With no missing link, the alert is the whole result, and no empty group is put up.
  EXPECT_TRUE(groups->autoGroups.empty());
}

TEST_F(LibraryController, AnAutomaticGroupWithNoGroupControllerIsNotShown) {
  // The group controller has to go before the request is made, or it would answer it.
  groups.reset();
  ListPtr list = List({});
  ParameterVector p;
  // Through a sub-controller's view of the core: nothing took the request.
  struct Probe : public CLibraryCoreController {
    // The probe needs no library of its own, as the test uses it just to send the request.
    void Initialize(const DatabasePtr&) override {}
  };
  TMacGeneralControllerImp<Probe> probe(window.get());
  EXPECT_FALSE(probe.display_as_autogroup(L"Group", list.get(), 1, 1, nullptr));
}

// ---- Batch edits ----

ParameterVector changeRequest(HVServices::FieldID field, std::int32_t op, std::int32_t textCase,
                              bool spaceBefore, bool spaceAfter, const wchar_t* text) {
  // The operation numbers follow the table below: 0 inserts after, 1 inserts before, 2 replaces, 3
  // clears and 4 changes the case. `textCase` matters for 4 alone and is 0 in the other requests
  // here. The text gets its own heap object, so requests do not share it.
  ChangeFieldsRequest r;
  r.field = field;
  r.operation = op;
  r.textCase = static_cast<Ovalith::TextCases>(textCase);
  r.spaceBefore = spaceBefore;
  r.spaceAfter = spaceAfter;
  r.text = std::make_unique<CStyledString>(text);
  return r.Pack();
}

// Each case adds three references of its own, so no case sees what an earlier one did. Reference 2
// has no title and reference 3 no notes, which brings the empty target and the empty source into
// every case.
TEST_F(LibraryController, ChangeAndMoveFieldsTable) {
  struct Case {
    const char* name;
    bool move;
    // For a move, the values are the source, the target, the operation, whether the source is
    // kept, and whether empty sources are skipped. The last flag decides the summary: without it
    // reference 3 counts as changed although its title stays the same, with it there are 2
    // changes.
    ParameterVector params;
    // The space is added just where there is text to part: "One" becomes "One X", while an empty
    // title becomes "X" with no blank in front.
    std::vector<std::wstring> titles;  // after, per record
    std::vector<std::wstring> notes;   // field 6 (the move source) after
    std::wstring summary;
  };
  // Records: title "One" / "" / "Three"; notes "n1" / "n2" / "".
  const std::vector<Case> cases = {
      {"insert after with space",
       false,
       changeRequest(Fields::kTitle, 0, 0, true, false, L"X"),
       {L"One X", L"X", L"Three X"},
       {L"n1", L"n2", L""},
       L"3 changes made in 3 references."},
      {"insert before with space",
       false,
       changeRequest(Fields::kTitle, 1, 0, false, true, L"X"),
       {L"X One", L"X", L"X Three"},
       {L"n1", L"n2", L""},
       L"3 changes made in 3 references."},
      {"replace",
       false,
       changeRequest(Fields::kTitle, 2, 0, false, false, L"R"),
       {L"R", L"R", L"R"},
       {L"n1", L"n2", L""},
       L"3 changes made in 3 references."},
      {"clear",
       false,
       changeRequest(Fields::kTitle, 3, 0, false, false, L""),
       {L"", L"", L""},
       {L"n1", L"n2", L""},
       L"3 changes made in 3 references."},
      {"upper case leaves empty fields",
       false,
       changeRequest(Fields::kTitle, 4, 3, false, false, L""),
       {L"ONE", L"", L"THREE"},
       {L"n1", L"n2", L""},
       L"2 changes made in 3 references."},
      {"move after",
       true,
       MoveFieldsRequest{Fields::kNotes, Fields::kTitle, 0, false, false}.Pack(),
       {L"One n1", L"n2", L"Three"},
       {L"", L"", L""},
       L"3 changes made in 3 references."},
      {"copy before",
       true,
       MoveFieldsRequest{Fields::kNotes, Fields::kTitle, 1, true, false}.Pack(),
       {L"n1 One", L"n2", L"Three"},
       {L"n1", L"n2", L""},
       L"3 changes made in 3 references."},
      {"replace skipping empty sources",
       true,
       MoveFieldsRequest{Fields::kNotes, Fields::kTitle, 2, false, true}.Pack(),
       {L"n1", L"n2", L"Three"},
       {L"", L"", L""},
       L"2 changes made in 3 references."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string r1 = Add({{Fields::kTitle, L"One"}, {Fields::kNotes, L"n1"}});
    const std::string r2 = Add({{Fields::kNotes, L"n2"}});
    const std::string r3 = Add({{Fields::kTitle, L"Three"}});
    // The references of earlier cases are still in the library. The edit works on those shown,
    // which is why each summary speaks of 3 references and not of 6 or 9.
    Show({r1, r2, r3});
    alerts.clear();
    // One reply for the warning before the change and one for the summary after it.
    answers = {1, 1};
    // The cases are const and Broadcast takes a pointer it may write through, so it gets a copy.
    ParameterVector p = c.params;
    EXPECT_EQ(Broadcast(c.move ? MoveFieldsRequest::kCode : ChangeFieldsRequest::kCode, &p), 1);
    const std::vector<std::string> keys{r1, r2, r3};
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(Field(keys[i], Fields::kTitle), c.titles[i]) << i;
      // Field 6 is where the notes are kept, so this shows whether a move emptied its source or a
      // copy left it alone.
      EXPECT_EQ(Field(keys[i], 6), c.notes[i]) << i;
    }
    // alerts[0] is the warning and alerts[1] the summary, so the size has to be right before the
    // text is compared.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], c.summary);
  }
}

TEST_F(LibraryController, SummaryPluralsAndRefusedOrCancelledRequests) {
  const std::string r1 = Add({{Fields::kTitle, L"One"}});
  Show({r1});
  ParameterVector p = changeRequest(Fields::kTitle, 2, 0, false, false, L"R");
  answers = {1, 1};
  EXPECT_EQ(Broadcast(ChangeFieldsRequest::kCode, &p), 1);
  // Both words turn singular at 1; the table above covers the plural.
  EXPECT_EQ(alerts.back(), L"1 change made in 1 reference.");

  // Cancelled at the warning: nothing changes.
  alerts.clear();
  p = changeRequest(Fields::kTitle, 2, 0, false, false, L"Other");
  // A single reply, since a cancelled request ends at the warning and has no summary to close.
  answers = {2};
  Broadcast(ChangeFieldsRequest::kCode, &p);
  EXPECT_EQ(Field(r1, Fields::kTitle), L"R");
  EXPECT_EQ(alerts.size(), 1u);

  // A request of the wrong length is refused; its text goes with it.
  p = changeRequest(Fields::kTitle, 2, 0, false, false, L"Lost");
  // One value too many makes the length wrong, although everything in front of it is a proper
  // request.
  p.push_back(0);
  EXPECT_EQ(Broadcast(ChangeFieldsRequest::kCode, &p), 1)
      << "the refusal (-1) counts as an answer on the bus";
  // The answer on the bus does not show the refusal, so the unchanged title is the proof of it.
  EXPECT_EQ(Field(r1, Fields::kTitle), L"R");
}

ParameterVector textRequest(ChangeTextRequest& r) {
  return r.Pack();
}

// The number after the fields is the reference type. Two references start with type 17 and one
// with 6, and the second step relies on that.
TEST_F(LibraryController, ChangeTextReplacesAndChangesReferenceTypes) {
  const std::string a = Add({{Fields::kTitle, L"cell biology"}, {Fields::kKeywords, L"Cell"}}, 17);
  const std::string b = Add({{Fields::kTitle, L"cancer cells"}}, 17);
  const std::string c = Add({{Fields::kTitle, L"Nothing"}}, 6);
  Show({a, b, c});

  ChangeTextRequest r;
  // Field 0 stands for all fields, so one request changes both the title and the keywords of the
  // first reference.
  r.field = 0;
  r.fieldName = L"Any Field";
  r.matchWords = true;
  // The replacement follows the capital of what it replaces: "cell" becomes "tissue" and "Cell"
  // becomes "Tissue".
  r.retainCaps = true;
  r.find = L"cell";
  r.replacement = std::make_unique<CStyledString>(L"tissue");
  ParameterVector p = textRequest(r);
  answers = {1, 1};
  Broadcast(ChangeTextRequest::kCode, &p);
  EXPECT_EQ(Field(a, Fields::kTitle), L"tissue biology");
  EXPECT_EQ(Field(a, Fields::kKeywords), L"Tissue");
  EXPECT_EQ(Field(b, Fields::kTitle), L"cancer cells") << "whole words only";
  ASSERT_EQ(alerts.size(), 2u);
  // Changes are counted per place and references per record: the title and the keyword of the
  // first reference make 2 changes in 1 reference.
  EXPECT_EQ(alerts[1], L"2 changes made in 1 reference.");
  ASSERT_FALSE(window->displays.empty());
  EXPECT_TRUE(window->displays.back().sort);
  // Just the changed reference is selected, not the three that were searched.
  EXPECT_EQ(window->displays.back().selection->GetCount(), 1);

  // The reference type of the shown references of one type.
  alerts.clear();
  ChangeTextRequest t;
  // Field 1 asks for a change of the reference type. The old and the new type travel as numbers,
  // 17 to 6, beside their names.
  t.field = 1;
  t.find = L"Journal Article";
  t.replacement = std::make_unique<CStyledString>(L"Book");
  t.oldType = 17;
  t.newType = 6;
  p = textRequest(t);
  answers = {1, 1};
  Broadcast(ChangeTextRequest::kCode, &p);
  OZRecord ra, rc;
  LoadXML(db.get(), a.c_str(), ra);
  LoadXML(db.get(), c.c_str(), rc);
  EXPECT_EQ(ra.GetReferenceType(), 6);
  // This one had type 6 from the start, so it is not among the 2 counted below.
  EXPECT_EQ(rc.GetReferenceType(), 6);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1], L"2 changes made in 2 references.");

  // Nothing found: the not-found message and no change.
  alerts.clear();
  ChangeTextRequest n;
  n.field = Fields::kTitle;
  n.find = L"absent";
  n.replacement = std::make_unique<CStyledString>(L"x");
  p = textRequest(n);
  Broadcast(ChangeTextRequest::kCode, &p);
  // The single alert is the not-found message, so no warning came first, and the test queues no
  // reply for it.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], L"The text was not found in the references shown.");
}

// ---- Citation-index addresses ----

TEST(CitationLinkAddressTest, MixedSelectionsAndTheBudget) {
  using R = CitationLinkAddress::Reference;
  const std::wstring base = L"https://links.example/gw";
  // The places are filled in order with the page, the target application, the name of the key and
  // the keys, as the first expected address shows.
  const std::wstring params = L"?PageName=%1&DestApp=%2&KeyName=%3&Keys=%4";
  // A reference counts as a PubMed one through its URL, as here, or through "NLM" as its last
  // value, as with the id 9 further down.
  auto pubmed = [](const wchar_t* id) {
    return R{true, id, L"https://www.ncbi.nlm.nih.gov/pubmed/1", L""};
  };
  // A source record from an "Orvik" accession.
  EXPECT_EQ(CitationLinkAddress::Build(52, {R{true, L"  Orvik:000123 more", L"", L""}}, base,
                                       L"ozlink:", params),
            base + L"?PageName=FullRecord&DestApp=VTX&KeyName=KeyAN&Keys=VTX:000123");
  // A report of citation keys and PubMed ids.
  EXPECT_EQ(
      CitationLinkAddress::Build(
          54, {R{true, L"VTX:1", L"", L""}, pubmed(L"77"), R{true, L"OrvikP:2", L"", L""}}, base,
          L"ozlink:", params),
      base + L"?PageName=CitationReport&DestApp=UA&KeyName=VTX-keys&Keys=1,2&MEDLINE-keys=77");
  // Only PubMed records: the ids follow the formatted text directly.
  EXPECT_EQ(CitationLinkAddress::Build(586, {pubmed(L"5"), R{true, L"9", L"", L"NLM"}}, base,
                                       L"ozlink:", params),
            base + L"?PageName=CitationReport&DestApp=UA&KeyName=MEDLINE-keys&Keys=5,9");
  // Nothing with a key, and a bare "VTX" token, give nothing.
  EXPECT_EQ(CitationLinkAddress::Build(54, {R{true, L"VTX", L"", L""}}, base, L"ozlink:", params),
            L"");
  // The budget: no address longer than 2047 characters, and none at all
  // when the base alone uses it up.
  std::vector<R> many(600, R{true, L"VTX:0123456789", L"", L""});
  const std::wstring address = CitationLinkAddress::Build(54, many, base, L"ozlink:", params);
  // 600 keys of 10 digits with their commas would take about 6600 characters. The two limits
  // together show that the list is cut near the budget: it neither runs over 2047 nor is dropped
  // altogether.
  EXPECT_LE(address.size(), 2047u);
  EXPECT_GT(address.size(), 1900u);
  // A base of 2020 characters leaves 27, less than the text in front of the first key needs (58
  // characters for a report), so no key would fit.
  EXPECT_EQ(CitationLinkAddress::Build(54, many, std::wstring(2020, L'x'), L"ozlink:", params),
            L"");
  // A reference's own URL opens only as a web or file-transfer address.
  EXPECT_EQ(CitationLinkAddress::Build(33, {R{true, L"", L"https://a.example/x", L""}}, base,
                                       L"ozlink:", params),
            L"https://a.example/x");
  EXPECT_EQ(CitationLinkAddress::Build(33, {R{true, L"", L"file:///etc/passwd", L""}}, base,
                                       L"ozlink:", params),
            L"");
}

TEST_F(LibraryController, ViewSourceRecordOpensTheAddressOfTheSingleSelection) {
  const std::string a = Add({{Fields::kAccessionNumber, L"VTX:42"}});
  Select({a});
  // The window reports a single selection separately from the selected list, so both have to be
  // set.
  window->singleSelectedKey = a;
  EXPECT_TRUE(Enabled(MenuId::kViewSourceRecord));
  EXPECT_EQ(RunMenu(MenuId::kViewSourceRecord), 1);
  ASSERT_EQ(urls.size(), 1u);
  // A source record keeps the prefix in its key, "VTX:42", while the report addresses above list
  // bare numbers.
  EXPECT_NE(urls[0].find(L"Keys=VTX:42"), std::wstring::npos);
}

// ---- Shared groups and the activity feed ----

TEST(SharedGroupPage, KeepsTheTokenOutOfTheQueryAndEncodesTheGroup) {
  // The token goes behind the #, a part of the address that browsers do not send to the server.
  // Both values are percent-encoded: the blank becomes %20, the slash %2F and the & %26, so none
  // of them can end a value early.
  EXPECT_EQ(CLibraryController::SharedGroupPageAddress(L"https://web.example", L"t&k", L"a b/c"),
            L"https://web.example/viewsharedgroup?partnerApp=Refloom&guid=a%20b%2Fc#token=t%26k");
  // Without a token there is no address at all, not one with an empty token.
  EXPECT_EQ(CLibraryController::SharedGroupPageAddress(L"https://web.example", L"", L"g"), L"");
}

TEST(ActivityFeed, LinesAndPlurals) {
  std::wstring text;
  const std::vector<std::string> names{"Reading"};
  // The first number is the kind of thing, 1 for references and 8 for groups, and the second the
  // action, 4 for deleted and 1 for created. The number after the user is the count, which chooses
  // between singular and plural.
  ASSERT_TRUE(CLibraryController::_handle_format_activity(1, 4, "ann", 1, nullptr, text));
  EXPECT_EQ(text, L"ann deleted 1 reference");
  ASSERT_TRUE(CLibraryController::_handle_format_activity(1, 4, "ann", 3, nullptr, text));
  EXPECT_EQ(text, L"ann deleted 3 references");
  ASSERT_TRUE(CLibraryController::_handle_format_activity(8, 1, "bo", 1, &names, text));
  EXPECT_EQ(text, L"bo created a new Group \"Reading\"");
  // With more than one group the count takes the place of the name, even though a name is given.
  ASSERT_TRUE(CLibraryController::_handle_format_activity(8, 1, "bo", 2, &names, text));
  EXPECT_EQ(text, L"bo created 2 Groups");
  // An unknown kind answers false, so the caller can leave the line out.
  EXPECT_FALSE(CLibraryController::_handle_format_activity(128, 1, "bo", 1, nullptr, text));
}

// The account stand-in signs in and opens a request, as the service would.
class SignedInServices : public LibrarySyncServices {
 public:
  bool do_authenticate(Transfer::ITransferDetails*, HVServices::IProgress*) override {
    return true;
  }
  // The token and the request id are written into the transfer's details, from which they end up
  // in the page address as token=tok and req=r1.
  void venuefit_authenticate(Transfer::ITransferDetails* d, HVServices::IProgress*) override {
    d->SetInfo(Transfer::kAuthToken, L"tok");
  }
  void venuefit_get_request_id(Transfer::ITransferDetails* d, HVServices::IProgress*) override {
    d->SetInfo(Transfer::kRequestID, L"r1");
  }
  // Counts the citations instead of sending them. They come as an untyped pointer, so the cast is
  // right just as long as the sender stores a vector of wide strings under this key. A null
  // pointer counts as 0.
  void venuefit_add_citations(Transfer::ITransferDetails* d, HVServices::IProgress*) override {
    void* citations = nullptr;
    (void)d->GetInfo(Transfer::kCitations, &citations);
    sent = citations ? static_cast<std::vector<std::wstring>*>(citations)->size() : 0;
  }
  std::size_t sent = 0;
};

TEST_F(LibraryController, JournalMatchingSendsTheCitationsAndOpensThePageWithTheSetClientId) {
  // A preference store of its own: tests share one home.
  pf::test::ScopedPreferences prefs(dir.path() / "prefs");
  SignedInServices services;
  LibrarySyncServices::Install(&services);
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  ListPtr list = List({a});
  ParameterVector p = Controller::DoVenuefitMsg{list.get()}.Pack();
  Broadcast(Controller::DoVenuefitMsg::kCode, &p);
  EXPECT_EQ(services.sent, 1u);
  // The first round ran without this preference and uses the built-in id; the second has to pick
  // up the new value without a restart.
  ASSERT_TRUE(pf::UserDefaults::standard().setString("journalMatchingClientId", "other id"));
  p = Controller::DoVenuefitMsg{list.get()}.Pack();
  Broadcast(Controller::DoVenuefitMsg::kCode, &p);
  // The services object lives in this function, so it is taken out again before it goes out of
  // scope.
  LibrarySyncServices::Install(nullptr);
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_NE(urls[0].find(L"token=tok&req=r1&"), std::wstring::npos) << urls[0];
  EXPECT_NE(urls[0].find(L"&client_id=Q7xKpL2vRt9NmWc4HsDyB8e"), std::wstring::npos);
  // The blank in the preference is percent-encoded, so it can't break the address.
  EXPECT_NE(urls[1].find(L"&client_id=other%20id"), std::wstring::npos) << urls[1];
}

TEST_F(LibraryController, JournalMatchingThatCannotExportAReferenceSaysSoAndSendsNothing) {
  pf::test::ScopedPreferences prefs(dir.path() / "prefs");
  SignedInServices services;
  LibrarySyncServices::Install(&services);
  FailureReporter& reporter = FailureReporter::shared();
  // The reporter is shared by the whole process, so it is cleared before the test, to count from
  // zero, and again at the end.
  reporter.clearAllErrors();
  const std::string a = Add({{Fields::kTitle, L"Alpha"}});
  const std::string b = Add({{Fields::kTitle, L"Beta"}});
  // The list is made while both references exist, so it still holds Beta after Beta has been
  // deleted.
  ListPtr chosen = List({a, b});
  // Beta leaves the library after it was chosen, so it cannot be exported.
  ASSERT_EQ(db->DeleteRecords(List({b}).get(), 0, false), 0);
  ParameterVector p = Controller::DoVenuefitMsg{chosen.get()}.Pack();
  Broadcast(Controller::DoVenuefitMsg::kCode, &p);
  LibrarySyncServices::Install(nullptr);
  // Alpha could have been exported, but one failure stops the whole request: no citation is sent
  // and no page is opened.
  EXPECT_EQ(services.sent, 0u);
  EXPECT_TRUE(urls.empty());
  ASSERT_EQ(reporter.reportedErrors().size(), 1u);
  EXPECT_NE(reporter.reportedErrors()[0], 0);
  // Codes and messages are kept in two lists under the same index, so entry 0 of both belongs to
  // this one failure.
  EXPECT_FALSE(reporter.reportedMessages()[0].empty());
  reporter.clearAllErrors();
}

TEST_F(LibraryController, TheWindowMayNotCloseWhileTheShareCommandRuns) {
  // An answer of 0 means that no controller on the bus objects to closing.
  EXPECT_EQ(Broadcast(Controller::BusMsg::kShouldCloseLibrary), 0);
  EXPECT_TRUE(controller->CanClose());
  // The command is on; without an account it asks for the sign-in first, and the library may
  // close again afterwards.
  EXPECT_EQ(RunMenu(MenuId::kShareLibraryInvite), 1);
  // The sign-in dialog is the one dialog asked for, so the command stopped there without an
  // account.
  EXPECT_EQ(window->dialogs, std::vector<std::int64_t>{Controller::DialogId::kSyncActivation});
  // The command must drop its hold on the window when it ends early too; otherwise the library
  // could not be closed any more.
  EXPECT_TRUE(controller->CanClose());
}

}  // namespace
