#pragma once

#include <string>

#include "Ovalith/CBaseObject.h"
#include "Refloom/ILibraryWindowCallback.h"

namespace Refloom {

class ILibraryWindowProtocol;

// The engine's handle on a library window. It holds only the window's proxy key and
// finds the window again on every call, so it stays safe to call after the window has
// closed: code operations then answer 23008, the others 0.
class ILibraryWindowCallbackImp : public Ovalith::CBaseObject<ILibraryWindowCallback> {
 public:
  // A new object holding a copy of the key, with a count of 0; null when memory runs out.
  static ILibraryWindowCallbackImp* CreateInstance(const char* proxyKey) noexcept;

  using HVResult = HVServices::HVResult;
  using IRecordList = HVServices::IRecordList;

  std::int32_t GetType() noexcept override;
  HVResult Display(IRecordList* records, IRecordList* selection) noexcept override;
  HVResult GetRecords(HVServices::IUIDatabase::RecordType recordType,
                      IRecordList** records) noexcept override;
  HVResult GetDatabase(HVServices::IDatabase** database) noexcept override;
  HVResult DisplayAsGroup(std::int64_t groupType, const char* name,
                          IRecordList* records) noexcept override;
  HVResult Refresh(std::int32_t kind, IRecordList* records) noexcept override;
  HVResult PostGroup(std::int64_t group, const char* groupName, bool rename, IRecordList* records,
                     bool sort, const char* groupSetId) noexcept override;
  HVResult PostSmartGroup(const char* name, const char* searchSpecXml, bool rename,
                          IRecordList* records, const char* groupSetId) noexcept override;
  HVResult PostAutoGroup(const char* name, IRecordList* records, std::int64_t icon,
                         std::int64_t iconLarge) noexcept override;
  HVResult CloseDatabase() noexcept override;
  HVResult DeleteAutoGroup(const char* name) noexcept override;
  std::int64_t GetGroupPanelSortOrder() noexcept override;
  HVResult PostAutoGroupWithIconRule(const char* name, IRecordList* records,
                                     const char* extension) noexcept override;
  HVResult StartFindFullText(IRecordList* records) noexcept override;
  HVResult StartFindFullTextSession(IRecordList* records, const char* openURLResolver,
                                    const char* authenticationURL, const char* ozWebServer,
                                    std::uint64_t searchServices, std::uint64_t searchServicesMask,
                                    HVServices::IFindFullTextCallback* callback,
                                    std::uint64_t testMode) noexcept override;
  std::int64_t SendControllerNotification(std::int64_t code, HVServices::ParameterVector* params,
                                          bool defer) noexcept override;

  const std::string& proxyKey() const { return m_proxyKey; }

 protected:
  explicit ILibraryWindowCallbackImp(std::string key) : m_proxyKey(std::move(key)) {}

 private:
  // The window, found anew; null once it is gone.
  ILibraryWindowProtocol* window() const;
  template <class F>
  HVResult withWindow(F&& call) noexcept;

  std::string m_proxyKey;
};

}  // namespace Refloom
