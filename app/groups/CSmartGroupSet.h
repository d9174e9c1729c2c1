#pragma once

#include <cstdint>
#include <string>

#include "app/groups/CRuleBasedSet.h"

namespace Common {
class SearchSpec;
class CSetSearchSpec;
}  // namespace Common

// A rule-based set that holds smart groups (a saved search kept in the group's
// "SEARCH" property): record changes reach the groups' tasks as hints, and the
// rows show whether their search can still be run.
class CSmartGroupSet : public CRuleBasedSet {
 public:
  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  void OnRecordDeleted(const char* recordId, bool flag) override;
  void OnRecordSalvagedFromTrash(const char* recordId, bool flag) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  void next_context_menu(std::int64_t subPart, std::int64_t command,
                         std::vector<Controller::dynamic_menu_item>& items) override;

  virtual bool GetSearch(std::int64_t subPart, Common::SearchSpec& spec);
  virtual bool is_editable_type(std::int64_t type);
  // Stores the search in the group; with recalculate, the group's task runs it again.
  virtual bool set_search(HVServices::IGroup* group, const Common::SearchSpec& spec,
                          bool recalculate);

 protected:
  // A row's icon by the state of its task; -1 for a row that is not a smart group.
  std::int64_t _get_icon(std::int64_t subPart, RowProperty kind);
  std::int64_t groupType(std::int64_t subPart);
};

// A smart-group set that also holds combination groups (made with Create from
// Groups from other groups and saved searches, kept in "SET_SEARCH").
class CSetSearchGroupSet : public CSmartGroupSet {
 public:
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  bool is_editable_type(std::int64_t type) override;
  void next_context_menu(std::int64_t subPart, std::int64_t command,
                         std::vector<Controller::dynamic_menu_item>& items) override;

  using CSmartGroupSet::GetSearch;
  bool GetSearch(std::int64_t subPart, std::string& query);
  using CSmartGroupSet::set_search;
  bool set_search(HVServices::IGroup* group, Common::CSetSearchSpec& spec, bool recalculate);

 protected:
  std::int64_t _get_icon(std::int64_t subPart, RowProperty kind);
};
