#pragma once

#include <cstdint>
#include <string>

namespace HVServices {
class IGroups;
}

class CGroupController;

// One group set of the groups pane: a heading and its groups, addressed by
// sub-part codes (0, 1, ... a group by index; -1 the heading; -4 the last
// group; -6 the end row). The group controller gives it its part code when it
// registers the set and asks it for counts, labels and properties.
class CGroupSetController {
 public:
  // Sub-part codes with a meaning of their own.
  static constexpr std::int64_t kHeading = -1;
  static constexpr std::int64_t kNotInSet = -2;
  static constexpr std::int64_t kFailed = -3;
  static constexpr std::int64_t kLastGroup = -4;
  static constexpr std::int64_t kDisclosure = -5;
  static constexpr std::int64_t kEndOfSet = -6;

  CGroupSetController() = default;
  virtual ~CGroupSetController();
  CGroupSetController(const CGroupSetController&) = delete;
  CGroupSetController& operator=(const CGroupSetController&) = delete;

  // The set's id (narrow text); false when it has none.
  virtual bool GetSetId(std::string& id) = 0;
  // The number of groups plus one for the heading.
  virtual std::int64_t GetCount() = 0;
  virtual bool GetLabel(std::int64_t subPart, std::wstring& label) = 0;
  // The group id of a row; false for the heading and rows without a group.
  virtual bool GetGroupId(std::int64_t subPart, std::string& id) = 0;
  // The row of a group or set id, or kNotInSet.
  virtual std::int64_t GetSubPartFromID(const std::string& id) = 0;
  virtual std::int64_t GetProperty(std::int64_t kind, std::int64_t argument);
  virtual std::int64_t GetSubPartProperty(std::int64_t subPart, std::int64_t kind,
                                          std::int64_t extra);
  // Reads the set's groups from the group store.
  virtual void Initialize(HVServices::IGroups* groups);
  // The user's own sets take their part codes from the user range.
  virtual bool IsUserSet() const { return false; }
  // Writes what the set keeps in the library; false when that failed.
  virtual bool Flush();

  std::int64_t GetPartCode() const { return m_partCode; }
  void SetPartCode(std::int64_t partCode) { m_partCode = partCode; }
  // The controller the set reports to and the one that passes its requests on.
  void _set_proxy(CGroupController* controller, CGroupController* dispatcher) {
    m_controller = controller;
    m_dispatcher = dispatcher;
  }
  CGroupController* Controller() const { return m_controller; }

 private:
  std::int64_t m_partCode = kNotInSet;
  CGroupController* m_controller = nullptr;  // not owned
  CGroupController* m_dispatcher = nullptr;  // not owned
};
