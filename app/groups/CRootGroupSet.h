#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/groups/CUserGroupSet.h"

// The user's groups that belong to no stored set, computed from the stored
// sets every time the set is refreshed; its heading counts the filed
// references (the library less Unfiled).
class CRootGroupSet : public CUserGroupSet {
 public:
  static constexpr const char* kSetId = "7FE992CC-8B27-4BA7-B989-401FD586E7BA";

  // A fixed set with its own part code, though it holds the user's groups.
  bool IsUserSet() const override { return false; }
  bool GetSetId(std::string& id) override;
  bool get_heading_label(std::wstring& label) override;
  bool get_set_membership(HVServices::IStringList** ids) override;
  bool GetSetRecords(HVServices::IRecordList** records) override;
  std::int64_t GetSubPartFromID(const std::string& id) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;

 protected:
  bool _get_unfiled_id(std::string& id);
  std::int64_t _compute_heading_count();
  bool _get_member_ids(HVServices::IGroups* groups, std::vector<std::string>& out);
  bool _get_all_ids(HVServices::IGroups* groups, std::vector<std::string>& out);
  // Whether a stored set id is one of the pane's own (never a user set).
  static bool _get_set_ids(const std::string& id);
  static void _merge_sets(std::vector<std::string> add, std::vector<std::string>& out);

 private:
  // The library's records and its Unfiled group, both counted.
  bool libraryAndUnfiled(HVServices::IRecordList** all, HVServices::IGroup** unfiled);

  std::wstring m_heading;
  std::string m_unfiledId;
};
