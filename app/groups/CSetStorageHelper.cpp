#include "app/groups/CSetStorageHelper.h"

#include <algorithm>

#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Controllers/IStringListImp.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

Refloom::IGroupsExtension* groupsExtension() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::IGroupsExtension*>(
                       request->GetExtension(HVServices::ExtensionID::kGroups))
                 : nullptr;
}

}  // namespace

bool CSetStorageHelper::set_name(const std::wstring& name) {
  if (name == m_name) return true;
  m_name = name;
  m_modified = true;
  m_nameChanged = true;
  return true;
}

bool CSetStorageHelper::add_member(HVServices::IGroups* groups, const std::string& id) {
  try {
    m_ids.push_back(id);
    m_modified = true;
    (void)_sync_track_membership(groups, id);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool CSetStorageHelper::remove_member(HVServices::IGroups* groups, const std::string& id) {
  auto it = std::find(m_ids.begin(), m_ids.end(), id);
  if (it == m_ids.end()) return false;
  m_ids.erase(it);
  m_modified = true;
  (void)_sync_track_membership(groups, id);
  return true;
}

bool CSetStorageHelper::_sync_track_membership(HVServices::IGroups* groups, const std::string& id) {
  Refloom::IGroupsExtension* extension = groupsExtension();
  return extension && groups && extension->NoteSetMembership(groups, id.c_str()) == 0;
}

bool CSetStorageHelper::_get_set_info(Refloom::IGroupSetRead* set) {
  Ovalith::CBasePtr<HVServices::IString> name;
  if (set->GetName(name.Out()) != 0 || !name) return false;
  m_name = pf::utf8ToWideReplacing(name->c_str());
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  return set->GetGroupIds(ids.Out()) == 0 && list_to_vector(ids.get(), m_ids);
}

bool CSetStorageHelper::load_set(HVServices::IGroups* groups, const std::string& setId) {
  Ovalith::CBasePtr<Refloom::IGroupSetReader> reader;
  Ovalith::CBasePtr<Refloom::IGroupSetRead> set;
  return get_reader(groups, reader) && reader->OpenSet(setId.c_str(), set.Out()) == 0 && set &&
         _get_set_info(set.get());
}

bool CSetStorageHelper::save_set(HVServices::IGroups* groups, const std::string& setId) {
  if (!m_modified) return true;
  Ovalith::CBasePtr<Refloom::IGroupSetWriter> writer;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  if (!get_writer(groups, writer) || !vector_to_list(m_ids, ids.Out())) return false;
  if (writer->WriteSet(setId.c_str(), pf::wideToUtf8Replacing(m_name).c_str(), 1, ids.get(),
                       m_nameChanged) != 0)
    return false;
  m_modified = false;
  m_nameChanged = false;
  return true;
}

void CSetStorageHelper::copy_ids(const std::vector<std::string>& from,
                                 std::vector<std::string>& to) {
  if (&from != &to) to = from;
}

bool CSetStorageHelper::type_to_vector(HVServices::IGroups* groups, std::int32_t type,
                                       std::vector<std::string>& out) {
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  return groups && groups->GetGroupIds(type, true, ids.Out()) == 0 &&
         list_to_vector(ids.get(), out);
}

bool CSetStorageHelper::list_to_vector(HVServices::IStringList* list,
                                       std::vector<std::string>& out) {
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    if (const char* id = list->item(static_cast<std::int32_t>(i))) out.emplace_back(id);
  return true;
}

bool CSetStorageHelper::vector_to_list(const std::vector<std::string>& ids,
                                       HVServices::IStringList** list) {
  *list = nullptr;
  HVServices::IStringListImp* made = HVServices::IStringListImp::CreateInstance();
  if (!made) return false;
  made->AddRef();
  for (const std::string& id : ids)
    made->push_back(id.c_str());
  *list = made;
  return true;
}

bool CSetStorageHelper::get_reader(HVServices::IGroups* groups,
                                   Ovalith::CBasePtr<Refloom::IGroupSetReader>& reader) {
  reader = nullptr;
  Refloom::IGroupsExtension* extension = groups ? groupsExtension() : nullptr;
  return extension && extension->GetSetReader(groups, reader.Out()) == 0 && reader;
}

bool CSetStorageHelper::get_writer(HVServices::IGroups* groups,
                                   Ovalith::CBasePtr<Refloom::IGroupSetWriter>& writer) {
  writer = nullptr;
  Refloom::IGroupsExtension* extension = groups ? groupsExtension() : nullptr;
  return extension && extension->GetSetWriter(groups, writer.Out()) == 0 && writer;
}
