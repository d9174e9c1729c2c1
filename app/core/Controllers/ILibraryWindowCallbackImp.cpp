/*
 * Turns calls on a reference-counted callback into calls on the window registered under a stored
 * proxy key. Most methods go through withWindow, which looks the window up, holds it for the
 * length of the call, and turns a missing window or an exception into a result code. The three
 * methods that return a plain number repeat the same lookup themselves and answer 0 instead. No
 * window pointer is kept between calls; the key is the only state, so two calls in a row may find
 * different windows, or none.
 */
#include "app/core/Controllers/ILibraryWindowCallbackImp.h"

#include <new>

#include "HVServices/IRecordList.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ILibraryWindowProtocol.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Ref.h"

namespace Refloom {

namespace {

// Null becomes empty text, and so do bytes that fromUtf8 cannot convert, so a bad name reaches the
// window as an empty one and the call still goes ahead.
pf::String platformText(const char* utf8) {
  return pf::String::fromUtf8(utf8 ? utf8 : "").value_or(pf::String());
}

// The window's object for one call: kept alive while it runs.
pf::Ref<pf::Object> findWindow(const std::string& key) {
  return pf::Ref<pf::Object>(OZProxyRegistry::proxyForKey(platformText(key.c_str())));
}

}  // namespace

ILibraryWindowCallbackImp* ILibraryWindowCallbackImp::CreateInstance(
    const char* proxyKey) noexcept {
  // The nothrow new covers only the object's own allocation. Building the std::string from the key
  // can still throw, hence the catch as well.
  try {
    // A null key is stored as "", because constructing a std::string from a null pointer is
    // undefined.
    return new (std::nothrow) ILibraryWindowCallbackImp(proxyKey ? proxyKey : "");
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

// Runs the given call on the window and passes its code back unchanged. The call is made before
// this returns, so the lambdas below may capture their parameters by reference.
template <class F>
HVServices::HVResult ILibraryWindowCallbackImp::withWindow(F&& call) noexcept {
  try {
    // The reference must outlive the call: the window pointer below is a bare view of the same
    // object, and the call may itself cause the window to be given up elsewhere.
    pf::Ref<pf::Object> keep = findWindow(m_proxyKey);
    // The cast gives null both when nothing is registered under the key and when the object found
    // is not a library window, so both cases end in kErrNoProperty.
    auto* window = dynamic_cast<ILibraryWindowProtocol*>(keep.get());
    if (!window) return HVServices::kErrNoProperty;
    return call(*window);
  } catch (...) {
    Common::LogCaught();
    return HVServices::kErrGeneric;
  }
}

std::int32_t ILibraryWindowCallbackImp::GetType() noexcept {
  try {
    pf::Ref<pf::Object> keep = findWindow(m_proxyKey);
    // The type is asked through OZProxyProtocol, not ILibraryWindowProtocol, so an object that
    // offers only the former can still answer here while withWindow would turn it down.
    auto* view = dynamic_cast<OZProxyProtocol*>(keep.get());
    return view ? view->getType() : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

HVServices::HVResult ILibraryWindowCallbackImp::Display(IRecordList* records,
                                                        IRecordList* selection) noexcept {
  // Holds a reference to both lists until the window has finished with them. They are taken before
  // the lookup, so they are released in the same way when there is no window.
  Ovalith::CBasePtr<IRecordList> holdRecords(records), holdSelection(selection);
  return withWindow(
      [&](ILibraryWindowProtocol& w) { return w.display_selecting(records, selection); });
}

HVServices::HVResult ILibraryWindowCallbackImp::GetRecords(
    HVServices::IUIDatabase::RecordType recordType, IRecordList** records) noexcept {
  // The protocol takes the output first and the type second, the reverse of this method. Without a
  // window the lambda never runs and *records keeps what it held.
  return withWindow(
      [&](ILibraryWindowProtocol& w) { return w.getRecords_ofType(records, recordType); });
}

HVServices::HVResult ILibraryWindowCallbackImp::GetDatabase(
    HVServices::IDatabase** database) noexcept {
  // As with GetRecords, *database is left untouched when there is no window, so a caller has to
  // look at the code before the pointer.
  return withWindow([&](ILibraryWindowProtocol& w) { return w.getDatabase(database); });
}

HVServices::HVResult ILibraryWindowCallbackImp::DisplayAsGroup(std::int64_t groupType,
                                                               const char* name,
                                                               IRecordList* records) noexcept {
  // The name is converted inside the lambda, so the work is done only when a window was found and
  // an exception from it is caught by withWindow. The other methods that convert a name rely on
  // the same thing.
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w.display_asGroup_ofType(records, platformText(name), groupType);
  });
}

HVServices::HVResult ILibraryWindowCallbackImp::Refresh(std::int32_t kind,
                                                        IRecordList* records) noexcept {
  return withWindow([&](ILibraryWindowProtocol& w) { return w.refresh_with(kind, records); });
}

HVServices::HVResult ILibraryWindowCallbackImp::PostGroup(std::int64_t group, const char* groupName,
                                                          bool rename, IRecordList* records,
                                                          bool sort,
                                                          const char* groupSetId) noexcept {
  // Only the group name becomes a platform string. The group set id is handed on as the pointer
  // received, null included.
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w.postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
        group, platformText(groupName), rename, records, sort, groupSetId);
  });
}

HVServices::HVResult ILibraryWindowCallbackImp::PostSmartGroup(const char* name,
                                                               const char* searchSpecXml,
                                                               bool rename, IRecordList* records,
                                                               const char* groupSetId) noexcept {
  // The search XML and the group set id are passed on as raw bytes; only the name is converted.
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w.postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
        platformText(name), searchSpecXml, rename, records, groupSetId);
  });
}

HVServices::HVResult ILibraryWindowCallbackImp::PostAutoGroup(const char* name,
                                                              IRecordList* records,
                                                              std::int64_t icon,
                                                              std::int64_t iconLarge) noexcept {
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w.postAutoGroup_pRecords_icon_iconLarge(platformText(name), records, icon, iconLarge);
  });
}

HVServices::HVResult ILibraryWindowCallbackImp::CloseDatabase() noexcept {
  return withWindow([&](ILibraryWindowProtocol& w) { return w.closeDatabase(); });
}

HVServices::HVResult ILibraryWindowCallbackImp::DeleteAutoGroup(const char* name) noexcept {
  // The name goes on unconverted here, unlike in the Post methods that take a platform string, so
  // a null name reaches the window as null.
  return withWindow([&](ILibraryWindowProtocol& w) { return w.deleteAutoGroup(name); });
}

// Cannot use withWindow, since the answer is a number and not a result code. A 0 may be the
// window's own answer, a missing window or a caught exception; callers cannot tell these apart.
std::int64_t ILibraryWindowCallbackImp::GetGroupPanelSortOrder() noexcept {
  try {
    pf::Ref<pf::Object> keep = findWindow(m_proxyKey);
    auto* window = dynamic_cast<ILibraryWindowProtocol*>(keep.get());
    return window ? window->getGroupPanelSortOrder() : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

HVServices::HVResult ILibraryWindowCallbackImp::PostAutoGroupWithIconRule(
    const char* name, IRecordList* records, const char* extension) noexcept {
  // Unlike PostAutoGroup, this passes the name as the raw pointer because the protocol method
  // takes const char*, so null is not turned into empty text.
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w.postAutoGroupWithIconRule_pRecords_szExt(name, records, extension);
  });
}

HVServices::HVResult ILibraryWindowCallbackImp::StartFindFullText(IRecordList* records) noexcept {
  return withWindow([&](ILibraryWindowProtocol& w) { return w.startFindFullText(records); });
}

HVServices::HVResult ILibraryWindowCallbackImp::StartFindFullTextSession(
    IRecordList* records, const char* openURLResolver, const char* authenticationURL,
    const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
    HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) noexcept {
  // The arguments keep their order. Three neighbouring strings share one type, and so do the two
  // search service values, so the compiler would not notice a swap.
  return withWindow([&](ILibraryWindowProtocol& w) {
    return w
        .startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
            records, openURLResolver, authenticationURL, ozWebServer, searchServices,
            searchServicesMask, callback, testMode);
  });
}

std::int64_t ILibraryWindowCallbackImp::SendControllerNotification(
    std::int64_t code, HVServices::ParameterVector* params, bool defer) noexcept {
  try {
    pf::Ref<pf::Object> keep = findWindow(m_proxyKey);
    auto* window = dynamic_cast<ILibraryWindowProtocol*>(keep.get());
    // The window's number is returned as it is, with no translation to a result code; 0 also
    // stands for a missing window.
    return window ? window->sendControllerNotification_pParams_bDefer(code, params, defer) : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

}  // namespace Refloom
