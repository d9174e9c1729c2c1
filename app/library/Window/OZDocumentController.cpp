#include "Window/OZDocumentController.h"

#include <algorithm>
#include <cctype>

#include "Application/IUIServicesCallbackImp.h"
#include "Application/OZLibraryDocumentProtocol.h"
#include "Ovalith/CBasePtr.h"
#include "Window/LibraryDocument.h"
#include "Window/OZApplicationDelegate.h"
#include "pf/FileInfo.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/OpenPanel.h"

namespace {

const pf::Selector kCloseLibrarySetupWindow("closeLibrarySetupWindow");

std::string lowerExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

OZDocumentController::OZDocumentController() {
  pf::DocumentType library;
  library.name = LibraryDocument::kTypeName;
  library.extensions = {LibraryDocument::kExtension};
  library.typeCodes = {LibraryDocument::kTypeCode};
  library.make = [] { return pf::Ref<pf::Document>(pf::make<LibraryDocument>()); };
  registerDocumentType(std::move(library));
}

OZDocumentController::~OZDocumentController() {
  m_librariesBeforeLaunchIsDone.clear();
}

bool OZDocumentController::isLibrary(const pf::String& path) {
  const std::string utf8 = path.utf8().value_or(std::string());
  if (utf8.empty()) return false;
  if (lowerExtension(utf8) == LibraryDocument::kExtension) return true;
  auto info = pf::FileInfo::of(utf8);
  return info && info->typeCode() == 0x4F5A4442u;  // 'OZDB'
}

pf::Ref<pf::Document> OZDocumentController::openDocumentWithContentsOfFile_display(
    const pf::String& path, bool display) {
  if (!gLaunchIsDone) {
    // A placeholder stands for the file until launch has finished; it is never added.
    m_librariesBeforeLaunchIsDone.push_back(path);
    return pf::make<pf::Document>();
  }
  if (pf::Application* app = pf::Application::sharedIfAny())
    if (pf::Object* delegate = app->delegate();
        delegate && delegate->respondsTo(kCloseLibrarySetupWindow))
      (void)delegate->performAction(kCloseLibrarySetupWindow, pf::Value());
  Ovalith::CBasePtr<Refloom::IUIServicesCallback> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  if (!callback || !callback->CanService()) return nullptr;
  if (!isLibrary(path)) return nullptr;
  return pf::DocumentController::openDocumentWithContentsOfFile_display(path, display);
}

bool OZDocumentController::shouldCreateUI() const {
  return gLaunchIsDone;
}

pf::Ref<pf::Document> OZDocumentController::reopenDocumentForURL_withContentsOfURL_error(
    const pf::Url&, const pf::Url&, std::string*) {
  return nullptr;
}

long OZDocumentController::runModalOpenPanel_forTypes(pf::OpenPanel& panel,
                                                      const std::vector<std::string>&) {
  panel.setAllowedFileTypes({"ozk", "'OZDB'", "ozkx", "'OZKX'", "ozkp"});
  panel.setMessage(pf::String(u"Select a Reference Library"));
  return panel.runModal();
}

void OZDocumentController::openDeferredDocuments() {
  const std::vector<pf::String> paths = m_librariesBeforeLaunchIsDone;
  for (const pf::String& path : paths)
    if (!path.empty()) (void)openDocumentWithContentsOfFile_display(path, true);
}

std::vector<pf::Document*> OZDocumentController::libraryDocuments() const {
  std::vector<pf::Document*> libraries;
  for (const auto& doc : documents())
    if (dynamic_cast<Refloom::OZLibraryDocumentProtocol*>(doc.get()))
      libraries.push_back(doc.get());
  return libraries;
}
