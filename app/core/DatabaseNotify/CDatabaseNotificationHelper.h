#pragma once

#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabaseNotifyCallback2.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {
class IDatabase;
}

namespace Common {

class CDatabaseNotificationClient;

// The one change callback of a library, registered with the engine once per
// library and passing every report on to its clients in the order they were
// added. Only the engine holds it; when the engine lets it go it is destroyed.
class CDatabaseNotificationHelper
    : public Ovalith::CBaseObject<HVServices::IDatabaseNotifyCallback2> {
 public:
  // Makes sure the library has a helper and adds the client to it. Nothing
  // happens for a null library or one whose property 1001 cannot be read.
  static void RegisterClient(HVServices::IDatabase* library, CDatabaseNotificationClient* client);
  // Removes the client from the first helper, in key order, that holds it (its
  // first occurrence only).
  static void UnregisterClient(CDatabaseNotificationClient* client);
  // Removes every occurrence of the client from every helper (its destructor does this).
  static void ForgetClient(CDatabaseNotificationClient* client);

  bool AddClient(CDatabaseNotificationClient* client);
  const std::string& Key() const { return m_key; }
  const std::vector<CDatabaseNotificationClient*>& Clients() const { return m_clients; }
  // The helper listed under a key, for tests.
  static CDatabaseNotificationHelper* Find(const std::string& key);

  void OnRecordCreated(const char* recordKey, bool flag) noexcept override;
  // Reports without a hint reach no client.
  void OnRecordChanged(const char* recordKey, bool flag) noexcept override;
  void OnRecordDeleted(const char* recordKey, bool flag) noexcept override;
  void OnDatabaseClosed(bool flag) noexcept override;
  void OnGroupChanged(const char* groupId, bool flag) noexcept override;
  void OnGroupDeleted(const char* groupId, bool flag) noexcept override;
  void OnRecordPutInTrash(const char* recordKey, bool flag) noexcept override;
  void OnRecordSalvagedFromTrash(const char* recordKey, bool flag) noexcept override;
  void OnRecordChangedEx(const char* recordKey, bool flag,
                         const HVServices::RecordChangedHint& hint) noexcept override;

 protected:
  ~CDatabaseNotificationHelper() override;

 private:
  explicit CDatabaseNotificationHelper(std::string key) : m_key(std::move(key)) {}
  template <class F>
  void ForEachClient(F&& call) noexcept;

  static std::map<std::string, CDatabaseNotificationHelper*>& Helpers();

  std::string m_key;
  std::vector<CDatabaseNotificationClient*> m_clients;
};

}  // namespace Common
