#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Controller {
class CBaseController;
}
namespace Transfer {
class ITransferDetails;
}

// How far a library has taken the server's changes, per kind: "16" references, "17"
// group sets, "17.1" groups (also the library's reference point as a whole). Kept in
// memory for the sync controller and stored as library properties through its messages.
class SyncUsnContainer {
 public:
  explicit SyncUsnContainer(Controller::CBaseController* controller);

  static constexpr wchar_t kReferences[] = L"16";
  static constexpr wchar_t kGroupSets[] = L"17";
  // Also the library's point as a whole.
  static constexpr wchar_t kGroups[] = L"17.1";
  static constexpr const wchar_t* vsn[] = {kReferences, kGroupSets, kGroups};

  void Initialize();
  std::int64_t GetUSN(const std::wstring& key) const;
  // Only the references' USN is written through, and only when it grows.
  bool SetUSN(const std::wstring& key, std::int64_t usn);
  bool Update(std::int64_t usn);
  // The server's update count from the bag; false when it holds none.
  bool Update(Transfer::ITransferDetails* details);
  bool Clear();

  bool send_get_database_property(std::int32_t propertyID, std::string& value);
  bool send_set_database_property(std::int32_t propertyID, const std::string& value);

 private:
  static std::int32_t propertyOf(const std::wstring& key);

  Controller::CBaseController* m_controller;
  std::map<std::wstring, std::int64_t> m_usns;
};
