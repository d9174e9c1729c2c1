/*
 * Keeps the registered document types, the list of open documents and the saved list of recent
 * files. Opening a file looks for an already open document first, then settles the type, has that
 * type's factory make and read the document, lists it, builds its windows and records it as
 * recent. Failures travel back as text, and the menu actions show that text in an alert. One
 * controller exists per Runtime, either installed early or made on first use.
 */
#include "pf/ui/DocumentController.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "pf/FileInfo.h"
#include "pf/FourCC.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/Value.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

// Names the entry in the user defaults; changing it would leave lists already saved unread.
const std::string DocumentController::RecentDocumentsKey = "RecentDocumentURLs";

namespace {

// Lets the Runtime own the controller. The slot can exist while dc is still empty, so readers
// check dc as well.
struct DocumentControllerSlot {
  Ref<DocumentController> dc;
};

// The form two URLs of one file share: the absolute path with links and dots resolved.
std::string sameFileKey(const Url& url) {
  auto path = url.filePath();
  if (!path) return url.text();
  std::error_code ec;
  // weakly_canonical also copes with a path whose last parts do not exist. When it fails, the path
  // is tidied as text alone, so "/a/./b/../c" becomes "/a/c" with links left unresolved.
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(*path), ec);
  if (ec) p = std::filesystem::path(*path).lexically_normal();
  return p.string();
}

}  // namespace

// Creates a plain DocumentController when none is installed yet, so a custom one must be installed
// before the first call here.
DocumentController& DocumentController::shared() {
  auto& slot = Runtime::current().obtain<DocumentControllerSlot>(
      [] { return std::make_shared<DocumentControllerSlot>(); });
  if (!slot.dc) slot.dc = make<DocumentController>();
  return *slot.dc;
}

// Creates neither a slot nor a controller, which lets code such as Document::close ask without
// bringing one into being.
DocumentController* DocumentController::sharedIfAny() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return nullptr;
  auto* slot = rt->find<DocumentControllerSlot>();
  return slot ? slot->dc.get() : nullptr;
}

bool DocumentController::install(const Ref<DocumentController>& dc) {
  auto& slot = Runtime::current().obtain<DocumentControllerSlot>(
      [] { return std::make_shared<DocumentControllerSlot>(); });
  // The first controller stays: a second install, or one after shared() has been used, is refused
  // with false.
  if (slot.dc || !dc) return false;
  slot.dc = dc;
  return true;
}

DocumentController::DocumentController() = default;
DocumentController::~DocumentController() = default;

// --- types

void DocumentController::registerDocumentType(DocumentType type) {
  // Registering a name again replaces the old entry and puts the new one at the end. Position
  // matters, because defaultType and the lookups take the first match.
  std::erase_if(types_, [&](const DocumentType& t) { return t.name == type.name; });
  types_.push_back(std::move(type));
}

std::string DocumentController::defaultType() const {
  // The first registered type that has a factory and a role other than None is what newDocument
  // creates.
  for (auto& t : types_)
    if (t.make && t.role != DocumentType::Role::None) return t.name;
  return {};
}

// Takes either an extension or a four-character type code, with or without single quotes.
// Extensions match in any letter case, codes match exactly. Types are tried in order, so an
// earlier type's code wins over a later type's extension.
std::string DocumentController::typeFromFileExtension(const std::string& s) {
  std::string code = s;
  // Six characters with quotes at both ends are a quoted code: 'TEXT' becomes TEXT.
  if (code.size() == 6 && code.front() == '\'' && code.back() == '\'') code = code.substr(1, 4);
  std::string folded = ui_detail::lower(s);
  for (auto& t : types_) {
    for (auto& e : t.extensions)
      if (ui_detail::lower(e) == folded) return t.name;
    for (auto& c : t.typeCodes)
      if (c == code) return t.name;
  }
  return {};
}

std::vector<std::string> DocumentController::fileExtensionsFromType(const std::string& type) {
  for (auto& t : types_)
    if (t.name == type) return t.extensions;
  return {};
}

// Returns an empty name on failure, with the reason in error. The file has to exist first; then
// its extension decides, and its stored type code is consulted when the extension is missing or
// unknown.
std::string DocumentController::typeForContentsOfURL_error(const Url& url, std::string* error) {
  auto path = url.filePath();
  if (!path) {
    if (error) *error = "\"" + url.text() + "\" is not a file";
    return {};
  }
  std::filesystem::path p(*path);
  int err = 0;
  auto info = FileInfo::of(*path, &err);
  if (!info) {
    if (error) *error = "The file \"" + p.filename().string() + "\" does not exist.";
    return {};
  }
  std::string ext = p.extension().string();
  if (!ext.empty()) {
    // extension() includes the dot, so ".txt" is passed on as "txt".
    std::string t = typeFromFileExtension(ext.substr(1));
    if (!t.empty()) return t;
  }
  // A code of zero means there is nothing to look up, and control falls through to the final
  // message.
  if (std::uint32_t code = info->typeCode()) {
    std::string t = typeFromFileExtension(fourccText(code));
    if (!t.empty()) return t;
  }
  if (error)
    *error = "The document \"" + p.filename().string() +
             "\" could not be opened: the application cannot open files of this type.";
  return {};
}

// --- opening

Ref<Document> DocumentController::openDocumentWithContentsOfFile_display(const String& path,
                                                                         bool display) {
  // There is no error parameter here, so the reason is left in lastOpenError_ for the URL variant
  // to pick up.
  lastOpenError_.clear();
  auto url = Url::fromFilePath(ui_detail::utf8(path), false);
  if (!url) {
    lastOpenError_ = "\"" + ui_detail::utf8(path) + "\" is not an absolute path";
    return {};
  }
  return openCore(*url, display, &lastOpenError_);
}

Ref<Document> DocumentController::openDocumentWithContentsOfURL_display_error(const Url& url,
                                                                              bool display,
                                                                              std::string* error) {
  // Opening changes the document list and builds windows, so it is tied to the main thread.
  ui_detail::requireMainThread("DocumentController::openDocumentWithContentsOfURL");
  // Reading a document and showing its windows run other code that could release this controller.
  Ref<DocumentController> keep(this);
  auto path = url.filePath();
  if (!path) {
    if (error) *error = "\"" + url.text() + "\" is not a file";
    return {};
  }
  lastOpenError_.clear();
  Ref<Document> doc = openDocumentWithContentsOfFile_display(ui_detail::fromUtf8(*path), display);
  // On success the caller's error is emptied, so an old message in it cannot be mistaken for a new
  // failure.
  if (error) *error = doc ? std::string() : lastOpenError_;
  return doc;
}

// Shared last stage of opening. Order matters: the open documents are searched before the type is
// looked up, and nothing is listed or recorded as recent until the document has been read.
Ref<Document> DocumentController::openCore(const Url& url, bool display, std::string* error) {
  // A file that is already open is not read twice. Its document is returned, with its windows
  // shown if display is set.
  if (Document* existing = documentForURL(url)) {
    Ref<Document> doc(existing);
    if (display) doc->showWindows();
    return doc;
  }
  std::string type = typeForContentsOfURL_error(url, error);
  if (type.empty()) return {};
  Ref<Document> doc = makeDocumentWithContentsOfURL_ofType_error(url, type, error);
  if (!doc) return {};
  // Listed before any window is made, so code run by the window controllers already finds the
  // document through documentForURL.
  addDocument(doc);
  if (shouldCreateUI()) {
    // With display false the controllers are still made, and just not shown.
    doc->makeWindowControllers();
    if (display) doc->showWindows();
  }
  noteNewRecentDocument(*doc);
  return doc;
}

Ref<Document> DocumentController::makeDocumentWithContentsOfURL_ofType_error(
    const Url& url, const std::string& type, std::string* error) {
  auto t = std::find_if(types_.begin(), types_.end(),
                        [&](const DocumentType& x) { return x.name == type; });
  // A missing type, a type without a factory and a factory that returns null all end in the same
  // error.
  Ref<Document> doc = (t != types_.end() && t->make) ? t->make() : Ref<Document>();
  if (!doc) {
    if (error) *error = "The application cannot open documents of type \"" + type + "\".";
    return {};
  }
  std::string why;
  // A document that fails to read is dropped here, so callers never see one half loaded. The text
  // in why is preferred over the general message.
  if (!doc->initWithContentsOfURL_ofType_error(url, type, &why)) {
    if (error) *error = why.empty() ? "The document could not be read." : why;
    return {};
  }
  return doc;
}

Ref<Document> DocumentController::makeUntitledDocumentOfType_error(const std::string& type,
                                                                   std::string* error) {
  auto t = std::find_if(types_.begin(), types_.end(),
                        [&](const DocumentType& x) { return x.name == type; });
  Ref<Document> doc = (t != types_.end() && t->make) ? t->make() : Ref<Document>();
  if (!doc) {
    if (error) *error = "The application cannot make documents of type \"" + type + "\".";
    return {};
  }
  doc->setFileType(type);
  // Counted after the factory succeeded, so a failed attempt uses up no number. The first document
  // is "Untitled" and the second "Untitled 2"; closing one does not lower the count.
  ++untitledCount_;
  doc->setDisplayName(untitledCount_ == 1
                          ? String(u"Untitled")
                          : ui_detail::fromUtf8("Untitled " + std::to_string(untitledCount_)));
  return doc;
}

Ref<Document> DocumentController::reopenDocumentForURL_withContentsOfURL_error(
    const Url& url, const Url& contentsURL, std::string* error) {
  return openDocumentWithContentsOfURL_display_error(contentsURL, false, error);
}

// --- actions

void DocumentController::openDocument(Object*) {
  // Both the panel and the alerts run modally, and the controller must outlive them.
  Ref<DocumentController> keep(this);
  // A cancelled panel gives an empty list. With several files chosen, one that fails gets its
  // alert and the loop goes on to the next.
  for (const Url& url : URLsFromRunningOpenPanel()) {
    std::string error;
    Ref<Document> doc = openDocumentWithContentsOfURL_display_error(url, true, &error);
    if (!doc && !error.empty()) presentError(error);
  }
}

void DocumentController::newDocument(Object*) {
  Ref<DocumentController> keep(this);
  std::string type = defaultType();
  // With no type that can be created, the command does nothing and shows no alert.
  if (type.empty()) return;
  std::string error;
  Ref<Document> doc = makeUntitledDocumentOfType_error(type, &error);
  if (!doc) {
    presentError(error);
    return;
  }
  // An untitled document has no URL from here, so unlike openCore this does not touch the recent
  // list.
  addDocument(doc);
  if (shouldCreateUI()) {
    doc->makeWindowControllers();
    doc->showWindows();
  }
}

std::vector<Url> DocumentController::URLsFromRunningOpenPanel() {
  auto panel = make<OpenPanel>();
  panel->setAllowsMultipleSelection(true);
  std::vector<std::string> types;
  for (auto& t : types_) {
    // Types without a factory are left out of the panel, as their files could not be opened
    // anyway.
    if (!t.make) continue;
    for (auto& e : t.extensions)
      types.push_back(e);
    // The quotes mark an entry as a type code rather than an extension, the same form
    // typeFromFileExtension accepts.
    for (auto& c : t.typeCodes)
      types.push_back("'" + c + "'");
  }
  if (runModalOpenPanel_forTypes(*panel, types) != PanelOK) return {};
  return panel->URLs();
}

long DocumentController::runModalOpenPanel_forTypes(OpenPanel& panel,
                                                    const std::vector<std::string>& types) {
  panel.setAllowedFileTypes(types);
  return panel.runModal();
}

// --- open documents

std::vector<Document*> DocumentController::orderedDocuments() const {
  // Documents come in the order of their windows, then those without a window in the order they
  // were added. With A, B and C open and windows listed as C, A, the result is C, A, B.
  std::vector<Document*> out;
  auto add = [&](Document* d) {
    // A document with several windows is kept at its first place.
    if (!d || std::find(out.begin(), out.end(), d) != out.end()) return;
    // A window may still point to a document that has left the list, and such a document is not
    // reported. The pointers returned do not own the documents.
    bool open = std::any_of(documents_.begin(), documents_.end(),
                            [&](const Ref<Document>& x) { return x.get() == d; });
    if (open) out.push_back(d);
  };
  if (Application* app = Application::sharedIfAny())
    for (Window* w : app->orderedWindows())
      if (WindowController* wc = w->windowController()) add(wc->document());
  for (auto& d : documents_)
    add(d.get());
  return out;
}

void DocumentController::addDocument(const Ref<Document>& document) {
  if (!document) return;
  // Adding a listed document again has no effect, so one removal is enough to take it out.
  if (std::find(documents_.begin(), documents_.end(), document) != documents_.end()) return;
  documents_.push_back(document);
}

void DocumentController::removeDocument(Document* document) {
  // This may release the last reference and destroy the document; a caller that goes on using it
  // must hold its own, as Document::close does.
  std::erase_if(documents_, [&](const Ref<Document>& d) { return d.get() == document; });
}

Document* DocumentController::documentForURL(const Url& url) const {
  // Compares resolved paths, so a file reached through a link matches the document opened by its
  // real path. Documents without a URL are skipped.
  std::string key = sameFileKey(url);
  for (auto& d : documents_)
    if (d->fileURL() && sameFileKey(*d->fileURL()) == key) return d.get();
  return nullptr;
}

Document* DocumentController::documentForFileName(const String& path) const {
  auto url = Url::fromFilePath(ui_detail::utf8(path), false);
  return url ? documentForURL(*url) : nullptr;
}

// Follows the main window to its controller and document, and gives null as soon as one of them is
// absent.
Document* DocumentController::currentDocument() const {
  Application* app = Application::sharedIfAny();
  Window* w = app ? app->mainWindow() : nullptr;
  WindowController* wc = w ? w->windowController() : nullptr;
  return wc ? wc->document() : nullptr;
}

// --- recent documents

std::vector<Url> DocumentController::recentDocumentURLs() const {
  std::vector<Url> out;
  auto list = UserDefaults::standard().arrayForKey(RecentDocumentsKey);
  if (!list) return out;
  for (auto& v : *list) {
    // The saved list may hold anything, so entries that are not text or do not parse as a URL are
    // passed over and do not use up a place.
    if (!v.isString()) continue;
    if (auto url = Url::parse(v.stringValue())) out.push_back(*url);
    if (static_cast<long>(out.size()) >= maxRecent_) break;
  }
  return out;
}

void DocumentController::noteNewRecentDocument(Document& document) {
  if (document.fileURL()) noteNewRecentDocumentURL(*document.fileURL());
}

void DocumentController::noteNewRecentDocumentURL(const Url& url) {
  // The new URL goes to the front, and older entries for the same file are dropped. With a limit
  // of 3 and a, b, c saved, noting b gives b, a, c and noting d gives d, a, b.
  std::vector<std::string> urls{url.text()};
  std::string key = sameFileKey(url);
  for (const Url& u : recentDocumentURLs())
    if (sameFileKey(u) != key) urls.push_back(u.text());
  if (static_cast<long>(urls.size()) > maxRecent_)
    urls.resize(static_cast<std::size_t>(maxRecent_));
  saveRecent(urls);
}

void DocumentController::clearRecentDocuments(Object*) {
  saveRecent({});
}

void DocumentController::setMaximumRecentDocumentCount(long n) {
  maxRecent_ = n < 0 ? 0 : n;
  std::vector<std::string> urls;
  // Reads the list back under the new limit and saves the result: going from 5 to 3 keeps the
  // three newest.
  for (const Url& u : recentDocumentURLs())
    urls.push_back(u.text());
  saveRecent(urls);
}

void DocumentController::saveRecent(const std::vector<std::string>& urls) const {
  Value::Array list;
  for (auto& u : urls)
    list.emplace_back(u);
  UserDefaults& defaults = UserDefaults::standard();
  auto status = defaults.setObject(RecentDocumentsKey, Value(std::move(list)));
  // Written out at once rather than left for later. A failure at either step is logged and goes no
  // further, so opening a document does not fail over its recent entry.
  if (status) status = defaults.synchronize();
  if (!status) Runtime::current().log("pf: recent documents not saved: " + status.message);
}

// --- errors

void DocumentController::presentError(const std::string& error) {
  // willPresentError can reword the message, or silence it by returning an empty one.
  std::string message = willPresentError(error);
  if (message.empty()) return;
  auto alert = make<Alert>();
  alert->setMessageText(ui_detail::fromUtf8(message));
  (void)alert->runModal();
}

const MethodTable& DocumentController::classMethods() {
  // Lists the actions that can be sent by name, chained to the Responder table for the inherited
  // ones.
  static const auto t =
      MethodTable::of<DocumentController>(Responder::classMethods())
          .action("openDocument:", &DocumentController::openDocument)
          .action("newDocument:", &DocumentController::newDocument)
          .action("clearRecentDocuments:", &DocumentController::clearRecentDocuments);
  return t;
}

const MethodTable& DocumentController::methods() const {
  return classMethods();
}

}  // namespace pf
