#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/core/Controllers/BusWire.h"
#include "app/groups/CFilteredGroupSet.h"

// Find Full Text's progress in the groups pane: up to four temporary groups of their own
// type, always in the order searching, PDF found, link found, not found. Each group carries
// its code's tag; a group without a valid tag is not shown, and of two with the same tag only
// the first listed. The groups live as long as the library is open.
class CFFTGroupSet : public CFilteredGroupSet {
 public:
  static constexpr const char* kSetId = "74168338-F48B-4470-A04D-087A80E25C18";
  static constexpr const char* kCodeProperty = "FFTGroupCode";
  enum GroupCode : int { kUnknown = 0, kSearch = 1, kFoundPdfs = 2, kFoundUrls = 3, kNotFound = 4 };

  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  bool GetSetId(std::string& id) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void begin_context_menu(std::int64_t subPart,
                          std::vector<Controller::dynamic_menu_item>& items) override;
  void next_context_menu(std::int64_t subPart, std::int64_t command,
                         std::vector<Controller::dynamic_menu_item>& items) override;
  void begin_set_items(std::vector<std::string>& members) override;
  void next_set_item(const std::string& id, std::vector<std::string>& members) override;
  void end_set_items(std::vector<std::string>& members) override;
  bool get_heading_label(std::wstring& label) override;
  bool get_set_membership(HVServices::IStringList** ids) override;

  // The messages of Find Full Text: (record list, code) to add or take out, (code) to delete.
  // Malformed parameters change nothing.
  void AddRecordsToGroup(Controller::ParameterVector* params);
  void RemoveRecordsFromGroup(Controller::ParameterVector* params);
  using CFilteredGroupSet::RemoveGroup;
  void RemoveGroup(Controller::ParameterVector* params);
  // Deletes every Find Full Text group of the library (of the given store).
  void RemoveAllGroups();
  static void RemoveAllGroups(HVServices::IGroups* groups);

  // Asks the window to pause, resume or cancel its batch; whether it is paused.
  void Pause(bool pause);
  void Cancel();
  bool is_paused();

  bool get_subpart_for_groupcode(int code, std::int64_t& subPart);
  bool make_group_for_groupcode(int code, std::int64_t& subPart);
  bool get_groupcode_for_subpart(std::int64_t subPart, int& code);
  bool get_groupcode_for_group(HVServices::IGroup* group, int& code);
  bool group_matches_groupcode(std::int64_t subPart, int code);
  bool group_matches_groupcode(HVServices::IGroup* group, int code);
  bool get_groupname_for_groupcode(int code, std::wstring& name);
  static const char* groupcode_to_grouptag(int code);
  static int grouptag_to_groupcode(const std::string& tag);
  bool find_common_records(std::int64_t subPart, HVServices::IRecordList* records,
                           HVServices::IRecordList** common);
  void remove_records_from_group(int code, HVServices::IRecordList* records);
  void remove_records_from_other_dst_groups(int code, HVServices::IRecordList* records);
  void do_refresh_group(std::int64_t subPart);
  void do_refresh_groupset();
  void do_pause_or_cancel(std::int64_t value);
  std::int64_t get_icon_for_subpart(std::int64_t subPart, RowProperty property);

 private:
  std::wstring m_heading;
  std::map<int, std::string> m_ordering;
};
