#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/CGeneralController.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"

namespace Controller {

// The base of the library controller and its sub-controllers: one vocabulary for
// asking the library controller (broadcast codes) and the library window (lower
// codes) for what a sub-controller needs, and the engine work they share. Answers
// come back as the last element of the parameter vector; a request nobody answered
// leaves the output alone and answers false. Every operation catches what is
// thrown inside it.
class CLibraryCoreController : public CGeneralController,
                               public Common::CDatabaseNotificationClient {
 public:
  // Request codes.
  static constexpr std::int64_t kGetUserDatabase = 34106;
  static constexpr std::int64_t kGetDatabase = 34075;
  static constexpr std::int64_t kDisplayedGroup = 33968;
  static constexpr std::int64_t kLibraryIsReadOnly = 34096;
  static constexpr std::int64_t kFindMissingLinks = 34083;
  static constexpr std::int64_t kDisplayAsAutogroup = 33973;
  static constexpr std::int64_t kMoveToTrash = 34071;
  static constexpr std::int64_t kGetShowingList = 1627;
  static constexpr std::int64_t kDisplayList = 1628;
  static constexpr std::int64_t kRequestAnotherLibrary = 1632;
  static constexpr std::int64_t kShowDialog = 1633;
  static constexpr std::int64_t kSaveModifiedRecords = 1640;
  static constexpr std::int64_t kFindFullText = 1649;

  // Called once with the library's database after construction.
  virtual void Initialize(const Ovalith::CBasePtr<HVServices::IDatabase>& database) = 0;

  bool GetLabel(std::int64_t, std::int64_t, std::wstring&) override { return false; }
  bool GetSettings(std::int64_t, std::int64_t, ISettings**) override { return false; }
  void Menu(std::int64_t, bool) override {}
  bool IsMenuEnabled(std::int64_t, bool, std::wstring&, std::int64_t&) override { return false; }
  bool IsMenuHandled(std::int64_t) override { return false; }
  bool DynamicMenu(std::int64_t, std::int64_t, std::vector<dynamic_menu_item>&) override {
    return false;
  }
  bool Click(std::int64_t, std::int64_t, bool) override { return false; }
  bool DoubleClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool RightClick(std::int64_t, std::int64_t, bool) override { return false; }
  bool Drag(std::int64_t, std::int64_t, IClipSource*, bool) override { return false; }
  bool Drop(std::int64_t, std::int64_t, IClipSource*, bool) override { return false; }
  bool KeyDown(std::int64_t, std::int64_t, std::int64_t) override { return false; }
  std::int64_t AcceptMessage(std::int64_t, ParameterVector*) override { return 0; }

  void OnDatabaseClosed(bool) override {}
  void OnRecordCreated(const char*, bool) override {}
  void OnRecordChanged(const char*, bool, const HVServices::RecordChangedHint&) override {}
  void OnRecordDeleted(const char*, bool) override {}
  void OnGroupChanged(const char*, bool) override {}
  void OnGroupDeleted(const char*, bool) override {}
  void OnRecordPutInTrash(const char*, bool) override {}
  void OnRecordSalvagedFromTrash(const char*, bool) override {}

  // --- requests
  bool send_get_user_database(Ovalith::CBasePtr<HVServices::IDatabase>& database);
  bool send_get_database(Ovalith::CBasePtr<HVServices::IDatabase>& database);
  bool get_showing_list(Ovalith::CBasePtr<HVServices::IRecordList>& list);
  std::int64_t get_showing_count();
  bool is_trash_active();
  bool send_library_is_read_only();
  std::int64_t send_find_missing_links(HVServices::IRecordList* list);
  std::int64_t send_find_full_text(HVServices::IRecordList* list);
  void send_display_list(HVServices::IRecordList* list, HVServices::IRecordList* selection,
                         bool sort);
  std::int64_t send_save_modified_records(HVServices::IRecordList* list);
  bool send_request_another_library(bool createNew,
                                    Ovalith::CBasePtr<HVServices::IDatabase>& database,
                                    const std::wstring& path);
  std::int64_t send_show_dialog(std::int64_t dialogId);
  // Shows a list as an automatic group: through the group controller (a broadcast), or
  // written into the database given. True when it was shown or written.
  bool display_as_autogroup(const std::wstring& name, HVServices::IRecordList* list,
                            std::int64_t smallIcon, std::int64_t largeIcon,
                            HVServices::IDatabase* database);

  // --- engine work
  bool create_record_list(Ovalith::CBasePtr<HVServices::IRecordList>& list);
  // The file name part of a library's path.
  bool get_database_title(HVServices::IDatabase* database, std::wstring& title);
  // The fields (of the generic type, attachments and figure left out) in which the two
  // records of a list differ, in the generic type's order.
  bool find_record_field_differences(HVServices::IRecordList* pair,
                                     std::vector<HVServices::FieldID>& fields,
                                     bool onlyWhereFirstHasText);
  // Replaces the first "%n" of text by value; false when it does not occur.
  static bool replace_placeholder(const std::wstring& placeholder, const std::wstring& value,
                                  std::wstring& text);
};

}  // namespace Controller
