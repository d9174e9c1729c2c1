#include "app/groups/CSavedGroupSet.h"

#include <cctype>

#include "app/groups/CGroupController.h"
#include "app/groups/GroupTypes.h"
#include "foundation/CPHelpers2.0/CPProcess.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

constexpr std::int64_t kStringUnknownSetHeader = 38;

std::string newSetId() {
  CPUUID uuid{};
  char text[40] = {};
  if (!cpprocess_uuid(&uuid) || !cpprocess_uuid_to_string(uuid, text, sizeof text)) return {};
  std::string id(text);
  for (char& c : id)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

}  // namespace

CSavedGroupSet::CSavedGroupSet(const std::wstring& name, const std::string& setId) {
  m_storage.set_name(name);
  _determine_loading_rules(setId);
}

CSavedGroupSet::~CSavedGroupSet() {
  try {
    Flush();
  } catch (...) {
    Common::LogCaught();
  }
}

void CSavedGroupSet::_determine_loading_rules(const std::string& setId) {
  std::string kept = setId;
  if (setId.size() == 1) {
    if (setId == "1") {
      m_rule = kLoadAllCustom;
      kept.clear();
    } else if (setId == "2") {
      m_rule = kLoadAllSmart;
      kept.clear();
    } else if (setId == "3") {
      m_rule = kLoadAllTypes;
      kept.clear();
    } else {
      m_rule = kKeepNewId;
    }
    m_storage.SetModified();
  } else {
    m_rule = setId.empty() ? kKeepNewId : kLoadStored;
  }
  m_setId = kept.empty() ? newSetId() : kept;
}

bool CSavedGroupSet::GetSetId(std::string& id) {
  id = m_setId;
  return !id.empty();
}

bool CSavedGroupSet::get_heading_label(std::wstring& label) {
  label = m_storage.Name();
  if (!label.empty()) return true;
  CGroupController* controller = Controller();
  return controller && controller->LoadString(kStringUnknownSetHeader, label);
}

bool CSavedGroupSet::get_set_membership(HVServices::IStringList** ids) {
  return CSetStorageHelper::vector_to_list(m_storage.Ids(), ids);
}

void CSavedGroupSet::Initialize(HVServices::IGroups* groups) {
  if (m_rule != kLoaded) {
    std::vector<std::string> ids;
    switch (m_rule) {
      case kLoadStored:
        (void)m_storage.load_set(groups, m_setId);
        break;
      case kKeepNewId:
        m_storage.SetModified();
        break;
      case kLoadAllTypes:
        if (CSetStorageHelper::type_to_vector(groups, GroupType::kCustom, ids) &&
            CSetStorageHelper::type_to_vector(groups, GroupType::kSmart, ids)) {
          CSetStorageHelper::copy_ids(ids, m_storage.Ids());
          m_storage.SetModified();
        }
        break;
      case kLoadAllCustom:
      case kLoadAllSmart:
        if (CSetStorageHelper::type_to_vector(
                groups, m_rule == kLoadAllCustom ? GroupType::kCustom : GroupType::kSmart, ids)) {
          CSetStorageHelper::copy_ids(ids, m_storage.Ids());
          m_storage.SetModified();
        }
        break;
      default:
        break;
    }
    m_rule = kLoaded;
  }
  CUserGroupSet::Initialize(groups);
}

std::int64_t CSavedGroupSet::AddGroup(const std::string& groupId) {
  if (!Groups() || !m_storage.add_member(Groups(), groupId)) return kNotInSet;
  return CUserGroupSet::AddGroup(groupId);
}

bool CSavedGroupSet::_remove_member(const std::string& id) {
  return m_storage.remove_member(Groups(), id);
}

bool CSavedGroupSet::ForgetGroup(std::int64_t subPart, bool testOnly) {
  std::string id;
  const bool haveId = !testOnly && get_group_id(subPart, id);
  const bool forgotten = CUserGroupSet::ForgetGroup(subPart, testOnly);
  if (forgotten && haveId) (void)_remove_member(id);
  return forgotten;
}

bool CSavedGroupSet::RenameGroup(std::int64_t subPart, const std::wstring& name) {
  if (subPart == kHeading) return m_storage.set_name(name);
  return CUserGroupSet::RenameGroup(subPart, name);
}

void CSavedGroupSet::OnGroupDeleted(const char* groupId, bool flag) {
  if (groupId && GetSubPartFromID(groupId) >= 0) (void)_remove_member(groupId);
  CUserGroupSet::OnGroupDeleted(groupId, flag);
}

bool CSavedGroupSet::Flush() {
  return !Groups() || m_storage.save_set(Groups(), m_setId);
}
