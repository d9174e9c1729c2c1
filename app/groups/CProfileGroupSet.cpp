/*
 * Answers the group list's questions about a few fixed rows whose meaning depends on one flag,
 * m_synchronised. With the flag set, row 0 is the account and row 1 the sync status; without it,
 * row 0 is the invitation to configure sync. RefreshSet asks for the flag by message and sets the
 * row count, while update_sync_status is handed a new value and asks for a refresh or a redraw.
 * Labels, ids, icons and clicks are worked out from the flag at each call, so they switch together
 * with it.
 */
#include "app/groups/CProfileGroupSet.h"

#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/GroupWindowParams.h"
#include "app/core/Controllers/MenuIds.h"
#include "app/core/Controllers/MessageCodes.h"
#include "app/groups/CGroupController.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"

namespace {

constexpr std::int64_t kProfileStatusString = 63;
constexpr std::int64_t kProfileConfigureString = 64;
constexpr std::int64_t kProfileActivation = 12;
constexpr std::int64_t kProfilePlainClick = 0;  // the group controller's click of a row
constexpr std::int64_t kProfileHeadingHeight = 5;
constexpr std::int64_t kProfileDefaultHeight = -10;
// In these pairs index 0 is the small icon and index 1 the large one; GetSubPartProperty relies on
// that order.
constexpr std::int64_t kStatusIcon[] = {1093, 1094};       // "SyncStatus16"
constexpr std::int64_t kStatusErrorIcon[] = {1095, 1096};  // "SyncStatusError16"
constexpr std::int64_t kConfigureIcon[] = {1107, 1108};    // "ConfigureSync"

// A null preference has to become an empty string, because building a std::wstring from a null
// pointer is undefined. The name is read again at each call, so a changed name needs no cache to
// be cleared.
std::wstring syncUserName() {
  const wchar_t* name = Common::Preferences::strSyncUserName;
  return name ? name : L"";
}

}  // namespace

bool CProfileGroupSet::GetSetId(std::string& id) {
  id = kSetId;
  return true;
}

// The count is one more than the rows with ids of their own: account and status give 3, the
// configure row alone gives 2. An answer of zero or less counts as not synchronised.
void CProfileGroupSet::RefreshSet() {
  m_synchronised = Message(Controller::BusMsg::kLibraryIsSyncDatabase, nullptr, false) > 0;
  m_rowCount = m_synchronised ? 3 : 2;
}

// Loads the string on first use and keeps it in the member passed as cache. If the cache is still
// empty afterwards, or there is no controller yet, the next call tries again.
const std::wstring& CProfileGroupSet::cachedLabel(std::int64_t stringId, std::wstring& cache) {
  if (cache.empty() && Controller()) (void)Controller()->LoadString(stringId, cache);
  return cache;
}

// The heading and the whole set succeed with an empty label, while a row number that means nothing
// in the present state fails. An exception is logged and becomes a plain failure for the caller.
bool CProfileGroupSet::GetLabel(std::int64_t subPart, std::wstring& label) {
  try {
    if (subPart == kHeading || subPart == kWhole) {
      label.clear();
      return true;
    }
    if (m_synchronised && subPart == 0) {
      label = syncUserName();
      return true;
    }
    if (isStatusRow(subPart)) {
      label = cachedLabel(kProfileStatusString, m_statusLabel);
      return true;
    }
    if (isConfigureRow(subPart)) {
      label = cachedLabel(kProfileConfigureString, m_configureLabel);
      return true;
    }
    return false;
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

// An id is found only in the state that shows its row: kConfigureRowId gives 0 while not
// synchronised and kNotInSet once synchronised.
std::int64_t CProfileGroupSet::GetSubPartFromID(const std::string& id) {
  if (m_synchronised) {
    if (id == kStatusRowId) return 1;
    if (id == kAccountRowId) return 0;
    return kNotInSet;
  }
  return id == kConfigureRowId ? 0 : kNotInSet;
}

std::int64_t CProfileGroupSet::GetSubPartFromName(const std::wstring& name) {
  if (m_synchronised) {
    // The status label is compared first, so a user name that reads the same resolves to row 1,
    // not row 0.
    if (name == cachedLabel(kProfileStatusString, m_statusLabel)) return 1;
    if (name == syncUserName()) return 0;
    return kNotInSet;
  }
  return name == cachedLabel(kProfileConfigureString, m_configureLabel) ? 0 : kNotInSet;
}

std::int64_t CProfileGroupSet::GetProperty(SetProperty kind, std::int64_t) {
  return kind == SetProperty::kReversed ? 2 : kind == SetProperty::kGroupType ? 1 : 0;
}

std::int64_t CProfileGroupSet::GetSubPartProperty(std::int64_t subPart, RowProperty kind,
                                                  std::int64_t extra) {
  switch (kind) {
    case RowProperty::kNoNewTab:
      return m_synchronised && subPart == 0 ? 1 : 0;
    case RowProperty::kHeight:
      return subPart == kHeading ? kProfileHeadingHeight : kProfileDefaultHeight;
    case RowProperty::kSmallIcon:
    case RowProperty::kLargeIcon: {
      const std::size_t size = kind == RowProperty::kSmallIcon ? 0 : 1;
      // The outcome of the last sync is asked for at each icon request and not stored, which is
      // why a redraw is enough to change the icon. After a failed sync the large icon is
      // kStatusErrorIcon[1], 1096.
      if (isStatusRow(subPart))
        return Message(Controller::BusMsg::kLastSyncSucceeded, nullptr, false) > 0
                   ? kStatusIcon[size]
                   : kStatusErrorIcon[size];
      if (isConfigureRow(subPart)) return kConfigureIcon[size];
      return -1;
    }
    case RowProperty::kReferenceCount:
      return -1;
    case RowProperty::kIdText:
      return _get_id_string(subPart, Controller::Wire::Pointer<std::string>(extra));
    case RowProperty::kSeparator: {
      auto* out = Controller::Wire::Pointer<std::wstring>(extra);
      if (subPart != kHeading && subPart != kEndOfSet) return 0;
      if (!out) return kFailed;
      // Separators above and below the set.
      *out = subPart == kHeading ? L"" : L"1";
      return kWritten;
    }
    case RowProperty::kHotSpotImage: {
      auto* out = Controller::Wire::Pointer<std::wstring>(extra);
      // The image depends on the same menu question that ClickEx asks, so the picture and the
      // click agree.
      if (!isStatusRow(subPart) || !out) return kNotInSet;
      Controller::ParameterVector v =
          Controller::IsMenuEnabledMsg{Controller::MenuId::kActivityFeed}.Pack();
      if (Message(Controller::IsMenuEnabledMsg::kCode, &v, false) <= 0) return kNotInSet;
      *out = L"activity-light";
      return kWritten;
    }
    default:
      // This relies on the order of RowProperty: a kind up to kHierarchical without a case above
      // answers 0, a later one kNotInSet.
      return kind <= RowProperty::kHierarchical ? 0 : kNotInSet;
  }
}

std::int64_t CProfileGroupSet::_get_id_string(std::int64_t subPart, std::string* out) {
  if (!out) return kFailed;
  if (subPart == kHeading) return GetSetId(*out) ? kWritten : kFailed;
  // The account row answers its own id too, so that the id question and GetSubPartFromID agree.
  if (m_synchronised && subPart == 0) {
    *out = kAccountRowId;
    return kWritten;
  }
  if (isStatusRow(subPart)) {
    *out = kStatusRowId;
    return kWritten;
  }
  if (isConfigureRow(subPart)) {
    *out = kConfigureRowId;
    return kWritten;
  }
  return kFailed;
}

// False is written as an empty string, not "0", and still answers kWritten; only a null out fails.
std::int64_t CProfileGroupSet::_get_boolean_as_string(bool value, std::wstring* out) {
  if (!out) return kFailed;
  if (value)
    *out = L"1";
  else
    out->clear();
  return kWritten;
}

bool CProfileGroupSet::GetStatusMessage(std::int64_t, std::wstring& text) {
  text.clear();
  return true;
}

// A test gives the same answer as a real click but sends nothing. The account row is refused in
// both cases.
bool CProfileGroupSet::Click(std::int64_t subPart, std::int64_t kind, bool testOnly) {
  if (kind != kProfileActivation && kind != kProfilePlainClick) return false;
  if (!isStatusRow(subPart) && !isConfigureRow(subPart)) return false;
  if (!testOnly) {
    DisplayGroupParams params;
    (void)_get_id_string(subPart, &params.groupID);
    (void)GetLabel(subPart, params.title);
    params.displayMode = 4;
    // The message carries the address of a local, so params is valid only until this block ends.
    Controller::ParameterVector v{Controller::Wire::Word(&params)};
    (void)Message(Controller::WindowMsg::kDisplaySyncPanel, &v, false);
  }
  return true;
}

// Only an activation of the hot spot is decided here. The answer is just whether the menu item is
// enabled, so testOnly makes no difference in that branch.
bool CProfileGroupSet::ClickEx(std::int64_t subPart, std::int64_t code, std::int64_t kind,
                               bool testOnly) {
  if (code != kHotSpot || kind != kProfileActivation)
    return CGroupSetController::ClickEx(subPart, code, kind, testOnly);
  if (!isStatusRow(subPart)) return false;
  Controller::ParameterVector v =
      Controller::IsMenuEnabledMsg{Controller::MenuId::kActivityFeed}.Pack();
  return Message(Controller::IsMenuEnabledMsg::kCode, &v, false) > 0;
}

// A change of state alters the number and meaning of the rows, so the whole list is refreshed;
// m_rowCount keeps its old value until RefreshSet runs. If the library was and stays synchronised,
// a redraw is enough to have the status icon asked for again. If it was and stays unsynchronised,
// nothing is sent, as the invitation does not depend on the sync status.
void CProfileGroupSet::update_sync_status(bool synchronised) {
  if (synchronised != m_synchronised) {
    // Stored before the message goes out, so that questions arriving during the refresh see the
    // new state.
    m_synchronised = synchronised;
    Controller::ParameterVector v{GetPartCode()};
    (void)Message(Controller::WindowMsg::kRefreshGroupList, &v, false);
  } else if (synchronised) {
    Controller::ParameterVector v{GetPartCode(), 0, 1, 1};
    (void)Message(Controller::WindowMsg::kRedrawPart, &v, false);
  }
}
