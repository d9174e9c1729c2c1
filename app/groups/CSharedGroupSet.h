#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/groups/CFilteredGroupSet.h"
#include "formats/transfer/SharedItem.h"

// The groups other users of the online account share with the user. The sync controller hands
// over their list; the set keeps it in the library (database property 53) and keeps one
// placeholder group per shared group, so that the standard rows list and order them. The
// placeholders hold no references: a shared group is opened on the account's site.
class CSharedGroupSet : public CFilteredGroupSet {
 public:
  static constexpr const char* kSetId = "A80A2302-444C-43C5-A6B4-6E9435E57A3D";
  // The placeholder's property that holds its shared group's GUID.
  static constexpr const char* kSharedGuidProperty = "SharedGUID";
  // More shared groups than this get no row.
  static constexpr std::int64_t kCreationLimit = 501;

  using SharedGroupList = std::map<std::wstring, SharedItem>;

  void RefreshSet() override;
  bool RemoveGroup(std::int64_t, bool) override { return false; }
  bool ReplaceRecords(std::int64_t, HVServices::IRecordList*) override { return false; }
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  bool GetSetId(std::string& id) override;
  bool GetStatusMessage(std::int64_t subPart, std::wstring& text) override;
  std::int64_t GetSubPartFromName(const std::wstring& name) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void next_context_menu(std::int64_t, std::int64_t,
                         std::vector<Controller::dynamic_menu_item>&) override {}
  void begin_set_items(std::vector<std::string>& members) override;
  void end_set_items(std::vector<std::string>&) override {}
  bool get_heading_label(std::wstring& label) override;
  bool get_set_membership(HVServices::IStringList** ids) override;

  virtual bool group_exists(const std::wstring& label, const std::wstring& guid);

  bool IsVirtualGroup(std::int64_t) const { return true; }
  // Deletes every placeholder (when remove is set); whether the last deletion worked.
  bool RemoveGroups(bool remove);
  // The shared group of a row; an empty item when the row has none.
  SharedItem LibraryItemForGroupAtIndex(std::int64_t subPart);
  // The list's stored form, and the list read back from it.
  std::string _sharedGroupsToString() const;
  void _sharedGroupsFromString(const std::string& text);
  void _refresh_set_display();
  static void _encode_base64(const std::string& text, std::string& out);
  static void _decode_base64(const std::string& text, std::string& out);

  const SharedGroupList& SharedGroups() const { return m_sharedGroups; }
  // A row's label: the sharer, a comma and the group's name.
  static std::wstring RowLabel(const SharedItem& item);

 private:
  SharedGroupList m_sharedGroups;
  std::int64_t m_creationCounter = 0;
  std::wstring m_heading;
};
