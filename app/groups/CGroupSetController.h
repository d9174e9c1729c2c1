#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/dynamic_menu_item.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"

namespace HVServices {
class IGroups;
class IRecordList;
}  // namespace HVServices

class CGroupController;

// One group set of the groups pane: a heading and its groups, addressed by
// sub-part codes (0, 1, ... a group by index; -1 the heading; -4 the last
// group; -6 the end row). The group controller gives it its part code when it
// registers the set and asks it for counts, labels and properties.
class CGroupSetController : public Common::CDatabaseNotificationClient {
 public:
  using RowProperty = Controller::GroupRowProperty;
  // What the group controller asks a set about itself (GetProperty); a flag answers 1 or 0.
  enum class SetProperty : std::int64_t {
    kRowsDraggable = 1,   // its rows may be dragged
    kTakesGroups = 2,     // groups may be dropped on it
    kTakesGroupType = 3,  // it takes new groups of the type given as the argument
    kSortedByName = 4,    // its rows follow the pane's name order
    kReversed = 6,        // its rows are listed in reverse (non-zero)
    kGroupType = 7,       // the type of its groups (GroupType), or one of the set's own
  };

  // Sub-part codes with a meaning of their own.
  static constexpr std::int64_t kHeading = -1;
  static constexpr std::int64_t kNotInSet = -2;
  static constexpr std::int64_t kFailed = -3;
  static constexpr std::int64_t kLastGroup = -4;
  // Whether a sub-part names a group row (the rows and the last one) rather than a heading.
  static constexpr bool IsGroupRow(std::int64_t subPart) {
    return subPart >= 0 || subPart == kLastGroup;
  }
  static constexpr std::int64_t kDisclosure = -5;
  static constexpr std::int64_t kEndOfSet = -6;
  static constexpr std::int64_t kHotSpot = -8;
  static constexpr std::int64_t kWhole = -1000;
  // A text property was written into the caller's string.
  static constexpr std::int64_t kWritten = -100;

  CGroupSetController() = default;
  ~CGroupSetController() override;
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
  virtual std::int64_t GetProperty(SetProperty kind, std::int64_t argument);
  virtual std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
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
  void OnGroupDeleted(const char* groupId, bool flag) override;
  // The library's other change reports; a set that follows them overrides these.
  void OnDatabaseClosed(bool) override {}
  void OnRecordCreated(const char*, bool) override {}
  void OnRecordChanged(const char*, bool, const HVServices::RecordChangedHint&) override {}
  void OnRecordDeleted(const char*, bool) override {}
  void OnGroupChanged(const char*, bool) override {}
  void OnRecordPutInTrash(const char*, bool) override {}
  void OnRecordSalvagedFromTrash(const char*, bool) override {}

  // A click on a row: whether the set takes it (test only: changes nothing).
  virtual bool Click(std::int64_t subPart, std::int64_t kind, bool testOnly);
  virtual bool ClickEx(std::int64_t subPart, std::int64_t code, std::int64_t kind, bool testOnly);
  virtual bool GetDynamicMenu(std::int64_t subPart,
                              std::vector<Controller::dynamic_menu_item>& items);
  virtual bool GetStatusMessage(std::int64_t subPart, std::wstring& text);
  // A message the group controller passes to every set; 0 when not taken.
  virtual std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params);

  // Converts a controller row to part codes (toPartCodes) or part codes to a row through
  // the group controller.
  std::int64_t send_request_part_conversion(bool toPartCodes, std::int64_t value,
                                            std::int64_t& first, std::int64_t& second);
  // Whether the reference list shows this set's row of that sub-part.
  bool is_displayed_group(std::int64_t subPart);

  // Sends a message through the group controller (WindowMsg::kRelay with the defer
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
