/*
 * Computes the membership of two automatic groups, one holding records added since a moving start
 * time and one holding records that no counted group contains. Each TriggerRule first asks
 * HintedRecords whether the run is limited to some records. A limited run tests just those and
 * applies the outcome through updateHinted, while a full run builds the complete answer and hands
 * it to ReplaceGroupMembers. Both routes end in UpdateGroupMembers, which does the writing. The
 * answer is complete before the group is touched, so a failed search or walk leaves the membership
 * alone.
 */
#include "app/groups/GroupRules.h"

#include <chrono>
#include <string_view>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IGroup.h"
#include "HVServices/IGroups.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IGroupsExtension.h"
#include "app/core/Common/Search/SearchSpec.h"
#include "app/core/Services/EngineServices.h"
#include "app/groups/GroupTypes.h"
#include "foundation/Common/CaughtFailure.h"

namespace {

// Returned where a step fails without an engine code to pass on, such as a missing argument, an
// exception, or a call that reports success but yields no object. Zero means success throughout,
// so this must stay nonzero and within 16 bits.
constexpr auto kFailed = static_cast<std::int16_t>(23000);
constexpr std::int32_t kUnfiledProperty = 19;
constexpr std::int32_t kRecentlyAddedProperty = 52;
constexpr std::int32_t kAddedToLibrary = 68;
constexpr std::int32_t kGreaterOrEqual = 20010;

// The group's property, else the library's; false when neither can be read.
bool ruleSetting(HVServices::IDatabase* database, HVServices::IGroup* group, const char* name,
                 std::int32_t property, std::string& value) {
  // The group's own value wins even when it is an empty string; the library is asked just when the
  // property cannot be read. Callers must therefore cope with an empty value.
  Ovalith::CBasePtr<HVServices::IString> text;
  if (group->GetProperty(name, text.Out()) == 0 && text) {
    value = text->c_str();
    return true;
  }
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  // Clears the holder before it is lent out a second time, so the null test below judges the
  // library's answer and not something left from the group's.
  text = nullptr;
  if (!extension || extension->GetDatabaseProperty(database, property, text.Out()) != 0 || !text)
    return false;
  value = text->c_str();
  return true;
}

}  // namespace

// Works out two differences against a snapshot of the present members. With members {1, 2, 3} and
// a computed list {2, 3, 4}, leaving becomes {1} and joining {4}, and records 2 and 3 are not
// written.
std::int16_t ReplaceGroupMembers(HVServices::IGroup* group, HVServices::IRecordList* members) {
  if (!group || !members) return kFailed;
  // Only the difference is written: a rule over a large library usually moves a few
  // records, and rewriting every member would cost the whole group each time.
  Ovalith::CBasePtr<HVServices::IRecordList> before, leaving, joining;
  if (group->Copy(before.Out()) != 0 || !before) return kFailed;
  // The subtraction changes the list it is called on, so it runs on a copy; `before` is needed
  // intact for the second difference.
  if (before->Copy(leaving.Out()) != 0 || !leaving || leaving->Difference(members) != 0)
    return kFailed;
  if (members->Copy(joining.Out()) != 0 || !joining || joining->Difference(before.get()) != 0)
    return kFailed;
  return UpdateGroupMembers(group, leaving.get(), joining.get());
}

// Removal comes before addition, and a failed removal returns at once with nothing added. Null and
// empty lists are skipped, so a run that changes nothing makes no write call on the group.
std::int16_t UpdateGroupMembers(HVServices::IGroup* group, HVServices::IRecordList* leaving,
                                HVServices::IRecordList* joining) {
  if (!group) return kFailed;
  if (leaving && leaving->GetCount() > 0) {
    const HVServices::HVResult removed = group->RemoveList(leaving);
    if (removed != 0) return static_cast<std::int16_t>(removed);
  }
  if (joining && joining->GetCount() > 0) {
    const HVServices::HVResult added = group->Union(joining);
    if (added != 0) {
      // The old members come back: a failed rule leaves the group as it was.
      if (leaving && leaving->GetCount() > 0) (void)group->Union(leaving);
      return static_cast<std::int16_t>(added);
    }
  }
  return 0;
}

// Hands the caller a new list holding a reference the caller must release. False covers a missing
// or empty hint and also a failure while building the list; the rules answer all of these with a
// full run, which is slower but needs no hint.
bool HintedRecords(HVServices::IGroup* group, HVServices::IRecordList** records) {
  if (!group || !records) return false;
  Ovalith::CBasePtr<HVServices::IString> hint;
  if (group->GetProperty("Hint", hint.Out()) != 0 || !hint || !*hint->c_str()) return false;
  HVServices::IDatabaseService* service = GetDatabaseService();
  Ovalith::CBasePtr<HVServices::IRecordList> list;
  if (!service || service->CreateRecordList(list.Out()) != 0 || !list) return false;
  std::string_view text(hint->c_str());
  // Takes one key per turn and skips blank lines. For the text "A", newline, newline, "B", the
  // turns yield "A", an empty key that is ignored, and "B"; the last has no newline, so substr
  // takes the rest and the loop breaks.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string key(text.substr(0, end));
    // One key that cannot be added gives up the whole hint, because a shortened list would leave a
    // changed record untested.
    if (!key.empty() && list->AddRecordKey(key.c_str()) != 0) return false;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // A hint made of nothing but newlines names no record, so it counts as no hint and `records` is
  // left unset.
  if (list->GetCount() == 0) return false;
  *records = list.Detach();
  return true;
}

namespace {

// The hinted records that the search no longer finds leave the group; those it finds join.
std::int16_t updateHinted(HVServices::IGroup* group, HVServices::IRecordList* hinted,
                          HVServices::IRecordList* found) {
  // With hinted {1, 2, 3} and found {2}, records 1 and 3 leave and 2 joins. Members outside the
  // hinted list are in neither list and so stay. This relies on `found` holding hinted records
  // alone, which both callers ensure by the way they compute it.
  Ovalith::CBasePtr<HVServices::IRecordList> leaving;
  if (hinted->Copy(leaving.Out()) != 0 || !leaving || leaving->Difference(found) != 0)
    return kFailed;
  return UpdateGroupMembers(group, leaving.get(), found);
}

// Null when there is no request object or it has no such extension; the caller must test for it.
Refloom::IGroupsExtension* heldRecordsExtension() {
  HVServices::IRequest* request = GetRequest();
  return request ? static_cast<Refloom::IGroupsExtension*>(
                       request->GetExtension(HVServices::ExtensionID::kGroups))
                 : nullptr;
}

}  // namespace

// ---- Recently Added

std::function<std::int64_t()>& IRecentlyAddedGroup::Clock() {
  // Returned by reference, so assigning to the result replaces the clock for later runs in the
  // whole process.
  static std::function<std::int64_t()> clock = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  };
  return clock;
}

Ovalith::CBaseObject<IRecentlyAddedGroup>* IRecentlyAddedGroup::CreateInstance() {
  return new Ovalith::CBaseObject<IRecentlyAddedGroup>();
}

// An unknown range, negative ones included, falls to the default of one day, so a damaged setting
// still gives a usable span.
std::int64_t IRecentlyAddedGroup::SpanOf(std::int64_t range) {
  switch (range) {
    case 1:
      return 604800;
    case 2:
      return 1209600;
    case 3:
      return 2592000;
    default:
      return 86400;
  }
}

std::int64_t IRecentlyAddedGroup::_get_recently_added_state(HVServices::IDatabase* database,
                                                            HVServices::IGroup* group) {
  std::string value;
  // Without any setting the range is 0, which SpanOf turns into one day.
  if (!ruleSetting(database, group, "TimeRange", kRecentlyAddedProperty, value)) return 0;
  char* end = nullptr;
  const long long range = std::strtoll(value.c_str(), &end, 10);
  // strtoll leaves `end` at the start when it finds no number, which also yields 0. Trailing text
  // is ignored, so "2 days" reads as 2.
  return end == value.c_str() ? 0 : range;
}

// Builds a single-term query for records added at or after `start`, given in seconds. With the
// clock at 1700000000 and range 1, start is 1700000000 - 604800 = 1699395200 and the term's value
// is "SSE-1699395200".
bool IRecentlyAddedGroup::_build_search_spec(std::int64_t start, std::string& xml) {
  Common::SearchSpec spec;
  Common::SearchTerm term;
  term.fieldName = L"Added to Library";
  term.fieldID = kAddedToLibrary;
  term.comparisonName = L"Is greater than or equal to";
  term.comparison = kGreaterOrEqual;
  term.value = L"SSE-" + std::to_wstring(start);
  if (term.value.size() > 126) return false;
  spec.terms.push_back(term);
  return spec.make_xml_query(xml);
}

// The window slides with the clock, so the same range gives a different start at each run, and
// records drop out of the group by age alone when a full run comes.
std::int16_t IRecentlyAddedGroup::_compute_recently_added_references(
    HVServices::IDatabase* database, HVServices::IRecordList** out, std::int64_t range) {
  try {
    std::string xml;
    if (!_build_search_spec(Clock()() - SpanOf(range), xml)) return kFailed;
    Ovalith::CBasePtr<HVServices::IRecordList> found;
    // The null list means the search covers the whole library; the hinted run passes its records
    // there instead.
    const HVServices::HVResult searched = database->Search(xml.c_str(), nullptr, found.Out());
    if (searched != 0) return static_cast<std::int16_t>(searched);
    if (!found) return kFailed;
    // The caller receives a copy of the search result, and the code of that copy is the method's
    // result.
    return static_cast<std::int16_t>(found->Copy(out));
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

// Being noexcept, it must catch everything itself, since an escaping exception would end the
// program. False tells the caller that the run failed, whichever step was at fault.
bool IRecentlyAddedGroup::TriggerRule(HVServices::IDatabase* database,
                                      HVServices::IGroup* group) noexcept {
  try {
    if (!database || !group) return false;
    Ovalith::CBasePtr<HVServices::IRecordList> hinted;
    if (HintedRecords(group, hinted.Out())) {
      // Only the changed records are tested again; the others keep their membership.
      std::string xml;
      if (!_build_search_spec(Clock()() - SpanOf(_get_recently_added_state(database, group)), xml))
        return false;
      Ovalith::CBasePtr<HVServices::IRecordList> found;
      if (database->Search(xml.c_str(), hinted.get(), found.Out()) != 0 || !found) return false;
      // Hinted records that are too old are missing from `found`, and so leave the group here.
      return updateHinted(group, hinted.get(), found.get()) == 0;
    }
    Ovalith::CBasePtr<HVServices::IRecordList> found;
    if (_compute_recently_added_references(database, found.Out(),
                                           _get_recently_added_state(database, group)) != 0)
      return false;
    return ReplaceGroupMembers(group, found.get()) == 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

// ---- Unfiled

Ovalith::CBaseObject<IUnfiledGroup>* IUnfiledGroup::CreateInstance() {
  return new Ovalith::CBaseObject<IUnfiledGroup>();
}

bool IUnfiledGroup::_get_unfiled_state(HVServices::IDatabase* database, HVServices::IGroup* group) {
  std::string value;
  // Just the first character counts: "1" and "10" switch smart groups on, while "0", "true" and an
  // empty value leave them off.
  return ruleSetting(database, group, "IncludeSmart", kUnfiledProperty, value) && !value.empty() &&
         value[0] == '1';
}

// Unites the records of the groups of one type into `accumulated`, which may arrive null or
// already filled by an earlier call. It stays null when there are no groups. After an error it can
// hold a partial union, which the caller still has to release.
std::int16_t IUnfiledGroup::_get_recordlist_from_GroupType(HVServices::IDatabase* database,
                                                           std::int32_t type,
                                                           HVServices::IRecordList** accumulated) {
  if (type != GroupType::kCustom && type != GroupType::kSmart) return kFailed;
  Ovalith::CBasePtr<HVServices::IGroups> groups;
  HVServices::HVResult r = database->GetGroups(groups.Out());
  if (r != 0 || !groups) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
  Ovalith::CBasePtr<HVServices::IStringList> ids;
  r = groups->GetGroupIds(type, true, ids.Out());
  if (r != 0 || !ids) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
  // An accumulated list handed in may be a group's own: it is copied before it changes.
  bool ownCopy = false;
  for (std::uint32_t i = 0; i < ids->size(); ++i) {
    Ovalith::CBasePtr<HVServices::IGroup> group;
    r = groups->GetGroup(ids->item(static_cast<std::int32_t>(i)), group.Out());
    if (r != 0 || !group) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
    // With groups A, B and C and an empty start, A itself becomes the list, B causes a copy of A
    // that takes B in, and C goes into that same copy. A lone group is thus never copied.
    if (!*accumulated) {
      *accumulated = group.Detach();  // never changed: it is copied before the first union
      continue;
    }
    if (!ownCopy) {
      // One copy, then every further group is united into it in place: copying the
      // growing list for each group would cost the groups' sizes times their number.
      Ovalith::CBasePtr<HVServices::IRecordList> copy;
      r = (*accumulated)->Copy(copy.Out());
      if (r != 0 || !copy) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
      (*accumulated)->Release();
      *accumulated = copy.Detach();
      // The flag is local to one call, so a second call copies the list once more, even if the
      // first had already made its own copy.
      ownCopy = true;
    }
    r = (*accumulated)->Union(group.get());
    if (r != 0) return static_cast<std::int16_t>(r);
  }
  return 0;
}

std::int16_t IUnfiledGroup::_compute_unfiled_references(HVServices::IDatabase* database,
                                                        HVServices::IRecordList** out,
                                                        bool includeSmart) {
  try {
    Ovalith::CBasePtr<HVServices::IRecordList> all;
    HVServices::HVResult r = database->GetAllRecords(all.Out());
    if (r != 0 || !all) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
    // One list accumulates both types: taking it out of a holder for the second walk would
    // empty the holder and drop the custom groups' records.
    HVServices::IRecordList* accumulated = nullptr;
    std::int16_t code = _get_recordlist_from_GroupType(database, GroupType::kCustom, &accumulated);
    if (code == 0 && includeSmart)
      code = _get_recordlist_from_GroupType(database, GroupType::kSmart, &accumulated);
    Ovalith::CBasePtr<HVServices::IRecordList> filed;
    // Taken over before the code is tested, so that a partial list from a failed walk is released
    // too.
    filed.Attach(accumulated);
    if (code != 0) return code;
    Ovalith::CBasePtr<HVServices::IRecordList> result;
    // The subtraction runs on a copy, leaving the list from GetAllRecords unchanged.
    r = all->Copy(result.Out());
    if (r != 0 || !result) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
    // Null here means that no counted group exists, and then every record in the library is
    // unfiled.
    if (filed) {
      r = result->Difference(filed.get());
      if (r != 0) return static_cast<std::int16_t>(r);
    }
    *out = result.Detach();
    return 0;
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

// Does the full computation's work for a few records without uniting whole groups. It needs the
// groups extension; without it the run fails and does not fall back to a full one.
std::int16_t IUnfiledGroup::_compute_unfiled_hinted(HVServices::IDatabase* database,
                                                    HVServices::IRecordList* hinted,
                                                    HVServices::IRecordList** out,
                                                    bool includeSmart) {
  try {
    Ovalith::CBasePtr<HVServices::IGroups> groups;
    Refloom::IGroupsExtension* extension = heldRecordsExtension();
    if (!extension || database->GetGroups(groups.Out()) != 0 || !groups) return kFailed;
    // The hinted records still in this library (a deleted or trashed one is not unfiled).
    HVServices::IDatabaseService* service = GetDatabaseService();
    Ovalith::CBasePtr<HVServices::IRecordList> present;
    if (!service || service->CreateRecordList(present.Out()) != 0 || !present) return kFailed;
    for (std::int64_t i = 0; i < hinted->GetCount(); ++i) {
      Ovalith::CBasePtr<HVServices::IString> key, check;
      std::int64_t number = 0;
      if (hinted->GetRecordKey(i, key.Out()) != 0 || !key) return kFailed;
      // The key is turned into a number and back, and must come out the same. A record failing
      // this is left out of `present`, so updateHinted later takes it out of the group.
      if (database->GetRecordNumber(key->c_str(), &number) == 0 &&
          database->GetRecordKey(number, check.Out()) == 0 && check &&
          std::string_view(check->c_str()) == key->c_str())
        (void)present->AddRecordKey(key->c_str());
    }
    // The list shrinks as it goes: if {a, b, c} are present and a custom group holds b, the smart
    // groups are asked about {a, c} alone. Once it is empty there is nothing left to ask.
    for (const std::int32_t type : {GroupType::kCustom, GroupType::kSmart}) {
      if (type == GroupType::kSmart && !includeSmart) break;
      if (present->GetCount() == 0) break;
      Ovalith::CBasePtr<HVServices::IRecordList> held;
      const HVServices::HVResult r =
          extension->GetHeldRecords(groups.get(), type, present.get(), held.Out());
      if (r != 0 || !held) return r != 0 ? static_cast<std::int16_t>(r) : kFailed;
      if (present->Difference(held.get()) != 0) return kFailed;
    }
    *out = present.Detach();
    return 0;
  } catch (...) {
    Common::LogCaught();
    return kFailed;
  }
}

// Reads the smart-group setting anew at each run, so a changed setting reaches unhinted records
// just when a full run follows.
bool IUnfiledGroup::TriggerRule(HVServices::IDatabase* database,
                                HVServices::IGroup* group) noexcept {
  try {
    if (!database || !group) return false;
    Ovalith::CBasePtr<HVServices::IRecordList> hinted;
    if (HintedRecords(group, hinted.Out())) {
      Ovalith::CBasePtr<HVServices::IRecordList> unfiled;
      if (_compute_unfiled_hinted(database, hinted.get(), unfiled.Out(),
                                  _get_unfiled_state(database, group)) != 0)
        return false;
      return updateHinted(group, hinted.get(), unfiled.get()) == 0;
    }
    Ovalith::CBasePtr<HVServices::IRecordList> unfiled;
    // A nonzero code ends the run before the group is written, so its old members stay.
    if (_compute_unfiled_references(database, unfiled.Out(), _get_unfiled_state(database, group)) !=
        0)
      return false;
    return ReplaceGroupMembers(group, unfiled.get()) == 0;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}
