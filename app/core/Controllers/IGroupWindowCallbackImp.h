#pragma once

#include <string>

#include "Ovalith/CBaseObject.h"
#include "Refloom/IGroupWindowCallback.h"

namespace Refloom {

class IGroupWindowProtocol;

// The engine's handle on a library window's groups pane. It holds only the pane's proxy
// key and finds the pane again on every call, so it stays safe to call after the window
// has closed: code operations then answer 23008, GetType 0 and the counts and dates -1.
class IGroupWindowCallbackImp : public Ovalith::CBaseObject<IGroupWindowCallback> {
 public:
  // A new object holding a copy of the key, with a count of 0; null when memory runs out.
  static IGroupWindowCallbackImp* CreateInstance(const char* proxyKey) noexcept;

  std::int32_t GetType() noexcept override;
  HVResult GetName(const std::string& groupId, std::wstring& name) noexcept override;
  HVResult GetMembers(const std::string& groupId,
                      std::vector<std::string>& members) noexcept override;
  std::int64_t GetCreated(const std::string& groupId) noexcept override;
  std::int64_t GetModified(const std::string& groupId) noexcept override;
  HVResult Rename(const std::string& groupId, const std::wstring& name) noexcept override;
  HVResult AddMember(const std::string& member, const char* groupId) noexcept override;
  HVResult RemoveMember(const std::string& member, const char* groupId) noexcept override;
  HVResult ClearMembers(const std::string& groupId) noexcept override;
  HVResult GetRecords(const std::string& groupId,
                      HVServices::IRecordList** records) noexcept override;
  HVResult Create(const std::wstring& name, std::int32_t position,
                  std::string& setId) noexcept override;
  HVResult Remove(const char* groupId) noexcept override;
  std::int64_t GetCount() noexcept override;
  HVResult FromID(const char* groupId) noexcept override;
  HVResult QuickList(std::vector<std::string>& ids) noexcept override;

  const std::string& proxyKey() const { return m_proxyKey; }

 protected:
  explicit IGroupWindowCallbackImp(std::string key) : m_proxyKey(std::move(key)) {}

 private:
  // Calls fn on the pane found anew, or answers `gone` when it is not there.
  template <class R, class F>
  R withPane(R gone, F&& fn) noexcept;

  std::string m_proxyKey;
};

}  // namespace Refloom
