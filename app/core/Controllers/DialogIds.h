#pragma once

#include <cstdint>
#include <span>

// The dialogs a controller asks its window for (WindowMsg::kShowDialog with the dialog id
// first). The values are fixed: controllers and windows agree on them. Use the name, never
// the number.
namespace Controller::DialogId {

inline constexpr std::int64_t kImport = 11;
inline constexpr std::int64_t kImportOther = 12;
inline constexpr std::int64_t kSharedLibraryChooser = 15;
inline constexpr std::int64_t kShareLibrary = 16;
inline constexpr std::int64_t kChangeText = 21;
inline constexpr std::int64_t kRecordUpdate = 38;
inline constexpr std::int64_t kEditReferences = 27;
inline constexpr std::int64_t kResolveDuplicates = 40;
inline constexpr std::int64_t kResolveSyncConflicts = 42;
inline constexpr std::int64_t kSyncActivation = 48;
inline constexpr std::int64_t kSyncActivationSignup = 49;
inline constexpr std::int64_t kSyncActivationUpdate = 50;
inline constexpr std::int64_t kRecordSummary = 57;
inline constexpr std::int64_t kLibrarySummary = 58;
inline constexpr std::int64_t kLogin = 1593;
inline constexpr std::int64_t kChangeAndMoveFields = 1594;

// Who shows a dialog.
enum class Host : std::uint8_t {
  kLibraryWindow,  // the library window's reference view
  kApplication,    // the application delegate
};

// One dialog: its id, who shows it and whether that window has it yet. A dialog that is
// not built is never asked for: the controller refuses the request with an alert, and the
// commands that would open it stay disabled. Tests hold each host's handlers to this table.
struct Dialog {
  std::int64_t id;
  const char* name;
  Host host;
  bool built;
};

std::span<const Dialog> Dialogs();
// The row of an id; null for an id of no dialog.
const Dialog* Find(std::int64_t id);
// Whether the dialog of that id exists and is built.
bool IsBuilt(std::int64_t id);

// What the user reads when a controller asks for a dialog that is not built.
inline constexpr wchar_t kNotBuiltMessage[] = L"This command is not available in this version.";

}  // namespace Controller::DialogId
