/*
 * Passes a library document's requests on to one reference window's controller, or to the field
 * table or window reached through it. The controller reference is the only state. Where a request
 * can't be carried out, the answer is a neutral one, such as an empty id, null, false or zero
 * counts. Refreshing, saving and reverting also stop the engine's std::int16_t exceptions here, so
 * these don't reach the document's loops over its windows.
 */
#include "app/library/Window/Document/LibraryReferenceWindowAdapter.h"

#include "app/references/Window/Fields/OZRefItemTable.h"
#include "pf/ui/Window.h"

#include <cstdint>

#include "app/references/Window/Document/OZReferenceWindow.h"
#include "app/references/Window/Document/ReferenceWindowController.h"
#include "app/references/Window/Fields/OZRefItemTable.h"

LibraryReferenceWindowAdapter::LibraryReferenceWindowAdapter(
    pf::Ref<ReferenceWindowController> controller)
    : m_controller(std::move(controller)) {}

// Defined here, where the controller's full type is included; the header only declares it, and
// releasing the reference may need the full type.
LibraryReferenceWindowAdapter::~LibraryReferenceWindowAdapter() = default;

pf::Object* LibraryReferenceWindowAdapter::editorView() const {
  return m_controller ? static_cast<pf::Object*>(m_controller->masterView()) : nullptr;
}

void LibraryReferenceWindowAdapter::bringToFront() {
  if (pf::Window* w = m_controller ? m_controller->window() : nullptr) w->makeKeyAndOrderFront();
}

std::string LibraryReferenceWindowAdapter::myRefID() const {
  return m_controller ? m_controller->recordID() : std::string();
}

std::int64_t LibraryReferenceWindowAdapter::myRecordIndex() const {
  // -1 is also the answer for a new reference, so the registry's search by record passes over an
  // adapter without a controller.
  return m_controller ? m_controller->myRecordIndex() : -1;
}

bool LibraryReferenceWindowAdapter::isSaving() const {
  return m_controller && m_controller->isSaving();
}

void LibraryReferenceWindowAdapter::refreshWithUserEdits() {
  if (!m_controller) return;
  try {
    (void)m_controller->refreshWithUserEdits();
  } catch (std::int16_t) {
    // The engine's failure was reported; the window keeps what it shows.
  }
}

bool LibraryReferenceWindowAdapter::saveIfChanged_withCancel(bool saveWithoutAsking,
                                                             bool withCancel) {
  // With no controller there are no edits to lose, so the caller may go on.
  if (!m_controller) return true;
  try {
    return m_controller->saveIfChanged_withCancel(saveWithoutAsking, withCancel);
  } catch (std::int16_t) {
    // The failure was reported and the edits stay marked: the caller must not go on as if
    // they were stored.
    return false;
  }
}

// Returns nothing, so a failed revert can't be told from a successful one by the caller.
void LibraryReferenceWindowAdapter::revertReference() {
  if (!m_controller) return;
  try {
    m_controller->revertReference();
  } catch (std::int16_t) {
  }
}

bool LibraryReferenceWindowAdapter::close_RefWindow() {
  // Closing takes this handle off the document's list, which may hold the last reference.
  pf::Ref<LibraryReferenceWindow> keep(this);
  // A second reference, to the controller this time, keeps it and its window alive until
  // close_RefWindow() has returned, even if the adapter's own hold is given up meanwhile.
  pf::Ref<ReferenceWindowController> controller = m_controller;
  OZReferenceWindow* window = controller ? controller->referenceWindow() : nullptr;
  // No window counts as closed, so a caller that stops at the first refusal continues.
  if (!window) return true;
  return window->close_RefWindow();
}

bool LibraryReferenceWindowAdapter::doAttachUrl_skipIfAlreadyAttached(const std::wstring& url,
                                                                      bool skip) {
  return m_controller->doAttachUrl_skipIfAlreadyAttached(url, skip);
}

bool LibraryReferenceWindowAdapter::doAttachFile(const std::wstring& path, bool relative) {
  OZRefItemTable* rows = m_controller ? m_controller->masterView() : nullptr;
  // The path goes to the field table as a PDF link; the final false leaves its error messages on.
  // Without a table the answer is false, meaning nothing was attached.
  return rows && rows->doAppendPdfLink_useRelative_suppressErrorMsg(path, relative, false);
}

bool LibraryReferenceWindowAdapter::doAttachFile_url_linkData_linkDataLength_renameOptions(
    const std::wstring& fileName, const std::wstring& url, const void* data, long length,
    const HVServices::IRecordAttachments::RenameOptions* options) {
  return m_controller && m_controller->doAttachFile_url_linkData_linkDataLength_renameOptions(
                             fileName, url, data, length, options);
}

pf::Responder* LibraryReferenceWindowAdapter::itemView() const {
  return m_controller ? m_controller->masterView() : nullptr;
}

void LibraryReferenceWindowAdapter::openFigure(pf::Object* sender) {
  // The cast gives null both for a missing window and for one of another type, and the command is
  // then ignored.
  if (auto* window =
          m_controller ? dynamic_cast<OZReferenceWindow*>(m_controller->window()) : nullptr)
    window->OnReferencesOpenFigure(sender);
}

bool LibraryReferenceWindowAdapter::doConvertPDFLinks_unconverted(std::int64_t& converted,
                                                                  std::int64_t& unconverted) {
  // Cleared first, so that the caller reads 0 and 0 instead of old values when there is no table
  // to do the work.
  converted = unconverted = 0;
  OZRefItemTable* rows = m_controller ? m_controller->masterView() : nullptr;
  return rows && rows->doConvertPDFLinks(converted, unconverted);
}

bool LibraryReferenceWindowAdapter::doConvertFigures_unconverted(std::int64_t& converted,
                                                                 std::int64_t& unconverted) {
  converted = unconverted = 0;
  auto* window = m_controller ? dynamic_cast<OZReferenceWindow*>(m_controller->window()) : nullptr;
  return window && window->doConvertFigures(converted, unconverted);
}

bool LibraryReferenceWindowAdapter::
    doRenamePDFs_renamedCount_emptyCount_errorCount_cancelled_useSelection(
        const std::wstring& fieldSpec, std::int64_t& renamed, std::int64_t& empty,
        std::int64_t& failed, bool& cancelled, bool useSelection) {
  // All outputs are set before the controller is tested, so a missing controller reads as nothing
  // renamed and not cancelled.
  renamed = empty = failed = 0;
  cancelled = false;
  return m_controller &&
         m_controller->doRenamePDFs(fieldSpec, renamed, empty, failed, cancelled, useSelection);
}
