#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/transfer/SharedLibraryUser.h"
#include "pf/MethodTable.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/ui/Button.h"
#include "pf/ui/Menu.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/SearchField.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/ui/WindowController.h"

namespace Controller {
class CBaseController;
}

// The sheet in which the owner of a synced library shares it, or one of its groups, with
// people of the online account: who joined or was invited, with what permission; inviting by
// e-mail address, inviting again, revoking and switching a person's permission. Every server
// operation is a message to the library controller. Built in code ("ShareLibraryDialog").
class ShareLibraryController : public pf::WindowController, public pf::TableViewDataSource {
 public:
  static constexpr const char* kNibName = "ShareLibraryDialog";
  // The seat limit until the server has told.
  static constexpr long kDefaultSeats = 14;
  // The permission menu's items.
  static constexpr long kRevokeItem = 1;
  static constexpr long kReinviteItem = 2;
  static constexpr long kReadWriteItem = 3;
  static constexpr long kReadOnlyItem = 4;
  // The column whose cells are the rows' permission pop-ups.
  static constexpr const char* kPermissionColumn = "2";

  // A group is shared when both its id and name are given; otherwise the library.
  void init_groupID_name(Controller::CBaseController* controller, const std::string* groupId,
                         const std::wstring* groupName);
  // Reads the people, then runs the sheet over the parent until it is closed; false when the
  // people could not be read (the library controller has said why).
  bool doModal(pf::Window* parent);

  bool retrieveUserList();
  void updateUserList();
  void filterUserList();
  // By a column's key ("0" e-mail, "1" joined, "3" permission); others leave the order.
  void sortUserList();
  void tableView_sortDescriptorsDidChange(const std::string& key, bool ascending);

  void onInvite(pf::Object* sender);
  void OnRevokeReinviteChanged(pf::Object* sender);
  void OnAccessChanged(pf::Object* sender);
  void onSearch(pf::Object* sender);
  void onClose(pf::Object* sender);
  void adjustColumns();
  void windowDidEndLiveResize() { adjustColumns(); }
  void windowDidBecomeKey() { adjustColumns(); }
  void controlTextDidBeginEditing(pf::Object* field);
  // Typing addresses enables Invite and gives it the Return key.
  void controlTextDidChange(pf::Object* field);
  ~ShareLibraryController() override;

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  // The permission cell's menu of a row: revoke, invite again, read & write, read only.
  pf::Ref<pf::Menu> permissionMenuForRow(long row);

  const pf::MethodTable& methods() const override;

  const std::vector<SharedLibraryUser>& userList() const { return m_userList; }
  const std::vector<SharedLibraryUser>& filteredUserList() const { return m_filteredUserList; }
  long maxSeats() const { return m_maxSeats; }
  bool isSharedGroup() const { return m_bSharedGroup; }

  pf::Ref<pf::TextField> statusText;
  pf::Ref<pf::TextField> inviteEmailTokensField;
  pf::Ref<pf::TextView> inviteEmailText;
  pf::Ref<pf::Button> inviteButton, closeButton;
  pf::Ref<pf::TableView> table;
  pf::Ref<pf::ScrollView> tableContainer;
  pf::Ref<pf::SearchField> quickSearch;
  pf::Ref<pf::PopUpButton> invitePermission;

 private:
  void buildWindow();
  void updateStatusLine();
  // The addresses typed, split at commas, semicolons and white space.
  std::vector<std::wstring> inviteTokens() const;
  const SharedLibraryUser* rowOfSender(pf::Object* sender) const;
  std::string groupIdArgument() const { return m_szGroupID; }

  Controller::CBaseController* m_pController = nullptr;  // the library controller
  std::vector<SharedLibraryUser> m_userList;
  std::vector<SharedLibraryUser> m_filteredUserList;
  std::wstring m_wszMember, m_wszPending, m_wszReadOnly, m_wszReadWrite;
  std::wstring m_wszFilter;
  std::wstring m_wszGroupName;
  std::string m_szGroupID;
  bool m_bSharedGroup = false;
  long m_maxSeats = kDefaultSeats;
  std::string m_sortKey = "0";
  bool m_sortAscending = true;
  pf::Ref<pf::NotificationObservation> m_textObserver;
};
