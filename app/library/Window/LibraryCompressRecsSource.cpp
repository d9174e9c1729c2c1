/*
 * Answers the dialog from the live library at the time of each call; nothing is cached here. The
 * name and the selection count are read from the document and its record list, the shown group
 * comes back from a controller message, and the group list is walked through the engine's
 * database. Result codes of the engine calls go through FailOnError, and engine text in UTF-8
 * leaves as wide strings.
 */
#include "app/library/Window/LibraryCompressRecsSource.h"

#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"

namespace {

// Null and text that does not convert both become an empty string, so callers can pass engine
// pointers on directly.
std::wstring compressSourceWide(const char* utf8) {
  return pf::String::fromUtf8(utf8 ? utf8 : "")
      .value_or(pf::String())
      .wide()
      .value_or(std::wstring());
}

}  // namespace

std::wstring LibraryCompressRecsSource::getDatabaseName() {
  return m_document.displayName().wide().value_or(std::wstring());
}

std::optional<std::pair<std::int64_t, std::int64_t>>
LibraryCompressRecsSource::displayedGroupCodes() {
  // The receiver fills the vector; the codes are its second and third entries, so {4, 7, 9} gives
  // the pair (7, 9). A zero answer or fewer than three entries means that no group is known.
  HVServices::ParameterVector shown;
  if (m_document.sendControllerNotification_pParams_bDefer(33968, &shown, false) == 0 ||
      shown.size() < 3)
    return std::nullopt;
  return std::make_pair(shown[1], shown[2]);
}

std::optional<std::int64_t> LibraryCompressRecsSource::selectedReferenceCount() {
  LibraryRecordList* list = m_document.libraryRecordList();
  if (!list) return std::nullopt;
  return list->numberOfSelectedRows();
}

std::vector<ICompressRecsSource::GroupSet>
LibraryCompressRecsSource::groupSetsWithLibraryReferences() {
  std::vector<GroupSet> found;
  Ovalith::CBasePtr<HVServices::IDatabase> database = m_document.getUserDatabase();
  if (!database) return found;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  HVServices::FailOnError(database->GetGroups(groups.Out()));
  Ovalith::CBasePtr<HVServices::IGroupSets> sets;
  HVServices::FailOnError(groups->GetGroupSets(sets.Out()));
  Ovalith::CBasePtr<HVServices::IStringList> setIds;
  HVServices::FailOnError(sets->GetGroupSetIds(setIds.Out()));
  for (std::uint32_t i = 0; setIds && i < setIds->size(); ++i) {
    const char* setId = setIds->item(static_cast<std::int32_t>(i));
    Ovalith::CBasePtr<HVServices::IGroupSet> set;
    HVServices::FailOnError(sets->OpenGroupSet(setId, set.Out()));
    Ovalith::CBasePtr<HVServices::IString> setName;
    HVServices::FailOnError(set->GetName(setName.Out()));
    GroupSet entry{
        compressSourceWide(setId), compressSourceWide(setName ? setName->c_str() : ""), {}};
    Ovalith::CBasePtr<HVServices::IStringList> ids;
    HVServices::FailOnError(set->GetGroupIds(ids.Out()));
    for (std::uint32_t j = 0; ids && j < ids->size(); ++j) {
      const char* groupId = ids->item(static_cast<std::int32_t>(j));
      Ovalith::CBasePtr<HVServices::IGroup> group;
      HVServices::FailOnError(groups->GetGroup(groupId, group.Out()));
      // Empty groups are left out, yet their set is still added below: a set whose groups count 0,
      // 4 and 0 yields one group, and a set of empty groups yields an entry with none.
      if (!group || group->GetCount() == 0) continue;
      Ovalith::CBasePtr<HVServices::IString> name;
      HVServices::FailOnError(group->GetName(name.Out()));
      entry.groups.push_back(
          {compressSourceWide(groupId), compressSourceWide(name ? name->c_str() : "")});
    }
    found.push_back(std::move(entry));
  }
  return found;
}
