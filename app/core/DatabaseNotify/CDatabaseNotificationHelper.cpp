/*
 * Fans the engine's change reports for a library out to the clients registered for it.
 * RegisterClient finds the library's helper by the text of property 1001 or makes one and
 * registers it with the engine; the engine's calls then arrive at the On methods, which go through
 * ForEachClient. The shared map lists helpers without owning them, and each helper takes itself
 * off the map when it is destroyed. Nothing here locks, so registration and reports have to be
 * kept from running at the same time.
 */
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"

#include <algorithm>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"

namespace Common {

using Ovalith::CBasePtr;

std::map<std::string, CDatabaseNotificationHelper*>& CDatabaseNotificationHelper::Helpers() {
  // Never deleted, so a helper or client destroyed while the program exits still finds the map.
  static auto* helpers = new std::map<std::string, CDatabaseNotificationHelper*>();
  return *helpers;
}

CDatabaseNotificationHelper* CDatabaseNotificationHelper::Find(const std::string& key) {
  auto it = Helpers().find(key);
  return it == Helpers().end() ? nullptr : it->second;
}

CDatabaseNotificationHelper::~CDatabaseNotificationHelper() {
  auto it = Helpers().find(m_key);
  // Only its own entry goes: a helper that was never listed must not remove another one under the
  // same key.
  if (it != Helpers().end() && it->second == this) Helpers().erase(it);
}

void CDatabaseNotificationHelper::RegisterClient(HVServices::IDatabase* library,
                                                 CDatabaseNotificationClient* client) {
  if (!library) return;
  try {
    CBasePtr<HVServices::IString> key;
    if (library->GetProperty(1001, key.Out()) != 0 || !key) return;
    const std::string keyText = key->c_str();
    if (CDatabaseNotificationHelper* helper = Find(keyText)) {
      helper->AddClient(client);
      return;
    }
    // Held here only while it is registered: the engine keeps it from then on.
    // Should the engine not take it, it goes again and the client hears nothing.
    CBasePtr<CDatabaseNotificationHelper> helper(new CDatabaseNotificationHelper(keyText));
    CBasePtr<HVServices::IString> path;
    HVServices::IDatabaseService* service = Common::GetDatabaseService();
    if (library->GetPath(path.Out()) == 0 && path && service) {
      // Listed before the engine gets it, so a registration made during the call finds this helper
      // instead of making a second one. If the call throws, the helper's destructor takes the
      // entry out again.
      Helpers()[keyText] = helper.get();
      (void)service->RegisterNotifyCallback(path->c_str(), helper.get());
    }
    helper->AddClient(client);
  } catch (...) {
    // Registration failures leave the client unregistered.
    Common::LogCaught();
  }
}

// Undoes one registration: a client added twice is still called once per report afterwards.
void CDatabaseNotificationHelper::UnregisterClient(CDatabaseNotificationClient* client) {
  if (!client) return;
  for (auto& [key, helper] : Helpers()) {
    auto it = std::find(helper->m_clients.begin(), helper->m_clients.end(), client);
    if (it != helper->m_clients.end()) {
      helper->m_clients.erase(it);
      return;
    }
  }
}

void CDatabaseNotificationHelper::ForgetClient(CDatabaseNotificationClient* client) {
  if (!client) return;
  // Unlike UnregisterClient this does not stop at the first match, as no pointer to a destroyed
  // client may remain.
  for (auto& [key, helper] : Helpers())
    std::erase(helper->m_clients, client);
}

bool CDatabaseNotificationHelper::AddClient(CDatabaseNotificationClient* client) {
  try {
    // Duplicates are kept, and such a client is called once for each entry. A null client is
    // ignored but still counts as success.
    if (client) m_clients.push_back(client);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

template <class F>
void CDatabaseNotificationHelper::ForEachClient(F&& call) noexcept {
  // A client may register, unregister or destroy clients while it is called:
  // walk a copy and skip the ones that are gone by now.
  AddRef();
  // The extra reference keeps the helper alive should the engine release it during a call. Clients
  // added meanwhile are not in the copy and hear only later reports.
  try {
    const std::vector<CDatabaseNotificationClient*> snapshot = m_clients;
    for (CDatabaseNotificationClient* client : snapshot) {
      if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) continue;
      call(client);
    }
  } catch (...) {
    // A client's failure does not reach the engine.
    Common::LogCaughtOnce();
  }
  // May destroy the helper, so no member can be touched after it.
  Release();
}

void CDatabaseNotificationHelper::OnRecordCreated(const char* recordKey, bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnRecordCreated(recordKey, flag); });
}

// Clients learn of changes through OnRecordChangedEx, whose report carries the hint that their own
// OnRecordChanged takes.
void CDatabaseNotificationHelper::OnRecordChanged(const char*, bool) noexcept {}

void CDatabaseNotificationHelper::OnRecordDeleted(const char* recordKey, bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnRecordDeleted(recordKey, flag); });
}

void CDatabaseNotificationHelper::OnDatabaseClosed(bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnDatabaseClosed(flag); });
}

void CDatabaseNotificationHelper::OnGroupChanged(const char* groupId, bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnGroupChanged(groupId, flag); });
}

void CDatabaseNotificationHelper::OnGroupDeleted(const char* groupId, bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnGroupDeleted(groupId, flag); });
}

void CDatabaseNotificationHelper::OnRecordPutInTrash(const char* recordKey, bool flag) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnRecordPutInTrash(recordKey, flag); });
}

void CDatabaseNotificationHelper::OnRecordSalvagedFromTrash(const char* recordKey,
                                                            bool flag) noexcept {
  ForEachClient(
      [&](CDatabaseNotificationClient* c) { c->OnRecordSalvagedFromTrash(recordKey, flag); });
}

void CDatabaseNotificationHelper::OnRecordChangedEx(
    const char* recordKey, bool flag, const HVServices::RecordChangedHint& hint) noexcept {
  ForEachClient([&](CDatabaseNotificationClient* c) { c->OnRecordChanged(recordKey, flag, hint); });
}

}  // namespace Common
