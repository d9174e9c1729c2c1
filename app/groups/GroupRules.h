#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "HVServices/IRuleCallback.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {
class IDatabase;
class IGroup;
class IRecordList;
}  // namespace HVServices

// The rules of the two automatic groups whose members the program computes
// itself; each is registered with the library's groups extension under the
// rule id the group carries in its "RuleCallback" property, and the group's
// recalculation task calls it. A run whose group carries a "Hint" (record keys,
// one a line) tests only those records; otherwise it recomputes the group over
// the whole library.

// Recently Added: the references added to the library within the chosen range
// ("TimeRange" of the group, else library property 52): 0 one day, 1 seven
// days, 2 fourteen days, 3 thirty days.
class IRecentlyAddedGroup : public HVServices::IRuleCallback {
 public:
  // Seconds since 1970; the system clock unless a test sets another.
  static std::function<std::int64_t()>& Clock();

  static Ovalith::CBaseObject<IRecentlyAddedGroup>* CreateInstance();
  bool TriggerRule(HVServices::IDatabase* database, HVServices::IGroup* group) noexcept override;

  static std::int64_t _get_recently_added_state(HVServices::IDatabase* database,
                                                HVServices::IGroup* group);
  static std::int16_t _compute_recently_added_references(HVServices::IDatabase* database,
                                                         HVServices::IRecordList** out,
                                                         std::int64_t range);
  static bool _build_search_spec(std::int64_t start, std::string& xml);
  static std::int64_t SpanOf(std::int64_t range);
};

// Unfiled: the references in no custom group (and, when "IncludeSmart" or
// library property 19 begins with "1", in no smart group either).
class IUnfiledGroup : public HVServices::IRuleCallback {
 public:
  static Ovalith::CBaseObject<IUnfiledGroup>* CreateInstance();
  bool TriggerRule(HVServices::IDatabase* database, HVServices::IGroup* group) noexcept override;

  static bool _get_unfiled_state(HVServices::IDatabase* database, HVServices::IGroup* group);
  static std::int16_t _compute_unfiled_references(HVServices::IDatabase* database,
                                                  HVServices::IRecordList** out, bool includeSmart);
  // Of the hinted records, those still in the library that no counted group holds.
  static std::int16_t _compute_unfiled_hinted(HVServices::IDatabase* database,
                                              HVServices::IRecordList* hinted,
                                              HVServices::IRecordList** out, bool includeSmart);
  static std::int16_t _get_recordlist_from_GroupType(HVServices::IDatabase* database,
                                                     std::int32_t type,
                                                     HVServices::IRecordList** accumulated);
};

// Replaces a group's members by the list computed for it, writing only the records that
// leave and join; a failed replacement puts the old members back, so a rule group is never
// left empty by a failure.
std::int16_t ReplaceGroupMembers(HVServices::IGroup* group, HVServices::IRecordList* members);
// Takes `leaving` out of the group and puts `joining` in (either may be absent).
std::int16_t UpdateGroupMembers(HVServices::IGroup* group, HVServices::IRecordList* leaving,
                                HVServices::IRecordList* joining);
// The records a rule run is limited to: the keys of the group's "Hint", one a line.
// False when the run covers the whole library.
bool HintedRecords(HVServices::IGroup* group, HVServices::IRecordList** records);
