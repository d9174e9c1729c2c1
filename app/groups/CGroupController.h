#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroups.h"
#include "HVServices/IUIDatabase.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/groups/CGroupSetWrangler.h"

class CAutoGroupSet;
class CFilteredGroupSet;
class CGroupDependencyManager;
class CGroupSetController;
struct DisplayGroupParams;
struct SelectGroupByIDParams;
struct GroupPosition;

namespace Controller {
class IClipSource;
}
namespace Common {
class SearchSpec;
class CSetSearchSpec;
class CSetSearchQuery;
}  // namespace Common
namespace HVServices {
class IGroupSetCallback;
class IUIDatabase;
}  // namespace HVServices

// The platform-neutral controller of a library window's groups pane: the list
// of group sets the pane shows, in order, and the mapping between the pane's
// rows and (part code, sub-part code) pairs. A set with count c > 0 occupies
// c + 1 rows: its heading, its groups and its end row; a collapsed set two.
// The set list is stored in the library through the groups extension.
class CGroupController : public Controller::CGeneralController {
 public:
  using RowProperty = Controller::GroupRowProperty;

  // Part codes of the pane's fixed elements and sets.
  static constexpr std::int64_t kBanner = 0;
  static constexpr std::int64_t kPane = 1;
  static constexpr std::int64_t kRowPart = 2;
  static constexpr std::int64_t kRowPartToo = 3;
  static constexpr std::int64_t kProfileSet = Controller::GroupSetPart::kSyncProfile;
  static constexpr std::int64_t kAutoSet = Controller::GroupSetPart::kAutomatic;
  static constexpr std::int64_t kRootSet = Controller::GroupSetPart::kRoot;
  static constexpr std::int64_t kElement = -1000;
  // Answers of the group-set requests of scripting and sync.
  static constexpr std::int64_t kNullParameter = 23005;
  static constexpr std::int64_t kFailedOperation = 23006;
  static constexpr std::int64_t kNoSuchSet = 23008;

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
  // Where a user set goes in the list: at the end of the user sets (for -1 or a place
  // beyond them), never among or after the pane's own sets.
  std::int64_t user_set_position(const std::vector<std::int64_t>& list,
                                 std::int64_t position) const;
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

  // ---- messages (the table of AcceptMessage)
  std::optional<std::int64_t> _accept_window_message(std::int64_t code,
                                                     Controller::ParameterVector* params);
  std::int64_t _accept_bus_message(std::int64_t code, Controller::ParameterVector* params);
  std::int64_t _forward_message_to_sets(std::int64_t code, Controller::ParameterVector* params);
  std::int64_t _reveal_property(std::int64_t part, std::int64_t subPart, RowProperty kind);
  std::int64_t _reveal_property_string(std::int64_t part, std::int64_t subPart, RowProperty kind,
                                       Controller::ParameterVector* params);
  bool _find_label(Controller::ParameterVector* params);
  std::int64_t _handle_conversion_message(Controller::ParameterVector* params);
  void hide_set(std::int64_t part, bool hide);
  bool _notify_groupset_of_pending_click(std::int64_t part, std::int64_t subPart, std::int64_t kind,
                                         std::int64_t sender);
  bool _return_selected_group(Controller::ParameterVector* params);
  std::int64_t _update_current_record_list(HVServices::IRecordList* records);
  std::int64_t _handle_set_sync_status(bool synchronised);
  bool is_read_only_active();
  bool _handle_for_group_id(Controller::ParameterVector* params);
  bool _handle_request_add_to_group(Controller::ParameterVector* params);
  std::int64_t _handle_group_click(const char* id);
  bool _handle_select_group_by_id(const SelectGroupByIDParams* params);
  bool _handle_drop_records_to_selected_group(Controller::IClipSource* source, bool query,
                                              std::int64_t* answer,
                                              Ovalith::CBasePtr<HVServices::IRecordList>* dropped);
  bool _id_to_part_codes(const std::string& id, std::int64_t& part, std::int64_t& subPart);
  bool is_trash(std::int64_t part, std::int64_t subPart);
  bool is_unfiled_group(std::int64_t part, std::int64_t subPart);
  void _trigger_unfiled();
  virtual void commit_pending_edit();
  void get_groups(Ovalith::CBasePtr<HVServices::IGroups>& groups);
  virtual bool get_alternate_database(Ovalith::CBasePtr<HVServices::IDatabase>& database);
  bool get_database_from_recordlist(HVServices::IRecordList* records,
                                    Ovalith::CBasePtr<HVServices::IDatabase>& database);
  std::int32_t get_groupset_groups_count(std::int64_t part);
  // Puts references into a group (its set decides what that means).
  bool add_to_group(std::int64_t part, std::int64_t subPart, HVServices::IRecordList* records,
                    bool redraw);
  // References dropped on a group row: copied in first when they come from another library.
  std::int64_t _handle_drop_records(std::int64_t part, std::int64_t subPart,
                                    Controller::IClipSource* source, bool query,
                                    Ovalith::CBasePtr<HVServices::IRecordList>* dropped);

  // ---- messages to the window, and the display paths
  std::int64_t display_group(std::int64_t part, std::int64_t subPart,
                             const DisplayGroupParams& params);
  virtual void send_display_group(std::int64_t part, std::int64_t subPart,
                                  const DisplayGroupParams& params);
  virtual void send_display_groupset(std::int64_t part, const DisplayGroupParams& params);
  std::int64_t send_display_current_group(const DisplayGroupParams& params);
  void show_one_group(std::int64_t part, std::int64_t subPart, bool display, bool notify);
  void show_groupset(std::int64_t part, bool display, bool notify);
  bool reveal_one_group(std::int64_t part, std::int64_t subPart);
  void _expand_user_groups();
  void redraw_one_group(std::int64_t part, std::int64_t subPart);
  void _redraw_set(std::int64_t part);
  void send_redraw_part(std::int64_t part, bool whole, bool range,
                        const std::vector<std::int64_t>& subParts);
  void send_change_active_group(std::int64_t part, std::int64_t subPart, bool notify);
  bool is_selected_group(std::int64_t part, std::int64_t subPart);
  bool is_displayed_group(std::int64_t part, std::int64_t subPart);
  bool get_displayed_group(std::string& id);
  std::int64_t send_get_name(std::wstring& name);
  void send_group_renamed(const std::string& id, const std::wstring& name);
  void send_group_deleted(std::int64_t part, std::int64_t subPart, const std::string& deletedId);
  void send_groups_refresh_inactive_tabs(const std::function<bool(const std::string&)>& filter);
  void send_move_rows(std::int64_t part, std::int64_t oldRow, std::int64_t newRow,
                      std::int64_t count);
  bool send_library_can_paste_clipboard();
  bool send_library_paste_clipboard();
  bool send_notification_click(std::int64_t code, std::int64_t part, std::int64_t subPart,
                               std::int64_t kind);
  std::int64_t send_do_menu_item(std::int64_t menuId);
  void send_venuefit(HVServices::IRecordList* records);
  bool send_share_group(const std::string& id, const std::wstring& label);
  void send_resolve_conflicts(HVServices::IRecordList* records, bool flag);
  bool send_get_group_guid(const std::string& id, std::string& guid);
  void display_error(std::int64_t stringId);
  void display_message(std::int64_t stringId);
  // The selected row of the pane, -1 for none.
  std::int64_t selected_row();

  // ---- deleting groups, sets and references, with their confirmations
  bool _confirm_delete(std::int64_t part, std::int64_t subPart, bool deleteGroup);
  bool _confirm_delete_set(std::int64_t part);
  bool _confirm_delete_dialog(std::int64_t part, std::int64_t subPart, std::int64_t promptId,
                              std::int64_t preferenceId, std::int64_t count);
  // The sheet (or, without a preference, the warning); non-zero when confirmed.
  virtual std::int64_t send_confirm_deletion(std::int64_t preferenceId, const std::wstring& prompt);
  bool _confirm_delete_dependency(const std::wstring& prompt);
  bool _has_hard_dependencies(std::int64_t part, std::int64_t subPart);
  void _report_dependency_change(std::int64_t part, std::int64_t subPart, std::int64_t code);
  bool _delete_group(std::int64_t part, std::int64_t subPart, bool testOnly);
  bool _delete_from_one_group(std::int64_t part, std::int64_t subPart,
                              HVServices::IRecordList* records);
  // From every group of every set, or, given a set's part code, of that set alone.
  std::int64_t _delete_from_groups(HVServices::IRecordList* records, bool redraw,
                                   std::int64_t onlyPart = -1);
  std::int64_t _get_next_visible_part(std::int64_t index, bool forward);
  bool send_record_in_trash(HVServices::IRecordList* records);
  std::int64_t send_salvage_trash(HVServices::IRecordList* records,
                                  Ovalith::CBasePtr<HVServices::IRecordList>& salvaged);
  std::int64_t _handle_records_trashed(Controller::ParameterVector* params);
  // The sheet kind of a confirmation preference; the prompt with its label and count.
  static std::int64_t SheetKindOf(std::int64_t preferenceId);
  static std::wstring CutLabel(const std::wstring& label);
  static std::wstring FillDeletePrompt(const std::wstring& prompt, const std::wstring& label,
                                       std::int64_t count);

  // ---- creating and posting groups
  // False (after the warning) when the library holds 5,000 groups of the user's kinds.
  bool is_creation_allowed(std::int32_t type);
  // -1 made, -3 refused or failed.
  virtual std::int64_t create_group(std::int32_t type, const std::wstring& name,
                                    HVServices::IRecordList* records,
                                    Ovalith::CBasePtr<HVServices::IGroup>& group);
  // The new group's sub-part, -1 made without a row, -2 no set takes it, -3 failed.
  std::int64_t post_group_to_set(CGroupSetController* set, std::int32_t type,
                                 const std::wstring* name, bool rename,
                                 HVServices::IRecordList* records, bool sort);
  virtual std::int64_t group_was_created(HVServices::IGroup* group, CGroupSetController* set,
                                         std::int64_t subPart, bool fromThisLibrary);
  static bool _is_valid_name(const std::wstring& name);
  std::int64_t _create_group_to_post(std::int32_t type, const std::wstring* name,
                                     HVServices::IRecordList* records,
                                     Ovalith::CBasePtr<HVServices::IGroup>& group);
  bool _part_accepts_type(std::int64_t part, std::int32_t type);
  CGroupSetController* _find_appropriate_set(std::int32_t type);
  std::int64_t _post_new_group(CGroupSetController* set, HVServices::IGroup* group, bool rename,
                               bool sort);
  std::int64_t _add_new_group(CGroupSetController* set, HVServices::IGroup* group, bool sort);
  bool is_reclist_from_active_db(HVServices::IRecordList* records);
  // An automatic group of that name gets the records: refilled when there is one, made (with
  // its icons, a file type's icon rule, the Missing Links rule for icon 1060) when not.
  std::int64_t post_autogroup(const std::wstring& name, HVServices::IRecordList* records,
                              std::int64_t small, std::int64_t large, const char* fileType);
  std::int64_t _find_and_fix_autogroup(const std::wstring& name, HVServices::IRecordList* records);
  void _attach_icons(HVServices::IGroup* group, std::int64_t small, std::int64_t large);
  void _set_rule_callback(HVServices::IGroup* group, std::int64_t small);
  // Deletes the automatic group of that name: its sub-part, -2 none, -3 refused.
  std::int64_t autogroup_delete(const std::wstring& name);
  // Smart groups (a saved search) and combination groups (Create from Groups): the answers
  // of post_group_to_set; -1 when the definition could not be stored (no group is left).
  std::int64_t post_smartgroup_to_set(CGroupSetController* set, const std::wstring* name,
                                      bool rename, const Common::SearchSpec& search,
                                      HVServices::IRecordList* records, bool sort);
  std::int64_t post_setsearch_group_to_set(CGroupSetController* set, const std::wstring* name,
                                           bool rename, Common::CSetSearchSpec& search,
                                           HVServices::IRecordList* records, bool sort);
  // The window's dialogs; true when the user confirmed (name and search written back).
  bool get_smartgroup_settings(bool isNew, std::wstring& name, Common::SearchSpec& search);
  bool get_create_from_groups_settings(bool isNew, std::wstring& name,
                                       Common::CSetSearchQuery& query);
  // After a smart or combination group's definition was edited: rename, recompute, announce.
  void _common_edit_group_updates(CGroupSetController* set, std::int64_t subPart,
                                  const std::wstring& name);
  // A new set from Create Group Set: a stored set is announced, any other shown. -1.
  virtual std::int64_t groupset_was_created(CGroupSetController* set);
  void _menu_handle_create_smart_group(CGroupSetController* set);
  void _menu_handle_create_from_groups(CGroupSetController* set);
  void _menu_handle_edit_smart_group(CGroupSetController* set, std::int64_t subPart);
  void _menu_handle_edit_setsearch_group(CGroupSetController* set, std::int64_t subPart);
  std::int64_t _post_group_to_set(Controller::ParameterVector* params);
  // The row a menu command acts on: the right-clicked row, else the selected one.
  bool focus_row(std::int64_t& part, std::int64_t& subPart);
  bool is_library_writable();
  // References are selected, and the selected row is not the Trash.
  bool can_add_selection_to_group();
  // The references selected in the list; those of the displayed group (its part codes
  // written). Null when none.
  Ovalith::CBasePtr<HVServices::IRecordList> selected_references();
  Ovalith::CBasePtr<HVServices::IRecordList> displayed_group_references(std::int64_t& part,
                                                                        std::int64_t& subPart);
  // The commands on references (to the Trash, removed from a group, Empty Trash, a new group
  // of them, the citation report) and on the automatic set's rules.
  bool _menu_enable_reference_command(std::int64_t id, bool focus, std::wstring& title);
  void _menu_handle_reference_command(std::int64_t id, bool focus);
  // Empties the Trash, or with whole false removes the selected references from it (the
  // library asks first); the Trash shown again when show. Non-zero when emptied.
  std::int64_t send_empty_trash(bool show, bool whole);
  // The submenu Add References To; ids, when given, maps each item's id to its row.
  void _build_addto_menu(std::vector<Controller::dynamic_menu_item>& items,
                         std::map<std::int64_t, GroupPosition>* ids);
  bool _named_menu_to_part_codes(std::int64_t id, std::int64_t& part, std::int64_t& subPart);
  // Starts (or ends) the in-place edit of a row's name in the pane.
  void send_edit_name(std::int64_t part, std::int64_t subPart, bool start);
  // The pane's edited name becomes the row's; 1 when the group was renamed.
  std::int64_t _commit_rename(std::int64_t part, std::int64_t subPart);
  // A set's request broadcast on the bus; the library itself when nobody else gives it.
  std::int64_t _broadcast_for_set(std::int64_t code, Controller::ParameterVector* params);
  // Deletes a stored set (not its groups); part becomes the part to show next.
  bool _delete_set(CGroupSetController* set, std::int64_t& part);
  // Delete Group Set: the set's groups, one by one, then the set.
  bool _delete_set_and_groups(CGroupSetController* set);
  // A member group of a set was deleted in the engine: its row leaves the pane.
  std::int64_t _handle_group_deleted(std::int64_t part, std::int64_t subPart,
                                     const std::string& deletedId);

  // ---- gestures in the pane: the hot spot, keys, expansion, paste, drags of groups and sets
  void _handle_hotspot_click(std::int64_t part, std::int64_t subPart);
  bool CanBeRenamed(std::int64_t part, std::int64_t subPart);
  // Collapses or expands a set; the root set takes the user sets with it.
  void _toggle_set_expansion(std::int64_t part, bool collapse);
  // 4 when the clipboard's references can go (test) or went into the displayed group.
  std::int64_t _handle_paste_records(bool test);
  bool _handle_drag(std::int64_t part, Controller::IClipSource* clip, std::int64_t kind,
                    const std::string* groupId);
  std::int64_t _handle_drop_group(std::int64_t part, Controller::IClipSource* clip, bool test);
  std::int64_t _perform_group_drop(CGroupSetController* source, CGroupSetController* target,
                                   const std::string& groupId);
  // A set may be dropped on the end row of a set at or after the last unmoveable one shown.
  bool _is_valid_set_drop(std::int64_t part, std::int64_t subPart);
  std::int64_t _handle_drop_groupset(std::int64_t part, Controller::IClipSource* clip, bool test);
  // Moves the set from its index to right after the index given.
  std::int64_t _perform_groupset_drop(CGroupSetController* set, std::int64_t from,
                                      std::int64_t after);

  // ---- group sets whose commands the engine supplies (Transfer to Desktop and to Web)
  // Registers the callback of a set id (a UUID, either case); false when the id is not one
  // or already has a callback, which stays in force. For the whole process.
  static bool RegisterGroupSetCallback(const char* setId, HVServices::IGroupSetCallback* callback);
  // A UUID text in its upper-case canonical form; false when the text is not a UUID.
  static bool _copy_normalized_id(const std::string& text, std::string& out);
  HVServices::IGroupSetCallback* _lookup_callback(CGroupSetController* set);
  // The callback of a command on the focus row, with the row's id; null when none.
  HVServices::IGroupSetCallback* _find_callback(std::int64_t menuId, std::string& groupId);
  // A command the focus row's callback answers: its enabling (test) or its running. False
  // when no callback answers it.
  bool external_command(std::int64_t menuId, bool test, bool& enabled);
  HVServices::IUIDatabase* external_ui_database();

  // ---- group-set requests of scripting and sync, and group ids
  std::int64_t _handle_request_groupset_name(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_members(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_rename(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_add(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_remove(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_clear(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupset_records(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupsets_create(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupsets_remove(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupsets_id_exists(Controller::ParameterVector* params);
  std::int64_t _handle_request_groupsets_quicklist(Controller::ParameterVector* params);
  std::int64_t _handle_get_global_id(const char* localId, std::string* globalId);
  std::int64_t _handle_get_local_id(const char* globalId, std::string* localId);
  std::int64_t _handle_get_label(const char* id, std::wstring* label);

  // ---- refresh, filter and flush
  std::int16_t _flush_set(CGroupSetController* set, std::int64_t subPart);
  std::int64_t _refresh_group_list(std::int64_t part);
  virtual std::int64_t refresh_one_list(std::int64_t part, const std::string& id,
                                        std::int32_t& delta);
  void refresh_all();
  std::int64_t _handle_refresh_parts(Controller::ParameterVector* params);
  std::int64_t _handle_filter_event(const std::wstring* text);
  bool force_filter_state(std::int64_t part, std::int64_t subPart, bool add);

  // The set of a part code, or null.
  CGroupSetController* SetOf(std::int64_t part);
  CAutoGroupSet* AutoSet();

  // Controller side.
  bool MessageFilter(std::int64_t code, Controller::ParameterVector* params, bool defer,
                     std::int64_t& result) override;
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
  // The hot spot (kind -8) of a row; other kinds go on as a click.
  bool ClickEx(std::int64_t part, std::int64_t subPart, std::int64_t kind, bool flag) override;
  bool DoubleClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool RightClick(std::int64_t part, std::int64_t subPart, bool flag) override;
  bool Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;

 protected:
  // The library's automatic and root sets, the rule groups and their rules; a controller
  // that holds sets already when it is initialized keeps those as its unmoveable ones.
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
  // The set given when it takes the type, else the nearest set that does.
  CGroupSetController* _target_set_for(std::int32_t type, CGroupSetController* set);
  // The set's place in the row walk, the offset of a sub-part inside it.
  std::int64_t rowOf(std::int64_t part, std::int64_t subPart, bool forDeleted);
  void force_filter_state(std::int64_t part);
  // The Recently Added and Unfiled groups, found by their rules or made, and their rules.
  void _add_automatic_sets(HVServices::IDatabase* database);
  std::int64_t _post_autogroup(Controller::ParameterVector* params);
  std::int64_t _post_autogroup_iconrule(Controller::ParameterVector* params);
  std::int64_t _post_smartgroup(Controller::ParameterVector* params);
  void listen();
  void dispatchReload();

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
  // The sets before the stored list: never stored, and nothing goes before them.
  std::size_t m_fixed_count = 3;
  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  Ovalith::CBasePtr<FlushCallback> m_flushCallback;
  Ovalith::CBasePtr<HVServices::IUIDatabase> m_uiDatabase;
};
