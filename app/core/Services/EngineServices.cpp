/*
 * Gives the rest of the program typed access to the engine's services. Each accessor goes through
 * the one request pointer and asks it for an id, either as a service or as an extension, and casts
 * the answer to the interface wanted. Without a request the plain accessors answer null, so
 * callers must check. GetReferenceTypeTable and GetTermLists go a step further and fetch an object
 * from a service, the first reporting a code and the second throwing it.
 */
#include "app/core/Services/EngineServices.h"

#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"

// Null until it is set from outside; until then the accessors have nothing to ask.
HVServices::IRequest* gGetRequestPointer = nullptr;
const char* const ozCoreName = "OZCore.bundle";

HVServices::IRequest* GetRequest() {
  return gGetRequestPointer;
}

namespace {

namespace ServiceID = HVServices::ServiceID;
namespace ExtensionID = HVServices::ExtensionID;

// Each id is served by an object of its interface, which derives from IBase
// alone, so the static cast is the engine's own object.
template <class I>
I* Service(std::int32_t id) {
  // The request is read on each call and nothing is kept here, so a changed pointer takes effect
  // at once.
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<I*>(request->GetService(id)) : nullptr;
}

// Same as Service but through GetExtension. Ids of the two kinds are not interchangeable: a
// ServiceID belongs with Service and an ExtensionID with this one.
template <class I>
I* Extension(std::int32_t id) {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<I*>(request->GetExtension(id)) : nullptr;
}

}  // namespace

HVServices::IDatabaseService* GetDatabaseService() {
  return Service<HVServices::IDatabaseService>(ServiceID::kDatabase);
}
HVServices::IFormatService* GetFormatService() {
  return Service<HVServices::IFormatService>(ServiceID::kFormat);
}
HVServices::IGeneralService* GetGeneralService() {
  return Service<HVServices::IGeneralService>(ServiceID::kGeneral);
}
HVServices::IProgress* GetProgressService() {
  return Service<HVServices::IProgress>(ServiceID::kProgress);
}
Refloom::IRecordParser* GetRecordParser() {
  return Extension<Refloom::IRecordParser>(ExtensionID::kRecordParser);
}
HVServices::IReferenceType* GetRefTypeService() {
  return Extension<HVServices::IReferenceType>(ExtensionID::kReferenceType);
}
Refloom::IDatabaseExtension* GetDatabaseExtension() {
  return Extension<Refloom::IDatabaseExtension>(ExtensionID::kDatabaseExtension);
}
Refloom::IUIServicesExtension* GetUIServiceExtension() {
  return Extension<Refloom::IUIServicesExtension>(ExtensionID::kUIServices);
}
Refloom::IRecordListExtension* GetRecordListExtension() {
  return Extension<Refloom::IRecordListExtension>(ExtensionID::kRecordList);
}
Refloom::IFilterService* GetFilterService() {
  return Extension<Refloom::IFilterService>(ExtensionID::kFilter);
}
Refloom::IConnectionService* GetConnectionService() {
  return Extension<Refloom::IConnectionService>(ExtensionID::kConnection);
}

Refloom::IRemoteDatabases* GetRemoteDatabases() {
  return Extension<Refloom::IRemoteDatabases>(ExtensionID::kRemoteDatabase);
}
Refloom::ISpecialTransformService* GetTransformService() {
  return Extension<Refloom::ISpecialTransformService>(ExtensionID::kTransform);
}
Refloom::IWordListService* GetWordListService() {
  return Extension<Refloom::IWordListService>(ExtensionID::kWordLists);
}
Refloom::IFormatRecordListService* GetFormatRecordListService() {
  return Extension<Refloom::IFormatRecordListService>(ExtensionID::kFormatRecordList);
}
Refloom::IPrefsService* GetPrefsService() {
  return Extension<Refloom::IPrefsService>(ExtensionID::kPrefs);
}
HVServices::IRegisterService* GetRegisterService() {
  return Extension<HVServices::IRegisterService>(ExtensionID::kRegister);
}
Refloom::IPdfFileService* GetPdfFileService() {
  return Extension<Refloom::IPdfFileService>(ExtensionID::kPdfFile);
}
Refloom::IRecordFigureExtension* GetRecordFigureExtension() {
  return Extension<Refloom::IRecordFigureExtension>(ExtensionID::kRecordFigure);
}
Refloom::IAttachmentsCursorExtension* GetAttachmentsCursorExtension() {
  return Extension<Refloom::IAttachmentsCursorExtension>(ExtensionID::kAttachmentsCursor);
}

// Hands the object over in an owning pointer instead of returning it raw; the caller's pointer is
// replaced, by null when there is no request.
void GetDatabaseScrap(Ovalith::CBasePtr<Refloom::IDatabaseScrap>& scrap) {
  scrap = Extension<Refloom::IDatabaseScrap>(ExtensionID::kDatabaseScrap);
}

void GetNotifyChangedStylesService(
    Ovalith::CBasePtr<Refloom::INotifyChangedStylesService>& service) {
  service = Extension<Refloom::INotifyChangedStylesService>(ExtensionID::kNotifyChangedStyles);
}

// The table returned is non-null exactly when the code is 0. The code goes to `why` if the caller
// passed one; nothing is thrown.
Ovalith::CBasePtr<HVServices::IReferenceTypeTable> GetReferenceTypeTable(
    HVServices::HVResult* why) {
  Ovalith::CBasePtr<HVServices::IReferenceTypeTable> table;
  // The answer that stands when there is no reference type service to ask.
  HVServices::HVResult code = HVServices::kErrNotImplemented;
  if (HVServices::IReferenceType* service = GetRefTypeService()) {
    code = service->GetReferenceTypeTable(table.Out());
    // A success without a table is turned into an error, so callers need not test for that case.
    if (code == 0 && !table) code = HVServices::kErrGeneric;
  }
  // Drops a table that came along with a failing code.
  if (code != 0) table.reset();
  if (why) *why = code;
  return table;
}

// Unlike the accessors above, never returns null: each failure is thrown as a short, so a handler
// must catch that type. The codes are thrown directly, without FailOnError.
Ovalith::CBasePtr<Refloom::ITermLists> GetTermLists(HVServices::IDatabase* database) {
  Ovalith::CBasePtr<Refloom::ITermLists> lists;
  if (!database) throw static_cast<short>(HVServices::kErrGeneric);
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) throw static_cast<short>(HVServices::kErrGeneric);
  // The owning pointer takes the out-parameter's reference, and releases it
  // if a throw leaves this function.
  const HVServices::HVResult code = extension->GetTermLists(database, lists.Out());
  if (code != 0) throw static_cast<short>(code);
  // Success without an object is treated as a failure too, which keeps the result non-null.
  if (!lists) throw static_cast<short>(HVServices::kErrGeneric);
  return lists;
}

namespace Common {

// Keeps the database service after the first successful call and holds a reference to it. From
// then on the request pointer is not looked at again, so a later change to it does not reach
// callers of this function.
HVServices::IDatabaseService* GetDatabaseService() {
  // Released by the static destructors; the engine outlives them.
  static Ovalith::CBasePtr<HVServices::IDatabaseService> cache;
  if (cache) return cache.get();
  if (!GetRequest()) return nullptr;
  // The leading :: picks the global accessor; without it the call would resolve to this function
  // and recurse.
  HVServices::IDatabaseService* service = ::GetDatabaseService();
  // The cache is null at this point, so a null service is not stored and the next call asks again.
  if (service != cache.get()) cache = service;
  return cache.get();
}

}  // namespace Common
