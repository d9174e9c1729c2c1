#include "app/core/Controllers/IGroupWindowCallbackImp.h"

#include <new>

#include "HVServices/ResultCodes.h"
#include "app/core/Controllers/IGroupWindowProtocol.h"
#include "app/core/Controllers/OZProxyProtocol.h"
#include "app/core/Controllers/OZProxyRegistry.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/Ref.h"

namespace Refloom {

namespace {

// The pane's object for one call: kept alive while it runs.
pf::Ref<pf::Object> findGroupsPane(const std::string& key) {
  return pf::Ref<pf::Object>(
      OZProxyRegistry::proxyForKey(pf::String::fromUtf8(key).value_or(pf::String())));
}

constexpr std::int64_t kGroupPaneGoneCount = -1;

}  // namespace

IGroupWindowCallbackImp* IGroupWindowCallbackImp::CreateInstance(const char* proxyKey) noexcept {
  try {
    return new (std::nothrow) IGroupWindowCallbackImp(proxyKey ? proxyKey : "");
  } catch (...) {
    Common::LogCaught();
    return nullptr;
  }
}

template <class R, class F>
R IGroupWindowCallbackImp::withPane(R gone, F&& fn) noexcept {
  try {
    pf::Ref<pf::Object> keep = findGroupsPane(m_proxyKey);
    auto* pane = dynamic_cast<IGroupWindowProtocol*>(keep.get());
    return pane ? static_cast<R>(fn(*pane)) : gone;
  } catch (...) {
    Common::LogCaught();
    return gone;
  }
}

std::int32_t IGroupWindowCallbackImp::GetType() noexcept {
  try {
    pf::Ref<pf::Object> keep = findGroupsPane(m_proxyKey);
    auto* view = dynamic_cast<OZProxyProtocol*>(keep.get());
    return view ? view->getType() : 0;
  } catch (...) {
    Common::LogCaught();
    return 0;
  }
}

HVServices::HVResult IGroupWindowCallbackImp::GetName(const std::string& groupId,
                                                      std::wstring& name) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.GetName_wName(groupId, name); });
}

HVServices::HVResult IGroupWindowCallbackImp::GetMembers(
    const std::string& groupId, std::vector<std::string>& members) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.GetMembers_members(groupId, members); });
}

std::int64_t IGroupWindowCallbackImp::GetCreated(const std::string& groupId) noexcept {
  return withPane(kGroupPaneGoneCount,
                  [&](IGroupWindowProtocol& p) { return p.GetCreated(groupId); });
}

std::int64_t IGroupWindowCallbackImp::GetModified(const std::string& groupId) noexcept {
  return withPane(kGroupPaneGoneCount,
                  [&](IGroupWindowProtocol& p) { return p.GetModified(groupId); });
}

HVServices::HVResult IGroupWindowCallbackImp::Rename(const std::string& groupId,
                                                     const std::wstring& name) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.Rename_wName(groupId, name); });
}

HVServices::HVResult IGroupWindowCallbackImp::AddMember(const std::string& member,
                                                        const char* groupId) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.AddMember_szGroupId(member, groupId); });
}

HVServices::HVResult IGroupWindowCallbackImp::RemoveMember(const std::string& member,
                                                           const char* groupId) noexcept {
  return withPane(HVServices::kErrNoProperty, [&](IGroupWindowProtocol& p) {
    return p.RemoveMember_szGroupId(member, groupId);
  });
}

HVServices::HVResult IGroupWindowCallbackImp::ClearMembers(const std::string& groupId) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.ClearMembers(groupId); });
}

HVServices::HVResult IGroupWindowCallbackImp::GetRecords(
    const std::string& groupId, HVServices::IRecordList** records) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.GetRecords_ppList(groupId, records); });
}

HVServices::HVResult IGroupWindowCallbackImp::Create(const std::wstring& name,
                                                     std::int32_t position,
                                                     std::string& setId) noexcept {
  return withPane(HVServices::kErrNoProperty, [&](IGroupWindowProtocol& p) {
    return p.Create_position_setId(name, position, setId);
  });
}

HVServices::HVResult IGroupWindowCallbackImp::Remove(const char* groupId) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.Remove(groupId); });
}

std::int64_t IGroupWindowCallbackImp::GetCount() noexcept {
  return withPane(kGroupPaneGoneCount, [&](IGroupWindowProtocol& p) { return p.GetCount(); });
}

HVServices::HVResult IGroupWindowCallbackImp::FromID(const char* groupId) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.FromID(groupId); });
}

HVServices::HVResult IGroupWindowCallbackImp::QuickList(std::vector<std::string>& ids) noexcept {
  return withPane(HVServices::kErrNoProperty,
                  [&](IGroupWindowProtocol& p) { return p.QuickList(ids); });
}

}  // namespace Refloom
