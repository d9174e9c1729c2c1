#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "HVServices/IDatabaseList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/ITransferDetails.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "formats/transfer/SharedLibraryUser.h"

namespace HVServices {
class IProgress;
}

// The platform-neutral controller of one open library window: the hub of the
// window's controllers. It owns the sub-controllers of the larger library
// commands and passes them every menu command it does not handle itself,
// keeps the library's trash and the sync settings, answers the other
// controllers' requests and relays some of them to the window.
class CLibraryController : public CLibraryCoreController {
 public:
  CLibraryController();
  ~CLibraryController() override;

  void Initialize(const DatabasePtr& database) override;

  bool GetLabel(std::int64_t part, std::int64_t subPart, std::wstring& label) override;
  bool GetSettings(std::int64_t part, std::int64_t subPart,
                   Controller::ISettings** settings) override;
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
            bool query) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool query) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;

  // The drag of references from the reference list: stamps the clip source
  // with this controller and the window's data. Answers 4 (copy) or 0.
  std::int64_t Drag(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
                    void* data, bool query);
  bool CellToPartCodes(std::int32_t row, std::int32_t column, std::int64_t& part,
                       std::int64_t& subPart);
  bool PartCodesToCell(std::int64_t part, std::int64_t subPart, std::int32_t& row,
                       std::int32_t& column);

  // The messages the library controller answers, by code: those it listens to on the
  // bus, and those that reach it only by a direct call of AcceptMessage.
  struct MessageHandler {
    std::int64_t code;
    bool listened;
    std::int64_t (*handle)(CLibraryController& self, Controller::ParameterVector* params);
  };
  static std::span<const MessageHandler> MessageHandlers();

  // Whether a library controller lives at that address now.
  static bool IsLiveController(const CLibraryController* controller);

  bool CanClose() const { return m_bCanClose != 0; }
  HVServices::IDatabase* Database() const { return m_pDatabase.get(); }
  HVServices::IDatabase* Trash() const { return m_pTrash.get(); }
  Transfer::ITransferDetails* TransferDetails() const { return m_pTransferDetails.get(); }
  std::size_t SubControllerCount() const { return m_subControllers.size(); }
  // The sub-controller of that class, or null.
  template <class T>
  T* FindSubController() const {
    for (const auto& sub : m_subControllers)
      if (auto* found = dynamic_cast<T*>(sub.get())) return found;
    return nullptr;
  }

  // The address of a shared group's page on the account web site; empty when
  // there is no token or no site address.
  static std::wstring SharedGroupPageAddress(const std::wstring& siteAddress,
                                             const std::wstring& token, const std::wstring& guid);
  // The text of one activity-feed item; false when the item has no line.
  static bool _handle_format_activity(std::int64_t type, std::int64_t action,
                                      const std::string& user, std::int64_t count,
                                      const std::vector<std::string>* names, std::wstring& text);

 protected:
  // Structure and queries.
  std::int64_t send_do_menu_item(std::int64_t menuId);
  std::int64_t send_convert_subpart(std::int64_t value, std::int64_t fromKind, std::int64_t toKind);
  bool _get_database_property(std::int32_t id, std::string& text);
  bool _set_database_property(std::int32_t id, const std::string& text);
  bool _is_read_only();
  bool _is_read_only_active();
  bool _is_team_library();
  bool _is_sync_database();
  bool _get_user_databases(Ovalith::CBasePtr<HVServices::IDatabaseList>& list);
  DatabasePtr _get_current_database();
  DatabasePtr _get_temp_database();

  // Menu commands.
  void _handle_subcontroller_menu(std::int64_t menuId, bool focus);
  bool _enable_subcontroller_menu(std::int64_t menuId, bool focus, std::wstring& title,
                                  std::int64_t& menuCode);
  bool _menu_enable_named_library(std::int64_t menuId);
  bool _menu_build_copy_references(std::vector<Controller::dynamic_menu_item>& items);
  bool _menu_enable_change_read_status(std::int64_t menuId);
  void _menu_handle_change_read_status(std::int64_t menuId);
  bool _set_field_in_references(HVServices::IRecordList* list, HVServices::FieldID field,
                                const std::wstring& text);
  void _menu_handle_recover_from_trash();
  bool _handle_is_menu_enabled(std::int64_t menuId);
  bool _handle_do_menu_item(std::int64_t menuId);

  // Trash.
  bool _return_trash(RecordListPtr& all);
  bool _add_to_trash(Controller::ParameterVector& params);
  bool _recover_from_trash(HVServices::IRecordList* list, RecordListPtr& restored);
  bool _salvage_records(HVServices::IRecordList* list, RecordListPtr& restored);
  bool _empty_trash(HVServices::IDatabase* trash, bool whole);
  bool _handle_record_in_trash(const std::vector<std::string>* keys);
  bool _record_in_trash(const std::string& key);
  bool _use_image_clipboard_for_trash(HVServices::IDatabase* database,
                                      HVServices::IRecordList* list);
  bool _delete_records_respecting_clipboard(HVServices::IDatabase* database,
                                            HVServices::IRecordList* list);

  // Copying, drag and drop.
  bool _copy_records(std::int64_t target, RecordListPtr& copied);
  // The copy commands (to a new, the local or a chosen library, or an open one): the
  // selected references are copied there; the copies' list is not kept.
  void _menu_handle_copy_references(std::int64_t menuId);
  bool _transfer_records(HVServices::IDatabase* source, HVServices::IRecordList* list,
                         HVServices::IDatabase* target, RecordListPtr& copied);
  bool _transfer_records(Controller::IClipSource* source, RecordListPtr& copied, bool query);
  bool _get_foreign_source(DatabasePtr& database, RecordListPtr& list,
                           const Controller::ParameterVector& drag);
  bool _send_request_drag_source_info(const Controller::ParameterVector& drag,
                                      LibraryDragSource& source);
  bool _external_transfer_records(const Controller::ExternalTransferRecordsMsg& request,
                                  RecordListPtr& copied);
  void _augment_showing_list(HVServices::IRecordList* list);
  void _send_notifiy_records_added_to_view(HVServices::IRecordList* list);
  std::int64_t _handle_drop_records(Controller::IClipSource* source, bool query);
  std::int64_t _handle_drop_files(std::int64_t row, Controller::IClipSource* source, bool query);
  bool _compare_source(const Controller::ParameterVector* drag);

  // Citation-index links.
  // The one selected reference as a list; false when the window has no single selection.
  bool _selected_record_as_list(RecordListPtr& list);
  bool _menu_enable_open_link(std::int64_t command, HVServices::IRecordList* list);
  std::wstring _get_url_from_selected_list(std::int64_t command, HVServices::IRecordList* list);
  std::int64_t _handle_do_open_record_link(std::int64_t command, bool open,
                                           HVServices::IRecordList* list);
  void _menu_handle_open_link(std::int64_t command);

  // Missing file links.
  void _menu_handle_find_missing_links();
  std::int64_t _post_missing_links_autogroup(HVServices::IRecordList* list);
  std::int64_t _find_missing_links(HVServices::IRecordList* list, RecordListPtr& found);
  void _remove_missing_links();
  void _delete_missing_links_autogroup();
  bool _default_missing_links_list(RecordListPtr& list);

  // Sharing, the activity feed and the journal-matching hand-off.
  void _menu_handle_file_share();
  std::int64_t _handle_do_share_group(const std::string* groupId, const std::wstring* name);
  bool _set_group_details(const std::string& groupId);
  bool _handle_invite_members(const Controller::InviteMembersMsg& request);
  bool _handle_get_library_details(const Controller::GetLibraryDetailsMsg& request,
                                   std::int64_t& seats);
  std::int64_t _handle_reinvite_member(const Controller::ReinviteMemberMsg& request);
  bool _handle_revoke_member(const Controller::RevokeMemberMsg& request);
  bool _handle_update_permission(const Controller::UpdatePermissionMsg& request);
  void _handle_do_shared_group_click(const std::wstring* guid);
  void _handle_do_open_shared_group(const SharedItem* item, ISharedGroupProgress* progress);
  void _open_shared_group_page(const std::wstring& guid);
  bool _handle_search_activity(Controller::ParameterVector& params);
  std::int64_t _handle_display_activity(const Controller::DisplayActivityMsg& request);
  std::int64_t _display_activity_message(const std::vector<std::string>& ids, std::int64_t type,
                                         std::int64_t action, std::int64_t found, bool quiet);
  // The local record or group id of a server GUID the library's sync tracking holds.
  bool _guid_to_id(const std::string& guid, std::string& id);
  std::int64_t _display_activity_group(const std::string& guid, std::int64_t type,
                                       const std::vector<std::string>* names, bool quiet);
  std::int64_t _display_activity_references(const std::vector<std::string>& ids,
                                            std::int64_t action, bool quiet);
  // The library keeps activity entries (the Activity Feed command's state).
  bool _has_activity();
  void _handle_do_venuefit(HVServices::IRecordList* list);

 private:
  static std::span<const MessageHandler> _library_handlers();
  static std::span<const MessageHandler> _sharing_handlers();
  void _obtain_current_trash();
  void _init_subcontrollers();
  void _store_account(Transfer::ITransferDetails* details);

  std::uint8_t m_bCanClose = 1;
  DatabasePtr m_pDatabase;
  DatabasePtr m_pTrash;
  Ovalith::CBasePtr<Transfer::ITransferDetails> m_pTransferDetails;
  std::vector<std::unique_ptr<Controller::CGeneralController>> m_subControllers;
};
