/*
 * Creates and deletes a library's automatic groups and passes on its change notices. Each call
 * first looks for the window that shows the library, and if there is one, the window does the
 * work. Without a window, groups are written to or removed from the library through GroupStore,
 * and notices are dropped. The window is looked up anew each time and not kept, since it may open
 * or close between calls.
 */
#include "engine/src/services/library/CUIDatabase.h"

#include <string>
#include <vector>

#include "Refloom/ILibraryWindowCallback.h"
#include "Refloom/IUIServicesCallback.h"
#include "engine/src/groups/GroupStore.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"
#include "engine/src/services/library/CUIDatabase.h"

#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CLibrarySession.h"

namespace ozcore {

namespace {
// Lookup and creation must use the same type, or a group written here would not be found again for
// replacement or deletion.
constexpr std::int32_t kAutoGroupType = 2;
}  // namespace

CUIDatabase* CUIDatabase::Create(CDatabase& database) {
  return new CUIDatabase(database);
}

CUIDatabase::CUIDatabase(CDatabase& database) : m_database(&database) {}

// Asks the application for a record list window that matches the library's uuid and path. Every
// failure on the way gives an empty pointer, so callers cannot tell an error from a library that
// no window shows.
Ovalith::CBasePtr<Refloom::ILibraryWindowCallback> CUIDatabase::Window() const {
  Ovalith::CBasePtr<Refloom::ILibraryWindowCallback> window;
  OZ::Store::Library* lib = nullptr;
  // A library that cannot be reached counts as having no window. The group methods then ask for
  // the store again themselves and report the error from there.
  if (m_database->Store(lib)) return window;
  Refloom::IUIServicesCallback* ui = m_database->Session().Service().UICallback();
  if (!ui) return window;
  Ovalith::CBasePtr<Refloom::IWindowCallback> found;
  if (!ui->GetWindowCallback(Refloom::IWindowCallback::kLibraryRecordList,
                             Refloom::IWindowCallback::kMatchLibrary, found.Out(),
                             lib->uuid().c_str(), m_database->Session().Path().c_str()))
    return window;
  // The application hands back a general window callback; one of another kind casts to null and so
  // also counts as no window.
  window = dynamic_cast<Refloom::ILibraryWindowCallback*>(found.get());
  return window;
}

bool CUIDatabase::Shown() const {
  return static_cast<bool>(Window());
}

HVServices::HVResult CUIDatabase::CreateAutoGroup(const char* name,
                                                  HVServices::IRecordList* records,
                                                  std::int64_t icon,
                                                  std::int64_t iconLarge) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!name || !*name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group name.");
    // Once a window is found its result is final: a failure there does not fall back to writing
    // the group directly.
    if (auto window = Window()) return window->PostAutoGroup(name, records, icon, iconLarge);
    // No window shows the library: the group is written into it, replacing one of that name.
    return WriteAutoGroup(
        name, records, {{"icon", std::to_string(icon)}, {"iconLarge", std::to_string(iconLarge)}});
  });
}

HVServices::HVResult CUIDatabase::CreateAutoGroupWithIconRule(const char* name,
                                                              HVServices::IRecordList* records,
                                                              const char* fileType) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!name || !*name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group name.");
    if (!fileType || !*fileType)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No file type.");
    if (auto window = Window()) return window->PostAutoGroupWithIconRule(name, records, fileType);
    // Stores the file type as the group's ICON_FILETYPE property in place of icon numbers.
    return WriteAutoGroup(name, records, {{"ICON_FILETYPE", fileType}});
  });
}

// Turns the record list into record numbers and passes them to the Status overload. A null list is
// allowed and gives a group without members.
HVServices::HVResult CUIDatabase::WriteAutoGroup(
    const char* name, HVServices::IRecordList* records,
    const std::vector<std::pair<std::string, std::string>>& properties) {
  std::vector<OZ::Store::RecNo> recnos;
  if (records)
    if (HVServices::HVResult rc = m_database->NumbersOf(records, recnos)) return rc;
  return CEngineCall::Result(WriteAutoGroup(name, recnos, properties));
}

// Does not look for a window. A caller that wants an open window to take the group has to ask
// Shown first.
OZ::Store::Status CUIDatabase::WriteAutoGroup(const char* name,
                                              const std::vector<OZ::Store::RecNo>& recnos,
                                              std::int64_t icon, std::int64_t iconLarge) {
  return WriteAutoGroup(name, recnos,
                        {{"icon", std::to_string(icon)}, {"iconLarge", std::to_string(iconLarge)}});
}

OZ::Store::Status CUIDatabase::WriteAutoGroup(
    const char* name, const std::vector<OZ::Store::RecNo>& recnos,
    const std::vector<std::pair<std::string, std::string>>& properties) {
  OZ::Store::Library* lib = nullptr;
  // HVResult is true on failure while Status is true on success, so the code is converted here and
  // the engine call's message goes with it.
  if (HVServices::HVResult rc = m_database->Store(lib))
    return OZ::Store::Status::error(rc, CEngineCall::LastMessage());
  OZ::Groups::GroupStore groups(*lib);
  std::vector<std::int64_t> ids;
  OZ::Store::Status status = groups.idsByName(name, kAutoGroupType, ids);
  if (!status) return status;
  // 0 stands for no such group. If several groups share the name, only the first one found is
  // reused and the others stay as they are.
  std::int64_t id = ids.empty() ? 0 : ids.front();
  // An existing group keeps its id and gets the new members; otherwise create fills in id, which
  // the property writes below need.
  status = id ? groups.setMembers(id, recnos) : groups.create(name, kAutoGroupType, recnos, id);
  // After the first failure the remaining properties are skipped, so the status returned is that
  // of the step that failed.
  for (const auto& [key, value] : properties)
    if (status) status = groups.setProperty(id, key, value);
  return status;
}

HVServices::HVResult CUIDatabase::DeleteAutoGroup(const char* name) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    if (!name || !*name) return CEngineCall::Fail(HVServices::kErrNullParameter, "No group name.");
    if (auto window = Window()) return window->DeleteAutoGroup(name);
    OZ::Store::Library* lib = nullptr;
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    OZ::Groups::GroupStore groups(*lib);
    std::vector<std::int64_t> ids;
    if (HVServices::HVResult rc = CEngineCall::Result(groups.idsByName(name, kAutoGroupType, ids)))
      return rc;
    // Unlike writing, deleting covers every group of that name. Finding none is a success, and a
    // failure midway stops the loop without putting back the groups already removed.
    for (std::int64_t id : ids)
      if (HVServices::HVResult rc = CEngineCall::Result(groups.remove(id))) return rc;
    return HVServices::kNoError;
  });
}

HVServices::HVResult CUIDatabase::Notify(std::int32_t kind,
                                         HVServices::IRecordList* records) noexcept {
  return CEngineCall::Run([&]() -> HVServices::HVResult {
    // Relies on the notice kinds being consecutive from kNotifyDeleted to kNotifyRefresh; a kind
    // added outside that range would be refused.
    if (kind < kNotifyDeleted || kind > kNotifyRefresh)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "Unknown notice " + std::to_string(kind) + ".");
    OZ::Store::Library* lib = nullptr;
    // Has to come before Window, which would hide an unreachable library as a missing window and
    // let the notice end in kNoError.
    if (HVServices::HVResult rc = m_database->Store(lib)) return rc;
    auto window = Window();
    if (!window) return HVServices::kNoError;  // no window shows the library: nothing to refresh
    const HVServices::HVResult rc = window->Refresh(kind, records);
    // A window that closed meanwhile needs no refresh.
    return rc == HVServices::kErrNoProperty ? HVServices::kNoError : rc;
  });
}

}  // namespace ozcore
