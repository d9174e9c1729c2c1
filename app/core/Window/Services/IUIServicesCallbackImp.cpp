/*
 * Carries out what the engine asks of the user interface: locking it, opening libraries, finding
 * window callbacks, listing styles and showing alerts. Requests are routed to the application's
 * documents, to the shared lock window or to the replaceable functions in UIServicesParts. The
 * methods are noexcept, so their bodies catch exceptions, log them and return a failure value
 * instead of ending the program. Objects given through out-parameters carry a reference for the
 * caller, while OpenLibrary and CreateLibrary return borrowed pointers. OpenLibrary also sets a
 * flag that the next NotifyLibraryChanged uses up.
 */
#include "app/core/Application/IUIServicesCallbackImp.h"

#include <atomic>
#include <charconv>
#include <new>
#include <string>

#include "HVServices/IDatabaseList.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IStringImp.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Application/CPluginItem.h"
#include "app/core/Application/OZLibraryDocumentProtocol.h"
#include "app/core/Application/OpenLibraries.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Penwise/PenwiseInstanceManager.h"
#include "app/core/Penwise/PenwiseLink.h"
#include "app/core/Penwise/SendAE2Addin.h"
#include "app/core/Services/CreateProgressCallback.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/LibraryDocumentLookup.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/Services/LibraryDocumentRequests.h"
#include "app/core/Window/Services/UILockProgressWindow.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/Bundle.h"
#include "pf/HelpBook.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/UserDefaults.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace Refloom {

using HVServices::HVResult;
using HVServices::kErrGeneric;
using HVServices::kErrNullParameter;
using HVServices::kNoError;

namespace {

// Counts the instances alive: raised by the constructor, lowered by the destructor and read by
// LiveInstances. Being atomic, it stays right when instances come and go on different threads.
std::atomic<std::int64_t> g_live{0};

// The platform's modifier bits for the classic ones the add-in's bindings use.
constexpr std::uint64_t kCommandKey = 0x100000, kShiftKey = 0x20000, kOptionKey = 0x80000,
                        kControlKey = 0x40000, kFunctionKey = 0x800000;

// Null and text that cannot be converted both become the empty string, so callers need no check of
// their own before converting.
pf::String fromUtf8(const char* text) {
  return pf::String::fromUtf8(text ? text : "").value_or(pf::String());
}

pf::String fromWide(const wchar_t* text) {
  return pf::String::fromWide(text ? text : L"").value_or(pf::String());
}

using Common::localized;

// Hands a new object to an out-parameter, releasing what it held.
template <class T, class U>
void giveOut(T** out, U* object) {
  // The caller must have set *out to null or to an object it holds a reference to, because a
  // non-null value is released here. A null object simply clears *out.
  if (!out) return;
  // The new reference is taken before the old one is released. If both are the same object with a
  // single reference, the other order would destroy it first.
  if (object) object->AddRef();
  if (*out) (*out)->Release();
  *out = object;
}

// Keeps the document controller's order, from which GetSelectedRecords takes the first entry.
// Without a controller the list is empty.
std::vector<pf::Document*> libraryDocuments() {
  std::vector<pf::Document*> out;
  if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny())
    for (pf::Document* doc : dc->orderedDocuments())
      if (dynamic_cast<OZLibraryDocumentProtocol*>(doc)) out.push_back(doc);
  return out;
}

HVResult openDatabases(HVServices::IDatabaseList** list) {
  try {
    HVServices::IDatabaseService* service = GetDatabaseService();
    Ovalith::CBasePtr<HVServices::IDatabaseList> made;
    if (!service || service->CreateDatabaseList(made.Out()) != 0 || !made) return kErrGeneric;
    // Libraries without a database are skipped, and the result of adding one is ignored, so a
    // single library that cannot be added does not fail the whole list.
    for (pf::Document* doc : libraryDocuments())
      if (auto database = dynamic_cast<OZLibraryDocumentProtocol*>(doc)->getDatabase())
        (void)made->AddDatabase(database.get());
    // Handed out only once filled; on the earlier error return the caller's pointer is untouched.
    giveOut(list, made.get());
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

// Reads a setting that may be stored as text, an integer or a boolean. Absent settings and other
// kinds count as off.
bool userDefaultIsOn(const char* key) {
  auto value = pf::UserDefaults::standard().objectForKey(key);
  if (!value) return false;
  if (value->isString()) {
    const std::string& text = value->stringValue();
    long long number = 0;
    // Only the integer at the start of the text counts: "1" and "12abc" are on, "0" is off, and
    // text that does not begin with an integer, or whose number overflows, is off.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && number != 0;
  }
  if (value->isInteger()) return value->integerValue() != 0;
  if (value->isBool()) return value->boolValue();
  return false;
}

}  // namespace

IUIServicesCallbackImp::IUIServicesCallbackImp() {
  ++g_live;
}

IUIServicesCallbackImp::~IUIServicesCallbackImp() {
  --g_live;
}

std::int64_t IUIServicesCallbackImp::LiveInstances() noexcept {
  return g_live.load();
}

IUIServicesCallbackImp* IUIServicesCallbackImp::CreateInstance(std::int32_t) noexcept {
  // The non-throwing form gives null when memory runs out; a throwing one would end the program,
  // as this method is noexcept.
  return new (std::nothrow) IUIServicesCallbackImp();
}

// --- Tools menu

HVResult IUIServicesCallbackImp::AddToolsMenuItem(
    const char* title, HVServices::IUIServiceNotifyCallback* callback) noexcept {
  try {
    CPluginItem item;
    // A std::string must not be built from a null pointer, so a missing title becomes an empty
    // one.
    item.title = title ? title : "";
    item.callback = callback;
    gPluginItems.push_back(std::move(item));
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

// --- user-interface lock

bool IUIServicesCallbackImp::LockUI(const char* prompt) noexcept {
  try {
    // A reference to the shared slot, not a copy: assigning to it below is what makes the lock
    // visible to the other lock methods.
    pf::Ref<UILockProgressWindow>& lock = UILockProgressWindow::current();
    // Locks do not nest. UnlockUI ends whichever lock is in the slot, so a caller that gets false
    // here has nothing of its own to unlock.
    if (lock) return false;
    lock = pf::make<UILockProgressWindow>(fromUtf8(prompt));
    lock->beginProgressNoCancel();
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

HVResult IUIServicesCallbackImp::UnlockUI() noexcept {
  try {
    pf::Ref<UILockProgressWindow>& lock = UILockProgressWindow::current();
    if (!lock) return kErrGeneric;
    // The local reference keeps the window alive after the slot is emptied. Emptying it first
    // means that code run by endProgress already sees the interface as unlocked, and that an
    // exception there leaves no stale lock behind.
    pf::Ref<UILockProgressWindow> ending = lock;
    lock.reset();
    ending->endProgress();
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

void IUIServicesCallbackImp::AnimateLock() noexcept {
  try {
    // A copy of the reference, so the window survives checkProgress even if an unlock empties the
    // slot meanwhile.
    if (pf::Ref<UILockProgressWindow> lock = UILockProgressWindow::current())
      (void)lock->checkProgress();
  } catch (...) {
    Common::LogCaughtOnce();
  }
}

bool IUIServicesCallbackImp::LockUIFromExternalApp(const char* prompt) noexcept {
  try {
    if (!LockUI(prompt)) return false;
    // Held by a local reference because UnlockUIFromExternalApp empties the shared slot while the
    // modal loop may still be running on this window.
    pf::Ref<UILockProgressWindow> lock = UILockProgressWindow::current();
    if (lock) (void)lock->runModalLoop();
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

HVResult IUIServicesCallbackImp::UnlockUIFromExternalApp() noexcept {
  try {
    pf::Ref<UILockProgressWindow>& lock = UILockProgressWindow::current();
    if (!lock) return kErrGeneric;
    pf::Ref<UILockProgressWindow> ending = lock;
    lock.reset();
    // Ends the loop started by LockUIFromExternalApp before closing the progress display. UnlockUI
    // has no such step, so a lock taken for an external application has to be released through
    // this method.
    ending->endModalLoop(pf::ModalResponseStop);
    ending->endProgress();
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

std::int32_t IUIServicesCallbackImp::ProcessEvents() noexcept {
  try {
    pf::RunLoop& loop = pf::Runtime::current().mainRunLoop();
    pf::RunResult result;
    // Repeats with a zero timeout as long as a pass reports a handled source, so waiting work is
    // drained without blocking for more. The number returned is the result that stopped the loop,
    // not a count of events.
    do {
      result = loop.runOnce(pf::RunLoop::Default, 0, true);
    } while (result == pf::RunResult::HandledSource);
    return static_cast<std::int32_t>(result);
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
}

void IUIServicesCallbackImp::ActivateApp() noexcept {
  // Headless, the application is always the active one; a renderer raises its windows.
  try {
    // Does nothing when there is no application object or no main window.
    if (pf::Application* app = pf::Application::sharedIfAny())
      if (pf::Window* main = app->mainWindow()) main->orderFront();
  } catch (...) {
    Common::LogCaught();
  }
}

void IUIServicesCallbackImp::Help(std::int32_t topic) noexcept {
  try {
    pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle();
    if (!main) return;
    // The topic number serves as the lookup key, so topic 42 is looked up as "42". An answer of
    // "TOC" opens the table of contents; other answers are taken as an anchor in the help book.
    const std::string anchor = Common::LocalizedText(std::to_string(topic), "TOC", "ContextMap");
    const std::string book = main->infoValue("CFBundleHelpBookName").stringValue();
    // Help that does not open is no failure of the engine's call.
    if (anchor == "TOC")
      (void)pf::HelpBook::showContents(book);
    else
      (void)pf::HelpBook::openAnchor(anchor, book);
  } catch (...) {
    Common::LogCaught();
  }
}

// --- window callbacks

bool IUIServicesCallbackImp::GetWindowCallback(std::int32_t type, std::int32_t where,
                                               IWindowCallback** callback, const char* databaseId,
                                               const char* path) noexcept {
  try {
    // The value of where sets the scope: below 2 nothing is searched, 3 looks only at the first
    // document, and 4 looks at all documents but also requires the database ID and path to match.
    // Other values take the first view of the right type in any document.
    if (where < 2) return false;
    pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
    if (!dc) return false;
    std::vector<pf::Document*> documents = dc->orderedDocuments();
    if (where == 3 && documents.size() > 1) documents.resize(1);
    const std::string id = databaseId ? databaseId : "";
    // Keeps a null path distinct from an empty one when it reaches matchID_andPath.
    const std::optional<std::string> wanted =
        path ? std::optional<std::string>(path) : std::nullopt;
    for (pf::Document* doc : documents) {
      auto* proxies = dynamic_cast<OZProxyDocumentProtocol*>(doc);
      if (!proxies) continue;
      for (pf::Object* view : proxies->getOZViews()) {
        // Keeps the view alive while its type, match and callback are asked for.
        pf::Ref<pf::Object> keep(view);
        auto* proxy = dynamic_cast<OZProxyProtocol*>(view);
        if (!proxy || proxy->getType() != type) continue;
        if (where == 4 && !proxy->matchID_andPath(id, wanted)) continue;
        (void)proxy->getCallback(callback);
        // True means that a matching view was found; the result of getCallback itself is not
        // reported. The search ends with the first match.
        return true;
      }
    }
    return false;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// --- libraries

HVServices::IDatabase* IUIServicesCallbackImp::OpenLibrary(const wchar_t* path) noexcept {
  try {
    if (!path || !*path) return nullptr;
    pf::Ref<pf::Document> doc =
        pf::DocumentController::shared().openDocumentWithContentsOfFile_display(fromWide(path),
                                                                                true);
    if (!doc) return nullptr;
    // Set once the document has opened, before it is known to be a library. NotifyLibraryChanged
    // reads and clears it.
    m_openedOnRequest = true;
    auto* library = dynamic_cast<OZLibraryDocumentProtocol*>(doc.get());
    // Borrowed: the document keeps the library open while its window is.
    return library ? library->getDatabase().get() : nullptr;
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

HVServices::IDatabase* IUIServicesCallbackImp::CreateLibrary(const wchar_t* path) noexcept {
  try {
    HVServices::IDatabaseService* service = GetDatabaseService();
    // The conversion accepts a null path, so it may come before the null check on the next line.
    const auto utf8 = fromWide(path).utf8();
    if (!service || !path || !utf8 || utf8->empty()) return nullptr;
    Ovalith::CBasePtr<HVServices::IDatabase> made;
    if (service->CreateDatabase(utf8->c_str(), 0, made.Out()) != 0 || !made) return nullptr;
    (void)made->Close();
    // The new database is closed and let go before OpenLibrary opens the file again as a document,
    // so the pointer returned belongs to that document and not to this creation step. If the
    // opening fails, the result is null but the created file remains.
    made.reset();
    return OpenLibrary(path);
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

HVResult IUIServicesCallbackImp::OpenDatabase(const char* path,
                                              HVServices::IString** openedPath) noexcept {
  try {
    // Released and cleared on entry, so a failure, or a document without a file path, leaves the
    // caller with null and not with an old string.
    if (openedPath && *openedPath) {
      (*openedPath)->Release();
      *openedPath = nullptr;
    }
    if (!path || !*path) return kErrGeneric;
    pf::Ref<pf::Document> doc =
        pf::DocumentController::shared().openDocumentWithContentsOfFile_display(fromUtf8(path),
                                                                                true);
    if (!doc) return kErrGeneric;
    // The engine reads narrow paths as UTF-8: every character of the path survives.
    if (doc->fileURL())
      if (auto file = doc->fileURL()->filePath())
        giveOut(openedPath, HVServices::IStringImp::CreateInstance(file->c_str()));
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

HVResult IUIServicesCallbackImp::GetOpenDatabases(HVServices::IDatabaseList** list) noexcept {
  return openDatabases(list);
}

HVResult IUIServicesCallbackImp::GetUserDatabases(HVServices::IDatabaseList** list) noexcept {
  // Answers with the same list as GetOpenDatabases: the databases of the library documents now
  // open.
  return openDatabases(list);
}

void IUIServicesCallbackImp::NotifyLibraryChanged() noexcept {
  try {
    // The first change after a library opened at the engine's request is that opening.
    if (!m_openedOnRequest) SendAE2Addin(kPNWSLibraryChanged);
  } catch (...) {
    Common::LogCaught();
  }
  // Stands outside the try block so that the flag is used up even when sending fails. After one
  // OpenLibrary the first notice is held back and the second goes to the add-in.
  m_openedOnRequest = false;
}

// --- records

void IUIServicesCallbackImp::OpenRecord(const char* recordKey) noexcept {
  try {
    if (!recordKey) return;
    // The leading :: selects the free function; without it the name would resolve to this class's
    // method, which takes an out-parameter.
    Ovalith::CBasePtr<HVServices::IDatabaseList> open = ::GetOpenDatabases();
    if (!open) return;
    Ovalith::CBasePtr<HVServices::IRecordList> records;
    // Each step needs the one before it: the list must exist to take the key, and must hold the
    // key to name its database. An error raised as a short ends the method through the silent
    // handler below.
    HVServices::FailOnError(open->CreateRecordList(records.Out()));
    HVServices::FailOnError(records->AddRecordKey(recordKey));
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    HVServices::FailOnError(records->GetRecordDatabase(recordKey, database.Out()));
    // The database leads back to the document that shows it. With no such document the cast gives
    // null and nothing is opened.
    pf::Ref<pf::Document> doc(IDatabaseToLibraryDocument(database.get()));
    if (auto* requests = dynamic_cast<LibraryDocumentRequests*>(doc.get()))
      requests->editPenwiseReferences(records.get());
  } catch (short) {
    // A record that cannot be found is no failure to report.
  } catch (...) {
    Common::LogCaught();
  }
}

void IUIServicesCallbackImp::DisplayRecordList(const wchar_t* libraryPath,
                                               HVServices::IRecordList* records,
                                               HVServices::IRecordList* selection) noexcept {
  try {
    pf::DocumentController* dc = pf::DocumentController::sharedIfAny();
    if (!dc || !libraryPath) return;
    pf::Ref<pf::Document> doc(dc->documentForFileName(fromWide(libraryPath)));
    // Holds both lists for as long as the document works with them.
    Ovalith::CBasePtr<HVServices::IRecordList> holdRecords(records), holdSelection(selection);
    if (auto* requests = dynamic_cast<LibraryDocumentRequests*>(doc.get()))
      requests->displayRecordList_selectedRecordList(records, selection);
  } catch (...) {
    Common::LogCaught();
  }
}

void IUIServicesCallbackImp::GetSelectedRecords(HVServices::IRecordList** records) noexcept {
  if (!records) return;
  try {
    std::vector<pf::Document*> libraries = libraryDocuments();
    if (!libraries.empty()) {
      // Only the first library is asked. If it does not support these requests, the caller
      // receives null, not the selection of a library further back.
      pf::Ref<pf::Document> front(libraries.front());
      Ovalith::CBasePtr<HVServices::IRecordList> selected;
      if (auto* requests = dynamic_cast<LibraryDocumentRequests*>(front.get()))
        selected = requests->GetSelectedRecordList();
      giveOut(records, selected.get());
      return;
    }
  } catch (...) {
    Common::LogCaught();
  }
  // Reached when no library is open or something threw, so a stale list is not left with the
  // caller. The cast is needed because giveOut cannot deduce its object type from a bare nullptr.
  giveOut(records, static_cast<HVServices::IRecordList*>(nullptr));
}

// --- output styles

bool IUIServicesCallbackImp::ValidateStyle(const char* styleName) noexcept {
  try {
    UIServicesParts& parts = UIServicesParts::shared();
    if (!styleName || !parts.resolveStylePath || !parts.readStyleInfo) return false;
    auto name = fromUtf8(styleName).wide();
    if (!name) return false;
    std::optional<std::wstring> path = parts.resolveStylePath(*name);
    // A style is valid only if its name resolves to a path and the information at that path can be
    // read; the second step runs only after the first succeeds.
    return path && parts.readStyleInfo(*path);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool IUIServicesCallbackImp::GetStyleList(HVServices::IString** folder,
                                          HVServices::IStringList** names,
                                          HVServices::IStringList** texts) noexcept {
  try {
    Ovalith::CBasePtr<HVServices::IStringList> nameList(
        HVServices::IStringListImp::CreateInstance());
    Ovalith::CBasePtr<HVServices::IStringList> textList(
        HVServices::IStringListImp::CreateInstance());
    if (!nameList || !textList) return false;
    // The lists are handed out while still empty and filled below through the same objects. If a
    // later step throws, the caller gets false but already holds these lists, perhaps partly
    // filled. Each of the three outputs may be null when not wanted.
    if (names) giveOut(names, nameList.get());
    if (texts) giveOut(texts, textList.get());
    UIServicesParts& parts = UIServicesParts::shared();
    std::vector<std::pair<std::wstring, std::wstring>> styles;
    if (parts.styleList) styles = parts.styleList();
    if (folder) {
      const std::wstring own = Common::Preferences::GetDefaultContentFilePath(L"Styles");
      const std::string utf8 = fromWide(own.c_str()).utf8().value_or(std::string());
      giveOut(folder, HVServices::IStringImp::CreateInstance(utf8.c_str()));
    }
    // Names go to the engine as UTF-8, as every narrow text it reads.
    for (const auto& [name, text] : styles) {
      // Both lists grow together, so entry i of one belongs to entry i of the other. A name that
      // cannot be converted is added as an empty string, which keeps the indexes aligned.
      nameList->push_back(fromWide(name.c_str()).utf8().value_or(std::string()).c_str());
      textList->push_back(fromWide(text.c_str()).utf8().value_or(std::string()).c_str());
    }
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool IUIServicesCallbackImp::GetStyleFavoritesList(HVServices::IStringList** list) noexcept {
  try {
    Ovalith::CBasePtr<HVServices::IStringList> made(HVServices::IStringListImp::CreateInstance());
    if (!made || !list) return false;
    UIServicesParts& parts = UIServicesParts::shared();
    if (parts.styleFavorites)
      for (const pf::String& name : parts.styleFavorites())
        made->push_back(name.utf8().value_or(std::string()).c_str());
    // Given out only after it is filled. Without a favourites function this is an empty list, and
    // the call still succeeds.
    giveOut(list, made.get());
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool IUIServicesCallbackImp::GetCurrentStyle(HVServices::IString** name) noexcept {
  try {
    UIServicesParts& parts = UIServicesParts::shared();
    const std::wstring current = parts.currentStyleName ? parts.currentStyleName() : L"";
    // With no current style the answer is false and the caller's string is left as it was.
    if (current.empty() || !name) return false;
    const std::string utf8 = fromWide(current.c_str()).utf8().value_or(std::string());
    giveOut(name, HVServices::IStringImp::CreateInstance(utf8.c_str()));
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void IUIServicesCallbackImp::SetCurrentStyle(const char* styleName) noexcept {
  try {
    if (!styleName) return;
    const pf::String name = fromUtf8(styleName);
    // Selecting a style also makes it a favourite. This comes before the two notices, so their
    // observers find the favourites already updated. The choice itself is announced only through
    // the second notice, which carries the style name.
    if (UIServicesParts& parts = UIServicesParts::shared(); parts.addStyleToFavorites)
      parts.addStyleToFavorites(name);
    pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
    centre.post("StyleFavoritesChanged", pf::Value(std::string(styleName)));
    centre.post("StyleSelectionChanged", pf::Value(std::string(styleName)));
  } catch (...) {
    Common::LogCaught();
  }
}

void IUIServicesCallbackImp::AddStyleToFavorites(const char* styleName) noexcept {
  try {
    if (!styleName) return;
    // Follows the same path as SetCurrentStyle but leaves out the selection notice, so the current
    // style does not change. The notice below is posted even if no favourites function is set.
    if (UIServicesParts& parts = UIServicesParts::shared(); parts.addStyleToFavorites)
      parts.addStyleToFavorites(fromUtf8(styleName));
    pf::NotificationCenter::defaultCenter().post("StyleFavoritesChanged",
                                                 pf::Value(std::string(styleName)));
  } catch (...) {
    Common::LogCaught();
  }
}

// --- preferences and the word-processor link

bool IUIServicesCallbackImp::GetPrefUpdateTermsDuringImport() noexcept {
  try {
    return userDefaultIsOn("termsUpdateDuringImportRefs");
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool IUIServicesCallbackImp::GetPrefUpdateTermsDuringDataEntry() noexcept {
  try {
    return userDefaultIsOn("termsUpdateDuringDataEntry");
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void IUIServicesCallbackImp::UpdatePenwiseKeyboardBindings(KeyboardBinding first,
                                                           KeyboardBinding second,
                                                           KeyboardBinding third,
                                                           KeyboardBinding fourth,
                                                           KeyboardBinding fifth) noexcept {
  try {
    pf::Application* app = pf::Application::sharedIfAny();
    pf::Menu* main = app ? app->mainMenu() : nullptr;
    // The menus are found by their exact titles; if either is missing, no shortcut is changed.
    pf::MenuItem* tools = main ? main->itemWithTitle(pf::String(u"Tools")) : nullptr;
    pf::MenuItem* penwise = tools && tools->submenu()
                                ? tools->submenu()->itemWithTitle(pf::String(u"Penwise"))
                                : nullptr;
    pf::Menu* commands = penwise ? penwise->submenu() : nullptr;
    if (!commands) return;
    const KeyboardBinding bindings[] = {first, second, third, fourth, fifth};
    // Bindings go by position: the first belongs to item 0, the fifth to item 4, so the order of
    // the submenu matters. A missing item is skipped without shifting the rest.
    for (long i = 0; i < 5; ++i) {
      pf::MenuItem* item = commands->itemAtIndex(i);
      if (!item) continue;
      const KeyboardBinding& b = bindings[i];
      // A character of 0 gives an empty key equivalent, which clears the shortcut.
      item->setKeyEquivalent(b.character ? std::u16string(1, static_cast<char16_t>(b.character))
                                         : std::u16string());
      // Built from zero for each item, so modifiers of an earlier binding do not linger. For
      // example 0x300 has the bits 0x100 and 0x200, giving 0x100000 | 0x20000 = 0x120000. Bits not
      // listed here are dropped.
      std::uint64_t mask = 0;
      if (b.modifiers & 0x100) mask |= kCommandKey;
      if (b.modifiers & 0x200) mask |= kShiftKey;
      if (b.modifiers & 0x800) mask |= kOptionKey;
      if (b.modifiers & 0x1000) mask |= kControlKey;
      if (b.modifiers & 0x20000) mask |= kFunctionKey;
      item->setKeyEquivalentModifierMask(mask);
    }
  } catch (...) {
    Common::LogCaught();
  }
}

void IUIServicesCallbackImp::OnPenwiseApplicationChanged() noexcept {
  try {
    PenwiseInstanceManager::sharedInstance().reset();
  } catch (...) {
    Common::LogCaught();
  }
}

bool IUIServicesCallbackImp::CanService() noexcept {
  try {
    pf::Application* app = pf::Application::sharedIfAny();
    // Without an application object there is no window that could be in the way.
    if (!app) return true;
    if (app->modalWindow()) return false;
    // A visible window blocks service only if both its title and its exact style match. A window
    // with the same title and one more style bit, such as a resizable one, does not count.
    for (pf::Window* w : app->windows())
      if (w->isVisible() && w->title() == pf::String(u"Refloom 9") &&
          w->styleMask() == (pf::WindowStyleTitled | pf::WindowStyleClosable))
        return false;
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// --- alerts

void IUIServicesCallbackImp::DisplayBasicAlert(const wchar_t* text) noexcept {
  try {
    (void)OZBasicAlert(pf::String(u"Refloom"), fromWide(text), std::nullopt, std::nullopt,
                       std::nullopt);
  } catch (...) {
    Common::LogCaught();
  }
}

bool IUIServicesCallbackImp::DisplayBasicLocalizedAlert(const wchar_t* key,
                                                        bool withCancel) noexcept {
  try {
    const std::string keyText = fromWide(key).utf8().value_or(std::string());
    auto alert = pf::make<pf::Alert>();
    (void)alert->addButtonWithTitle(localized("OK"));
    // The buttons must be added in this order: OK comes first, so AlertFirstButtonReturn below
    // stands for OK, and Cancel gives false.
    if (withCancel) (void)alert->addButtonWithTitle(localized("Cancel"));
    alert->setMessageText(pf::String(u"Refloom"));
    alert->setInformativeText(Common::PlatformText(Common::LocalizedText(keyText)));
    return alert->runModal() == pf::AlertFirstButtonReturn;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// --- other operations

HVResult IUIServicesCallbackImp::RegisterGroupSetCallback(
    const char* groupSetId, HVServices::IGroupSetCallback* callback) noexcept {
  try {
    UIServicesParts& parts = UIServicesParts::shared();
    // No registering function, a refusal by it and an exception all end in the same error code, so
    // the caller cannot tell them apart.
    if (parts.registerGroupSetCallback && parts.registerGroupSetCallback(groupSetId, callback))
      return kNoError;
    return kErrNullParameter;
  } catch (...) {
    Common::LogCaught();
    return kErrNullParameter;
  }
}

HVResult IUIServicesCallbackImp::ComputeChecksum(const char* path,
                                                 std::uint64_t* checksum) noexcept {
  try {
    UIServicesParts& parts = UIServicesParts::shared();
    if (!path || !checksum || !parts.computeChecksum) return kErrGeneric;
    // The value has 32 bits and is widened for the caller, so the upper half of *checksum is zero:
    // 0xFFFFFFFF arrives as 0x00000000FFFFFFFF. On failure *checksum is not written.
    std::optional<std::uint32_t> crc = parts.computeChecksum(path);
    if (!crc) return kErrGeneric;
    *checksum = *crc;
    return kNoError;
  } catch (...) {
    Common::LogCaught();
    return kErrGeneric;
  }
}

HVServices::IProgress* IUIServicesCallbackImp::GetProgressDialog() noexcept {
  // Nothing is caught here, so CreateProgressCallback must not let an exception out: this method
  // is noexcept and the program would end.
  return CreateProgressCallback();
}

}  // namespace Refloom
