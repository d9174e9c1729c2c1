/*
 * Decides whether a reference has a linked file that no longer exists, and lets a group drop a
 * reference once that is no longer so. SetRuleCallback marks the group and registers a rule
 * object; TriggerRule then takes the reference named in the group's "Hint", tests it with
 * IsMissingLink, removes it if its files are there, and has the groups panel refreshed. The rule
 * object has no state of its own: everything is read anew from the database and the group on each
 * call. Failures inside the file tests count as "not broken", but unreadable attachments as a
 * whole count as missing.
 */
#include "app/core/Controllers/IMissingLinksGroup.h"

#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IGroup.h"
#include "HVServices/IRequest.h"
#include "HVServices/IString.h"
#include "HVServices/IUIDatabase.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IGroupsExtension.h"
#include "Refloom/IRecordListExtension.h"
#include "app/core/Services/EngineServices.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/CaughtFailure.h"

using HVServices::IRecordAttachments;
using Ovalith::CBasePtr;

namespace {

// Whether the file a file object names exists; a failing code counts as there.
bool IsFileGone(IRecordAttachments::IFileObject* file) {
  CBasePtr<HVServices::IWideString> path;
  // True means gone. With no file object, a failing code or no path there is nothing to check on
  // disk, so the answer is false and the file does not count as missing.
  if (!file || file->GetPath(0, path.Out()) != 0 || !path) return false;
  const wchar_t* text = path->c_str();
  return !Ovalith::CP::v20::CPath(std::wstring(text ? text : L"")).exists();
}

}  // namespace

IMissingLinksGroup* IMissingLinksGroup::CreateInstance() {
  // The throwing new is used, so this never answers null and SetRuleCallback needs no test for it.
  return new IMissingLinksGroup();
}

bool IMissingLinksGroup::IsMissingLink(HVServices::IDatabase* database, const char* recordID) {
  if (!database) return true;
  CBasePtr<IRecordAttachments> attachments;
  // Attachments that cannot be read count as a missing link, which keeps the reference in the
  // group: TriggerRule removes it only on a clear false.
  if (database->GetRecordAttachments(recordID, attachments.Out()) != 0 || !attachments) return true;
  // The figure is tested first; the attachments are walked only when the figure is not broken.
  if (_is_figure_broken(attachments.get())) return true;
  return _is_attachment_broken(attachments.get());
}

bool IMissingLinksGroup::_is_figure_broken(IRecordAttachments* attachments) {
  CBasePtr<IRecordAttachments::IRecordFigure> figure;
  // Having no figure is normal and does not make a link broken; the same goes for a figure without
  // a file entry.
  if (attachments->GetFigure(figure.Out()) != 0 || !figure) return false;
  CBasePtr<IRecordAttachments::IAttachment> entry;
  if (figure->GetFileEntry(entry.Out()) != 0 || !entry) return false;
  CBasePtr<IRecordAttachments::IFileObject> file;
  if (figure->GetFileObject(entry.get(), file.Out()) != 0) return false;
  return IsFileGone(file.get());
}

bool IMissingLinksGroup::_is_attachment_broken(IRecordAttachments* attachments) {
  CBasePtr<IRecordAttachments::IAttachmentsCursor> cursor;
  if (attachments->GetAttachmentsCursor(cursor.Out()) != 0 || !cursor) return false;
  // The cursor is read before the first Next, so it has to stand on the first attachment when it
  // is handed out. A continue in a do-while jumps to the condition, so Next still runs and an
  // unreadable attachment is skipped, not read again forever.
  do {
    CBasePtr<IRecordAttachments::IAttachment> attachment;
    if (cursor->GetAttachment(attachment.Out()) != 0) continue;
    CBasePtr<IRecordAttachments::IFileObject> file;
    if (cursor->GetFileObject(attachment.get(), file.Out()) != 0) continue;
    if (IsFileGone(file.get())) return true;
  } while (cursor->Next());
  return false;
}

bool IMissingLinksGroup::_is_in_group(HVServices::IGroup* group, const char* recordID) {
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  bool found = false;
  // A missing extension or a failing code reads as "not in the group", which makes TriggerRule
  // leave the group alone.
  if (!lists || lists->Contains(group, recordID, &found) != 0) return false;
  return found;
}

bool IMissingLinksGroup::_refresh_groups_panel(HVServices::IDatabase* database) {
  CBasePtr<HVServices::IUIDatabase> ui;
  if (database->GetUIDatabase(ui.Out()) != 0 || !ui) return false;
  return ui->Notify(HVServices::IUIDatabase::kNotifyRefresh, nullptr) == 0;
}

bool IMissingLinksGroup::TriggerRule(HVServices::IDatabase* database,
                                     HVServices::IGroup* group) noexcept {
  if (!database || !group) return false;
  try {
    // The reference released on every path, also when something throws.
    CBasePtr<HVServices::IString> hint;
    if (group->GetProperty("Hint", hint.Out()) != 0 || !hint) return false;
    const std::string recordID = hint->c_str() ? hint->c_str() : "";
    // The hint may name a reference that is not in this group; nothing is tested on disk or
    // removed in that case.
    if (!_is_in_group(group, recordID.c_str())) return false;
    if (IsMissingLink(database, recordID.c_str())) return false;
    if (group->RemoveRecordKey(recordID.c_str()) != 0) return false;
    // True means the reference was removed and the panel was notified. False may mean that nothing
    // changed, but also that the removal worked and only the refresh failed.
    return _refresh_groups_panel(database);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool IMissingLinksGroup::SetRuleCallback(HVServices::IDatabase* database, HVServices::IGroup* group,
                                         std::int64_t iconID) {
  if (iconID != kIconID) return false;
  if (!database || !group) return false;
  HVServices::IRequest* request = GetRequest();
  // Extensions come back as their root; the id says which interface it is.
  auto* groups = request ? static_cast<Refloom::IGroupsExtension*>(
                               request->GetExtension(HVServices::ExtensionID::kGroups))
                         : nullptr;
  // The extension is looked up before any property is set, so a group is left unchanged when there
  // is nowhere to register the rule.
  if (!groups) return false;
  // The rule starts with a count of 0. The reference held here frees it if a property is refused
  // before it is registered.
  CBasePtr<IMissingLinksGroup> rule(CreateInstance());
  if (group->SetProperty("RuleCallback", kRuleID) != 0) return false;
  if (group->SetProperty("AutoHide", "1") != 0) return false;
  return groups->RegisterRuleCallback(database, kRuleID, rule.get()) == 0;
}
