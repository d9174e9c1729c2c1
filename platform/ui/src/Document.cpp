/*
 * Ties a document to its file, its type and the window controllers that show it. Opening records
 * the URL and type and then reads the contents through readFromFile_ofType, which refuses in this
 * base class. The document holds references to its controllers, and they are given a plain pointer
 * back, so both sides must be unlinked together. Closing takes down the controllers and then
 * leaves the DocumentController's list.
 */
#include "pf/ui/Document.h"

#include <algorithm>
#include <filesystem>

#include "pf/ui/DocumentController.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

Document::Document() = default;

Document::~Document() {
  // A controller can outlive the document through other references, so its pointer back is cleared
  // unless it already belongs to another document.
  for (auto& wc : controllers_)
    if (wc->document() == this) wc->setDocument(nullptr);
}

void Document::setFileURL(const std::optional<Url>& url) {
  // Stored before the controllers are told, since they work out their titles from the document's
  // name.
  fileURL_ = url;
  for (auto& wc : controllers_)
    wc->synchronizeWindowTitleWithDocumentName();
}

String Document::fileName() const {
  if (!fileURL_) return String();
  auto path = fileURL_->filePath();
  return path ? ui_detail::fromUtf8(*path) : String();
}

void Document::setFileName(const String& path) {
  if (path.empty()) {
    setFileURL(std::nullopt);
    return;
  }
  setFileURL(Url::fromFilePath(ui_detail::utf8(path), false));
}

String Document::displayName() const {
  if (!displayName_.empty()) return displayName_;
  // An explicit display name wins, then the last part of the path, such as "notes.txt" for
  // "/home/notes.txt", then "Untitled".
  if (auto path = fileURL_ ? fileURL_->filePath() : std::nullopt) {
    std::string name = std::filesystem::path(*path).filename().string();
    if (!name.empty()) return ui_detail::fromUtf8(name);
  }
  return String(u"Untitled");
}

bool Document::readFromURL_ofType_error(const Url& url, const std::string& type,
                                        std::string* error) {
  auto path = url.filePath();
  if (!path) {
    if (error) *error = "not a file: " + url.text();
    return false;
  }
  if (!readFromFile_ofType(ui_detail::fromUtf8(*path), type)) {
    // A message already in error is kept, as it may say more than this general one.
    if (error && error->empty()) *error = "the document \"" + *path + "\" could not be read";
    return false;
  }
  return true;
}

bool Document::readFromFile_ofType(const String&, const std::string&) {
  return false;
}

bool Document::initWithContentsOfURL_ofType_error(const Url& url, const std::string& type,
                                                  std::string* error) {
  // Set before reading, so the reading code can already ask for the URL and type. Both stay set
  // when reading fails.
  fileURL_ = url;
  fileType_ = type;
  return readFromURL_ofType_error(url, type, error);
}

void Document::makeWindowControllers() {
  std::string nib = windowNibName();
  if (nib.empty()) return;
  addWindowController(make<WindowController>(nib, this));
}

void Document::addWindowController(const Ref<WindowController>& wc) {
  if (!wc) return;
  // A controller is listed at most once; adding it again changes nothing.
  if (std::find(controllers_.begin(), controllers_.end(), wc) != controllers_.end()) return;
  controllers_.push_back(wc);
  wc->setDocument(this);
}

void Document::removeWindowController(WindowController* wc) {
  auto it = std::find_if(controllers_.begin(), controllers_.end(),
                         [&](const Ref<WindowController>& x) { return x.get() == wc; });
  if (it == controllers_.end()) return;
  // The list may hold the last reference, and the controller is still used after the erase.
  Ref<WindowController> keep = *it;
  controllers_.erase(it);
  if (keep->document() == this) keep->setDocument(nullptr);
}

void Document::showWindows() {
  // Works on a copy, because showing a window can run code that adds or removes controllers.
  auto controllers = controllers_;
  for (auto& wc : controllers)
    wc->showWindow(this);
}

Window* Document::windowForSheet() const {
  for (auto& wc : controllers_)
    if (wc->isWindowLoaded()) return wc->window();
  return nullptr;
}

void Document::setDocumentEdited(bool edited) {
  edited_ = edited;
  for (auto& wc : controllers_)
    if (wc->isWindowLoaded()) wc->window()->setDocumentEdited(edited);
}

void Document::close() {
  // Closing a controller can lead back into close(), and the flag makes that inner call return at
  // once.
  if (closing_) return;
  closing_ = true;
  // removeDocument may drop the last outside reference, and closing_ is still written afterwards.
  Ref<Document> keep(this);
  // removeWindowController erases from controllers_, so the loop needs its own copy.
  auto controllers = controllers_;
  for (auto& wc : controllers) {
    wc->close();
    removeWindowController(wc.get());
  }
  if (DocumentController* dc = DocumentController::sharedIfAny()) dc->removeDocument(this);
  closing_ = false;
}

}  // namespace pf
