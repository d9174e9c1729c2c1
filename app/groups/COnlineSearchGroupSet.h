#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CFilteredGroupSet.h"

// The Online Search set: one group of the online type for each favourite connection,
// named by the connection, and the "more..." row that opens the choice of another one.
// The groups live in the user's library; the references an online search retrieves live
// in a temporary library, so the set keeps each group's retrieved references itself.
class COnlineSearchGroupSet : public CFilteredGroupSet {
 public:
  static constexpr const char* kSetId = "03F548E5-FADE-4B54-9547-2A57081A8E27";
  // The id of the row that opens the choice of another connection.
  static constexpr const char* kMoreId = "more...";
  // More favourites than this get no group of their own (the rest are left alone).
  static constexpr std::int64_t kCreationLimit = 501;

  void RefreshSet() override;
  bool RemoveGroup(std::int64_t subPart, bool testOnly) override;
  bool ReplaceRecords(std::int64_t, HVServices::IRecordList*) override { return false; }
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  bool GetSetId(std::string& id) override;
  bool GetStatusMessage(std::int64_t subPart, std::wstring& text) override;
  std::int64_t GetSubPartFromName(const std::wstring& name) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  bool get_group_label(std::int64_t subPart, std::wstring& label) override;
  void next_context_menu(std::int64_t subPart, std::int64_t command,
                         std::vector<Controller::dynamic_menu_item>& items) override;
  void begin_set_items(std::vector<std::string>& members) override;
  void end_set_items(std::vector<std::string>& members) override;
  bool get_heading_label(std::wstring& label) override;
  bool get_set_membership(HVServices::IStringList** ids) override;

  // The retrieved references of a row.
  bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw) override;
  bool ClearRecords(std::int64_t subPart) override;
  bool GetRecords(std::int64_t subPart, HVServices::IRecordList** records) override;
  bool GetSetRecords(HVServices::IRecordList** records) override;
  bool RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records, bool allGroups,
                     bool redraw) override;

  // Reads the favourites (display name → entry) and deletes the stale groups; whether
  // there is any favourite.
  virtual bool get_connection_favorites();
  virtual bool group_exists(const std::wstring& name);
  virtual bool is_stale_group(const std::string& id);
  virtual bool is_favorite(const std::wstring& name);
  virtual void remove_favorite(const std::wstring& name);

  bool IsVirtualGroup(std::int64_t subPart);
  // Deletes every online group (all) or the stale ones; whether the last deletion worked.
  bool RemoveGroups(bool all);
  // The references of every row are dropped (their temporary library is going).
  void ForgetRetrievedRecords() { m_results.clear(); }
  // How many references were retrieved in all.
  std::int64_t RetrievedCount();

  const std::map<std::wstring, std::wstring>& Favorites() const { return m_favorites; }

 private:
  // The list of a row's retrieved references, made empty when there is none yet.
  HVServices::IRecordList* results(std::int64_t subPart, bool make);

  std::map<std::wstring, std::wstring> m_favorites;
  std::int64_t m_creationCounter = 0;
  std::wstring m_heading;
  std::map<std::string, Ovalith::CBasePtr<HVServices::IRecordList>> m_results;
};
