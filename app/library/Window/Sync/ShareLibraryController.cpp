/*
 * Runs a modal window for sharing a library: it lists the people who have access, filters and
 * sorts them, invites new ones, and changes, revokes or resends existing invitations. The
 * controller answers each request through packed messages, and a positive answer counts as
 * success. The list it fills, m_userList, is copied through the search filter into
 * m_filteredUserList, and table rows, menu items and cell values index that second list.
 * init_groupID_name has to run before doModal, since it stores the controller and builds the
 * window. After a successful invitation, revocation or permission change the whole list is fetched
 * again rather than edited in place.
 */
#include "app/library/Window/Sync/ShareLibraryController.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "app/core/Common/Text/FoldCharCaseAndDiacritics.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "foundation/Common/TextRule.h"
#include "pf/Event.h"
#include "pf/NotificationCenter.h"
#include "pf/TextConversion.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Application.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Panel.h"
#include "pf/ui/RenderHook.h"
#include "pf/ui/ScrollView.h"

namespace {

std::wstring shareText(const char* key) {
  return Common::wLocalString(key);
}

// Text that cannot be converted becomes an empty string, so callers need no failure path.
pf::String sharePf(const std::wstring& text) {
  return pf::String::fromWide(text).value_or(pf::String());
}

// Full-width forms compare as the characters they stand for.
wchar_t shareNarrow(wchar_t c) {
  // The full-width block mirrors ASCII 0x21 to 0x7E at a fixed distance of 0xFEE0: 0xFF21 minus
  // 0xFEE0 is 0x41, the plain letter A. Characters outside the range pass unchanged.
  return c >= 0xFF01 && c <= 0xFF5E ? static_cast<wchar_t>(c - 0xFEE0) : c;
}

bool shareContainsFolded(const std::wstring& text, const std::wstring& part) {
  // An empty filter has to match everyone, including a user whose e-mail is empty: there
  // std::search would return begin, which equals end, and the row would be dropped.
  if (part.empty()) return true;
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](wchar_t a, wchar_t b) {
           return stl_extensions::FoldCharCaseAndDiacritics(shareNarrow(a), shareNarrow(b));
         }) != text.end();
}

// The people's table: the permission column is a pop-up cell, whose press opens the row's
// menu (revoke, invite again, read & write, read only) where it was pressed.
class SharePeopleTable : public pf::TableView {
 public:
  SharePeopleTable(pf::Rect frame, ShareLibraryController& owner)
      : pf::TableView(frame), m_owner(&owner) {}

  void mouseDown(const pf::Event& e) override {
    // The base class handles the press first, so the table's own mouse handling is done before a
    // menu opens over it.
    pf::TableView::mouseDown(e);
    const pf::Point p = convertPointFrom(pf::Point{e.x, e.y}, nullptr);
    const long row = rowAtPoint(p), column = columnAtPoint(p);
    ShareLibraryController* owner = m_owner.get();
    // A press outside the rows or columns gives a negative index. That has to be ruled out before
    // the column number is used as an index into tableColumns.
    if (!owner || row < 0 || column < 0 ||
        tableColumns()[static_cast<std::size_t>(column)]->identifier() !=
            ShareLibraryController::kPermissionColumn)
      return;
    if (pf::Ref<pf::Menu> menu = owner->permissionMenuForRow(row))
      pf::popUpContextMenu(*menu, e, *this);
  }

 private:
  // Weak because the controller holds this table; a strong reference back would keep both alive
  // forever. It is therefore tested on each press.
  pf::Weak<ShareLibraryController> m_owner;
};

}  // namespace

// Sets up everything the window depends on, then builds it. The order matters: buildWindow reads
// the permission texts for the pop-up, and m_bSharedGroup for the columns and the title. Null
// pointers count as empty strings, and the shared group layout needs both an id and a name.
void ShareLibraryController::init_groupID_name(Controller::CBaseController* controller,
                                               const std::string* groupId,
                                               const std::wstring* groupName) {
  m_pController = controller;
  m_wszMember = shareText("Member");
  m_wszPending = shareText("Pending");
  m_wszReadOnly = shareText("Read Only");
  m_wszReadWrite = shareText("Read & Write");
  m_wszFilter.clear();
  m_maxSeats = kDefaultSeats;
  m_szGroupID = groupId ? *groupId : std::string();
  m_wszGroupName = groupName ? *groupName : std::wstring();
  m_bSharedGroup = !m_szGroupID.empty() && !m_wszGroupName.empty();
  buildWindow();
}

void ShareLibraryController::buildWindow() {
  auto panel = pf::make<pf::Panel>(pf::Rect(0, 0, 560, 460));
  panel->setNibName(kNibName);
  panel->setTitle(Common::localized("Share Library"));
  statusText = pf::make<pf::TextField>(pf::Rect(20, 420, 520, 20));
  statusText->setEditable(false);
  inviteEmailTokensField = pf::make<pf::TextField>(pf::Rect(20, 380, 420, 24));
  invitePermission = pf::make<pf::PopUpButton>(pf::Rect(450, 380, 90, 24));
  invitePermission->addItemWithTitle(sharePf(m_wszReadOnly));
  // The tag, not the title, carries the choice: onInvite takes 0 as read only, so the titles can
  // be translated freely.
  invitePermission->lastItem()->setTag(0);
  invitePermission->addItemWithTitle(sharePf(m_wszReadWrite));
  invitePermission->lastItem()->setTag(1);
  inviteEmailText = pf::make<pf::TextView>(pf::Rect(0, 0, 420, 60));
  auto messageScroll = pf::make<pf::ScrollView>(pf::Rect(20, 310, 420, 60));
  messageScroll->setDocumentView(inviteEmailText);
  inviteButton = pf::make<pf::Button>(pf::Rect(450, 340, 90, 30), Common::localized("Invite"));
  inviteButton->setTarget(this);
  inviteButton->setAction("onInvite:");
  inviteButton->setEnabled(false);
  quickSearch = pf::make<pf::SearchField>(pf::Rect(340, 276, 200, 24));
  quickSearch->setTarget(this);
  quickSearch->setAction("onSearch:");
  table = pf::make<SharePeopleTable>(pf::Rect(0, 0, 520, 200), *this);
  // The identifiers are more than labels: sorting, cell texts and column widths all choose by
  // these digits, so changing one means changing each of those places.
  const std::pair<const char*, const char*> columns[] = {
      {"0", "E-mail"}, {"1", "Status"}, {"2", "Permission"}, {"3", "Access"}};
  for (const auto& [id, title] : columns) {
    // A shared group's people have no status of their own.
    if (m_bSharedGroup && std::string(id) == "1") continue;
    auto column = pf::make<pf::TableColumn>(id, 100);
    column->setTitle(Common::localized(title));
    table->addTableColumn(column);
  }
  table->setDataSource(this);
  table->setIndicatorImage_inTableColumn("NSAscendingSortIndicator", *table->tableColumns()[0]);
  tableContainer = pf::make<pf::ScrollView>(pf::Rect(20, 60, 520, 208));
  tableContainer->setDocumentView(table);
  closeButton = pf::make<pf::Button>(pf::Rect(450, 14, 90, 30), Common::localized("Close"));
  closeButton->setTarget(this);
  closeButton->setAction("onClose:");
  closeButton->setKeyEquivalent(u"\r");
  panel->contentView()->addSubviews({statusText, inviteEmailTokensField, invitePermission,
                                     messageScroll, inviteButton, quickSearch, tableContainer,
                                     closeButton});
  setWindow(panel);
  if (m_bSharedGroup) {
    std::wstring title = shareText("Sharing Group %@");
    // Only the first mark is replaced, and both its characters go: with a group named Lab,
    // "Sharing Group %@" becomes "Sharing Group Lab". A translation without the mark is shown as
    // it is.
    if (const std::size_t at = title.find(L"%@"); at != std::wstring::npos)
      title.replace(at, 2, m_wszGroupName);
    panel->setTitle(sharePf(title));
  }
  updateStatusLine();
  adjustColumns();
  // Every edit of the sheet's fields, as it is typed.
  m_textObserver = pf::NotificationCenter::defaultCenter().observe(
      pf::Control::TextDidChangeNotification, pf::Value(), [this](const pf::Notification& n) {
        // The sender is compared here so that edits in other text controls are ignored. The
        // invitation's message text is not one of the two fields followed.
        pf::Object* field = n.object().objectValue().get();
        if (field == inviteEmailTokensField.get() || field == quickSearch.get())
          controlTextDidChange(field);
      });
}

// The table may be kept alive by its views for longer than the controller, so it must stop asking
// this object for rows.
ShareLibraryController::~ShareLibraryController() {
  if (table) table->setDataSource(nullptr);
}

// Puts the number of people and the seat limit into the localized line: with 3 people and 5 seats,
// "%1 of %2" would read "3 of 5". The count comes from m_userList, so a search does not change it.
// A shared group shows no line at all.
void ShareLibraryController::updateStatusLine() {
  if (!statusText) return;
  if (m_bSharedGroup) {
    statusText->setStringValue(pf::String());
    return;
  }
  std::wstring line = shareText("IDS_SHARE_STATUS_LINE");
  const std::pair<const wchar_t*, long> values[] = {{L"%1", static_cast<long>(m_userList.size())},
                                                    {L"%2", m_maxSeats}};
  for (const auto& [mark, value] : values)
    if (const std::size_t at = line.find(mark); at != std::wstring::npos)
      line.replace(at, 2, std::to_wstring(value));
  statusText->setStringValue(sharePf(line));
}

// Fetches the list before showing anything, so a failed request returns false and no window
// appears. Once the modal loop has run the answer is true, whatever code ended it.
bool ShareLibraryController::doModal(pf::Window* parent) {
  if (!retrieveUserList()) return false;
  updateStatusLine();
  table->reloadData();
  pf::Ref<pf::Window> w(window());
  if (!w) return false;
  // Holds a reference to the controller for the length of the modal loop, so that it still exists
  // for the closing steps even if the other owners let go meanwhile.
  pf::Ref<pf::Object> keep(this);
  // A sheet on the library's window; without one (no window to hang from), a dialog.
  if (parent)
    parent->beginSheet(*w);
  else
    w->center();
  (void)pf::Application::shared().runModalForWindow(*w);
  if (parent) parent->endSheet(*w);
  w->orderOut();
  w->close();
  return true;
}

// Hands the controller the address of m_userList to fill, then rebuilds the filtered list from it.
// On failure m_userList ends up empty while m_filteredUserList keeps its former rows.
bool ShareLibraryController::retrieveUserList() {
  m_userList.clear();
  if (!m_pController) return false;
  const std::string groupId = groupIdArgument();
  Controller::ParameterVector v = Controller::GetLibraryDetailsMsg{&groupId, &m_userList}.Pack();
  if (m_pController->Message(Controller::GetLibraryDetailsMsg::kCode, &v, false) <= 0) {
    m_userList.clear();
    return false;
  }
  // The seat limit is taken from the end of the vector only if there are more than two entries
  // after the call; otherwise m_maxSeats keeps its value, at first kDefaultSeats.
  if (v.size() > 2) m_maxSeats = static_cast<long>(v.back());
  filterUserList();
  return true;
}

void ShareLibraryController::updateUserList() {
  if (!retrieveUserList()) return;
  if (table) table->reloadData();
  updateStatusLine();
}

// Rebuilds the visible rows as copies of the matching users, then sorts them, which also reloads
// the table. Any row number or pointer into the old m_filteredUserList is stale afterwards.
void ShareLibraryController::filterUserList() {
  m_filteredUserList.clear();
  for (const SharedLibraryUser& user : m_userList)
    if (shareContainsFolded(user.email, m_wszFilter)) m_filteredUserList.push_back(user);
  sortUserList();
}

void ShareLibraryController::tableView_sortDescriptorsDidChange(const std::string& key,
                                                                bool ascending) {
  m_sortKey = key;
  m_sortAscending = ascending;
  // Marks the sorted column with an arrow and gives the others an empty image name, so that an
  // arrow from an earlier sort does not remain.
  if (table)
    for (const auto& column : table->tableColumns())
      table->setIndicatorImage_inTableColumn(column->identifier() != key ? ""
                                             : ascending ? "NSAscendingSortIndicator"
                                                         : "NSDescendingSortIndicator",
                                             *column);
  sortUserList();
}

void ShareLibraryController::sortUserList() {
  const bool up = m_sortAscending;
  // Makes a comparator from a field getter. Descending order swaps the operands instead of
  // negating the result: a negated "less than" is true for equal values, which std::sort does not
  // allow.
  auto by = [up](auto field) {
    return [up, field](const SharedLibraryUser& a, const SharedLibraryUser& b) {
      return up ? field(a) < field(b) : field(b) < field(a);
    };
  };
  // E-mails compare by character code, so "Z" comes before "a". A key with no branch here, such as
  // "2", leaves the rows in the order the filter produced.
  if (m_sortKey == "0")
    std::sort(m_filteredUserList.begin(), m_filteredUserList.end(),
              by([](const SharedLibraryUser& u) { return u.email; }));
  else if (m_sortKey == "1")  // pending first when ascending
    std::sort(m_filteredUserList.begin(), m_filteredUserList.end(),
              by([](const SharedLibraryUser& u) { return u.member; }));
  else if (m_sortKey == "3")  // read & write first when ascending
    std::sort(m_filteredUserList.begin(), m_filteredUserList.end(),
              by([](const SharedLibraryUser& u) { return u.readOnly; }));
  if (table) table->reloadData();
}

// Splits the address field at commas, semicolons and white space. Empty pieces are dropped, so "a;
// b" gives two tokens: the semicolon ends "a", and the space then finds nothing to add. Duplicates
// are kept, and the form of an address is not checked.
std::vector<std::wstring> ShareLibraryController::inviteTokens() const {
  std::vector<std::wstring> tokens;
  const std::wstring text =
      inviteEmailTokensField ? Common::WideText(inviteEmailTokensField->stringValue()) : L"";
  std::wstring token;
  // The added comma closes the last token, which would otherwise be lost when the text ends
  // without a separator.
  for (wchar_t c : text + L",") {
    if (c == L',' || c == L';' || std::iswspace(static_cast<wint_t>(c))) {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  return tokens;
}

void ShareLibraryController::onInvite(pf::Object*) {
  std::vector<std::wstring> tokens = inviteTokens();
  // Reachable although the button needs text: a field holding only spaces or commas is not empty,
  // yet yields no tokens.
  if (tokens.empty()) {
    auto alert = pf::make<pf::Alert>();
    alert->setAlertStyle(pf::AlertStyle::Critical);
    alert->setMessageText(Common::localized("IDS_SHARE_LIBRARY_INVITE_ERROR_MSG"));
    alert->addButtonWithTitle(Common::localized("OK"));
    alert->setInformativeText(Common::localized("IDS_SHARE_LIBRARY_INVITE_ERROR_INFO"));
    (void)alert->runModal();
    return;
  }
  const std::wstring message = inviteEmailText ? Common::WideText(inviteEmailText->string()) : L"";
  const std::string groupId = groupIdArgument();
  // Without the pop-up the invitation falls back to read only, the lesser permission.
  const bool readOnly = !invitePermission || invitePermission->selectedTag() == 0;
  // The message carries the addresses of the locals above, so they have to stay alive until
  // Message returns. If it fails, the fields keep what was typed and the user can try again.
  Controller::ParameterVector v =
      Controller::InviteMembersMsg{&groupId, &tokens, &message, readOnly}.Pack();
  if (!m_pController || m_pController->Message(Controller::InviteMembersMsg::kCode, &v, false) <= 0)
    return;
  updateUserList();
  inviteEmailTokensField->setStringValue(pf::String());
  inviteEmailText->setString(pf::String());
  inviteButton->setEnabled(false);
  inviteButton->setKeyEquivalent(u"");
  closeButton->setKeyEquivalent(u"\r");
}

// Finds the user a menu item was made for by reading the row number stored in it as text. Null
// means the sender is no menu item, holds no number, or names a row beyond the current list. The
// pointer refers into m_filteredUserList and lasts only until that is rebuilt.
const SharedLibraryUser* ShareLibraryController::rowOfSender(pf::Object* sender) const {
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!item || !item->representedObject().isString()) return nullptr;
  const std::string text = item->representedObject().stringValue();
  char* end = nullptr;
  const long row = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || row < 0 || row >= static_cast<long>(m_filteredUserList.size()))
    return nullptr;
  return &m_filteredUserList[static_cast<std::size_t>(row)];
}

void ShareLibraryController::OnRevokeReinviteChanged(pf::Object* sender) {
  const SharedLibraryUser* found = rowOfSender(sender);
  auto* item = dynamic_cast<pf::MenuItem*>(sender);
  if (!found || !item || !m_pController) return;
  // The row is copied: the list is read again after a revoke.
  const SharedLibraryUser user = *found;
  const std::string groupId = groupIdArgument();
  // Resending changes nothing in the list shown, so only a successful revoke reads it again.
  if (item->tag() == kReinviteItem) {
    Controller::ParameterVector v = Controller::ReinviteMemberMsg{&groupId, &user}.Pack();
    (void)m_pController->Message(Controller::ReinviteMemberMsg::kCode, &v, false);
  } else if (item->tag() == kRevokeItem) {
    Controller::ParameterVector v = Controller::RevokeMemberMsg{&groupId, &user}.Pack();
    if (m_pController->Message(Controller::RevokeMemberMsg::kCode, &v, false) > 0) updateUserList();
  }
}

// The row is copied because updateUserList rebuilds the vector that found points into. Nothing is
// altered locally: a new permission appears only once the list has been read again.
void ShareLibraryController::OnAccessChanged(pf::Object* sender) {
  const SharedLibraryUser* found = rowOfSender(sender);
  if (!found || !m_pController) return;
  const SharedLibraryUser user = *found;
  const std::string groupId = groupIdArgument();
  Controller::ParameterVector v = Controller::UpdatePermissionMsg{&groupId, &user}.Pack();
  if (m_pController->Message(Controller::UpdatePermissionMsg::kCode, &v, false) > 0)
    updateUserList();
}

// Narrows the list already fetched; the controller is not asked again.
void ShareLibraryController::onSearch(pf::Object*) {
  m_wszFilter = quickSearch ? Common::WideText(quickSearch->stringValue()) : L"";
  filterUserList();
}

// Ends the loop started in doModal, which then takes the window down. The filter is emptied so
// that the next fetch starts with everyone listed.
void ShareLibraryController::onClose(pf::Object*) {
  m_wszFilter.clear();
  pf::Application::shared().stopModalWithCode(1);
}

void ShareLibraryController::adjustColumns() {
  if (!table) return;
  // The scroller lies over the content, so it takes no width of its own.
  const double width =
      (tableContainer ? tableContainer->frame().size.width : table->frame().size.width) - 10;
  // Shares are looked up by column identifier, not by position, because a shared group has no
  // column "1"; its share goes to the e-mail column. At a container width of 520 the base is 510,
  // giving 255, 102, 51 and 102 without a group. Rounding down keeps the sum within the base.
  const double shares[] = {m_bSharedGroup ? 0.7 : 0.5, m_bSharedGroup ? 0.0 : 0.2, 0.1, 0.2};
  for (const auto& column : table->tableColumns()) {
    const int id = column->identifier()[0] - '0';
    if (id >= 0 && id <= 3) column->setWidth(std::floor(shares[id] * width));
  }
}

void ShareLibraryController::controlTextDidBeginEditing(pf::Object*) {
  // The address field grows with what is typed: nothing to set up for a plain field.
}

void ShareLibraryController::controlTextDidChange(pf::Object* field) {
  if (field != inviteEmailTokensField.get()) {
    inviteButton->setEnabled(false);
    return;
  }
  // The Return key belongs to one button at a time: to Invite while there is an address, to Close
  // when the field is empty. Both are set together so that they never share it.
  const bool typed = !inviteEmailTokensField->stringValue().empty();
  inviteButton->setEnabled(typed);
  inviteButton->setKeyEquivalent(typed ? u"\r" : u"");
  closeButton->setKeyEquivalent(typed ? u"" : u"\r");
}

long ShareLibraryController::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_filteredUserList.size());
}

pf::Value ShareLibraryController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                          pf::TableColumn& column,
                                                                          long row) {
  // An index outside the filtered list gives an empty value instead of reading past the vector.
  if (row < 0 || row >= static_cast<long>(m_filteredUserList.size())) return pf::Value();
  const SharedLibraryUser& user = m_filteredUserList[static_cast<std::size_t>(row)];
  const std::string& id = column.identifier();
  std::wstring text;
  if (id == "0")
    text = user.email;
  else if (id == "1")
    text = user.member ? m_wszMember : m_wszPending;
  else if (id == "2" || id == "3")
    text = user.readOnly ? m_wszReadOnly : m_wszReadWrite;
  else
    return pf::Value();
  return pf::Value(pf::wideToUtf8Replacing(text));
}

// Builds the pop-up for one visible row, or null if the row does not exist. The item tags tell the
// action methods what was chosen.
pf::Ref<pf::Menu> ShareLibraryController::permissionMenuForRow(long row) {
  if (row < 0 || row >= static_cast<long>(m_filteredUserList.size())) return nullptr;
  const SharedLibraryUser& user = m_filteredUserList[static_cast<std::size_t>(row)];
  auto menu = pf::make<pf::Menu>();
  // The items' states are the row's, not the menu validation's.
  menu->setAutoenablesItems(false);
  const struct {
    long tag;
    const char* title;
    const char* action;
  } kItems[] = {{kRevokeItem, "Revoke", "OnRevokeReinviteChanged:"},
                {kReinviteItem, "Resend Invitation", "OnRevokeReinviteChanged:"},
                {kReadWriteItem, "Read & Write", "OnAccessChanged:"},
                {kReadOnlyItem, "Read Only", "OnAccessChanged:"}};
  for (const auto& k : kItems) {
    pf::Ref<pf::MenuItem> item = menu->addItemWithTitle(Common::localized(k.title), k.action);
    item->setTag(k.tag);
    item->setTarget(this);
    // Stored as text because rowOfSender accepts only a string. The number is a position in
    // m_filteredUserList, so it holds only while that list stays unchanged.
    item->setRepresentedObject(pf::Value(std::to_string(row)));
    const bool current = k.tag == (user.readOnly ? kReadOnlyItem : kReadWriteItem);
    // Only someone still pending can be sent the invitation again.
    if (k.tag == kReinviteItem) item->setEnabled(!user.member);
    if (k.tag == kReadWriteItem || k.tag == kReadOnlyItem) {
      // The permission in force is ticked and disabled, so a choice that reaches OnAccessChanged
      // is for the other one.
      item->setState(current ? 1 : 0);
      item->setEnabled(!current);
    }
  }
  return menu;
}

// Maps action names to methods, on top of the base class's own. The names must match the strings
// given to the buttons, the search field and the menu items exactly. The table is static, so it is
// built once, on first use.
const pf::MethodTable& ShareLibraryController::methods() const {
  static const auto t =
      pf::MethodTable::of<ShareLibraryController>(pf::WindowController::classMethods())
          .action("onInvite:", &ShareLibraryController::onInvite)
          .action("OnRevokeReinviteChanged:", &ShareLibraryController::OnRevokeReinviteChanged)
          .action("OnAccessChanged:", &ShareLibraryController::OnAccessChanged)
          .action("onSearch:", &ShareLibraryController::onSearch)
          .action("onClose:", &ShareLibraryController::onClose);
  return t;
}
