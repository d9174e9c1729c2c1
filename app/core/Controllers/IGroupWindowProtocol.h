#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HVServices {
class IRecordList;
}

namespace Refloom {

// What a library window's groups pane does for the engine's group-set requests: each is
// passed to the window's group controller as its message, whose answer is the result;
// 23008 when the pane has no controller (GetCount: -1; the dates are always 23004).
class IGroupWindowProtocol {
 public:
  virtual ~IGroupWindowProtocol() = default;

  virtual std::int16_t GetName_wName(const std::string& groupId, std::wstring& name) = 0;
  virtual std::int16_t GetMembers_members(const std::string& groupId,
                                          std::vector<std::string>& members) = 0;
  virtual std::int64_t GetCreated(const std::string& groupId) = 0;
  virtual std::int64_t GetModified(const std::string& groupId) = 0;
  virtual std::int16_t Rename_wName(const std::string& groupId, const std::wstring& name) = 0;
  virtual std::int16_t AddMember_szGroupId(const std::string& member, const char* groupId) = 0;
  virtual std::int16_t RemoveMember_szGroupId(const std::string& member, const char* groupId) = 0;
  virtual std::int16_t ClearMembers(const std::string& groupId) = 0;
  virtual std::int16_t GetRecords_ppList(const std::string& groupId,
                                         HVServices::IRecordList** list) = 0;
  virtual std::int16_t Create_position_setId(const std::wstring& name, std::int32_t position,
                                             std::string& setId) = 0;
  virtual std::int16_t Remove(const char* groupId) = 0;
  virtual std::int64_t GetCount() = 0;
  virtual std::int16_t FromID(const char* groupId) = 0;
  virtual std::int16_t QuickList(std::vector<std::string>& groupIds) = 0;
};

}  // namespace Refloom
