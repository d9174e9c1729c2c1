#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroups.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/groups/CGroupSetWrangler.h"

class CFilteredGroupSet;
class CGroupDependencyManager;
class CGroupSetController;

// The platform-neutral controller of a library window's groups pane: the list
// of group sets the pane shows, in order, and the mapping between the pane's
// rows and (part code, sub-part code) pairs. A set with count c > 0 occupies
// c + 1 rows: its heading, its groups and its end row; a collapsed set two.
// The set list is stored in the library through the groups extension.
class CGroupController : public Controller::CGeneralController {
 public:
  // Part codes of the pane's fixed elements and sets.
  static constexpr std::int64_t kBanner = 0;
  static constexpr std::int64_t kPane = 1;
  static constexpr std::int64_t kRowPart = 2;
  static constexpr std::int64_t kRowPartToo = 3;
  static constexpr std::int64_t kProfileSet = 4;
  static constexpr std::int64_t kAutoSet = 5;
  static constexpr std::int64_t kRootSet = 6;
  static constexpr std::int64_t kElement = -1000;
  // The codes sets may relay: the controller's own and the pane's.
  static constexpr std::int64_t kFirstOwnCode = 1424;
  static constexpr std::int64_t kLastOwnCode = 1626;

  CGroupController();
  ~CGroupController() override;

  void Initialize(HVServices::IDatabase* database, std::int32_t mode);

  // The row model.
  std::int64_t PartCodesToRow(std::int64_t part, std::int64_t subPart);
  bool RowToPartCodes(std::int64_t row, std::int64_t& part, std::int64_t& subPart);
  std::int64_t RowCount() { return get_row_count(); }
  virtual std::int64_t get_row_count();
  bool is_part_visible(std::int64_t part, std::int64_t subPart);
  std::int32_t get_groupset_count(std::int64_t part);
  std::int32_t get_groupset_start_row(std::int64_t part);
  std::int64_t get_filtered_subpart_position(std::int64_t part, std::int64_t subPart);
  std::int64_t deleted_partcodes_to_row(std::int64_t part, std::int64_t subPart);
  std::int64_t get_deleted_filtered_subpart_position(std::int64_t part, std::int64_t subPart);
  bool SynchronizeSelection();
  bool get_displayed_group(std::int64_t& part, std::int64_t& subPart);

  // The set list: adds a set (owned by the wrangler once registered; the
  // caller deletes one that is refused). Positions 0 to 2 become 3; -1 or
  // one past the end appends.
  bool _add_set(CGroupSetController* set, bool collapsed, std::int64_t position);
  // Takes a set out of the list and deletes it; moves one to another place
  // (positions 0 to 2 become 3).
  bool remove_set(std::int64_t part);
  bool move_set(std::int64_t part, std::int64_t position);
  bool _build_set_list();
  void _build_default_list();
  void _save_set_list();
  void _register_for_flush_events(bool on);
  // Calls Flush on every set of the list, then stores the list.
  void _flush_sets();
  std::int32_t _add_required_sets();

  // Expansion and filtering of a set, as the pane's clicks and filter field change them.
  bool set_collapsed(std::int64_t part, bool collapsed);
  bool set_hidden(std::int64_t part, bool hidden);
  void set_filter(const std::wstring& text);
  bool IsFilterActive() const { return m_filter_active; }

  const std::vector<std::int64_t>& SetList() const { return m_set_list; }
  CGroupSetWrangler& Wrangler() { return m_wrangler; }
  HVServices::IGroups* Groups() const { return m_groups.get(); }
  CGroupDependencyManager* DependencyManager() const { return m_dependency_manager.get(); }
  bool IsSetListDirty() const { return m_set_list_dirty; }
  bool IsInitialized() const { return m_initialized; }

  // Controller side.
  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart,
                   Controller::ISettings** settings) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void Menu(std::int64_t menuId, bool focus) override;
  bool IsMenuEnabled(std::int64_t menuId, bool focus, std::wstring& title,
                     std::int64_t& menuCode) override;
  bool IsMenuHandled(std::int64_t menuId) override;
  bool DynamicMenu(std::int64_t part, std::int64_t subPart,
                   std::vector<Controller::dynamic_menu_item>& items) override;
  bool Click(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool RightClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;

 protected:
  // The subclasses' sets and the three unmoveable ones.
  virtual void initialize(HVServices::IDatabase* database);
  virtual void initialize_set(CGroupSetController* set);
  // A stored user set of that id and name.
  virtual CGroupSetController* make_saved_set(const std::wstring& name, const std::string& setId);

  std::int64_t _forward_message(Controller::ParameterVector* params);
  std::int64_t _handle_flush(Controller::ParameterVector* params);
  void send_part_size_changed(std::int64_t part, std::int64_t delta, std::int64_t firstRow);
  void send_reorient_selected_row(std::int64_t row, bool flag);

 private:
  class FlushCallback;

  CFilteredGroupSet* filteredSet(std::int64_t part);
  // The set's place in the row walk, the offset of a sub-part inside it.
  std::int64_t rowOf(std::int64_t part, std::int64_t subPart, bool forDeleted);
  void force_filter_state(std::int64_t part);

  bool m_sort_ascending = true;
  bool m_set_list_dirty = false;
  bool m_renaming_by_double_click = false;
  bool m_editable = true;
  bool m_filter_active = false;
  std::wstring m_filter;
  std::int32_t m_mode = 0;
  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
  std::vector<std::int64_t> m_set_list;
  CGroupSetWrangler m_wrangler;
  // Destroyed before the wrangler's sets, whose groups its agents serve.
  std::unique_ptr<CGroupDependencyManager> m_dependency_manager;
  bool m_initialized = false;
  Ovalith::CBasePtr<FlushCallback> m_flushCallback;
};
