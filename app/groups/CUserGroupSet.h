#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/groups/CSmartGroupSet.h"

// What every set of the user's making shares: it takes custom, smart and
// combination groups, its rows may be dragged and take dropped groups, and its
// context menu ends with the group-set commands.
class CUserGroupSet : public CSetSearchGroupSet {
 public:
  bool IsUserSet() const override { return true; }
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw) override;
  void end_context_menu(std::int64_t subPart,
                        std::vector<Controller::dynamic_menu_item>& items) override;

 protected:
  // The engine type of the row's group; 1 for a row without one.
  std::int64_t _get_type(std::int64_t subPart);
  std::int64_t _get_icon(std::int64_t subPart, RowProperty kind);
  // Whether the set holds custom groups only (true for an empty set).
  bool _has_only_user_defined();
};
