#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "Refloom/IWindowCallback.h"

namespace HVServices {
class IRecordList;
}

namespace Refloom {

// A library window's groups pane as the engine and scripts reach it (window type 4): the
// group-set requests, each carried to the window's group controller, whose answer is the
// result. Once the pane has gone every code operation answers kErrNoProperty (23008),
// GetType 0, and GetCreated, GetModified and GetCount -1. Ids are narrow texts.
class IGroupWindowCallback : public IWindowCallback {
 public:
  using HVResult = HVServices::HVResult;

  [[nodiscard]] virtual HVResult GetName(const std::string& groupId,
                                         std::wstring& name) noexcept = 0;
  [[nodiscard]] virtual HVResult GetMembers(const std::string& groupId,
                                            std::vector<std::string>& members) noexcept = 0;
  // Dates are not kept: 23004 (not supported) while the pane is there.
  virtual std::int64_t GetCreated(const std::string& groupId) noexcept = 0;
  virtual std::int64_t GetModified(const std::string& groupId) noexcept = 0;
  [[nodiscard]] virtual HVResult Rename(const std::string& groupId,
                                        const std::wstring& name) noexcept = 0;
  [[nodiscard]] virtual HVResult AddMember(const std::string& member,
                                           const char* groupId) noexcept = 0;
  [[nodiscard]] virtual HVResult RemoveMember(const std::string& member,
                                              const char* groupId) noexcept = 0;
  [[nodiscard]] virtual HVResult ClearMembers(const std::string& groupId) noexcept = 0;
  // The records, with one reference, in `records`.
  [[nodiscard]] virtual HVResult GetRecords(const std::string& groupId,
                                            HVServices::IRecordList** records) noexcept = 0;
  [[nodiscard]] virtual HVResult Create(const std::wstring& name, std::int32_t position,
                                        std::string& setId) noexcept = 0;
  [[nodiscard]] virtual HVResult Remove(const char* groupId) noexcept = 0;
  virtual std::int64_t GetCount() noexcept = 0;
  [[nodiscard]] virtual HVResult FromID(const char* groupId) noexcept = 0;
  [[nodiscard]] virtual HVResult QuickList(std::vector<std::string>& ids) noexcept = 0;
};

}  // namespace Refloom
