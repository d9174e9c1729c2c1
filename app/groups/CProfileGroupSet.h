#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/groups/CGroupSetController.h"

// The account set at the top of the groups pane. It holds no groups: its rows are fixed. For
// the library synchronised with the account it shows the account's user name and the sync
// status; for any other library one row that invites the user to configure sync.
class CProfileGroupSet : public CGroupSetController {
 public:
  static constexpr const char* kSetId = "{766E50C1-883F-44CE-A5FC-4D1F3636DEB5}";
  static constexpr const char* kAccountRowId = "128";
  static constexpr const char* kStatusRowId = "129";
  static constexpr const char* kConfigureRowId = "130";

  bool GetSetId(std::string& id) override;
  std::int64_t GetCount() override { return m_rowCount; }
  bool GetLabel(std::int64_t subPart, std::wstring& label) override;
  bool get_group_id(std::int64_t, std::string&) override { return false; }
  std::int64_t GetSubPartFromID(const std::string& id) override;
  std::int64_t GetSubPartFromName(const std::wstring& name) override;
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  void Initialize(HVServices::IGroups*) override {}
  bool Flush() override { return true; }
  void RefreshSet() override;
  std::int64_t AddGroup(const std::string&) override { return kNotInSet; }
  bool AcceptRecords(std::int64_t, HVServices::IRecordList*, bool) override { return false; }
  bool ClearRecords(std::int64_t) override { return false; }
  bool ForgetGroup(std::int64_t, bool) override { return false; }
  bool RemoveGroup(std::int64_t, bool) override { return false; }
  bool RemoveRecords(std::int64_t, HVServices::IRecordList*, bool, bool) override { return false; }
  bool RenameGroup(std::int64_t, const std::wstring&) override { return false; }
  bool ReplaceRecords(std::int64_t, HVServices::IRecordList*) override { return false; }
  bool GetRecords(std::int64_t, HVServices::IRecordList**) override { return false; }
  bool GetSetRecords(HVServices::IRecordList**) override { return false; }
  bool GetDynamicMenu(std::int64_t, std::vector<Controller::dynamic_menu_item>&) override {
    return false;
  }
  bool GetStatusMessage(std::int64_t, std::wstring& text) override;
  std::int64_t AcceptMessage(std::int64_t, Controller::ParameterVector*) override { return 0; }
  bool Click(std::int64_t subPart, std::int64_t kind, bool testOnly) override;
  bool ClickEx(std::int64_t subPart, std::int64_t code, std::int64_t kind, bool testOnly) override;

  // The library became (or stopped being) the synchronised one, or its status changed.
  void update_sync_status(bool synchronised);
  std::int64_t _get_id_string(std::int64_t subPart, std::string* out);
  static std::int64_t _get_boolean_as_string(bool value, std::wstring* out);

  bool IsSynchronised() const { return m_synchronised; }

 private:
  bool isStatusRow(std::int64_t subPart) const { return m_synchronised && subPart == 1; }
  bool isConfigureRow(std::int64_t subPart) const { return !m_synchronised && subPart == 0; }
  const std::wstring& cachedLabel(std::int64_t stringId, std::wstring& cache);

  // Until the first refresh the set shows the invitation: it cannot ask before it is attached.
  std::int32_t m_rowCount = 2;
  bool m_synchronised = false;
  std::wstring m_statusLabel;
  std::wstring m_configureLabel;
};
