/*
 * Declares a group set that works as a row list over a vector of ids and leaves the heading text
 * and the explicit membership to derived classes. The group type from GetProperty decides which
 * list RefreshSet loads, and the item hooks then handle the ids on their way into m_members. Rows
 * are plain indexes, so they shift when an earlier group is forgotten or deleted; an id is the
 * lasting way to refer to a group.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/groups/CGroupSetController.h"

// A set whose rows are engine groups listed by id: either every group of one
// type (set property 7) or an explicit member list (get_set_membership), in
// the group store's name order.
class CStandardGroupSet : public CGroupSetController {
 public:
  // Set property 7 when the set keeps an explicit member list.
  static constexpr std::int64_t kExplicitMembers = -1;

  void Initialize(HVServices::IGroups* groups) override;
  void RefreshSet() override;
  std::int64_t GetCount() override;
  bool GetLabel(std::int64_t subPart, std::wstring& label) override;
  bool get_group_id(std::int64_t subPart, std::string& id) override;
  std::int64_t GetSubPartFromID(const std::string& id) override;
  std::int64_t GetSubPartFromName(const std::wstring& name) override;
  std::int64_t GetProperty(SetProperty kind, std::int64_t argument) override;
  std::int64_t GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                  std::int64_t extra) override;

  std::int64_t AddGroup(const std::string& groupId) override;
  bool AcceptRecords(std::int64_t subPart, HVServices::IRecordList* records, bool redraw) override;
  bool ClearRecords(std::int64_t subPart) override;
  bool ForgetGroup(std::int64_t subPart, bool testOnly) override;
  bool RemoveGroup(std::int64_t subPart, bool testOnly) override;
  bool RemoveRecords(std::int64_t subPart, HVServices::IRecordList* records, bool allGroups,
                     bool redraw) override;
  bool RenameGroup(std::int64_t subPart, const std::wstring& name) override;
  bool ReplaceRecords(std::int64_t subPart, HVServices::IRecordList* records) override;
  bool GetRecords(std::int64_t subPart, HVServices::IRecordList** records) override;
  bool GetSetRecords(HVServices::IRecordList** records) override;
  void OnGroupDeleted(const char* groupId, bool flag) override;
  bool GetDynamicMenu(std::int64_t subPart,
                      std::vector<Controller::dynamic_menu_item>& items) override;
  bool GetStatusMessage(std::int64_t subPart, std::wstring& text) override;
  // Registers for the library's change reports once the library has opened.
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override;

  virtual bool get_group(std::int64_t subPart, HVServices::IGroup** group);
  virtual bool get_group_label(std::int64_t subPart, std::wstring& label);
  // Used by AddGroup rather than RefreshSet; returns the new row or kFailed.
  virtual std::int64_t adding_set_item(const std::string& id, std::vector<std::string>& members);
  // RefreshSet calls begin, then next for each id, then end. An override of next can leave an id
  // out or put in more, as it does the appending itself.
  virtual void begin_set_items(std::vector<std::string>& members);
  virtual void next_set_item(const std::string& id, std::vector<std::string>& members);
  virtual void end_set_items(std::vector<std::string>& members);
  // Asked by GetSetRecords for each row; false keeps that group's records out of the result.
  virtual bool is_set_record_friendly(std::int64_t subPart);
  virtual void begin_context_menu(std::int64_t subPart,
                                  std::vector<Controller::dynamic_menu_item>& items);
  virtual void next_context_menu(std::int64_t subPart, std::int64_t command,
                                 std::vector<Controller::dynamic_menu_item>& items);
  virtual void end_context_menu(std::int64_t subPart,
                                std::vector<Controller::dynamic_menu_item>& items);
  virtual bool get_heading_label(std::wstring& label) = 0;
  // Gives the ids of an explicit set in any order, as the store sorts them afterwards. A set of
  // one type is not asked.
  virtual bool get_set_membership(HVServices::IStringList** ids) = 0;

  // The number of references of a row; the heading counts each reference of its groups once.
  std::int64_t _compute_count(std::int64_t subPart);
  // A borrowed pointer without an added reference, null before Initialize.
  HVServices::IGroups* Groups() const { return m_groups.get(); }
  const std::vector<std::string>& Members() const { return m_members; }

 protected:
  void register_for_notifications();
  // The library database from the library controller, one reference for the caller.
  bool send_request_database(HVServices::IDatabase** database);
  bool send_get_database_property(std::int32_t property, std::string& value);
  bool send_set_database_property(std::int32_t property, const std::string& value);
  HVServices::IDatabase* Database() const { return m_database.get(); }
  // Gives derived sets write access; an erase or insert here shifts the rows behind it and sends
  // no message.
  std::vector<std::string>& MemberList() { return m_members; }
  void send_group_redraw_part(std::int64_t subPart);
  bool _get_set_membership(HVServices::IStringList** ids);
  bool _remove_member(const std::string& id);
  static bool _get_empty_reclist(HVServices::IRecordList** list);

  // When false, OnGroupDeleted still drops the row but sends no kGroupDeletedFromSet message.
  bool m_reportDeletions = true;

 private:
  // Copied from GetProperty in Initialize; a later change of that answer reaches ForgetGroup but
  // not the listing.
  std::int64_t m_groupType = kExplicitMembers;
  Ovalith::CBasePtr<HVServices::IDatabase> m_database;
  // Set once m_database has been obtained; either one stops a second registration.
  bool m_registered = false;
  Ovalith::CBasePtr<HVServices::IGroups> m_groups;
  // Group ids in row order: row 0 is the first element, and the heading has no entry.
  std::vector<std::string> m_members;
};
