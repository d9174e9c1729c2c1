// Deciding whether a library may close, and closing it.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryFindFullText.h"
#include "app/library/Window/Document/LibraryTabsController.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "app/references/Window/Panel/OZQuickEditController.h"
#include "pf/NotificationCenter.h"
#include "pf/Timer.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Window.h"

bool LibraryDocument::canCloseLibraryDocument() {
  if (!canCloseModifedReferences()) return false;
  (void)canClosePDFViewers();
  // Searches still queued or running for this library end with it; the user may keep it.
  if (CFullTextRecsHelper* sink = m_findFullText ? m_findFullText->existing() : nullptr;
      sink && CFindFullTextTasks::HaveTasksForSink(sink)) {
    const long answer =
        OZBasicAlert(pf::String(u"Refloom"), Common::localized("IDS_FULLTEXT_CLOSELIBRARY"),
                     Common::localized("OK"), Common::localized("Cancel"), std::nullopt);
    if (answer != 1) return false;
    CancelFindFullText(true);
  }
  // Any controller may refuse (BusMsg::kShouldCloseLibrary answered non-zero).
  if (sendControllerNotification_pParams_bDefer(Controller::BusMsg::kShouldCloseLibrary, nullptr,
                                                false) != 0)
    return false;
  return true;
}

void LibraryDocument::libraryDocumentWillClose() {
  saveLibraryLayout();
  // The online searches stop before their temporary library closes.
  endOnlineSearches();
  (void)sendControllerNotification_pParams_bDefer(Controller::BusMsg::kLibraryClosing, nullptr,
                                                  false);
  pf::NotificationCenter::defaultCenter().post(kWillCloseLibraryNotification,
                                               pf::Value(pf::Ref<pf::Object>(this)));
}

bool LibraryDocument::canCloseModifedReferences() {
  // Open reference windows first, newest first; each may save, drop or keep its edits.
  if (!m_referenceWindows.canClose()) return false;
  // The reference panel of the shown tab may save, drop or keep (Cancel) its edits.
  if (libraryRecordList() &&
      !libraryRecordList()->quickEditController()->saveIfChanged_withCancel(false, true))
    return false;
  // So do the panels of the other tabs: a tab with an unsaved edit is shown first, so that
  // the user sees the reference the question is about.
  bool canClose = true;
  if (LibraryTabsController* tabs = m_tabs.get())
    tabs->forEachInactiveTab([&](LibraryRecordList& list) {
      OZQuickEditController* panel = list.quickEditController();
      if (!panel || !panel->recordEdited()) return true;
      tabs->activateTab(&list);
      canClose = panel->saveIfChanged_withCancel(false, true);
      return canClose;
    });
  return canClose;
}

bool LibraryDocument::canClosePDFViewers() {
  // Closing a viewer unregisters it: the walk goes over a copy.
  const std::vector<pf::Ref<pf::Window>> viewers = m_PDFViewerWindows;
  for (const pf::Ref<pf::Window>& viewer : viewers)
    viewer->close();
  return true;
}

void LibraryDocument::registerPDFViewer_onOpen(pf::Window* window, bool open) {
  if (!window) return;
  auto it = std::find_if(m_PDFViewerWindows.begin(), m_PDFViewerWindows.end(),
                         [&](const pf::Ref<pf::Window>& w) { return w.get() == window; });
  if (open) {
    if (it != m_PDFViewerWindows.end()) return;
    m_PDFViewerWindows.emplace_back(window);
    m_listOfPDFWindowControllers.emplace_back(window->delegate());
    return;
  }
  if (it == m_PDFViewerWindows.end()) return;
  const auto index = it - m_PDFViewerWindows.begin();
  m_PDFViewerWindows.erase(it);
  m_listOfPDFWindowControllers.erase(m_listOfPDFWindowControllers.begin() + index);
}

void LibraryDocument::UpdatePDFTextCache(const std::string& refID) {
  if (Ovalith::CBasePtr<HVServices::IDatabase> db = getDatabase())
    ::UpdatePDFTextCache(db.get(), refID.c_str(), true);
}

Refloom::PDFViewerWindow* LibraryDocument::findMatchingWindow(const std::string& path) const {
  std::error_code error;
  for (const pf::Ref<pf::Window>& window : m_PDFViewerWindows)
    if (auto* viewer = dynamic_cast<Refloom::PDFViewerWindow*>(window.get()))
      if (viewer->PDFURL() == path || std::filesystem::equivalent(viewer->PDFURL(), path, error))
        return viewer;
  return nullptr;
}

Refloom::PDFViewerWindow* LibraryDocument::showPDFViewer_refID(const std::string& path,
                                                               const std::string& refID) {
  if (Refloom::PDFViewerWindow* shown = findMatchingWindow(path)) {
    shown->makeKeyAndOrderFront(this);
    return shown;
  }
  std::string error;
  pf::Ref<Refloom::PDFViewerWindow> window =
      Refloom::PDFViewerWindow::windowForFile(*this, path, refID, &error);
  if (!window) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(pf::String::literal("Refloom"));
    alert->setInformativeText(pf::String::fromUtf8(error).value_or(pf::String()));
    (void)alert->addButtonWithTitle(pf::String::literal("OK"));
    (void)alert->runModal();
    return nullptr;
  }
  window->makeKeyAndOrderFront(this);
  return window.get();
}

void LibraryDocument::closePDFViewersForRecordList_permitSave(HVServices::IRecordList* records,
                                                              bool permitSave) {
  if (!records) return;
  const std::vector<std::string> keys = LibraryReferenceWindowRegistry::keysOf(records);
  const std::set<std::string> ids(keys.begin(), keys.end());
  // Each window takes itself off the list as it closes: walk a copy.
  const std::vector<pf::Ref<pf::Window>> windows = m_PDFViewerWindows;
  for (const pf::Ref<pf::Window>& window : windows) {
    auto* viewer = dynamic_cast<Refloom::PDFViewerWindow*>(window.get());
    if (!viewer || !ids.count(viewer->getRefID())) continue;
    if (permitSave)
      viewer->close();
    else
      viewer->closeWithoutSave();
  }
}

void LibraryDocument::closePDFViewers() {
  // Each window takes itself off the list as it closes: walk a copy.
  const std::vector<pf::Ref<pf::Window>> windows = m_PDFViewerWindows;
  for (const pf::Ref<pf::Window>& window : windows) {
    window->close();
    registerPDFViewer_onOpen(window.get(), false);
  }
}

void LibraryDocument::close() {
  if (m_bClosing) {
    // The close came back through the window: only the platform's part is left.
    pf::Document::close();
    return;
  }
  pf::Ref<pf::Object> keep(this);
  m_bClosing = true;
  pf::NotificationCenter::defaultCenter().removeObserver(this);
  if (m_openNotice) {
    m_openNotice->invalidate();
    m_openNotice = nullptr;
  }
  // Reference windows go before their library.
  m_referenceWindows.closeAll();
  // PDF windows go too; what they hold unsaved was asked about before the close.
  closePDFViewers();
  // Every tab's list lets its records go before the library does.
  if (m_tabs)
    for (const pf::Ref<LibraryRecordList>& list : m_tabs->recordLists())
      list->close();
  CancelFindFullText(true);
  clearTermListsSubMenu();
  m_windowLoaded = false;
  if (m_spellCheckerDocumentTag != 0)
    pf::spell::SpellChecker::shared().closeSpellDocumentWithTag(
        std::exchange(m_spellCheckerDocumentTag, 0));
  // The controllers hold the library: they go with it. Without a library they wait for
  // the document's end.
  if (getUserDatabase()) m_pController.reset();
  releaseLibrary();
  m_bClosing = false;
  pf::Document::close();
}
