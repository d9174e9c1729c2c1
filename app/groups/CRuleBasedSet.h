#pragma once

#include <cstdint>
#include <string>

#include "app/groups/CFilteredGroupSet.h"
#include "app/groups/CGroupRuleCallback.h"

class CGroupDependencyManager;
class CGroupIdleTask;

// A set whose groups are recomputed by agents: every group read into the set
// or added later is registered with the window's dependency manager, every
// change the set makes to a group is reported so that the groups built from it
// follow, and the set is the callback through which the groups' tasks reach the
// library and hand back their results.
class CRuleBasedSet : public CFilteredGroupSet, public CGroupRuleCallback {
 public:
  // Change codes reported to the dependency manager.
  static constexpr std::int64_t kChangeDeleted = 2;
  static constexpr std::int64_t kChangeAdded = 4;
  static constexpr std::int64_t kChangeRemoved = 5;
  static constexpr std::int64_t kChangeReplaced = 6;
  static constexpr std::int64_t kChangeGroup = 7;

  void Initialize(HVServices::IGroups* groups) override;
  std::int64_t AddGroup(const std::string& groupId) override;
  bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw) override;
  bool ClearRecords(std::int64_t subPart) override;
  bool RemoveGroup(std::int64_t subPart, bool testOnly) override;
  bool RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records, bool allGroups,
                     bool redraw) override;
  bool ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) override;
  void OnGroupChanged(const char* groupId, bool flag) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  void next_set_item(const std::string& id, std::vector<std::string>& members) override;

  // -2 triggers every group of the window.
  virtual void trigger_rules(std::int64_t subPart);
  void trigger_rules(const std::string& groupId);
  void trigger_all_rules_with_hint(const char* recordId);
  // Triggers the groups of this set alone, with the changed record as their hint.
  void trigger_set_rules_with_hint(const char* recordId);
  void report_dependency_change(std::int64_t subPart, std::int64_t code);
  // Reports the groups whose stored rule their tasks do not run yet, so that they read it
  // and run again.
  void reread_rules();
  // The group's task, not counted; null without one.
  CGroupIdleTask* find_task(const std::string& groupId);

  // What the tasks ask of their set.
  bool GetDatabase(HVServices::IDatabase** database) override;
  bool GetGroup(const char* groupId, HVServices::IGroup** group) override;
  void GetSelectedRecords(HVServices::IRecordList** records) override;
  void Completed(const char* groupId, HVServices::IRecordList* records,
                 std::int16_t result) override;

  CGroupDependencyManager* DependencyManager() const { return m_manager; }

 protected:
  bool _add_task(const std::string& groupId);
  bool _send_request_dependency_manager();

 private:
  CGroupDependencyManager* m_manager = nullptr;  // the controller's
};
