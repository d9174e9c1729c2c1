/*
 * Moves references and files in and out of one list by way of the pasteboard. An outgoing drag
 * first settles the selection and declares promised types, then lets the library controller stamp
 * the pasteboard; the data itself is made later, when a receiver asks for a type. An incoming drag
 * is tried against the controller while it hovers, and on release goes either to the controller
 * again or, for files from another program, to the reference of the row. The Option state read at
 * the start of a drag is kept for the later data request, so both steps work from the same choice.
 */
#include "app/library/Window/List/LibraryRecordListDrag.h"

#include <cstdint>
#include <optional>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IProgress.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/DragSourceRegistry.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/MacClipSourceImp.h"
#include "app/library/Window/Document/ReferencePasteboard.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Dialogs/IProgressCallbackImp.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/TextRule.h"
#include "pf/Event.h"
#include "pf/ui/Application.h"
#include "pf/ui/Font.h"

namespace {

constexpr std::int64_t kListPart = 1;
// Rows count from 0, so -1 cannot be mistaken for a row when it takes the place of one in Drag and
// Drop.
constexpr std::int64_t kWholeListSubPart = -1;

std::int64_t listDragAddress(const LibraryRecordList* list) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(list));
}

// The Option key of the event being handled (the mouse-down that starts the drag).
bool dragOptionKeyDown() {
  const pf::Event* event = pf::Application::shared().currentEvent();
  // Without a current event the answer is false. The mask test ignores other modifiers, so Option
  // with Shift still counts as Option.
  return event && (event->modifierFlags & pf::OptionKeyMask) != 0;
}

Ovalith::CBasePtr<Controller::IClipSource> clipSourceOver(pf::Pasteboard& pasteboard) {
  return Ovalith::CBasePtr<Controller::IClipSource>(MacClipSourceImp::CreateInstance(&pasteboard));
}

}  // namespace

LibraryRecordListDrag::LibraryRecordListDrag(LibraryRecordList* list) : m_list(list) {}

LibraryRecordListDrag::~LibraryRecordListDrag() {
  // Forgetting needs only the pointer's value, not the list's contents, so it also works while the
  // owning list is being torn down.
  listWillClose();
}

void LibraryRecordListDrag::listWillClose() {
  DragSourceRegistry::Forget(listDragAddress(m_list));
}

bool LibraryRecordListDrag::tableView_writeRows_toPasteboard(pf::TableView& table,
                                                             const std::vector<long>& rows,
                                                             pf::Pasteboard& pasteboard) {
  if (rows.empty()) return false;
  // What travels is the list's selection, not the rows argument. With rows 2 to 4 selected, a drag
  // starting on row 7 must first make 7 the selection, or 2 to 4 would go instead.
  if (!table.isRowSelected(rows.front())) m_list->selectRows({rows.front()});
  m_dropWithOption = dragOptionKeyDown();
  // The count is taken after the selection may have changed, so it describes the references that
  // will really go.
  ReferencePasteboard::DeclareDragTypes(pasteboard, this, m_dropWithOption,
                                        m_list->numberOfSelectedRows());
  LibraryDocument* document = m_list->document();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  Ovalith::CBasePtr<Controller::IClipSource> clip = clipSourceOver(pasteboard);
  if (!controller || !clip) return false;
  // The controller puts a token for this list on the pasteboard, never its address.
  return controller->Drag(kListPart, kWholeListSubPart, clip.get(), m_list, false) != 0;
}

pf::DragOperation LibraryRecordListDrag::tableView_validateDrop_proposedRow_proposedDropOperation(
    pf::TableView& table, const pf::DraggingInfo& info, long row, pf::TableViewDropOperation) {
  LibraryDocument* document = m_list->document();
  CLibraryController* controller = document ? document->libraryController() : nullptr;
  if (!controller || !info.pasteboard) return pf::DragOperation::None;
  Ovalith::CBasePtr<Controller::IClipSource> clip = clipSourceOver(*info.pasteboard);
  // The final true only asks whether the drop would be taken;
  // tableView_acceptDrop_row_dropOperation passes false to carry it out. A refusal leaves the
  // stored target of an earlier hover unchanged.
  if (!clip || !controller->Drop(kListPart, row, clip.get(), true)) return pf::DragOperation::None;
  // Files from another program go onto a row; references of ours between rows.
  m_dropRow = row;
  m_dropOperation =
      info.source ? pf::TableViewDropOperation::Above : pf::TableViewDropOperation::On;
  // Overrides the table's proposal: a file hovering above row 4 is retargeted onto row 4.
  table.setDropRow_dropOperation(m_dropRow, m_dropOperation);
  return pf::DragOperation::Copy;
}

bool LibraryRecordListDrag::tableView_acceptDrop_row_dropOperation(pf::TableView& table,
                                                                   const pf::DraggingInfo& info,
                                                                   long row,
                                                                   pf::TableViewDropOperation) {
  // A row equal to the count is the place after the last row. With 5 rows, 5 passes here and 6
  // does not; a file drop at 5 is still refused later, because attaching needs a row from 0 to 4.
  if (row > m_list->numberOfRows() || !info.pasteboard) return false;
  if (info.source) {
    // Rows are not reordered by a drag within the list.
    if (info.source.get() == &table) return false;
    LibraryDocument* document = m_list->document();
    CLibraryController* controller = document ? document->libraryController() : nullptr;
    Ovalith::CBasePtr<Controller::IClipSource> clip = clipSourceOver(*info.pasteboard);
    // The drop position is not passed on, since references go to the library as a whole.
    return controller && clip && controller->Drop(kListPart, kWholeListSubPart, clip.get(), false);
  }
  return insertPdfsFromPasteboard_forRow(*info.pasteboard, row);
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordListDrag::recordListForRows(
    const std::vector<long>* rows) {
  LibraryDocument* document = m_list->document();
  if (!rows || !document || !document->dbList()) return nullptr;
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (document->dbList()->CreateRecordList(list.Out()) != 0 || !list) return nullptr;
  // All or nothing: one row without an ID, or one key that cannot be added, discards the partial
  // list. An empty vector gives an empty list, while a null pointer gives null.
  for (long row : *rows) {
    const std::string id = m_list->recordIDAtRow(row);
    if (id.empty() || list->AddRecordKey(id.c_str()) != 0) return nullptr;
  }
  return list;
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordListDrag::getPasteboardRecordList(
    pf::Pasteboard& pasteboard) {
  Ovalith::CBasePtr<Controller::IClipSource> clip = clipSourceOver(pasteboard);
  std::vector<std::int64_t> drag;
  // Only a token of a drag this process registered, from a list still open, resolves.
  if (!clip || !clip->Get(Controller::DragWords::kClipKind, &drag)) return nullptr;
  auto words = Controller::DragWords::Unpack(&drag);
  if (!words || !words->data) return nullptr;
  // The cast matches the list pointer that was handed to Drag, which may belong to another window.
  // Its selection is read now, as no copy of the dragged rows was kept.
  auto* source = static_cast<LibraryRecordList*>(const_cast<void*>(words->data));
  return source->GetSelectedRecordList();
}

Ovalith::CBasePtr<HVServices::IRecordList> LibraryRecordListDrag::recordsFromPasteboard(
    pf::Pasteboard& pasteboard) {
  LibraryDocument* document = m_list->document();
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      document ? document->getUserDatabase() : nullptr;
  if (!database) return nullptr;
  Ovalith::CBasePtr<HVServices::IProgress> progress(
      Refloom::IProgressCallbackImp::CreateProgress());
  Ovalith::CBasePtr<HVServices::IRecordList> inserted;
  // A drag token takes precedence: once it is present, a failure returns null without trying the
  // serialized records below.
  if (pasteboard.hasType(MacClipSourceImp::PasteboardType(Controller::ClipKind::kDragSource))) {
    Ovalith::CBasePtr<HVServices::IRecordList> dragged = getPasteboardRecordList(pasteboard);
    try {
      HVServices::FailOnError(ReferencePasteboard::InsertRecordsFromList(
          dragged.get(), database.get(), progress.get(), inserted));
    } catch (...) {
      Common::LogCaught();
      // Only a failed drag clears the reported errors; a failed paste below logs and leaves them.
      FailureReporter::shared().clearAllErrors();
      return nullptr;
    }
    return inserted;
  }
  if (!ReferencePasteboard::CanPaste(pasteboard)) return nullptr;
  try {
    HVServices::FailOnError(
        ReferencePasteboard::InsertRecords(pasteboard, database.get(), progress.get(), inserted));
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
  return inserted;
}

bool LibraryRecordListDrag::insertPdfsFromPasteboard_forRow(pf::Pasteboard& pasteboard,
                                                            std::int64_t row) {
  const std::optional<pf::Value> files =
      pasteboard.propertyListForType(pf::Pasteboard::kFileNamesType);
  if (!files || !files->isArray() || files->arrayValue().empty()) return false;
  if (row < 0 || row >= m_list->numberOfRows()) return false;
  pf::Ref<LibraryDocument> document(m_list->document());
  const std::string id = m_list->recordIDAtRow(row);
  if (!document || id.empty()) return false;
  // An open editor of the reference takes the files, so that it and the library agree.
  if (LibraryReferenceWindow* window = document->getOpenRefWinCon(id))
    return window->doDropPdf(pasteboard);

  LibraryRecordManager* manager = document->libraryRecordManager();
  // The record and helper are plain pointers reached through this proxy, so it is held until the
  // method ends.
  pf::Ref<LibraryRecordProxy> proxy;
  if (manager) proxy = manager->libraryRecordProxy_delegate(id.c_str(), nullptr);
  LibraryRecord* record = proxy ? proxy->libraryRecord() : nullptr;
  CPdfFieldHelper* helper = record ? record->pdfFieldHelper() : nullptr;
  if (!helper) return false;
  // The styled original is kept for undoing a failed save, while links are appended to a separate
  // plain copy.
  const CStyledString before = record->ozRecord()->GetField(HVServices::Fields::kFileAttachments);
  std::wstring value = before.text;
  bool added = false;
  // AppendLink stands before the "or" so that it runs for every path; the other way round, the
  // first success would skip the remaining files. If the second of three fails, added stays true
  // and the third is still tried. Entries that are not strings are passed over.
  for (const pf::Value& file : files->arrayValue())
    if (const std::string* path = file.ifString())
      added = helper->AppendLink(value, Common::WidePath(*path), true) || added;
  if (!added) return false;

  // Must be read before the flag is set below, since it decides whether to save now. A reference
  // already being edited keeps its links unsaved along with the user's other changes.
  const bool wasEdited = record->recordEdited();
  record->ozRecord()->SetField(HVServices::Fields::kFileAttachments, CStyledString(value.c_str()));
  record->setRecordEdited(true);
  if (!wasEdited) {
    try {
      (void)record->save();
    } catch (...) {
      // The document reported why; the links and the files copied for them go again.
      Common::LogCaught();
      helper->RevertChanges();
      record->ozRecord()->SetField(HVServices::Fields::kFileAttachments, before);
      // False is the earlier state, because this branch runs only when the record was not being
      // edited.
      record->setRecordEdited(false);
      return false;
    }
    m_list->reloadData();
  }
  // Reached after a successful save and also when the links merely joined an edit in progress.
  record->notfiyRecordChanged(m_list);
  return true;
}

void LibraryRecordListDrag::pasteboardProvideDataForType(pf::Pasteboard& pasteboard,
                                                         const std::string& type) {
  LibraryDocument* document = m_list->document();
  if (!document || !document->getUserDatabase() || !m_list->currentRecordList()) return;
  // The selection is fetched when the data is requested, not when the drag began.
  Ovalith::CBasePtr<HVServices::IRecordList> selected = m_list->GetSelectedRecordList();
  const pf::Font* font = m_list->libraryFont();
  const std::wstring family = font ? Common::WideText(font->familyName()) : L"";
  // Without a list font the text gets an empty family name and a size of 12. The stored Option
  // state is used because the key may have been released by now.
  const HVServices::HVResult rc =
      ReferencePasteboard::ProvideDragData(pasteboard, type, selected.get(), m_dropWithOption,
                                           std::wstring(), family, font ? font->pointSize() : 12);
  // A receiver that gets nothing sees no data; the alerts of the attempt are not the user's.
  if (rc != 0) FailureReporter::shared().clearAllErrors();
}
