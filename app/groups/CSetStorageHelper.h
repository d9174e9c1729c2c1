#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IGroups.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupSetStorage.h"

// The stored form of one user group set (its name and its groups' ids, with
// what changed since it was last written) and the way to the stored set list
// and stored sets of a library, through the engine's groups extension.
class CSetStorageHelper {
 public:
  bool set_name(const std::wstring& name);
  bool add_member(HVServices::IGroups* groups, const std::string& id);
  bool remove_member(HVServices::IGroups* groups, const std::string& id);
  bool load_set(HVServices::IGroups* groups, const std::string& setId);
  // Writes the set when it changed; a failed write keeps it marked for the next try.
  bool save_set(HVServices::IGroups* groups, const std::string& setId);

  static void copy_ids(const std::vector<std::string>& from, std::vector<std::string>& to);
  static bool type_to_vector(HVServices::IGroups* groups, std::int32_t type,
                             std::vector<std::string>& out);
  static bool list_to_vector(HVServices::IStringList* list, std::vector<std::string>& out);
  static bool vector_to_list(const std::vector<std::string>& ids, HVServices::IStringList** list);
  static bool get_reader(HVServices::IGroups* groups,
                         Ovalith::CBasePtr<Refloom::IGroupSetReader>& reader);
  static bool get_writer(HVServices::IGroups* groups,
                         Ovalith::CBasePtr<Refloom::IGroupSetWriter>& writer);
  static bool _sync_track_membership(HVServices::IGroups* groups, const std::string& id);

  const std::wstring& Name() const { return m_name; }
  std::vector<std::string>& Ids() { return m_ids; }
  void SetModified() { m_modified = true; }
  bool IsModified() const { return m_modified; }

 private:
  bool _get_set_info(Refloom::IGroupSetRead* set);

  std::wstring m_name;
  std::vector<std::string> m_ids;
  bool m_modified = false;
  bool m_nameChanged = false;
};
