#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"
#include "Refloom/IDbSyncActivity.h"
#include "app/core/Controllers/BusMessages.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/SharedGroupParams.h"
#include "formats/transfer/SharedLibraryUser.h"

class CLibraryController;
struct SelectGroupByIDParams;
struct GroupPosition;

namespace Controller {
struct ImportSpec;
}

// The library window's messages whose values are library types, written once like
// those of BusMessages.h.

namespace Controller {

// The two words a drag of references puts on its clip source (kind 7): the source
// library controller and the source list's own data.
struct DragWords {
  static constexpr std::int64_t kClipKind = ClipKind::kDragSource;
  CLibraryController* controller = nullptr;
  const void* data = nullptr;

  ParameterVector Pack() const { return {Wire::Word(controller), Wire::Word(data)}; }
  static std::optional<DragWords> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return DragWords{Wire::Pointer<CLibraryController>((*v)[0]),
                     Wire::Pointer<const void>((*v)[1])};
  }
};

// The share dialog for a group: its id and name, and the asking controller.
struct ShareGroupDialogMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  const std::string* groupId = nullptr;
  const std::wstring* name = nullptr;
  CBaseController* requester = nullptr;

  ParameterVector Pack() const {
    return {DialogId::kShareLibrary, Wire::Word(groupId), Wire::Word(name), Wire::Word(requester)};
  }
  static std::optional<ShareGroupDialogMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 4 || (*v)[0] != DialogId::kShareLibrary) return std::nullopt;
    return ShareGroupDialogMsg{Wire::Pointer<const std::string>((*v)[1]),
                               Wire::Pointer<const std::wstring>((*v)[2]),
                               Wire::Pointer<CBaseController>((*v)[3])};
  }
};

// The share dialog's requests. A group id of null means the library itself.
struct InviteMembersMsg {
  static constexpr std::int64_t kCode = BusMsg::kInviteMembers;
  const std::string* groupId = nullptr;
  std::vector<std::wstring>* invitees = nullptr;
  const std::wstring* message = nullptr;
  bool readOnly = false;

  ParameterVector Pack() const {
    return {Wire::Word(groupId), Wire::Word(invitees), Wire::Word(message), readOnly ? 1 : 0};
  }
  static std::optional<InviteMembersMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 4 || (*v)[1] == 0 || (*v)[2] == 0) return std::nullopt;
    return InviteMembersMsg{Wire::Pointer<const std::string>((*v)[0]),
                            Wire::Pointer<std::vector<std::wstring>>((*v)[1]),
                            Wire::Pointer<const std::wstring>((*v)[2]), (*v)[3] != 0};
  }
};

// The members of the library or group; answered with the number of seats appended.
struct GetLibraryDetailsMsg {
  static constexpr std::int64_t kCode = BusMsg::kGetLibraryDetails;
  const std::string* groupId = nullptr;
  std::vector<SharedLibraryUser>* members = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId), Wire::Word(members)}; }
  static std::optional<GetLibraryDetailsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[1] == 0) return std::nullopt;
    return GetLibraryDetailsMsg{Wire::Pointer<const std::string>((*v)[0]),
                                Wire::Pointer<std::vector<SharedLibraryUser>>((*v)[1])};
  }
  static void AnswerSeats(ParameterVector& v, std::int64_t seats) { v.push_back(seats); }
};

// One member of the library or group: invite again, revoke, or change the permission.
template <std::int64_t Code>
struct MemberParams {
  static constexpr std::int64_t kCode = Code;
  const std::string* groupId = nullptr;
  const SharedLibraryUser* member = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId), Wire::Word(member)}; }
  static std::optional<MemberParams> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[1] == 0) return std::nullopt;
    return MemberParams{Wire::Pointer<const std::string>((*v)[0]),
                        Wire::Pointer<const SharedLibraryUser>((*v)[1])};
  }
};
using ReinviteMemberMsg = MemberParams<BusMsg::kReinviteMember>;
using RevokeMemberMsg = MemberParams<BusMsg::kRevokeMember>;
using UpdatePermissionMsg = MemberParams<BusMsg::kUpdatePermission>;

// The activity entries the library keeps (all kinds and actions), answered as one list.
using SearchActivityMsg =
    AnswerSlot<Refloom::IDbSyncActivity::ISyncActivityList, BusMsg::kSearchActivity>;

// Open an activity-feed item: its kind, what happened, the ids and names it concerns.
struct DisplayActivityMsg {
  static constexpr std::int64_t kCode = BusMsg::kDisplayActivity;
  std::int64_t type = 0;
  std::int64_t action = 0;
  const std::vector<std::string>* ids = nullptr;
  const std::vector<std::string>* names = nullptr;
  bool quiet = false;

  ParameterVector Pack() const {
    return {type, action, Wire::Word(ids), Wire::Word(names), quiet ? 1 : 0};
  }
  static std::optional<DisplayActivityMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 4) return std::nullopt;
    return DisplayActivityMsg{
        (*v)[0], (*v)[1], Wire::Pointer<const std::vector<std::string>>((*v)[2]),
        Wire::Pointer<const std::vector<std::string>>((*v)[3]), Wire::At(*v, 4) != 0};
  }
};

// An import into the library (the import controller's).
struct ImportMsg {
  static constexpr std::int64_t kCode = BusMsg::kImport;
  // Lent; the import answers in it whether the file could be read (`unreadable`).
  ImportSpec* spec = nullptr;

  ParameterVector Pack() const { return {Wire::Word(spec)}; }
  static std::optional<ImportMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return ImportMsg{Wire::Pointer<ImportSpec>((*v)[0])};
  }
};

// The group controller's requests that the window calls on it directly.
struct SelectGroupByIdMsg {
  static constexpr std::int64_t kCode = BusMsg::kSelectGroupById;
  const SelectGroupByIDParams* select = nullptr;

  ParameterVector Pack() const { return {Wire::Word(select)}; }
  static std::optional<SelectGroupByIdMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return SelectGroupByIdMsg{Wire::Pointer<const SelectGroupByIDParams>((*v)[0])};
  }
};

struct ClickPartMsg {
  static constexpr std::int64_t kCode = BusMsg::kClickPart;
  const GroupPosition* position = nullptr;

  ParameterVector Pack() const { return {Wire::Word(position)}; }
  static std::optional<ClickPartMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return ClickPartMsg{Wire::Pointer<const GroupPosition>((*v)[0])};
  }
};

// Refresh one group set's list.
struct RefreshGroupListMsg {
  static constexpr std::int64_t kCode = WindowMsg::kRefreshGroupList;
  std::int64_t part = 0;
  ParameterVector Pack() const { return {part}; }
  static std::optional<RefreshGroupListMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return RefreshGroupListMsg{(*v)[0]};
  }
};

}  // namespace Controller
