#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/BusWire.h"
#include "app/core/Controllers/DialogIds.h"
#include "app/core/Controllers/IClipSource.h"
#include "app/core/Controllers/MessageCodes.h"

namespace Common {
class SearchSpec;
}
namespace Transfer {
class ITransferDetails;
}
class COZWParams;
struct SharedItem;
namespace Ovalith::CP::v20 {
class CPath;
}

// What a library window's drag of references names: the source library and
// the dragged references, each with a reference of its own.
struct LibraryDragSource {
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  Ovalith::CBasePtr<HVServices::IRecordList> records;
};

namespace Controller {

class CBaseController;

// The parameter layout of each controller message, written once: a sender packs a
// struct, a handler unpacks it. Unpack gives nothing when the vector is missing or
// too short for the message, so a handler answers 0 without reading past its end.
// Values lent by address stay the sender's (BusWire.h); answers that are engine
// objects pass through AnswerSlot. Messages whose values are types of a higher layer
// keep their structs beside those types (LibraryMessages.h, ImportSpec.h and the
// batch-edit requests of the library controllers).

// ---- one record list, lent for the call

template <std::int64_t Code>
struct RecordListMsg {
  static constexpr std::int64_t kCode = Code;
  HVServices::IRecordList* list = nullptr;

  ParameterVector Pack() const { return {Wire::Word(list)}; }
  static std::optional<RecordListMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return RecordListMsg{Wire::Pointer<HVServices::IRecordList>((*v)[0])};
  }
};

using RefreshRecordsMsg = RecordListMsg<WindowMsg::kRefreshRecords>;
using SaveModifiedRecordsMsg = RecordListMsg<WindowMsg::kSaveModifiedRecords>;
using RecordsWillBeTrashedMsg = RecordListMsg<WindowMsg::kRecordsWillBeTrashed>;
using FindFullTextMsg = RecordListMsg<WindowMsg::kFindFullText>;
using FindMissingLinksMsg = RecordListMsg<BusMsg::kFindMissingLinks>;
using RecordsAddedMsg = RecordListMsg<BusMsg::kRecordsAdded>;
using DoVenuefitMsg = RecordListMsg<BusMsg::kDoVenuefit>;

// ---- answered with one engine object

using GetSelectedListMsg = AnswerSlot<HVServices::IRecordList, BusMsg::kGetSelectedList>;
using WindowSelectedListMsg = AnswerSlot<HVServices::IRecordList, WindowMsg::kGetSelectedList>;
using GetShowingListMsg = AnswerSlot<HVServices::IRecordList, BusMsg::kGetShowingList>;
using WindowShowingListMsg = AnswerSlot<HVServices::IRecordList, WindowMsg::kGetShowingList>;
using GetUserDatabaseMsg = AnswerSlot<HVServices::IDatabase, BusMsg::kGetUserDatabase>;
using GetDatabaseMsg = AnswerSlot<HVServices::IDatabase, BusMsg::kGetDatabase>;
using ReturnTrashMsg = AnswerSlot<HVServices::IRecordList, BusMsg::kReturnTrash>;
// The record id of the one selected reference, as an engine string (empty for a
// reference in the trash).
using SelectedRecordIdMsg = AnswerSlot<HVServices::IString, WindowMsg::kSelectedRecordId>;

// ---- the library window's requests

// Show a record list and select some of it; sorted first when asked.
template <std::int64_t Code>
struct DisplayListParams {
  static constexpr std::int64_t kCode = Code;
  HVServices::IRecordList* list = nullptr;
  HVServices::IRecordList* selection = nullptr;
  bool sort = false;

  ParameterVector Pack() const { return {Wire::Word(list), Wire::Word(selection), sort ? 1 : 0}; }
  static std::optional<DisplayListParams> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return DisplayListParams{Wire::Pointer<HVServices::IRecordList>((*v)[0]),
                             Wire::Pointer<HVServices::IRecordList>((*v)[1]), Wire::At(*v, 2) != 0};
  }
};
using DisplayListMsg = DisplayListParams<WindowMsg::kDisplayList>;
using BusDisplayListMsg = DisplayListParams<BusMsg::kDisplayList>;

// Show a dialog for the asking controller (DialogIds.h).
struct ShowDialogMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  std::int64_t dialog = 0;
  CBaseController* requester = nullptr;

  ParameterVector Pack() const { return {dialog, Wire::Word(requester)}; }
  // Only the dialog id is certain: some dialogs carry values of their own behind it.
  static std::optional<ShowDialogMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return ShowDialogMsg{(*v)[0], Wire::Pointer<CBaseController>(Wire::At(*v, 1))};
  }
};

// The log-in dialog for a source that asks for one (DialogId::kLogin): the kind (1 a web
// site, 2 a proxy), the address and the realm it named, and the slots the window fills
// with the user name and password as engine strings (the reference a slot held released).
struct LoginMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  std::int64_t kind = 1;
  const wchar_t* address = nullptr;
  const wchar_t* realm = nullptr;
  HVServices::IWideString** user = nullptr;
  HVServices::IWideString** password = nullptr;

  ParameterVector Pack() const {
    return {DialogId::kLogin,    kind, Wire::Word(address), Wire::Word(realm), Wire::Word(user),
            Wire::Word(password)};
  }
  static std::optional<LoginMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 6 || (*v)[0] != DialogId::kLogin || (*v)[4] == 0 || (*v)[5] == 0)
      return std::nullopt;
    return LoginMsg{(*v)[1], Wire::Pointer<const wchar_t>((*v)[2]),
                    Wire::Pointer<const wchar_t>((*v)[3]),
                    Wire::Pointer<HVServices::IWideString*>((*v)[4]),
                    Wire::Pointer<HVServices::IWideString*>((*v)[5])};
  }
};

// The online account's sign-in (DialogId::kSyncActivation) or sign-up
// (DialogId::kSyncActivationSignup) dialog over the caller's sign-in parameters, which
// the dialog fills; answered non-zero when the user confirmed.
struct AccountDialogMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  std::int64_t dialog = 0;
  COZWParams* params = nullptr;

  ParameterVector Pack() const { return {dialog, Wire::Word(params)}; }
  static std::optional<AccountDialogMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[1] == 0) return std::nullopt;
    return AccountDialogMsg{(*v)[0], Wire::Pointer<COZWParams>((*v)[1])};
  }
};

// The online account's credentials to sign in with and, once that succeeds, to store (both
// empty: the account is cleared without a sign-in); answered non-zero when they were stored.
// The sender keeps the two texts.
struct AuthenticateMsg {
  static constexpr std::int64_t kCode = BusMsg::kAuthenticate;
  const std::wstring* userName = nullptr;
  const std::wstring* password = nullptr;

  ParameterVector Pack() const { return {Wire::Word(userName), Wire::Word(password)}; }
  static std::optional<AuthenticateMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return AuthenticateMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                           Wire::Pointer<const std::wstring>((*v)[1])};
  }
};

// A failed call of the online account, for the controller whose bag it used to show: the
// Transfer::error code and the bag, which may hold the failure's message.
struct DisplaySyncErrorMsg {
  static constexpr std::int64_t kCode = BusMsg::kDisplaySyncError;
  std::int64_t code = 0;
  Transfer::ITransferDetails* details = nullptr;

  ParameterVector Pack() const { return {code, Wire::Word(details)}; }
  static std::optional<DisplaySyncErrorMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return DisplaySyncErrorMsg{(*v)[0], Wire::Pointer<Transfer::ITransferDetails>(Wire::At(*v, 1))};
  }
};

// The shared libraries the application controller knows, appended to the list by id.
struct GetSharedLibraryListMsg {
  static constexpr std::int64_t kCode = BusMsg::kGetSharedLibraryList;
  std::vector<SharedItem>* list = nullptr;

  ParameterVector Pack() const { return {Wire::Word(list)}; }
  static std::optional<GetSharedLibraryListMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return GetSharedLibraryListMsg{Wire::Pointer<std::vector<SharedItem>>((*v)[0])};
  }
};

// Open the chosen shared library.
struct OpenSharedLibraryMsg {
  static constexpr std::int64_t kCode = BusMsg::kOpenSharedLibrary;
  const SharedItem* library = nullptr;

  ParameterVector Pack() const { return {Wire::Word(library)}; }
  static std::optional<OpenSharedLibraryMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return OpenSharedLibraryMsg{Wire::Pointer<const SharedItem>((*v)[0])};
  }
};

// The duplicates dialog: two references, a title and the fields in which they differ.
struct ResolveDuplicatesMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  HVServices::IRecordList* pair = nullptr;
  const std::wstring* title = nullptr;
  const std::vector<HVServices::FieldID>* differing = nullptr;

  ParameterVector Pack() const;
  static std::optional<ResolveDuplicatesMsg> Unpack(const ParameterVector* v);
};

// The review of one reference's updates: the found record (element 0) and the reference
// (element 1), the fields in which they differ, and the reference's place in the run.
// Answered with the user's choice (the record update controller's result codes).
struct RecordUpdateMsg {
  static constexpr std::int64_t kCode = WindowMsg::kShowDialog;
  HVServices::IRecordList* pair = nullptr;
  const std::vector<HVServices::FieldID>* differing = nullptr;
  std::int64_t current = 1;  // from 1
  std::int64_t total = 1;

  ParameterVector Pack() const;
  static std::optional<RecordUpdateMsg> Unpack(const ParameterVector* v);
};

// Open another library, or create one; answered with its user database.
struct RequestAnotherLibraryMsg
    : AnswerSlot<HVServices::IDatabase, WindowMsg::kRequestAnotherLibrary> {
  bool createNew = false;
  const std::wstring* path = nullptr;  // empty or null: the user chooses

  ParameterVector Pack() const { return {createNew ? 1 : 0, Wire::Word(path)}; }
  static std::optional<RequestAnotherLibraryMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    RequestAnotherLibraryMsg m;
    m.createNew = (*v)[0] != 0;
    m.path = Wire::Pointer<const std::wstring>((*v)[1]);
    return m;
  }
};

// The library window's one progress display.
struct ProgressMsg {
  static constexpr std::int64_t kCode = WindowMsg::kProgress;
  enum Operation : std::int64_t { kBegin = 0, kEnd = 1, kStep = 2, kSet = 3 };
  Operation operation = kEnd;
  std::int64_t minimum = 0;  // kBegin; the value for kSet
  std::int64_t maximum = 0;  // kBegin
  const std::wstring* title = nullptr;

  ParameterVector Pack() const;
  static std::optional<ProgressMsg> Unpack(const ParameterVector* v);
};

// Scroll the list to its first selected reference. The window reads none of the values.
struct ScrollIntoViewMsg {
  static constexpr std::int64_t kCode = WindowMsg::kScrollIntoView;
  ParameterVector Pack() const { return {5, 0, 1}; }
  static std::optional<ScrollIntoViewMsg> Unpack(const ParameterVector*) {
    return ScrollIntoViewMsg{};
  }
};

// Attach a file to a reference, copied into the PDF folder when asked.
struct AppendAttachmentMsg {
  static constexpr std::int64_t kCode = WindowMsg::kAppendAttachment;
  const std::string* recordId = nullptr;
  const std::wstring* path = nullptr;
  bool copyToPdfFolder = false;
  bool index = false;

  ParameterVector Pack() const {
    return {Wire::Word(recordId), Wire::Word(path), copyToPdfFolder ? 1 : 0, index ? 1 : 0};
  }
  static std::optional<AppendAttachmentMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return AppendAttachmentMsg{Wire::Pointer<const std::string>((*v)[0]),
                               Wire::Pointer<const std::wstring>((*v)[1]), Wire::At(*v, 2) != 0,
                               Wire::At(*v, 3) != 0};
  }
};

// Pause, resume or cancel the library's Find Full Text.
template <std::int64_t Code>
struct FindFullTextControlParams {
  static constexpr std::int64_t kCode = Code;
  enum Operation : std::int64_t { kPause = 0, kResume = 1, kCancel = 2 };
  std::int64_t operation = kPause;

  ParameterVector Pack() const { return {operation}; }
  static std::optional<FindFullTextControlParams> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return FindFullTextControlParams{(*v)[0]};
  }
};
using PauseFindFullTextMsg = FindFullTextControlParams<WindowMsg::kPauseFindFullText>;
using BusPauseFindFullTextMsg = FindFullTextControlParams<BusMsg::kPauseFindFullText>;

// Find Full Text's result groups. A group change carries exactly a record list and a group
// code; deleting a group exactly a code. Anything else is ignored by the receiver.
struct FindFullTextGroupMsg {
  HVServices::IRecordList* list = nullptr;
  std::int64_t groupCode = 0;

  ParameterVector Pack() const { return {Wire::Word(list), groupCode}; }
  static std::optional<FindFullTextGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() != 2) return std::nullopt;
    return FindFullTextGroupMsg{Wire::Pointer<HVServices::IRecordList>((*v)[0]), (*v)[1]};
  }
};

// A confirmation notice, unless the user asked not to see it again.
struct ConfirmDialogMsg {
  static constexpr std::int64_t kCode = WindowMsg::kConfirmDialog;
  std::int32_t kind = 0;
  const std::wstring* title = nullptr;

  ParameterVector Pack() const { return {kind, Wire::Word(title)}; }
  static std::optional<ConfirmDialogMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return ConfirmDialogMsg{static_cast<std::int32_t>((*v)[0]),
                            Wire::Pointer<const std::wstring>(Wire::At(*v, 1))};
  }
};

// A value the window writes into the asker's variable.
template <class T, std::int64_t Code>
struct OutParams {
  static constexpr std::int64_t kCode = Code;
  T* out = nullptr;

  ParameterVector Pack() const { return {Wire::Word(out)}; }
  static std::optional<OutParams> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return OutParams{Wire::Pointer<T>((*v)[0])};
  }
};
using DisplayNameMsg = OutParams<std::wstring, WindowMsg::kDisplayName>;
using DisplayedGroupIdMsg = OutParams<std::string, WindowMsg::kDisplayedGroupId>;
// The online group's temporary database: the window stores a reference in the pointer.
using GetTempDatabaseMsg =
    OutParams<Ovalith::CBasePtr<HVServices::IDatabase>, WindowMsg::kGetTempDatabase>;

// Open a library file as a document (the application's).
struct OpenLibraryMsg {
  static constexpr std::int64_t kCode = WindowMsg::kOpenLibrary;
  const Ovalith::CP::v20::CPath* path = nullptr;

  ParameterVector Pack() const { return {Wire::Word(path)}; }
  static std::optional<OpenLibraryMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return OpenLibraryMsg{Wire::Pointer<const Ovalith::CP::v20::CPath>((*v)[0])};
  }
};

// The log-in of an online connection: which fields the user fills, and the three texts.
// The connection's name comes first.
struct RemotePasswordMsg {
  static constexpr std::int64_t kCode = WindowMsg::kRemotePassword;
  const std::wstring* connection = nullptr;
  bool needsUser = false;
  bool needsPassword = false;
  bool needsGroup = false;
  std::wstring* user = nullptr;
  std::wstring* password = nullptr;
  std::wstring* group = nullptr;

  ParameterVector Pack() const;
  static std::optional<RemotePasswordMsg> Unpack(const ParameterVector* v);
};

// Which of the found records to retrieve: the connection's name, the offered range (from
// 1), the found count and whether the online group is empty. The window writes its answer
// back in place: the range chosen and whether the group is emptied first.
struct ConfirmRemoteMsg {
  static constexpr std::int64_t kCode = WindowMsg::kConfirmRemote;
  const std::wstring* connection = nullptr;
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t found = 0;
  bool groupEmpty = false;

  ParameterVector Pack() const {
    return {Wire::Word(connection), first, last, found, groupEmpty ? 1 : 0};
  }
  static std::optional<ConfirmRemoteMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 5) return std::nullopt;
    return ConfirmRemoteMsg{Wire::Pointer<const std::wstring>((*v)[0]), (*v)[1], (*v)[2], (*v)[3],
                            (*v)[4] != 0};
  }
  static void Reply(ParameterVector& v, std::int64_t first, std::int64_t last, bool clear) {
    v[1] = first;
    v[2] = last;
    v[4] = clear ? 1 : 0;
  }
  // The answer as the asker reads it: first, last and the clear flag.
  static void Read(const ParameterVector& v, std::int64_t& first, std::int64_t& last, bool& clear) {
    first = v[1];
    last = v[2];
    clear = v[4] != 0;
  }
};

// An online search's requests about its online group, named by the connection: empty it,
// the search has finished.
template <std::int64_t Code>
struct OnlineGroupNameMsg {
  static constexpr std::int64_t kCode = Code;
  const std::wstring* name = nullptr;

  ParameterVector Pack() const { return {Wire::Word(name)}; }
  static std::optional<OnlineGroupNameMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return OnlineGroupNameMsg{Wire::Pointer<const std::wstring>((*v)[0])};
  }
};
using ClearOnlineGroupMsg = OnlineGroupNameMsg<BusMsg::kClearOnlineGroup>;
using OnlineSearchFinishedMsg = OnlineGroupNameMsg<BusMsg::kOnlineSearchFinished>;

// How many records the online group holds: a count that is not 0 is appended after the
// sender the bus appended.
struct OnlineGroupCountMsg {
  static constexpr std::int64_t kCode = BusMsg::kOnlineGroupCount;
  const std::wstring* name = nullptr;

  ParameterVector Pack() const { return {Wire::Word(name)}; }
  static std::optional<OnlineGroupCountMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return OnlineGroupCountMsg{Wire::Pointer<const std::wstring>((*v)[0])};
  }
  static void Answer(ParameterVector& v, std::int64_t count) { v.push_back(count); }
  static std::int64_t Read(const ParameterVector& v) { return v.size() >= 3 ? v.back() : 0; }
};

// The window appends the records to the list that shows the online group (part code).
struct AppendOnlineRecordsMsg {
  static constexpr std::int64_t kCode = WindowMsg::kAppendOnlineRecords;
  std::int64_t part = 0;
  HVServices::IRecordList* records = nullptr;
  bool flag = false;

  ParameterVector Pack() const { return {part, Wire::Word(records), flag ? 1 : 0}; }
  static std::optional<AppendOnlineRecordsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 3 || (*v)[1] == 0) return std::nullopt;
    return AppendOnlineRecordsMsg{(*v)[0], Wire::Pointer<HVServices::IRecordList>((*v)[1]),
                                  (*v)[2] != 0};
  }
};

// The window's own requests ride to the group controller in this envelope: the defer
// flag and the code follow the caller's values and come off again afterwards.
struct RelayMsg {
  static constexpr std::int64_t kCode = WindowMsg::kRelay;
  std::int64_t code = 0;
  bool defer = false;

  // Appends the envelope; Remove takes it off again when it is still there.
  void Wrap(ParameterVector& v) const {
    v.push_back(defer ? 1 : 0);
    v.push_back(code);
  }
  void Remove(ParameterVector& v, std::size_t before) const;
  // Takes the envelope off a relayed vector.
  static std::optional<RelayMsg> Unwrap(ParameterVector* v);
};

// What the groups pane asks about one of its rows (WindowMsg::kGroupRowProperty with part,
// sub-part and kind), and what the group controller asks a group set about a row
// (CGroupSetController::GetSubPartProperty). The values are fixed. A flag answers 1 or 0;
// a text kind (from kFirstText on) is written into the asker's string, and the answer is
// then CGroupSetController::kWritten.
enum class GroupRowProperty : std::int64_t {
  kAcceptsReferences = 1,    // references may be dropped on or added to the row's group
  kMayMoveToTrash = 2,       // its references may be moved to the Trash from it
  kMayRemoveReferences = 3,  // its references may be removed from the group
  kDefinitionEditable = 4,   // a smart or combination group, edited by its definition
  kCleanUpGroup = 5,         // the Trash or the broken-attachment-links group
  kNoNewTab = 6,             // the row cannot be opened in a tab of its own
  kBold = 7,                 // the heading of a set the user did not make
  kRenamable = 8,
  kCollapsed = 9,  // a heading whose set is collapsed
  kVisible = 10,
  kHierarchical = 11,  // a heading with rows under it
  kHeight = 13,        // the row's height; negative: a standard height
  kWidth = 14,
  kSmallIcon = 15,  // a resource id, -1 for none
  kLargeIcon = 16,
  kIndent = 17,
  kReferenceCount = 18,  // the count beside the name, -1 for none
  kGroupType = 19,       // GroupType
  kSetGroupCount = 20,   // the groups of the row's set
  kFirstText = 22,
  kIdText = 22,  // the group's or set's id
  kIconFileType = 23,
  kSeparator = 24,         // "" a separator above the row, "1" below it
  kHotSpotImage = 25,      // the image of the row's hot spot
  kRenameTarget = -10000,  // the row a double click is renaming
};

// Copy dragged references into this library, and add them to the shown list when
// asked; answered with the copies.
struct ExternalTransferRecordsMsg
    : AnswerSlot<HVServices::IRecordList, BusMsg::kExternalTransferRecords> {
  IClipSource* source = nullptr;
  bool addToShown = false;

  ParameterVector Pack() const { return {Wire::Word(source), addToShown ? 1 : 0}; }
  static std::optional<ExternalTransferRecordsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    ExternalTransferRecordsMsg m;
    m.source = Wire::Pointer<IClipSource>((*v)[0]);
    m.addToShown = (*v)[1] != 0;
    return m;
  }
};

// Drop references on the shown group: the group controller writes its answer and stores
// the dropped references in the asker's owning pointer.
struct DropRecordsMsg {
  static constexpr std::int64_t kCode = BusMsg::kDropRecords;
  IClipSource* source = nullptr;
  bool query = false;
  std::int64_t* answer = nullptr;
  Ovalith::CBasePtr<HVServices::IRecordList>* dropped = nullptr;

  ParameterVector Pack() const {
    return {Wire::Word(source), query ? 1 : 0, Wire::Word(answer), Wire::Word(dropped)};
  }
  static std::optional<DropRecordsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 4 || (*v)[2] == 0 || (*v)[3] == 0) return std::nullopt;
    return DropRecordsMsg{Wire::Pointer<IClipSource>((*v)[0]), (*v)[1] != 0,
                          Wire::Pointer<std::int64_t>((*v)[2]),
                          Wire::Pointer<Ovalith::CBasePtr<HVServices::IRecordList>>((*v)[3])};
  }
};

// ---- the library controller's broadcasts

// The part codes of the groups pane's own sets, as the group controller, the pane and the
// library window name them. Libraries store them in their lists of sets: they never change.
namespace GroupSetPart {
inline constexpr std::int64_t kSyncProfile = 4;
inline constexpr std::int64_t kAutomatic = 5;
inline constexpr std::int64_t kRoot = 6;
inline constexpr std::int64_t kOnlineSearch = 5008;
inline constexpr std::int64_t kUnnamed5009 = 5009;  // a set no library restores
inline constexpr std::int64_t kFindFullText = 5010;
inline constexpr std::int64_t kSharedGroups = 5011;
}  // namespace GroupSetPart

// The library window's parts outside the groups pane that ask a controller for settings:
// the sync status report, asked with the account's figures fetched from the service first,
// or with what is known (after a refresh of them completed).
namespace LibraryWindowPart {
inline constexpr std::int64_t kSyncStatus = 10000;
inline constexpr std::int64_t kSyncStatusFetched = 0;  // the sub-part of the request
inline constexpr std::int64_t kSyncStatusKnown = 5;
}  // namespace LibraryWindowPart

// The group shown in the window: the group controller answers with the group set's code
// (GroupSetPart), the group's id in it and itself.
struct DisplayedGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kDisplayedGroup;
  // The Trash, the last group of the automatic set.
  static constexpr std::int64_t kTrashGroup = -4;

  std::int64_t set = 0;
  std::int64_t group = 0;
  std::int64_t answered = 0;    // how many of set, group and controller came back
  std::int64_t controller = 0;  // the group controller that answered

  static void Answer(ParameterVector& v, std::int64_t set, std::int64_t group,
                     std::int64_t controller) {
    v.insert(v.end(), {set, group, controller});
  }
  // The answer behind the sender of an empty request.
  static DisplayedGroupMsg Read(const ParameterVector& v);
  bool IsOnlineSearch() const { return answered >= 2 && set == GroupSetPart::kOnlineSearch; }
  bool IsTrash() const {
    return answered >= 3 && set == GroupSetPart::kAutomatic && group == kTrashGroup;
  }
};

// Refresh the shown group when it is one of the named parts: a list of numbers.
struct RefreshPartsMsg {
  static constexpr std::int64_t kCode = BusMsg::kRefreshParts;
  ParameterVector parts;
  ParameterVector Pack() const { return parts; }
  // The parts, the sender the bus appended left off.
  static std::optional<RefreshPartsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return RefreshPartsMsg{ParameterVector(v->begin(), v->end() - 1)};
  }
};

// References to move to the trash, and those that went there: the group controller
// redraws when asked. The library controller passes the first on as the second.
template <std::int64_t Code>
struct TrashListParams {
  static constexpr std::int64_t kCode = Code;
  HVServices::IRecordList* list = nullptr;
  bool redraw = false;

  ParameterVector Pack() const { return {Wire::Word(list), redraw ? 1 : 0}; }
  static std::optional<TrashListParams> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return TrashListParams{Wire::Pointer<HVServices::IRecordList>((*v)[0]), Wire::At(*v, 1) != 0};
  }
};
using AddToTrashMsg = TrashListParams<BusMsg::kAddToTrash>;
using RecordsTrashedMsg = TrashListParams<BusMsg::kRecordsTrashed>;

// A menu command by id: run it when enabled, or ask whether it is.
template <std::int64_t Code>
struct MenuItemParams {
  static constexpr std::int64_t kCode = Code;
  std::int64_t menuId = 0;

  ParameterVector Pack() const { return {menuId}; }
  static std::optional<MenuItemParams> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return MenuItemParams{(*v)[0]};
  }
};
using DoMenuItemMsg = MenuItemParams<BusMsg::kDoMenuItem>;
using IsMenuEnabledMsg = MenuItemParams<BusMsg::kIsMenuEnabled>;

// A group named by its id (a zero-terminated UTF-8 text lent for the call).
template <std::int64_t Code>
struct GroupIdParams {
  static constexpr std::int64_t kCode = Code;
  const char* groupId = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId)}; }
  static std::optional<GroupIdParams> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return GroupIdParams{Wire::Pointer<const char>((*v)[0])};
  }
};
using IsGroupIdMsg = GroupIdParams<BusMsg::kIsGroupId>;
using GroupClickMsg = GroupIdParams<BusMsg::kGroupClick>;

// The references of a group or set (its id lent as a narrow string), answered with a
// record list.
struct GroupRecordsMsg : AnswerSlot<HVServices::IRecordList, BusMsg::kGroupRecords> {
  const std::string* groupId = nullptr;
  ParameterVector Pack() const { return {Wire::Word(groupId)}; }
  static std::optional<GroupRecordsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    GroupRecordsMsg m;
    m.groupId = Wire::Pointer<const std::string>((*v)[0]);
    return m;
  }
};

// A group id translated between its local and its global form; the answer is written
// into the asker's text.
template <std::int64_t Code>
struct GroupIdTranslation {
  static constexpr std::int64_t kCode = Code;
  const char* from = nullptr;
  std::string* to = nullptr;

  ParameterVector Pack() const { return {Wire::Word(from), Wire::Word(to)}; }
  static std::optional<GroupIdTranslation> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return GroupIdTranslation{Wire::Pointer<const char>((*v)[0]),
                              Wire::Pointer<std::string>((*v)[1])};
  }
};
using GetGlobalGroupIdMsg = GroupIdTranslation<BusMsg::kGetGlobalGroupId>;
using GetLocalGroupIdMsg = GroupIdTranslation<BusMsg::kGetLocalGroupId>;

// The part codes of a group id, written into the asker's pair.
struct GroupPartCodesMsg {
  static constexpr std::int64_t kCode = BusMsg::kGroupPartCodes;
  const char* groupId = nullptr;
  std::pair<std::int64_t, std::int64_t>* parts = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId), Wire::Word(parts)}; }
  static std::optional<GroupPartCodesMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return GroupPartCodesMsg{Wire::Pointer<const char>((*v)[0]),
                             Wire::Pointer<std::pair<std::int64_t, std::int64_t>>((*v)[1])};
  }
};

// Post a group into a group set (the engine's window requests).
struct PostGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kPostGroup;
  std::int64_t type = 0;
  const std::wstring* name = nullptr;
  bool rename = false;
  HVServices::IRecordList* records = nullptr;
  bool sort = false;
  const std::string* setId = nullptr;  // null: no set named

  ParameterVector Pack() const {
    return {type,         Wire::Word(name), rename ? 1 : 0, Wire::Word(records),
            sort ? 1 : 0, Wire::Word(setId)};
  }
  static std::optional<PostGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 6) return std::nullopt;
    return PostGroupMsg{(*v)[0],      Wire::Pointer<const std::wstring>((*v)[1]),
                        (*v)[2] != 0, Wire::Pointer<HVServices::IRecordList>((*v)[3]),
                        (*v)[4] != 0, Wire::Pointer<const std::string>((*v)[5])};
  }
};

struct PostAutoGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kPostAutoGroup;
  const std::wstring* name = nullptr;
  HVServices::IRecordList* records = nullptr;
  std::int64_t icon = 0;
  std::int64_t iconLarge = 0;

  ParameterVector Pack() const { return {Wire::Word(name), Wire::Word(records), icon, iconLarge}; }
  static std::optional<PostAutoGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 4 || (*v)[0] == 0) return std::nullopt;
    return PostAutoGroupMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                            Wire::Pointer<HVServices::IRecordList>((*v)[1]), (*v)[2], (*v)[3]};
  }
};

struct PostSmartGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kPostSmartGroup;
  const std::wstring* name = nullptr;
  const Common::SearchSpec* spec = nullptr;
  bool rename = false;
  HVServices::IRecordList* records = nullptr;
  const char* setId = nullptr;

  ParameterVector Pack() const {
    return {Wire::Word(name), Wire::Word(spec), rename ? 1 : 0, Wire::Word(records),
            Wire::Word(setId)};
  }
  static std::optional<PostSmartGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 5) return std::nullopt;
    return PostSmartGroupMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                             Wire::Pointer<const Common::SearchSpec>((*v)[1]), (*v)[2] != 0,
                             Wire::Pointer<HVServices::IRecordList>((*v)[3]),
                             Wire::Pointer<const char>((*v)[4])};
  }
};

struct PostAutoGroupIconRuleMsg {
  static constexpr std::int64_t kCode = BusMsg::kPostAutoGroupIconRule;
  const std::wstring* name = nullptr;
  HVServices::IRecordList* records = nullptr;
  const char* extension = nullptr;

  ParameterVector Pack() const {
    return {Wire::Word(name), Wire::Word(records), Wire::Word(extension)};
  }
  static std::optional<PostAutoGroupIconRuleMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 3) return std::nullopt;
    return PostAutoGroupIconRuleMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                                    Wire::Pointer<HVServices::IRecordList>((*v)[1]),
                                    Wire::Pointer<const char>((*v)[2])};
  }
};

struct DeleteAutoGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kDeleteAutoGroup;
  const std::wstring* name = nullptr;
  ParameterVector Pack() const { return {Wire::Word(name)}; }
  static std::optional<DeleteAutoGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty() || (*v)[0] == 0) return std::nullopt;
    return DeleteAutoGroupMsg{Wire::Pointer<const std::wstring>((*v)[0])};
  }
};

// The references of which any is in the trash: their record keys.
struct RecordInTrashMsg {
  static constexpr std::int64_t kCode = BusMsg::kRecordInTrash;
  const std::vector<std::string>* keys = nullptr;

  ParameterVector Pack() const { return {Wire::Word(keys)}; }
  static std::optional<RecordInTrashMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return RecordInTrashMsg{Wire::Pointer<const std::vector<std::string>>((*v)[0])};
  }
};

// Restore references from the trash; answered with the restored ones.
struct RecoverFromTrashMsg : AnswerSlot<HVServices::IRecordList, BusMsg::kRecoverFromTrash> {
  HVServices::IRecordList* list = nullptr;

  ParameterVector Pack() const { return {Wire::Word(list)}; }
  static std::optional<RecoverFromTrashMsg> Unpack(const ParameterVector* v) {
    RecoverFromTrashMsg m;
    if (v && !v->empty()) m.list = Wire::Pointer<HVServices::IRecordList>((*v)[0]);
    return m;
  }
};

// Empty the trash, or only its selected references.
struct EmptyTrashMsg {
  static constexpr std::int64_t kCode = BusMsg::kEmptyTrash;
  bool whole = false;

  ParameterVector Pack() const { return {whole ? 1 : 0}; }
  static std::optional<EmptyTrashMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return EmptyTrashMsg{(*v)[0] != 0};
  }
};

// Copy the selected references to a target (a copy-references menu id); answered with
// the copies.
struct CopyRecordsMsg : AnswerSlot<HVServices::IRecordList, BusMsg::kCopyRecords> {
  std::int64_t target = 0;

  ParameterVector Pack() const { return {target}; }
  static std::optional<CopyRecordsMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    CopyRecordsMsg m;
    m.target = (*v)[0];
    return m;
  }
};

// A library property by id; the value is read into, or written from, the asker's text.
template <std::int64_t Code, class Text>
struct DatabasePropertyParams {
  static constexpr std::int64_t kCode = Code;
  std::int32_t property = 0;
  Text* value = nullptr;

  ParameterVector Pack() const { return {property, Wire::Word(value)}; }
  static std::optional<DatabasePropertyParams> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[1] == 0) return std::nullopt;
    return DatabasePropertyParams{static_cast<std::int32_t>((*v)[0]), Wire::Pointer<Text>((*v)[1])};
  }
};
using GetDatabasePropertyMsg = DatabasePropertyParams<BusMsg::kGetDatabaseProperty, std::string>;
using SetDatabasePropertyMsg =
    DatabasePropertyParams<BusMsg::kSetDatabaseProperty, const std::string>;

// Open a citation-index page for references, or ask whether it can be.
struct DoOpenRecordLinkMsg {
  static constexpr std::int64_t kCode = BusMsg::kDoOpenRecordLink;
  std::int64_t command = 0;
  bool open = false;
  HVServices::IRecordList* list = nullptr;

  ParameterVector Pack() const { return {command, open ? 1 : 0, Wire::Word(list)}; }
  static std::optional<DoOpenRecordLinkMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 3) return std::nullopt;
    return DoOpenRecordLinkMsg{(*v)[0], (*v)[1] != 0,
                               Wire::Pointer<HVServices::IRecordList>((*v)[2])};
  }
};

// Share a group: its id and its name.
struct DoShareGroupMsg {
  static constexpr std::int64_t kCode = BusMsg::kDoShareGroup;
  const std::string* groupId = nullptr;
  const std::wstring* name = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId), Wire::Word(name)}; }
  static std::optional<DoShareGroupMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2) return std::nullopt;
    return DoShareGroupMsg{Wire::Pointer<const std::string>((*v)[0]),
                           Wire::Pointer<const std::wstring>((*v)[1])};
  }
};

// A shared group clicked: its global id.
struct SharedGroupClickMsg {
  static constexpr std::int64_t kCode = BusMsg::kSharedGroupClick;
  const std::wstring* guid = nullptr;

  ParameterVector Pack() const { return {Wire::Word(guid)}; }
  static std::optional<SharedGroupClickMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return SharedGroupClickMsg{Wire::Pointer<const std::wstring>((*v)[0])};
  }
};

// The global id of a local group, written into the asker's text.
struct GetGroupGuidMsg {
  static constexpr std::int64_t kCode = BusMsg::kGetGroupGuid;
  const std::string* groupId = nullptr;
  std::string* guid = nullptr;

  ParameterVector Pack() const { return {Wire::Word(groupId), Wire::Word(guid)}; }
  static std::optional<GetGroupGuidMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return GetGroupGuidMsg{Wire::Pointer<const std::string>((*v)[0]),
                           Wire::Pointer<std::string>((*v)[1])};
  }
};

// One item of the activity feed as a line of text.
struct FormatActivityMsg {
  static constexpr std::int64_t kCode = BusMsg::kFormatActivity;
  std::int64_t type = 0;
  std::int64_t action = 0;
  const std::string* user = nullptr;
  std::int64_t count = 0;
  const std::vector<std::string>* names = nullptr;
  std::wstring* text = nullptr;

  ParameterVector Pack() const {
    return {type, action, Wire::Word(user), count, Wire::Word(names), Wire::Word(text)};
  }
  static std::optional<FormatActivityMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 6 || (*v)[2] == 0 || (*v)[5] == 0) return std::nullopt;
    return FormatActivityMsg{(*v)[0],
                             (*v)[1],
                             Wire::Pointer<const std::string>((*v)[2]),
                             (*v)[3],
                             Wire::Pointer<const std::vector<std::string>>((*v)[4]),
                             Wire::Pointer<std::wstring>((*v)[5])};
  }
};

// A quick search of the shown list: the query, and the words to highlight written back.
struct QuickSearchMsg {
  static constexpr std::int64_t kCode = BusMsg::kQuickSearch;
  const std::wstring* query = nullptr;
  std::vector<std::wstring>* terms = nullptr;

  ParameterVector Pack() const { return {Wire::Word(query), Wire::Word(terms)}; }
  static std::optional<QuickSearchMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0) return std::nullopt;
    return QuickSearchMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                          Wire::Pointer<std::vector<std::wstring>>((*v)[1])};
  }
};

// A link typed into a reference: the text in and out, and the field it belongs in.
struct ConvertLinkMsg {
  static constexpr std::int64_t kCode = BusMsg::kConvertLink;
  std::wstring* text = nullptr;
  HVServices::FieldID* field = nullptr;

  ParameterVector Pack() const { return {Wire::Word(text), Wire::Word(field)}; }
  static std::optional<ConvertLinkMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return ConvertLinkMsg{Wire::Pointer<std::wstring>((*v)[0]),
                          Wire::Pointer<HVServices::FieldID>((*v)[1])};
  }
};

// The owner of a shared library, by the library's id: written into the asker's text.
struct SharedLibraryOwnerMsg {
  static constexpr std::int64_t kCode = BusMsg::kSharedLibraryOwner;
  const std::wstring* libraryId = nullptr;
  std::wstring* owner = nullptr;

  ParameterVector Pack() const { return {Wire::Word(libraryId), Wire::Word(owner)}; }
  static std::optional<SharedLibraryOwnerMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return SharedLibraryOwnerMsg{Wire::Pointer<const std::wstring>((*v)[0]),
                                 Wire::Pointer<std::wstring>((*v)[1])};
  }
};

// Convert a value between two kinds of part codes (rows and sub-parts of a list).
struct ConvertSubpartMsg {
  static constexpr std::int64_t kCode = WindowMsg::kConvertSubpart;
  std::int64_t value = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;

  ParameterVector Pack() const { return {value, from, to}; }
  static std::optional<ConvertSubpartMsg> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 3) return std::nullopt;
    return ConvertSubpartMsg{(*v)[0], (*v)[1], (*v)[2]};
  }
};

// ---- where a drag of references came from (the library controller answers; the groups
// pane asks before it takes references dropped on a group)

// Fill in where a drag came from: the drag's words and the record to fill.
template <std::int64_t Code>
struct DragSourceInfoParams {
  static constexpr std::int64_t kCode = Code;
  const ParameterVector* drag = nullptr;
  LibraryDragSource* source = nullptr;

  ParameterVector Pack() const { return {Wire::Word(drag), Wire::Word(source)}; }
  static std::optional<DragSourceInfoParams> Unpack(const ParameterVector* v) {
    if (!v || v->size() < 2 || (*v)[0] == 0 || (*v)[1] == 0) return std::nullopt;
    return DragSourceInfoParams{Wire::Pointer<const ParameterVector>((*v)[0]),
                                Wire::Pointer<LibraryDragSource>((*v)[1])};
  }
};
using DragSourceInfoMsg = DragSourceInfoParams<WindowMsg::kDragSourceInfo>;
using BusDragSourceInfoMsg = DragSourceInfoParams<BusMsg::kDragSourceInfo>;

// Whether a drag's words name this library controller.
struct CompareSourceMsg {
  static constexpr std::int64_t kCode = BusMsg::kCompareSource;
  const ParameterVector* drag = nullptr;

  ParameterVector Pack() const { return {Wire::Word(drag)}; }
  static std::optional<CompareSourceMsg> Unpack(const ParameterVector* v) {
    if (!v || v->empty()) return std::nullopt;
    return CompareSourceMsg{Wire::Pointer<const ParameterVector>((*v)[0])};
  }
};

}  // namespace Controller
