// One record of the library by id: reading, writing, questions, editing requests, imports.
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/ImportSpec.h"
#include "app/library/OZPathExtensions.h"
#include "app/library/OpenedFileKind.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindow.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/Layout/ListDetailLayoutController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/Window/Panel/AltReferenceViewController.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileOps.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/ViewController.h"
#include "pf/ui/Window.h"

namespace {

// The position of the record id in the list; -1 when it is not there.
std::int32_t positionInList(HVServices::IRecordList* list, const std::string& id) {
  // Asks the engine for one key per row, so the cost grows with the list. A null list fails the
  // loop condition and gives -1, a row whose key cannot be read is passed over, and the first
  // match wins.
  for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> key;
    if (list->GetRecordKey(i, key.Out()) == 0 && key && id == key->c_str())
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

}  // namespace

void LibraryDocument::readRecord_record(const char* recordID, OZRecord* record) {
  Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
  if (!database || !record) HVServices::FailOnError(HVServices::kErrGeneric);
  LoadXML(database.get(), recordID, *record);
}

// Stores the record, then refreshes the text of its attached files, and returns the id the store
// gave back. Callers should go on with that id, since for a new record the one they passed in was
// null or empty.
std::string LibraryDocument::writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
    const char* recordID, OZRecord* record, bool updateTerms, bool permitPdfIndexProgressDlg) {
  if (!record) HVServices::FailOnError(HVServices::kErrGeneric);
  const std::string id = recordID ? recordID : "";
  // A new record (no id yet) goes into the user database; a record that exists into the
  // database of the list that holds it.
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  // The code is ignored on purpose: an id that no database in the list holds leaves the pointer
  // null, and the next line falls back to the user database.
  if (!id.empty() && m_dbList) (void)m_dbList->GetDatabaseForKey(id.c_str(), database.Out());
  if (!database) database = getUserDatabase();
  if (!database) HVServices::FailOnError(HVServices::kErrGeneric);
  const std::string stored = StoreXML(database.get(), id.c_str(), *record, updateTerms);
  indexPDFAttachments_permitPdfIndexProgressDlg(stored.c_str(), permitPdfIndexProgressDlg);
  return stored;
}

// Works on a temporary list holding just this record, because both cache calls take a list.
// Whatever is absent or fails on the way ends the method quietly, so a record that has already
// been stored is not reported as failed.
void LibraryDocument::indexPDFAttachments_permitPdfIndexProgressDlg(
    const char* recordID, bool permitPdfIndexProgressDlg) {
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension || !m_dbList || !recordID || !*recordID) return;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  if (m_dbList->GetDatabaseForKey(recordID, database.Out()) != 0 || !database)
    database = getUserDatabase();
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!database || m_dbList->CreateRecordList(list.Out()) != 0 || !list ||
      list->AddRecordKey(recordID) != 0)
    return;
  // The pair that brings a record's file text up to date; their codes are not the user's.
  (void)extension->PrepareTextCache(database.get(), list.get());
  (void)extension->UpdatePDFTextCache(database.get(), list.get(), permitPdfIndexProgressDlg);
}

// The list is made by the set of open databases, not by this document's own m_dbList. A null id is
// passed on as an empty string, and a failure code from either engine call throws, so a returned
// list has accepted the key.
Ovalith::CBasePtr<HVServices::IRecordList> LibraryDocument::recordListFromRecordID(
    const char* recordID) {
  Ovalith::CBasePtr<HVServices::IDatabaseList> open = GetOpenDatabases();
  if (!open) HVServices::FailOnError(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  HVServices::FailOnError(open->CreateRecordList(list.Out()));
  HVServices::FailOnError(list->AddRecordKey(recordID ? recordID : ""));
  return list;
}

bool LibraryDocument::recordInTrash(const char* recordID) {
  if (!recordID || !*recordID || !m_dbList) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (m_dbList->CreateRecordList(list.Out()) != 0 || !list || list->AddRecordKey(recordID) != 0)
    return false;
  // The library controller answers by the ids.
  std::vector<std::string> keys{recordID};
  // The message carries pointers to the local keys and v, and its result is the answer. It must
  // therefore be sent undeferred: a later delivery would find both locals gone and could return
  // nothing to this caller.
  HVServices::ParameterVector v = Controller::RecordInTrashMsg{&keys}.Pack();
  return sendControllerNotification_pParams_bDefer(Controller::RecordInTrashMsg::kCode, &v,
                                                   false) != 0;
}

// A row number means something only together with the list it was found in, so both are handed
// back. The current list is tried before the full one, which keeps the row in step with what is
// shown when the record is there. On -1 outList is left untouched.
std::int32_t LibraryDocument::rowFromID_outRecList(
    const char* recordID, Ovalith::CBasePtr<HVServices::IRecordList>& outList) {
  const std::string id = recordID ? recordID : "";
  if (id.empty()) return -1;
  Ovalith::CBasePtr<HVServices::IRecordList> shown = currentRecordList();
  if (std::int32_t row = positionInList(shown.get(), id); row >= 0) {
    outList = shown;
    return row;
  }
  Ovalith::CBasePtr<HVServices::IRecordList> all = GetRecordList();
  if (std::int32_t row = positionInList(all.get(), id); row >= 0) {
    outList = all;
    return row;
  }
  return -1;
}

// An empty query, a blank one and a search without hits all give a null list, so callers must test
// the result before using it. An engine failure throws instead.
Ovalith::CBasePtr<HVServices::IRecordList> LibraryDocument::SearchDatabase(
    const pf::String& query) {
  auto text = query.utf8();
  if (!text || text->empty()) return {};
  // A query document goes to the engine as it is; plain words search any field,
  // as the quick search does.
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return {};
  // The blank check above guarantees a position here. For "  <" the first character that counts is
  // at 2, so the text passes through with its leading blanks; "red fish" starts with "r" and is
  // wrapped into a query as one term, not two.
  if ((*text)[text->find_first_not_of(" \t\r\n")] != '<') {
    Common::SearchSpec spec;
    spec.terms.emplace_back();
    spec.terms.back().value = Common::WideText(query);
    spec.bUseIndexes = true;
    spec.bRecNumOptional = true;
    std::string xml;
    if (!spec.make_xml_query(xml)) return {};
    text = xml;
  }
  Ovalith::CBasePtr<HVServices::IDatabase> database = getDatabase();
  if (!database) HVServices::FailOnError(HVServices::kErrGeneric);
  Ovalith::CBasePtr<HVServices::IRecordList> found;
  HVServices::FailOnError(database->Search(text->c_str(), nullptr, found.Out()));
  if (!found || found->GetCount() == 0) return {};
  return found;
}

// Announces the filter's last path component, settles which file is meant, and hands the spec to
// the controller, whose result is returned. A null spec gives 0 without announcing anything.
std::int64_t LibraryDocument::DoImport(Controller::ImportSpec* spec) {
  if (!spec) return 0;
  const pf::String filter = pf::String::fromWide(spec->filter).value_or(pf::String());
  pf::NotificationCenter::defaultCenter().post(
      "UseSelectedFilter", pf::Value(Refloom::lastPathComponent(filter).displayUtf8()));
  pf::String path = pf::String::fromWide(spec->path).value_or(pf::String());
  // A package is a folder, so the import is pointed at the first entry in it that is named like a
  // library file. If the folder cannot be listed or holds no such entry, the package's own path is
  // kept.
  if (KindOfOpenedFile(path) == OpenedFileKind::kLibraryPackage) {
    int error = 0;
    if (auto names = pf::FileOps::current().list(*path.utf8(), &error))
      for (const std::string& name : *names)
        if (IsLibraryFileName(pf::String::fromUtf8(name).value_or(pf::String()))) {
          path = pf::String::fromUtf8(*path.utf8() + "/" + name).value_or(path);
          break;
        }
  }
  // This changes the caller's spec, which holds the resolved path after the call.
  spec->path = Common::WidePath(path);
  HVServices::ParameterVector v = Controller::ImportMsg{spec}.Pack();
  return sendControllerNotification_pParams_bDefer(Controller::ImportMsg::kCode, &v, false);
}

// Acts on the list that is active at the time, so a caller that wants another tab must switch to
// it first. The records are selected before the panel is opened, and focus moves last, once the
// panel it goes to has been brought up.
void LibraryDocument::editReferences(HVServices::IRecordList* records) {
  if (!libraryRecordList()) return;
  selectRecords(records);
  scrollToFirstSelectedRecord();
  LibraryRecordList* list = libraryRecordList();
  list->quickEditController()->changeTab(1);
  if (ListDetailLayoutController* detail = list->listDetailController()) detail->openDetail();
  list->quickEditController()->makeFirstResponder();
}

bool LibraryDocument::isValidDropTarget(const pf::DraggingInfo& info) {
  LibraryRecordList* list = libraryRecordList();
  return list && list->isValidDropTarget(info);
}

bool LibraryDocument::handleProxyDrop(const pf::DraggingInfo& info) {
  LibraryRecordList* list = libraryRecordList();
  return list && list->handleProxyDrop(info);
}

// Looks for a separate reference window first, then among the delegates registered for the record,
// of which only an AltReferenceViewController counts as an editor. Null means that the record is
// not being edited in either place.
pf::Object* LibraryDocument::getOpenEditor(const std::string& recordID) const {
  if (LibraryReferenceWindow* window = getOpenRefWinCon(recordID))
    if (pf::Object* editor = window->editorView()) return editor;
  pf::Object* found = nullptr;
  if (LibraryRecordManager* manager = libraryRecordManager())
    manager->enumerateDelegatesForRecordID_usingBlock(recordID.c_str(), [&](pf::Object* delegate) {
      if (!dynamic_cast<AltReferenceViewController*>(delegate)) return false;
      found = delegate;
      return true;
    });
  return found;
}

// Only the first record decides whether an open editor is brought forward; otherwise the whole
// list goes on to editReferences. Exceptions end here, so the caller does not learn of a failure.
void LibraryDocument::editPenwiseReferences(HVServices::IRecordList* records) {
  try {
    if (!records) return;
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(records->GetRecordKey(0, key.Out()));
    const std::string id = key ? key->c_str() : "";
    // An editor already open on the reference comes forward as it is.
    if (pf::Object* editor = getOpenEditor(id)) {
      // getOpenEditor does not say where it found the editor, so the window is looked up again.
      // Without one, the editor belongs to a panel, and the tab is found by comparing each panel's
      // controller with it.
      if (LibraryReferenceWindow* window = getOpenRefWinCon(id)) {
        window->bringToFront();
      } else if (m_tabs) {
        // The tab whose reference panel it is; only the shown tab's panel is in the window.
        for (const pf::Ref<LibraryRecordList>& list : m_tabs->recordLists()) {
          OZQuickEditController* quickEdit = list->quickEditController();
          if (quickEdit && quickEdit->altReferenceViewController() == editor) {
            m_tabs->activateTab(list.get());
            break;
          }
        }
      }
      // Reached even when no tab matched, so that a second editor is not opened on a reference
      // that already has one.
      return;
    }
    // Otherwise the whole library is shown in a new tab, so that the user's tab keeps what
    // it shows; when no tab can be added, the active tab shows it.
    pf::Window* window = windowForSheet();
    if (m_tabs && m_tabs->canAddTab() && window)
      (void)m_tabs->addTabWithDocument_andController(this, window->windowController());
    if (!libraryRecordList()) return;
    // The first group must be shown before the selection is made, as the records may lie outside
    // the group shown until now and selecting works on the list in view.
    showFirstGroup();
    editReferences(records);
  } catch (...) {
    // FailOnError has queued the engine's message.
    Common::LogCaught();
  }
}
