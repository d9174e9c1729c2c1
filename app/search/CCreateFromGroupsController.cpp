/*
 * Combines existing groups into one search query, a row per term, with an operator (AND, OR, NOT)
 * and a group in the row. The controller first fills a cache of group handles, names and set
 * titles, then makes rows that point into that cache and hold their choice as a position in it,
 * not as an ID. A click on a row gets the new choice from the owner by message, and the combo
 * settings objects turn their questions into messages to the row. On kFillQuery the controller
 * asks its rows for operator and group ID and adds them to the query. The cache must therefore be
 * built before the rows and keep its order while they live.
 */
#include "app/search/CCreateFromGroupsController.h"

#include <algorithm>

#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Controllers/MessageCodes.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

using Controller::ParameterVector;
namespace Wire = Controller::Wire;

namespace {

// Operator codes start here and run in step with the strings from kFirstBooleanString, so one
// offset serves as combo position, code and string: position 1 is code 20001 and string 123.
// Reordering either range breaks the conversions in the row's GetLabel, Click and ComboAnswer.
constexpr std::int32_t kAnd = 20000;
constexpr std::int32_t kCustomGroupType = 3;
constexpr std::int32_t kSmartGroupType = 4;
constexpr std::int32_t kCombinationGroupType = 8;
constexpr std::int64_t kDefaultNameString = 47;
constexpr std::int64_t kCancelString = 120;
constexpr std::int64_t kFirstBooleanString = 122;  // AND, OR, NOT
constexpr std::int64_t kCreateString = 147;
constexpr std::int64_t kSaveString = 148;
constexpr std::int64_t kSelectAGroupString = 149;
constexpr std::int64_t kCustomGroupIcon = 1063;
constexpr std::int64_t kSmartGroupIcon = 1089;

// A null name becomes an empty string, so its group still gets an entry in the cache's names.
std::wstring wideOf(const char* utf8) {
  return utf8 ? pf::utf8ToWideReplacing(utf8) : std::wstring();
}

}  // namespace

// --- the row

CCreateFromGroupsRow::CCreateFromGroupsRow(Controller::CGeneralController* owner,
                                           _grouplistcache* cache)
    : m_owner(owner), m_cache(cache) {}

// Needs a filled cache, because the ID is turned into a position here and is not kept. An empty ID
// gives 0 although no group is chosen; an ID the cache does not hold gives -1 and leaves the row
// with its operator but no group.
std::int64_t CCreateFromGroupsRow::Initialize(std::int32_t op, const std::string& groupID) {
  m_operator = op;
  if (groupID.empty()) {
    m_group_index = -1;
    return 0;
  }
  m_group_index = _find_id(groupID);
  return m_group_index;
}

// Compares the ID with the one read from the groups in turn. A group whose ID cannot be read is
// passed over, and when a group sits in several sets its first position wins.
std::int64_t CCreateFromGroupsRow::_find_id(const std::string& id) const {
  if (!m_cache) return -1;
  for (std::size_t i = 0; i < m_cache->groups.size(); ++i) {
    Ovalith::CBasePtr<HVServices::IString> text;
    if (m_cache->groups[i] && m_cache->groups[i]->GetID(text.Out()) == HVServices::kNoError &&
        text && id == text->c_str())
      return static_cast<std::int64_t>(i);
  }
  return -1;
}

bool CCreateFromGroupsRow::GetLabel(std::int64_t part, std::int64_t, std::wstring& label) {
  if (part == 3) {
    // An operator outside the three codes, such as kNoOperator, has no label.
    if (m_operator < kAnd || m_operator > kAnd + 2) return false;
    return LoadString(kFirstBooleanString + (m_operator - kAnd), label);
  }
  if (part == 4) {
    // Without a chosen group this still succeeds and leaves the caller's text as it was.
    if (ValidIndex(m_group_index)) label = m_cache->names[static_cast<std::size_t>(m_group_index)];
    return true;
  }
  return false;
}

// On entry the pointer must be null or hold a counted object, which is released and replaced. The
// caller then owns the reference added here. When no settings are made, the old object stays in
// place.
bool CCreateFromGroupsRow::GetSettings(std::int64_t part, std::int64_t subPart,
                                       Controller::ISettings** io) {
  using namespace Controller::PrivateToControllerImplementations;
  if (!io) return false;
  Controller::ISettings* made = nullptr;
  if (part == 3)
    made = IComboSettingsImp::CreateInstance(part, subPart, this);
  else if (part == 4)
    made = IGroupsComboSettingsImp::CreateInstance(part, subPart, this);
  if (!made) return false;
  made->AddRef();
  if (*io) (*io)->Release();
  *io = made;
  return true;
}

bool CCreateFromGroupsRow::Click(std::int64_t part, std::int64_t subPart, bool testOnly) {
  if (part != 3 && part != 4) return false;
  if (testOnly) return true;
  // The answer is the chosen position and is used at once, hence no deferral. For part 3 an answer
  // of 2 stores 20002, while 7 or -1 stores kNoOperator; for part 4 a position outside the cache
  // clears the group.
  ParameterVector p{part, subPart};
  const std::int64_t choice =
      Message(Controller::CreateFromGroupsMsg::kRequestSelection, &p, false);
  if (part == 4)
    m_group_index = ValidIndex(choice) ? choice : -1;
  else
    m_operator =
        choice >= 0 && choice <= 2 ? kAnd + static_cast<std::int32_t>(choice) : kNoOperator;
  return true;
}

// Answers the combo boxes of both parts. The parameters are the part, the item's position and, for
// texts and IDs, a pointer the answer is written through; a list too short to hold that pointer
// gets 0 instead of being read past its end.
std::int64_t CCreateFromGroupsRow::ComboAnswer(std::int64_t code, ParameterVector& p) {
  const std::int64_t part = Wire::At(p, 0);
  const std::int64_t index = Wire::At(p, 1);
  switch (code) {
    case Controller::GridMsg::kComboCount:
      if (part == 3) return 3;
      return part == 4 && m_cache ? static_cast<std::int64_t>(m_cache->names.size()) : 0;
    case Controller::GridMsg::kComboIndent:
      return part == 4 ? 2 : 0;
    case Controller::GridMsg::kComboName: {
      auto* name = p.size() > 2 ? Wire::Pointer<std::wstring>(p[2]) : nullptr;
      if (!name) return 0;
      if (part == 3)
        return index >= 0 && index <= 2 && LoadString(kFirstBooleanString + index, *name) ? 1 : 0;
      if (part != 4) return 0;
      // Position -1 is the state without a choice, so it gets the prompt text; it must be handled
      // before the range test below, which would refuse it.
      if (index == -1) return LoadString(kSelectAGroupString, *name) ? 1 : 0;
      if (!ValidIndex(index)) return 0;
      *name = m_cache->names[static_cast<std::size_t>(index)];
      return 1;
    }
    case Controller::GridMsg::kComboIcon: {
      // Here -1 means no icon: it is given for operators, bad positions, unreadable types and
      // types other than custom and smart.
      if (part != 4 || !ValidIndex(index)) return -1;
      std::int32_t type = 0;
      if (m_cache->groups[static_cast<std::size_t>(index)]->GetType(&type) != HVServices::kNoError)
        return -1;
      return type == kCustomGroupType  ? kCustomGroupIcon
             : type == kSmartGroupType ? kSmartGroupIcon
                                       : -1;
    }
    // Both questions come down to whether a set starts at this item, since set_titles is keyed by
    // the position of a set's first group.
    case Controller::GridMsg::kComboBold:
    case Controller::CreateFromGroupsMsg::kComboHasSet:
      return part == 4 && m_cache && m_cache->set_titles.count(index) ? 1 : 0;
    case Controller::CreateFromGroupsMsg::kComboSetName: {
      auto* name = p.size() > 2 ? Wire::Pointer<std::wstring>(p[2]) : nullptr;
      if (part != 4 || !name || !m_cache) return 0;
      auto found = m_cache->set_titles.find(index);
      // Only the first group of a set finds a title; the groups after it answer 0 and leave the
      // name untouched.
      if (found == m_cache->set_titles.end()) return 0;
      *name = found->second;
      return 1;
    }
    case Controller::CreateFromGroupsMsg::kComboGroupId: {
      auto* id = p.size() > 2 ? Wire::Pointer<std::string>(p[2]) : nullptr;
      if (part != 4 || !id || !ValidIndex(index)) return 0;
      Ovalith::CBasePtr<HVServices::IString> text;
      if (m_cache->groups[static_cast<std::size_t>(index)]->GetID(text.Out()) !=
              HVServices::kNoError ||
          !text)
        return 0;
      *id = text->c_str();
      return 1;
    }
    // Gives back the position that Click took in: operator 20002 becomes 2, and a missing operator
    // or group becomes -1.
    case Controller::GridMsg::kComboSelection:
      if (part == 3) return m_operator >= kAnd && m_operator <= kAnd + 2 ? m_operator - kAnd : -1;
      return part == 4 ? m_group_index : -1;
    default:
      return -1;
  }
}

// The operator is answered without looking at the parameters, so they may be null for that code.
// Codes other than the two row requests go to ComboAnswer.
std::int64_t CCreateFromGroupsRow::AcceptMessage(std::int64_t code, ParameterVector* params) {
  if (code == Controller::CreateFromGroupsMsg::kRowOperator) return m_operator;
  if (code == Controller::CreateFromGroupsMsg::kRowGroupId) {
    auto* id = params && !params->empty() ? Wire::Pointer<std::string>(params->front()) : nullptr;
    if (!id || !ValidIndex(m_group_index)) return 0;
    // Asks the combo's own question about the row's current choice, so both routes to a group ID
    // share the same checks.
    ParameterVector p{4, m_group_index, Wire::Word(id)};
    return ComboAnswer(Controller::CreateFromGroupsMsg::kComboGroupId, p);
  }
  if (!params) return -1;
  return ComboAnswer(code, *params);
}

// This and the calls below pass straight to the owner, as the row has no preferences, dialogs or
// strings of its own. Without an owner they fail softly with false, -1 or an empty text.
bool CCreateFromGroupsRow::GetPreference(std::int64_t id, std::wstring& v) {
  return m_owner && m_owner->GetPreference(id, v);
}
bool CCreateFromGroupsRow::GetPreference(std::int64_t id, bool& v) {
  return m_owner && m_owner->GetPreference(id, v);
}
bool CCreateFromGroupsRow::GetPreference(std::int64_t id, std::int64_t& v) {
  return m_owner && m_owner->GetPreference(id, v);
}
bool CCreateFromGroupsRow::SetPreference(std::int64_t id, const std::wstring& v) {
  return m_owner && m_owner->SetPreference(id, v);
}
bool CCreateFromGroupsRow::SetPreference(std::int64_t id, bool v) {
  return m_owner && m_owner->SetPreference(id, v);
}
bool CCreateFromGroupsRow::SetPreference(std::int64_t id, std::int64_t v) {
  return m_owner && m_owner->SetPreference(id, v);
}
bool CCreateFromGroupsRow::DisplayError(const std::wstring& text, std::int32_t& result,
                                        std::int32_t type) {
  return m_owner && m_owner->DisplayError(text, result, type);
}
bool CCreateFromGroupsRow::DisplayMessage(const std::wstring& text, std::int32_t& result,
                                          std::int32_t type) {
  return m_owner && m_owner->DisplayMessage(text, result, type);
}
bool CCreateFromGroupsRow::DisplayWarning(const std::wstring& text, std::int32_t& result,
                                          std::int32_t type) {
  return m_owner && m_owner->DisplayWarning(text, result, type);
}
bool CCreateFromGroupsRow::DisplayErrorCustom(const std::wstring& text, std::int32_t& result,
                                              const std::vector<std::wstring>& titles) {
  return m_owner && m_owner->DisplayErrorCustom(text, result, titles);
}
bool CCreateFromGroupsRow::DisplayMessageCustom(const std::wstring& text, std::int32_t& result,
                                                const std::vector<std::wstring>& titles) {
  return m_owner && m_owner->DisplayMessageCustom(text, result, titles);
}
bool CCreateFromGroupsRow::DisplayWarningCustom(const std::wstring& text, std::int32_t& result,
                                                const std::vector<std::wstring>& titles) {
  return m_owner && m_owner->DisplayWarningCustom(text, result, titles);
}
bool CCreateFromGroupsRow::LoadString(std::int64_t id, std::wstring& text) {
  return m_owner && m_owner->LoadString(id, text);
}
// The -1 given without an owner is read by Click as no choice, so the row ends up with neither a
// valid position nor a stale one.
std::int64_t CCreateFromGroupsRow::Message(std::int64_t code, ParameterVector* params, bool defer) {
  return m_owner ? m_owner->Message(code, params, defer) : -1;
}
std::int64_t CCreateFromGroupsRow::GetBroadcaster() {
  return m_owner ? m_owner->GetBroadcaster() : -1;
}
void CCreateFromGroupsRow::LaunchURL(const std::wstring& url) {
  if (m_owner) m_owner->LaunchURL(url);
}
std::int64_t CCreateFromGroupsRow::ConvertMenuID(std::uint64_t action) {
  return m_owner ? m_owner->ConvertMenuID(action) : -1;
}
std::wstring CCreateFromGroupsRow::GetPlatformResourceID(std::int64_t id) {
  return m_owner ? m_owner->GetPlatformResourceID(id) : std::wstring();
}

// --- the controller

// The rows point into the cache but never touch it when they go.
CCreateFromGroupsController::~CCreateFromGroupsController() = default;

// Takes the name given, else the default string, else an empty name. The groups and the cache come
// before the rows, because a row looks its group up in the cache as it is made. Without a database
// the cache is empty and the rows have nothing to offer.
void CCreateFromGroupsController::Initialize(bool isNew, HVServices::IDatabase* database,
                                             const std::wstring* name,
                                             const Common::CSetSearchQuery* query,
                                             std::int64_t order, std::int64_t rows) {
  m_is_new = isNew;
  m_order = order;
  std::vector<CSearchCriteriaRow*> made;
  try {
    m_groups = Ovalith::CBasePtr<HVServices::IGroups>();
    if (database) (void)database->GetGroups(m_groups.Out());
    if (name && !name->empty())
      m_name = *name;
    else if (!LoadString(kDefaultNameString, m_name))
      m_name.clear();
    BuildGroupCache();
    if (query && query->size() > 0) {
      for (const Common::CSetSearchQuery::Item& item : query->items()) {
        auto* row = new CCreateFromGroupsRow(this, &m_cache);
        made.push_back(row);
        (void)row->Initialize(item.operatorId, item.groupId);
      }
    } else {
      // Only -1 asks for the default of five rows; other negative counts give none, so -3 makes 0
      // rows.
      const std::int64_t count = rows == -1 ? 5 : std::max<std::int64_t>(rows, 0);
      for (std::int64_t i = 0; i < count; ++i)
        made.push_back(make_new_row(0));
    }
  } catch (...) {
    // Until the base class takes them over, the rows belong to this method, so they are deleted
    // here. The list is then cleared so that no dangling pointer reaches the base, which is still
    // initialized, with no rows.
    Common::LogCaught();
    for (CSearchCriteriaRow* row : made)
      delete row;
    made.clear();
  }
  (void)CSearchCriteriaController::Initialize(database, std::move(made), true);
}

// Fills the cache set by set, in sorted order. For sets with 3, 0 and 2 usable groups the names
// take positions 0 to 4 and the titles sit at 0 and 3; the empty set leaves no title. The cache
// object itself stays at the same address, so the rows' pointers hold, but a rebuild can shift the
// positions they have stored.
void CCreateFromGroupsController::BuildGroupCache() {
  m_cache = _grouplistcache();
  if (!m_groups) return;
  std::int64_t custom = 0, smart = 0;
  if (m_groups->GetGroupCount(kCustomGroupType, &custom) != HVServices::kNoError) custom = 0;
  if (m_groups->GetGroupCount(kSmartGroupType, &smart) != HVServices::kNoError) smart = 0;
  const std::int64_t n = custom + smart;
  // With no custom and no smart groups the sets are not read at all. The sum is otherwise only a
  // size hint, as a group listed in two sets is cached twice.
  if (n <= 0) return;
  m_cache.names.reserve(static_cast<std::size_t>(n));
  m_cache.groups.reserve(static_cast<std::size_t>(n));
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  Ovalith::CBasePtr<HVServices::IStringList> setIDs;
  if (m_groups->GetGroupSets(sets.Out()) != HVServices::kNoError || !sets ||
      sets->GetGroupSetIds(setIDs.Out()) != HVServices::kNoError || !setIDs)
    return;
  bool complete = true;
  for (std::uint32_t s = 0; s < setIDs->size() && complete; ++s) {
    Ovalith::CBasePtr<HVServices::IGroupSet> set;
    const char* setID = setIDs->item(static_cast<std::int32_t>(s));
    if (!setID || sets->OpenGroupSet(setID, set.Out()) != HVServices::kNoError || !set) {
      complete = false;
      break;
    }
    Ovalith::CBasePtr<HVServices::IStringList> members;
    // A set whose members cannot be listed is skipped alone, unlike the failures that set complete
    // to false and cost the whole cache.
    if (set->GetGroupIds(members.Out()) != HVServices::kNoError || !members) continue;
    Ovalith::CBasePtr<HVServices::IStringList> ordered;
    // When sorting fails, the groups are kept in the order the set lists them.
    if (m_groups->SortGroupIds(members.get(), m_order == 1, ordered.Out()) !=
            HVServices::kNoError ||
        !ordered)
      ordered = members;
    // Remembers where this set begins, both to key its title and to tell afterwards whether it
    // added a group.
    const std::int64_t first = static_cast<std::int64_t>(m_cache.names.size());
    for (std::uint32_t g = 0; g < ordered->size(); ++g) {
      Ovalith::CBasePtr<HVServices::IGroup> group;
      Ovalith::CBasePtr<HVServices::IString> groupName;
      std::int32_t type = 0;
      const char* id = ordered->item(static_cast<std::int32_t>(g));
      if (!id || m_groups->GetGroup(id, group.Out()) != HVServices::kNoError || !group ||
          group->GetType(&type) != HVServices::kNoError) {
        complete = false;
        break;
      }
      if (type == kCombinationGroupType) continue;  // never offered
      // The name is fetched before either list grows, so groups and names stay parallel and one
      // position serves both.
      if (group->GetName(groupName.Out()) != HVServices::kNoError || !groupName) {
        complete = false;
        break;
      }
      m_cache.groups.push_back(group);
      m_cache.names.push_back(wideOf(groupName->c_str()));
    }
    if (!complete) break;
    // The title is stored only if the set added a group; otherwise the key would fall on the first
    // group of a later set.
    if (static_cast<std::int64_t>(m_cache.names.size()) > first) {
      Ovalith::CBasePtr<HVServices::IString> setName;
      if (set->GetName(setName.Out()) != HVServices::kNoError || !setName ||
          m_cache.set_titles.count(first)) {
        complete = false;
        break;
      }
      m_cache.set_titles[first] = wideOf(setName->c_str());
    }
  }
  // All or nothing: after a failure partway the list is emptied, so a partial choice of groups is
  // never shown as if it were whole.
  if (!complete) m_cache = _grouplistcache();
}

// Sets the lower limit only and leaves the caller's upper limit as it came. The two rows match the
// two complete terms CompleteRows looks for.
bool CCreateFromGroupsController::get_row_limits(std::int32_t& minRows, std::int32_t&) {
  minRows = 2;
  return true;
}

// A new row starts with AND and no group, so it does not count as complete until a group is
// picked. The parameter has no effect.
CSearchCriteriaRow* CCreateFromGroupsController::make_new_row(std::int64_t) {
  auto* row = new CCreateFromGroupsRow(this, &m_cache);
  (void)row->Initialize(kAnd, std::string());
  return row;
}

// Stops counting at two, since the caller only asks whether there are that many; the result is
// thus 0, 1 or 2, not the full number. A row counts when it has an operator and a position inside
// the cache.
std::size_t CCreateFromGroupsController::CompleteRows() const {
  std::size_t complete = 0;
  for (std::size_t i = 0; i < RowCount() && complete < 2; ++i) {
    auto* row = dynamic_cast<CCreateFromGroupsRow*>(RowAt(i));
    if (row && row->Operator() != CCreateFromGroupsRow::kNoOperator && row->GroupIndex() >= 0 &&
        static_cast<std::size_t>(row->GroupIndex()) < m_cache.names.size())
      ++complete;
  }
  return complete;
}

// Called with the part that changed. Adding and removing rows only touch the Add and Remove
// buttons and return; the other parts up to 4 lead to a new check of the Create button.
void CCreateFromGroupsController::validate_control_states(std::int64_t part, std::int64_t row) {
  const auto count = static_cast<std::int64_t>(RowCount());
  if (part > 4) return;
  if (part == kAddPart) {
    // The row count is the one after the change. Reaching the maximum turns Add off, and a count
    // of 3 means there were just two rows, so Remove is allowed again.
    if (count == MaxRows())
      send_enable_control(kAddPart, kAllRows, false);
    else if (count == 3)
      send_enable_control(kRemovePart, kAllRows, true);
    return;
  }
  if (part == kRemovePart) {
    // The reverse of adding: at two rows Remove goes off, and one below the maximum means the list
    // was full, so Add comes back on.
    if (count == 2)
      send_enable_control(kRemovePart, kAllRows, false);
    else if (MaxRows() == count + 1)
      send_enable_control(kAddPart, kAllRows, true);
    return;
  }
  // The last state sent is remembered, so the button gets a message only when its state changes.
  const bool enabled = CompleteRows() >= 2;
  if (enabled != m_create_enabled) {
    send_enable_control(kButtonsPart, 0, enabled);
    m_create_enabled = enabled;
  }
  // The first row joins nothing: its operator is never shown.
  if (part == kRowPart && row == 0) send_show_control(3, 0, false);
}

bool CCreateFromGroupsController::GetLabel(std::int64_t part, std::int64_t subPart,
                                           std::wstring& label) {
  // Parts below kNamePart belong to the row grid and go to the base class; the name and the
  // buttons are answered here. GetSettings splits the parts the same way.
  if (part < kNamePart) return CSearchCriteriaController::GetLabel(part, subPart, label);
  if (part == kNamePart) {
    label = m_name;
    return true;
  }
  if (part == kButtonsPart)
    return LoadString(subPart == 0 ? (m_is_new ? kCreateString : kSaveString) : kCancelString,
                      label);
  return false;
}

// As in the row's GetSettings, the caller's old object is released and the new one carries a
// reference the caller must release.
bool CCreateFromGroupsController::GetSettings(std::int64_t part, std::int64_t subPart,
                                              Controller::ISettings** io) {
  if (part < kNamePart) return CSearchCriteriaController::GetSettings(part, subPart, io);
  if (!io) return false;
  Controller::ISettings* made =
      Controller::PrivateToControllerImplementations::ICreateFromGroupsSettingsImp::CreateInstance(
          part, subPart, this);
  made->AddRef();
  if (*io) (*io)->Release();
  *io = made;
  return true;
}

bool CCreateFromGroupsController::Click(std::int64_t part, std::int64_t subPart, bool testOnly) {
  if (part != kButtonsPart) return CSearchCriteriaController::Click(part, subPart, testOnly);
  // A test only asks whether the button can be clicked and must change nothing.
  if (testOnly) return true;
  if (subPart == 0) {
    // The message carries the address of m_name, not a copy, so a receiver can write the final
    // name straight into the controller.
    ParameterVector p{Wire::Word(&m_name)};
    (void)Message(Controller::CreateFromGroupsMsg::kRequestName, &p, false);
  } else {
    // Cancelling empties the name and drops the rows, so a later kFillQuery has no terms to add.
    m_name.clear();
    RemoveAllRows();
  }
  return true;
}

// Answers 1 when the query holds a term at the end, else 0. The terms are added to whatever the
// query already holds, and those earlier ones count for the answer too. Rows without an operator
// or a group are left out without an error.
std::int64_t CCreateFromGroupsController::AcceptMessage(std::int64_t code,
                                                        ParameterVector* params) {
  if (code != Controller::CreateFromGroupsMsg::kFillQuery)
    return CSearchCriteriaController::AcceptMessage(code, params);
  auto* query = params && !params->empty() ? Wire::Pointer<Common::CSetSearchQuery>(params->front())
                                           : nullptr;
  if (!query) return 0;
  try {
    for (std::size_t i = 0; i < RowCount(); ++i) {
      CSearchCriteriaRow* row = RowAt(i);
      ParameterVector none;
      // The rows are reached through their base type, so operator and ID are asked for by message.
      // The first row's operator goes into the query as well, although it is hidden on screen.
      const auto op = static_cast<std::int32_t>(
          row->AcceptMessage(Controller::CreateFromGroupsMsg::kRowOperator, &none));
      if (op == CCreateFromGroupsRow::kNoOperator) continue;
      std::string id;
      ParameterVector out{Wire::Word(&id)};
      if (row->AcceptMessage(Controller::CreateFromGroupsMsg::kRowGroupId, &out) == 0 || id.empty())
        continue;
      (void)query->add_term(op, id);
    }
    return query->size() > 0 ? 1 : 0;
  } catch (...) {
    // Terms added before the failure stay in the query, so the 0 must be heeded by the caller.
    Common::LogCaught();
    return 0;
  }
}

namespace Controller::PrivateToControllerImplementations {

ICreateFromGroupsSettingsImp* ICreateFromGroupsSettingsImp::CreateInstance(
    std::int64_t part, std::int64_t subPart, CCreateFromGroupsController* controller) {
  return new ICreateFromGroupsSettingsImp(part, subPart, controller);
}

// The count is copied first, because the member is gone once the object has deleted itself.
std::int64_t ICreateFromGroupsSettingsImp::Release() noexcept {
  const std::int64_t count = --m_count;
  if (count <= 0) delete this;
  return count;
}

// The method is noexcept, so an exception let out would end the program; it is logged and turned
// into a plain failure instead.
bool ICreateFromGroupsSettingsImp::GetLabel(std::wstring& label) noexcept {
  try {
    return m_controller && m_controller->GetLabel(m_part, m_subPart, label);
  } catch (...) {
    Common::LogCaughtOnce();
    return false;
  }
}

bool ICreateFromGroupsSettingsImp::GetDimensions(std::int64_t& width,
                                                 std::int64_t& height) noexcept {
  width = -10;
  height = -9;
  return true;
}

bool ICreateFromGroupsSettingsImp::GetPartCodes(std::int64_t& part,
                                                std::int64_t& subPart) noexcept {
  part = m_part;
  subPart = m_subPart;
  return true;
}

// Wraps an ordinary combo settings object and adds the questions about IDs and sets. The wrapper
// holds its own reference to the inner object, which its destructor gives back; without an inner
// object there is no wrapper.
IGroupsComboSettingsImp* IGroupsComboSettingsImp::CreateInstance(
    std::int64_t part, std::int64_t subPart, Controller::CGeneralController* row) {
  IComboSettings* inner = IComboSettingsImp::CreateInstance(part, subPart, row);
  if (!inner) return nullptr;
  inner->AddRef();
  return new IGroupsComboSettingsImp(part, subPart, row, inner);
}

IGroupsComboSettingsImp::~IGroupsComboSettingsImp() {
  m_inner->Release();
}

std::int64_t IGroupsComboSettingsImp::Release() noexcept {
  const std::int64_t count = --m_count;
  if (count <= 0) delete this;
  return count;
}

// Sends a question to the row in the layout ComboAnswer reads: part, position, then the output
// pointer if there is one. A missing row or an exception gives 0, which the callers below take as
// no.
std::int64_t IGroupsComboSettingsImp::Ask(std::int64_t code, std::int64_t index,
                                          const void* out) noexcept {
  if (!m_row) return 0;
  try {
    ParameterVector args{m_part, index};
    if (out) args.push_back(Wire::Word(out));
    return m_row->AcceptMessage(code, &args);
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
}

// Testing for more than 0 turns both the refusal 0 and the -1 for an unknown code into false.
bool IGroupsComboSettingsImp::GetID(std::int64_t index, std::string& id) noexcept {
  return Ask(Controller::CreateFromGroupsMsg::kComboGroupId, index, &id) > 0;
}

bool IGroupsComboSettingsImp::GetSet(std::int64_t index, std::wstring& name) noexcept {
  return Ask(Controller::CreateFromGroupsMsg::kComboSetName, index, &name) > 0;
}

// Needs no output pointer, as the answer is the return value itself; it is true just for the first
// group of a set.
bool IGroupsComboSettingsImp::HasGroupSet(std::int64_t index) noexcept {
  return Ask(Controller::CreateFromGroupsMsg::kComboHasSet, index, nullptr) > 0;
}

}  // namespace Controller::PrivateToControllerImplementations
