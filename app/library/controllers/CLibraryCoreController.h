#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseSync.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"

namespace Transfer {
class ITransferDetails;
}

// The base of the library controller and of every library sub-controller: one
// vocabulary for asking the library window and the other controllers of the
// same window for things (requests on the controller bus), and the engine
// operations they share. Every operation runs on the main thread, catches what
// is thrown inside and then answers false, 0 or an empty result; a request that
// nobody answered leaves the output alone.
class CLibraryCoreController : public Controller::CGeneralController,
                               public Common::CDatabaseNotificationClient {
 public:
  using DatabasePtr = Ovalith::CBasePtr<HVServices::IDatabase>;
  using RecordListPtr = Ovalith::CBasePtr<HVServices::IRecordList>;

  // Defaults for sub-controllers.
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
            bool flag) override;
  bool Drop(std::int64_t part, std::int64_t subPart, Controller::IClipSource* source,
            bool flag) override;
  bool KeyDown(std::int64_t part, std::int64_t subPart, std::int64_t key) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  // Binds the controller to its library; called once after construction. A
  // sub-controller starts listening to its broadcast codes here.
  virtual void Initialize(const DatabasePtr& database) = 0;

  // The library's change reports; all empty here.
  void OnDatabaseClosed(bool flag) override;
  void OnRecordCreated(const char* recordId, bool flag) override;
  void OnRecordChanged(const char* recordId, bool flag,
                       const HVServices::RecordChangedHint& hint) override;
  void OnRecordDeleted(const char* recordId, bool flag) override;
  void OnGroupChanged(const char* groupId, bool flag) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  void OnRecordPutInTrash(const char* recordId, bool flag) override;
  void OnRecordSalvagedFromTrash(const char* recordId, bool flag) override;

  // Requests on the bus (BusMsg) and to the window (WindowMsg).
  bool send_get_user_database(DatabasePtr& database);
  bool send_get_database(DatabasePtr& database);
  bool get_selected_list(RecordListPtr& list);
  bool get_showing_list(RecordListPtr& list);
  std::int64_t get_showing_count();
  std::int64_t get_selected_count();
  bool is_online_group_selected();
  bool is_trash_active();
  bool send_get_database_property(std::int32_t propertyId, std::string& value);
  bool send_set_database_property(std::int32_t propertyId, const std::string& value);
  bool send_library_is_read_only();
  bool send_library_is_sync_database();
  bool send_library_is_shared();
  std::int64_t send_find_missing_links(HVServices::IRecordList* list);
  std::int64_t send_find_full_text(HVServices::IRecordList* list);
  std::int64_t send_display_list(HVServices::IRecordList* shown, HVServices::IRecordList* selection,
                                 bool sort);
  bool send_save_modified_records(HVServices::IRecordList* list);
  std::int64_t send_records_will_be_trashed(HVServices::IRecordList* list);
  bool send_append_attachment(const std::string& recordId, const std::wstring& path,
                              bool copyToPdfFolder, bool index);
  bool send_request_another_library(bool createNew, DatabasePtr& database,
                                    const std::wstring& path);
  std::int64_t send_begin_progress(std::int64_t minimum, std::int64_t maximum,
                                   std::int64_t titleId);
  std::int64_t send_end_progress();
  std::int64_t send_increment_progress();
  std::int64_t send_scroll_into_view();
  std::int64_t send_refresh_records(HVServices::IRecordList* list);
  std::int64_t send_group_click(const std::string& groupId);

  // Engine operations.
  static bool create_record_list(RecordListPtr& list);
  // How many of the list's records the library (or its trash) holds now, as the engine
  // counts them in its store; the list's own length when the engine cannot tell.
  static std::int64_t count_records(HVServices::IDatabase* database, HVServices::IRecordList* list);
  static bool get_database(const std::string& recordKey, DatabasePtr& database);
  bool get_library_path(std::string& path);
  // The file name part of a library's path.
  static bool get_database_title(HVServices::IDatabase* database, std::wstring& title);
  static bool get_file_timestamp(const std::wstring& path, std::int64_t& time);
  // The fields (of the generic type, attachments and figure left out) in which the two
  // records of a list differ, in the generic type's order; true when there is one.
  static bool find_record_field_differences(HVServices::IRecordList* twoRecords,
                                            std::vector<HVServices::FieldID>& fields,
                                            bool onlyWhereFirstHasText);
  // Shows a list as an automatic group: in this window through the group controller
  // when no database is given, else through that library's automatic-group store (the
  // window that shows it, or the library itself, the group of that name refilled).
  // False when nothing took the request or the store refused it.
  bool display_as_autogroup(const std::wstring& name, HVServices::IRecordList* list,
                            std::int64_t smallIcon, std::int64_t largeIcon,
                            HVServices::IDatabase* database);
  bool display_error(std::int32_t error, Transfer::ITransferDetails* details);

  // Replaces the first occurrence of the placeholder; false when it does not occur.
  static bool replace_placeholder(const std::wstring& placeholder, const std::wstring& value,
                                  std::wstring& text);
  static bool replace_placeholders(const std::wstring& format,
                                   const std::vector<std::wstring>& values, std::wstring& text);

  // The library's sync tracking, and its items: the item of a server GUID, and the local
  // record id (the library or its trash) or group id an item stands for.
  bool get_database_sync(Ovalith::CBasePtr<Refloom::IDatabaseSync>& sync);
  bool guid_exists(const std::string& guid,
                   Ovalith::CBasePtr<Refloom::IDatabaseSync::ISyncItem>& item);
  bool get_record_id(Refloom::IDatabaseSync::ISyncItem* item, std::string& id);
  bool get_group_id(Refloom::IDatabaseSync::ISyncItem* item, std::string& id);

  // A wide text from the controller's string table; empty when it is missing.
  std::wstring load_string(std::int64_t stringId);
  // "s" unless the count is 1.
  static std::wstring plural(std::int64_t count);

 protected:
  // Sends a message, not deferred; 0 when sending throws.
  std::int64_t send(std::int64_t code, Controller::ParameterVector* params);
  // Sends a message struct's values.
  template <class Msg>
  std::int64_t send(const Msg& message) {
    Controller::ParameterVector v = message.Pack();
    return send(Msg::kCode, &v);
  }
};
