/*
 * Lets the library window pass a clicked rating and dropped files to its document, and supplies
 * the window's own text editor. The rating and drop methods reach the document through the window
 * controller, and they refuse when there is none or it is not a library.
 */
#include "app/library/Window/Document/OZLibraryWindow.h"

#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabaseList.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Window/OZCustomPrintView.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryReferenceWindows.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/ui/WindowController.h"

std::optional<bool> OZLibraryWindow::saveRatingNow(OZRatingItemView&, int value) {
  pf::WindowController* controller = windowController();
  auto* document = dynamic_cast<LibraryDocument*>(controller ? controller->document() : nullptr);
  if (!document) return false;
  // Keeps the document alive while the record change runs.
  pf::Ref<pf::Document> keep(document);
  LibraryRecordList* list = document->libraryRecordList();
  OZQuickEditController* quickEdit = list ? list->quickEditController() : nullptr;
  const std::string id = quickEdit ? quickEdit->recordID() : std::string();
  HVServices::IDatabaseList* databases = document->dbList();
  if (id.empty() || !databases) return false;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
  // The change call takes a record list, so the one record in the quick-edit panel is wrapped in a
  // list of its own. A failed step, or a list left empty, returns false before anything changes.
  if (databases->CreateRecordList(records.Out()) != 0 || !records ||
      records->AddRecordKey(id.c_str()) != 0 || records->GetCount() < 1)
    return false;
  LibraryReferenceWindowHost(*document).recordsChangedInGrid_field_value(
      records.get(), HVServices::Fields::kRating, std::to_string(value).c_str());
  return true;
}

// One editor, made at the first request that allows creation, serves every object; before that a
// request without creation gets null.
pf::TextView* OZLibraryWindow::fieldEditor_forObject(bool create, pf::Object*) {
  if (!m_fieldEditor && create) {
    auto editor = pf::make<OZCustomPrintView>();
    editor->setFieldEditor(true);
    m_fieldEditor = editor;
  }
  return m_fieldEditor.get();
}

namespace {

LibraryDocument* dropLibraryOf(OZLibraryWindow& window) {
  pf::WindowController* controller = window.windowController();
  return dynamic_cast<LibraryDocument*>(controller ? controller->document() : nullptr);
}

}  // namespace

pf::DragOperation OZLibraryWindow::draggingEntered(const pf::DraggingInfo& info) {
  // Uses the same test as the preparation step, so the copy cursor appears just where a drop would
  // be accepted.
  return prepareForDragOperation(info) ? pf::DragOperation::Copy : pf::DragOperation::None;
}

bool OZLibraryWindow::prepareForDragOperation(const pf::DraggingInfo& info) {
  LibraryDocument* document = dropLibraryOf(*this);
  return document && document->isValidDropTarget(info);
}

bool OZLibraryWindow::performDragOperation(const pf::DraggingInfo& info) {
  LibraryDocument* document = dropLibraryOf(*this);
  // Tested again at the drop itself, since this method doesn't rely on the earlier answers.
  if (!document || !document->isValidDropTarget(info)) return false;
  pf::Ref<pf::Document> keep(document);
  return document->handleProxyDrop(info);
}
