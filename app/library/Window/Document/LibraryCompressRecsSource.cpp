/*
 * Answers the compressed-library dialog's questions from a library document that it holds only
 * weakly. Each method locks the document for the length of its call and gives an empty answer when
 * it has gone. The shown group is asked of the document's controllers by message, while the groups
 * and sets are read from the engine's database and compared with the library's records.
 */
#include "app/library/Window/Document/LibraryCompressRecsSource.h"

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroupSet.h"
#include "HVServices/IGroupSets.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "foundation/Common/TextRule.h"
#include "pf/TextConversion.h"

using Ovalith::CBasePtr;

namespace {

std::wstring wideOfEngineText(HVServices::IString* text) {
  // A missing engine string reads as empty text.
  return text ? pf::utf8ToWideReplacing(text->c_str()) : std::wstring();
}

std::vector<std::string> itemsOf(HVServices::IStringList* list) {
  std::vector<std::string> items;
  // A null list yields no items, and null entries are passed over, so the result can be shorter
  // than the list.
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    if (const char* item = list->item(static_cast<std::int32_t>(i))) items.emplace_back(item);
  return items;
}

}  // namespace

LibraryCompressRecsSource::LibraryCompressRecsSource(LibraryDocument* document)
    : m_document(document) {}

std::wstring LibraryCompressRecsSource::getDatabaseName() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  return document ? Common::WideText(document->displayName()) : std::wstring();
}

std::optional<std::pair<std::int64_t, std::int64_t>>
LibraryCompressRecsSource::displayedGroupCodes() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return std::nullopt;
  using Controller::DisplayedGroupMsg;
  HVServices::ParameterVector params;
  // Sent without deferring, because params is a local variable and the answer is read back from it
  // straight after the call.
  if (document->sendControllerNotification_pParams_bDefer(DisplayedGroupMsg::kCode, &params,
                                                          false) == 0)
    return std::nullopt;
  // The group set's code and the group's id in it, behind the sender.
  const DisplayedGroupMsg shown = DisplayedGroupMsg::Read(params);
  // Both numbers are needed to identify the group, so an answer with fewer than two values counts
  // as none.
  if (shown.answered < 2) return std::nullopt;
  return std::make_pair(shown.set, shown.group);
}

std::optional<std::int64_t> LibraryCompressRecsSource::selectedReferenceCount() {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return std::nullopt;
  CBasePtr<HVServices::IRecordList> selection = document->GetSelectedRecordList();
  // No selection list gives no value, which differs from 0, the count of an empty list.
  if (!selection) return std::nullopt;
  return selection->GetCount();
}

std::vector<ICompressRecsSource::GroupSet>
LibraryCompressRecsSource::groupSetsWithLibraryReferences() {
  std::vector<GroupSet> found;
  pf::Ref<LibraryDocument> document = m_document.lock();
  CBasePtr<HVServices::IDatabase> database = document ? document->getDatabase() : nullptr;
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!database || !lists) return found;
  CBasePtr<HVServices::IRecordList> all = document->GetRecordList();
  CBasePtr<HVServices::IGroups> groups;
  // Failures to read the groups, the sets or a set's group list are raised and end the whole
  // query, unlike failures on a single group further down.
  HVServices::FailOnError(database->GetGroups(groups.Out()));
  CBasePtr<HVServices::IGroupSets> sets;
  HVServices::FailOnError(groups->GetGroupSets(sets.Out()));
  CBasePtr<HVServices::IStringList> setIds;
  HVServices::FailOnError(sets->GetGroupSetIds(setIds.Out()));
  for (const std::string& setId : itemsOf(setIds.get())) {
    CBasePtr<HVServices::IGroupSet> set;
    HVServices::FailOnError(sets->OpenGroupSet(setId.c_str(), set.Out()));
    if (!set) continue;
    CBasePtr<HVServices::IStringList> groupIds;
    HVServices::FailOnError(set->GetGroupIds(groupIds.Out()));
    GroupSet entry;
    for (const std::string& groupId : itemsOf(groupIds.get())) {
      CBasePtr<HVServices::IGroup> group;
      // One group that cannot be opened is skipped, so the others are still offered.
      if (groups->GetGroup(groupId.c_str(), group.Out()) != 0 || !group) continue;
      CBasePtr<HVServices::IRecordList> common;
      // A group counts only if it shares at least one record with the library's full list. If that
      // list could not be had, no group passes and the result is empty.
      if (!all || lists->Intersection(group.get(), all.get(), common.Out()) != 0 || !common ||
          common->GetCount() < 1)
        continue;
      CBasePtr<HVServices::IString> id, name;
      if (group->GetID(id.Out()) != 0 || group->GetName(name.Out()) != 0) continue;
      entry.groups.push_back({wideOfEngineText(id.get()), wideOfEngineText(name.get())});
    }
    // A set whose groups were all skipped is left out, so each entry returned has at least one
    // group to choose.
    if (entry.groups.empty()) continue;
    CBasePtr<HVServices::IString> setName;
    HVServices::FailOnError(set->GetName(setName.Out()));
    // The set's id is the one it was opened by, while the ids of its groups are asked of the
    // groups themselves.
    entry.id = pf::utf8ToWideReplacing(setId);
    entry.name = wideOfEngineText(setName.get());
    found.push_back(std::move(entry));
  }
  return found;
}
