#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Controllers/BusWire.h"

namespace HVServices {
class IGroups;
class IRecordList;
}  // namespace HVServices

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
  virtual bool get_group_id(std::int64_t subPart, std::string& id) = 0;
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

  // Requests on the set's groups; the standard set carries them out.
  virtual std::int64_t AddGroup(const std::string& groupId);
  virtual bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw);
  virtual bool ClearRecords(std::int64_t subPart);
  virtual bool ForgetGroup(std::int64_t subPart, bool testOnly);
  virtual void RefreshSet();
  virtual bool RemoveGroup(std::int64_t subPart, bool testOnly);
  virtual bool RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records, bool allGroups,
                             bool redraw);
  virtual bool RenameGroup(std::int64_t subPart, const std::wstring& name);
  virtual bool ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records);
  virtual bool GetRecords(std::int64_t subPart, HVServices::IRecordList** records);
  virtual bool GetSetRecords(HVServices::IRecordList** records);
  virtual std::int64_t GetSubPartFromName(const std::wstring& name);
  virtual void OnGroupDeleted(const char* groupId, bool flag);

  // Sends a message through the group controller (request 1430 with the defer
  // flag and the code appended); -1 without a controller or for a code that is
  // neither the controller's, the pane's nor a broadcast.
  std::int64_t Message(std::int64_t code, Controller::ParameterVector* params, bool defer);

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
