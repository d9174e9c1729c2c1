/*
 * Declares the calls that ILibraryWindowCallbackImp makes on a window once it has found it by key.
 * The callback reaches this interface by dynamic_cast from a pf::Object, so a window class has to
 * derive from both. Implementations may throw: the callback catches it and answers kErrGeneric, or
 * 0 where the result is a plain number. Names arrive either as pf::String, already converted, or
 * as raw const char*, which may be null.
 */
#pragma once

#include <cstdint>

#include "HVServices/IUIDatabase.h"
#include "HVServices/Types.h"
#include "pf/String.h"

namespace HVServices {
// Forward declarations are enough, as these types appear here only as pointers.
class IDatabase;
class IFindFullTextCallback;
class IRecordList;
}  // namespace HVServices

namespace Refloom {

// What a library window does for the engine, as its reference list view forwards it to
// the window's document. Codes are the engine's (0 success).
class ILibraryWindowProtocol {
 public:
  using HVResult = HVServices::HVResult;
  using IRecordList = HVServices::IRecordList;

  virtual ~ILibraryWindowProtocol() = default;

  // The callback holds its own references to both lists only until this returns, so an
  // implementation that keeps a list longer needs a reference of its own.
  virtual HVResult display_selecting(IRecordList* records, IRecordList* selection) = 0;
  // The records of that kind, with one reference, in `records` (releasing what it held).
  virtual HVResult getRecords_ofType(IRecordList** records,
                                     HVServices::IUIDatabase::RecordType type) = 0;
  virtual HVResult getDatabase(HVServices::IDatabase** database) = 0;
  // The name is empty, never null, when the engine gave none or gave text that could not be
  // converted.
  virtual HVResult display_asGroup_ofType(IRecordList* records, const pf::String& name,
                                          std::int64_t type) = 0;
  virtual HVResult refresh_with(std::int32_t kind, IRecordList* records) = 0;
  virtual HVResult postGroup_groupName_bRename_pRecords_bSort_szGroupSetID(
      std::int64_t group, const pf::String& groupName, bool rename, IRecordList* records, bool sort,
      const char* groupSetId) = 0;
  virtual HVResult postSmartGroup_szSearchSpecXML_bRename_pRecords_szGroupSetID(
      const pf::String& name, const char* searchSpecXml, bool rename, IRecordList* records,
      const char* groupSetId) = 0;
  virtual HVResult postAutoGroup_pRecords_icon_iconLarge(const pf::String& name,
                                                         IRecordList* records, std::int64_t icon,
                                                         std::int64_t iconLarge) = 0;
  virtual HVResult closeDatabase() = 0;
  // Takes the engine's bytes as they came, so converting the name and handling null are left to
  // the implementation.
  virtual HVResult deleteAutoGroup(const char* name) = 0;
  // The result is an order, not a code; the callback also reports 0 when no window is found.
  virtual std::int64_t getGroupPanelSortOrder() = 0;
  virtual HVResult postAutoGroupWithIconRule_pRecords_szExt(const char* name, IRecordList* records,
                                                            const char* extension) = 0;
  virtual HVResult startFindFullText(IRecordList* records) = 0;
  // The parameter order matches StartFindFullTextSession in the callback, which forwards the
  // arguments one by one; change both together.
  virtual HVResult
  startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
      IRecordList* records, const char* openURLResolver, const char* authenticationURL,
      const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
      HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) = 0;
  virtual std::int64_t sendControllerNotification_pParams_bDefer(
      std::int64_t code, HVServices::ParameterVector* params, bool defer) = 0;
};

}  // namespace Refloom
