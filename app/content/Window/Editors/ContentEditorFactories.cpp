// The editor half of the filter and connection factories: opening editors from names and
// paths, the Tools menu's New and Edit items, and the list of open editors that the
// document list does not hold.
#include <filesystem>
#include <optional>
#include <string>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/ConnectionDocumentFactory.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/FilterDocumentFactory.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/FileInfo.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"

namespace fs = std::filesystem;

namespace {

using Registry = std::multimap<pf::String, pf::Ref<ContentEditorDocument>>;

// The preference is synchronised before each read. A null value comes back as empty text, because
// a std::wstring must not be built from a null pointer.
std::wstring PrefValue(Common::CPrefString& pref) {
  pref.Synch();
  const wchar_t* value = pref;
  return value ? value : L"";
}

// The current item: the last-used file name without its extension.
pf::String CurrentItemOf(Common::CPrefString& lastUsed) {
  // Only the last extension is cut: "Sales.2.ozf" gives "Sales.2". An empty preference gives an
  // empty name, and so does a name that cannot be turned back from UTF-8.
  const std::wstring file = PrefValue(lastUsed);
  const fs::path stem = fs::path(pf::wideToUtf8Replacing(file)).stem();
  return pf::String::fromUtf8(stem.string()).value_or(pf::String());
}

// Asks the service for the path of a named item. A null service, an empty name, a non-zero result
// and a missing path text all come back as none, so callers have a single failure to test.
template <class Service>
std::optional<std::wstring> FoundPath(Service* service, const pf::String& name) {
  if (!service || name.empty()) return std::nullopt;
  Ovalith::CBasePtr<Service> held(service);
  Ovalith::CBasePtr<HVServices::IWideString> path;
  const std::wstring wide = Common::WideText(name);
  if (service->FindByName(wide.c_str(), path.Out()) != 0 || !path || !path->c_str())
    return std::nullopt;
  // The text is copied because the string object that owns it is let go when the function returns.
  return std::wstring(path->c_str());
}

// The file a name or a path of an edit request stands for; none when there is none.
template <class Service>
std::optional<fs::path> FileToEdit(Service* service, const pf::String& nameOrPath,
                                   Common::CPrefString& folder, const char* extension) {
  // Anything with a folder part is taken as a path and returned without checking that it exists:
  // "/a/Sales.ozf" has the parent "/a", while "Sales" has none and goes to the service.
  const fs::path given(nameOrPath.utf8().value_or(std::string()));
  if (!given.parent_path().empty()) return given;
  const std::optional<std::wstring> found = FoundPath(service, nameOrPath);
  // A name the service does not know ends here; the user's folder is tried only for a name it does
  // know.
  if (!found) return std::nullopt;
  const fs::path file(pf::wideToUtf8Replacing(*found));
  const std::optional<pf::FileInfo> info = pf::FileInfo::of(file.string());
  // A missing file and a folder of that name both fall through. There the extension is appended,
  // not substituted, so "Sales.2" becomes "Sales.2.ozf" and keeps its ".2".
  if (info && !info->isFolder()) return file;
  // Known by name, but gone: the file of that name in the user's folder.
  return fs::path(pf::wideToUtf8Replacing(PrefValue(folder))) / (given.string() + "." + extension);
}

// Brings the file's open editor to the front or makes a new one. Two lists have to be searched,
// since an editor that began untitled is held by the factory's registry and not by the document
// controller.
template <class Document>
pf::Document* OpenEditor(const std::optional<fs::path>& file, Common::CPrefString& lastUsed,
                         const Registry& registered) {
  // The preference changes before anything is opened, and a request that led to no file clears it.
  // It keeps the file name with its extension; CurrentItemOf cuts that off for display.
  lastUsed = file ? pf::utf8ToWideReplacing(file->filename().string()) : std::wstring();
  if (!file) return nullptr;
  const pf::String path = pf::String::fromUtf8(file->string()).value_or(pf::String());
  pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
  // One editor a file: an open one comes to the front.
  if (dc)
    if (pf::Document* open = dc->documentForFileName(path)) {
      open->showWindows();
      return open;
    }
  // The comparison uses the editor's present file name, not the registry key, which is the display
  // name from the time of registration.
  for (const auto& [name, editor] : registered)
    if (editor->fileName() == path) {
      editor->showWindows();
      return editor.get();
    }
  // An editor opened from a file goes to the document controller when there is one; it is not
  // entered in the registry.
  pf::Ref<Document> document = Document::initWithContentsOfFile_ofType(path, Document::kFileType);
  document->makeWindowControllers();
  if (dc) dc->addDocument(document);
  return document.get();
}

// Without a service the item stays enabled with its title untouched. Otherwise the last-used file
// must still be found: the lookup takes the stored name, such as "Sales.ozf", while the title
// shows the current item, "Sales". When the lookup fails, the earlier title stays.
template <class Service>
bool ValidateEditItem(pf::MenuItem& item, Service* service, Common::CPrefString& lastUsed,
                      const pf::String& current) {
  if (!service) return true;
  if (!FoundPath(service, pf::String::fromWide(PrefValue(lastUsed)).value_or(pf::String())))
    return false;
  item.setTitle(pf::String::format(Common::localized("EditCurrentItem"), current));
  return true;
}

// A null editor is ignored and an editor is entered only once. The check compares pointers because
// the display name may have changed since the first call; the multimap lets several editors share
// one name.
void Register(Registry& registry, ContentEditorDocument* editor) {
  if (!editor) return;
  for (const auto& [name, held] : registry)
    if (held.get() == editor) return;
  registry.emplace(editor->displayName(), pf::Ref<ContentEditorDocument>(editor));
}

// Matches by pointer, so an editor renamed since registration is still found. This drops the
// registry's reference, so a caller that goes on using the editor needs one of its own.
void Unregister(Registry& registry, ContentEditorDocument* editor) {
  std::erase_if(registry, [editor](const auto& entry) { return entry.second.get() == editor; });
}

// Asks each editor for its display name of the moment instead of looking up the key. If several
// share the name, the first in key order is returned.
ContentEditorDocument* Registered(const Registry& registry, const pf::String& displayName) {
  for (const auto& [name, editor] : registry)
    if (editor->displayName() == displayName) return editor.get();
  return nullptr;
}

}  // namespace

// --- filters

void FilterDocumentFactory::observeEditing() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  // The notification's object carries the name or path as text, and other kinds of object are
  // ignored. Text that is not valid UTF-8 becomes an empty name, which opens nothing and clears
  // the last-used filter. The handler captures this, so the factory must outlive the observation.
  centre.addObserver(this, "EditSelectedFilter", pf::Value(), [this](const pf::Notification& n) {
    if (const std::string* text = n.object().ifString())
      (void)doEditFilterNotification(pf::String::fromUtf8(*text).value_or(pf::String()));
  });
}

// The new document has no file yet, so it goes into the registry, whose reference keeps it alive
// once the local one is gone.
void FilterDocumentFactory::newFilterDoc(pf::Object*) {
  auto document = pf::make<FilterEditorDocument>();
  (void)document->OnNewDocument();
  document->makeWindowControllers();
  registerFilterDoc(document.get());
}

// Opens nothing itself: the name is posted and the handler set up in observeEditing does the work,
// so that must have run first.
void FilterDocumentFactory::recentFilterDoc(pf::Object*) {
  pf::NotificationCenter::defaultCenter().post("EditSelectedFilter",
                                               pf::Value(currentItem().displayUtf8()));
}

bool FilterDocumentFactory::validateMenuItem(pf::MenuItem& item) {
  // Items with another action are always enabled.
  if (item.action() != pf::Selector("recentFilterDoc:")) return true;
  return ValidateEditItem(item, GetFilterService(), Common::Preferences::strLastFilter,
                          currentItem());
}

// Returns null when the request leads to no file.
pf::Document* FilterDocumentFactory::doEditFilterNotification(const pf::String& nameOrPath) {
  return OpenEditor<FilterEditorDocument>(
      FileToEdit(GetFilterService(), nameOrPath, Common::Preferences::strFiltersFolder, "ozf"),
      Common::Preferences::strLastFilter, m_registeredEditors);
}

void FilterDocumentFactory::registerFilterDoc(ContentEditorDocument* editor) {
  Register(m_registeredEditors, editor);
}

void FilterDocumentFactory::unRegisterFilterDoc(ContentEditorDocument* editor) {
  Unregister(m_registeredEditors, editor);
}

ContentEditorDocument* FilterDocumentFactory::registeredDoc(const pf::String& displayName) const {
  return Registered(m_registeredEditors, displayName);
}

// The table is built once, on the first call, and extends that of pf::Object. The action name here
// must stay equal to the one validateMenuItem compares, or the Edit item would never be checked or
// retitled.
const pf::MethodTable& FilterDocumentFactory::methods() const {
  static const auto t = pf::MethodTable::of<FilterDocumentFactory>(pf::Object::classMethods())
                            .action("newFilterDoc:", &FilterDocumentFactory::newFilterDoc)
                            .action("recentFilterDoc:", &FilterDocumentFactory::recentFilterDoc)
                            .method("validateMenuItem:", &FilterDocumentFactory::validateMenuItem);
  return t;
}

// --- connections

void ConnectionDocumentFactory::observeEditing() {
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  centre.addObserver(
      this, "EditSelectedConnection", pf::Value(), [this](const pf::Notification& n) {
        // The same rules as for filters: only text is accepted, and an empty name clears the
        // last-used connection.
        if (const std::string* text = n.object().ifString())
          (void)doEditConnectionNotification(pf::String::fromUtf8(*text).value_or(pf::String()));
      });
}

void ConnectionDocumentFactory::newConnectionDoc(pf::Object*) {
  auto document = pf::make<ConnectionEditorDocument>();
  (void)document->OnNewDocument();
  document->makeWindowControllers();
  // Registration keeps the untitled connection alive after this function returns.
  registerConnectionDoc(document.get());
}

void ConnectionDocumentFactory::recentConnectionDoc(pf::Object*) {
  pf::NotificationCenter::defaultCenter().post("EditSelectedConnection",
                                               pf::Value(currentItem().displayUtf8()));
}

bool ConnectionDocumentFactory::validateMenuItem(pf::MenuItem& item) {
  if (item.action() != pf::Selector("recentConnectionDoc:")) return true;
  return ValidateEditItem(item, GetConnectionService(), Common::Preferences::strLastConnection,
                          CurrentItemOf(Common::Preferences::strLastConnection));
}

// A known name whose file is gone leads to the connections folder: "Sales" becomes "Sales.ozz"
// there.
pf::Document* ConnectionDocumentFactory::doEditConnectionNotification(
    const pf::String& nameOrPath) {
  return OpenEditor<ConnectionEditorDocument>(
      FileToEdit(GetConnectionService(), nameOrPath, Common::Preferences::strConnectionsFolder,
                 "ozz"),
      Common::Preferences::strLastConnection, m_registeredEditors);
}

void ConnectionDocumentFactory::registerConnectionDoc(ContentEditorDocument* editor) {
  Register(m_registeredEditors, editor);
}

void ConnectionDocumentFactory::unRegisterConnectionDoc(ContentEditorDocument* editor) {
  Unregister(m_registeredEditors, editor);
}

ContentEditorDocument* ConnectionDocumentFactory::registeredDoc(
    const pf::String& displayName) const {
  return Registered(m_registeredEditors, displayName);
}

// As with filters, the "recentConnectionDoc:" entry and the comparison in validateMenuItem must
// change together.
const pf::MethodTable& ConnectionDocumentFactory::methods() const {
  static const auto t =
      pf::MethodTable::of<ConnectionDocumentFactory>(pf::Object::classMethods())
          .action("newConnectionDoc:", &ConnectionDocumentFactory::newConnectionDoc)
          .action("recentConnectionDoc:", &ConnectionDocumentFactory::recentConnectionDoc)
          .method("validateMenuItem:", &ConnectionDocumentFactory::validateMenuItem);
  return t;
}
