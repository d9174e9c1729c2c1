#pragma once

#include <cstdint>

#include "HVServices/IRecordAttachments.h"
#include "HVServices/IRuleCallback.h"
#include "Ovalith/CBaseObject.h"

namespace HVServices {
class IDatabase;
class IGroup;
}  // namespace HVServices

// The rule of the automatic group of references whose linked files are
// missing. The group keeps itself up to date through it: when a reference of
// the group changed (the group's "Hint" names it) and its files are all there
// again, the reference leaves the group. The same test serves Find and
// Remove Missing Links. Engine failures are absorbed, never thrown.
class IMissingLinksGroup : public Ovalith::CBaseObject<HVServices::IRuleCallback> {
 public:
  // The key the rule is registered under and the group carries in "RuleCallback".
  static constexpr const char* kRuleID = "25d67315-aa1a-43af-807b-67385856be84";
  // The small icon of the missing-links group ("BrokenLink16").
  static constexpr std::int64_t kIconID = 1060;

  // A new rule with a count of 0.
  static IMissingLinksGroup* CreateInstance();

  bool TriggerRule(HVServices::IDatabase* database, HVServices::IGroup* group) noexcept override;

  // Whether a reference has a figure or a file attachment whose file is gone;
  // true without a library or when its attachments cannot be read.
  static bool IsMissingLink(HVServices::IDatabase* database, const char* recordID);

  // What the groups pane does for a group it posts with the small icon 1060:
  // gives the group "RuleCallback" and "AutoHide" and registers a new rule with
  // the engine's groups extension under kRuleID. Other icons do nothing.
  // False when the group or the extension refuses.
  static bool SetRuleCallback(HVServices::IDatabase* database, HVServices::IGroup* group,
                              std::int64_t iconID);

 private:
  IMissingLinksGroup() = default;

  static bool _is_figure_broken(HVServices::IRecordAttachments* attachments);
  static bool _is_attachment_broken(HVServices::IRecordAttachments* attachments);
  static bool _is_in_group(HVServices::IGroup* group, const char* recordID);
  static bool _refresh_groups_panel(HVServices::IDatabase* database);
};
