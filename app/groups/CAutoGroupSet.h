#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/groups/CRuleBasedSet.h"

// The automatic set: All References first, the Trash last, and between them
// every engine group of the automatic type: the rule groups (Recently Added,
// Unfiled, Missing Links), the groups other parts of the program post here
// (Sync Conflicts, Retractions, imports, file types) and any other of that type.
class CAutoGroupSet : public CRuleBasedSet {
 public:
  static constexpr const char* kSetId = "2BDF2F14-E855-40D2-9DF0-6DFEA88FF8AB";
  // Member ids of the two rows that are not engine groups.
  static constexpr const char* kAllReferencesId = "0";
  static constexpr const char* kTrashId = "1";
  // "RuleCallback" keys of the rule groups.
  static constexpr const char* kRecentlyAddedRule = "14142B96-E1E1-4C4A-A6BE-BDFB64F1DF1B";
  static constexpr const char* kUnfiledRule = "37508620-BFBA-44F8-8FFC-54105DAB4E7D";
  static constexpr const char* kMissingLinksRule = "25d67315-aa1a-43af-807b-67385856be84";
  // Marks a posted group (Sync Conflicts, Retractions) with the string id of its name,
  // so that a later session refills it instead of making another.
  static constexpr const char* kPostedProperty = "PostedName";
  // Database properties that keep the rule choices.
  static constexpr std::int32_t kUnfiledProperty = 19;
  static constexpr std::int32_t kRecentlyAddedProperty = 52;

  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw) override;
  bool RemoveGroup(std::int64_t subPart, bool testOnly) override;
  bool RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records, bool allGroups,
                     bool redraw) override;
  bool ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) override;
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  bool GetRecords(std::int64_t subPart, HVServices::IRecordList** records) override;
  bool GetSetRecords(HVServices::IRecordList** records) override;
  bool GetSetId(std::string& id) override;
  bool GetStatusMessage(std::int64_t subPart, std::wstring& text) override;
  std::int64_t GetSubPartFromID(const std::string& id) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  bool get_group(std::int64_t subPart, HVServices::IGroup** group) override;
  bool get_group_label(std::int64_t subPart, std::wstring& label) override;
  void begin_context_menu(std::int64_t subPart,
                          std::vector<Controller::dynamic_menu_item>& items) override;
  void next_context_menu(std::int64_t subPart, std::int64_t command,
                         std::vector<Controller::dynamic_menu_item>& items) override;
  std::int64_t adding_set_item(const std::string& id, std::vector<std::string>& members) override;
  void begin_set_items(std::vector<std::string>& members) override;
  void next_set_item(const std::string& id, std::vector<std::string>& members) override;
  void end_set_items(std::vector<std::string>& members) override;
  bool get_heading_label(std::wstring& label) override;
  bool get_set_membership(HVServices::IStringList** ids) override;

  // The rule choices the group controller's menus change.
  void toggle_unfiled_group();
  bool _get_unfiled_state();
  void set_recently_added_range(std::int64_t command);
  std::int64_t get_recently_added_range();

  bool has_conflicts();
  bool _has_retractions();
  bool is_trash(std::int64_t subPart);
  bool is_conflict_group(std::int64_t subPart);
  bool is_unfiled_group(std::int64_t subPart);
  bool is_recently_added_group(std::int64_t subPart);
  bool _is_retractions_group(std::int64_t subPart);
  bool _is_special_group(std::int64_t subPart);
  bool _is_missing_links_group(std::int64_t subPart);
  const std::string& UnfiledId() const { return m_unfiledId; }
  const std::string& RecentlyAddedId() const { return m_recentlyAddedId; }
  // Fills (or makes) a posted group and, with select, has it shown.
  void _post_autogroup(std::int64_t nameId, HVServices::IRecordList* records, std::string& idField,
                       bool select);

 protected:
  bool _get_unfiled_group(HVServices::IGroup** group);
  bool _get_recently_added_group(HVServices::IGroup** group);
  std::int64_t _get_unfiled_rule();
  bool _set_unfiled_rule(const std::string& value);
  std::int64_t _get_recently_added_rule();
  bool _set_recently_added_rule(const std::string& value);
  std::int64_t _get_recently_added_state();
  bool _get_trash(HVServices::IRecordList** records);
  bool _make_status_message(std::int64_t stringId, std::int64_t first, std::int64_t second,
                            std::wstring& text);
  std::int64_t _get_property_trash(RowProperty kind, std::int64_t extra);
  std::int64_t _get_icon(std::int64_t subPart, RowProperty kind);
  std::int64_t _get_icon_filetype(std::int64_t subPart, std::int64_t extra);
  bool _should_hide_set_item(const std::string& id);
  bool _create_autogroup(std::int64_t nameId, HVServices::IRecordList* records,
                         std::string& idField);
  void send_refresh_group_part();
  bool _is_conflict_group_active();
  std::int64_t _handle_group_list_refresh(Controller::ParameterVector* params);
  std::int64_t _handle_userset_accept_records(Controller::ParameterVector* params);

 private:
  std::int64_t trashIndex() { return GetCount() - 2; }
  bool groupProperty(const std::string& id, const char* name, std::string& value);
  bool isMember(std::int64_t subPart, const std::string& id);

  std::vector<std::string> m_deferred;
  std::vector<std::string> m_autoHidden;  // emptied groups deleted once the list is built
  std::string m_unfiledId;
  std::string m_conflictsId;
  std::string m_recentlyAddedId;
  std::string m_retractionsId;
};
