#include "app/core/Controllers/DialogIds.h"

namespace Controller::DialogId {

namespace {

constexpr Host kWindow = Host::kLibraryWindow;
constexpr Host kApp = Host::kApplication;

constexpr Dialog kDialogs[] = {
    {kImport, "import", kWindow, true},
    {kImportOther, "import other", kWindow, false},
    {kSharedLibraryChooser, "shared-library chooser", kApp, true},
    {kShareLibrary, "share library", kWindow, true},
    {kChangeText, "change text", kWindow, true},
    {kEditReferences, "edit references", kWindow, true},
    {kRecordUpdate, "review reference updates", kWindow, true},
    {kResolveDuplicates, "resolve duplicates", kWindow, true},
    {kResolveSyncConflicts, "resolve sync conflicts", kWindow, true},
    {kSyncActivation, "sync activation", kApp, true},
    {kSyncActivationSignup, "sync activation sign-up", kApp, true},
    {kSyncActivationUpdate, "sync activation update", kApp, true},
    {kRecordSummary, "record summary", kWindow, true},
    {kLibrarySummary, "library summary", kWindow, true},
    {kLogin, "log-in", kWindow, true},
    {kChangeAndMoveFields, "change and move fields", kWindow, true},
};

}  // namespace

std::span<const Dialog> Dialogs() {
  return kDialogs;
}

const Dialog* Find(std::int64_t id) {
  for (const Dialog& d : kDialogs)
    if (d.id == id) return &d;
  return nullptr;
}

bool IsBuilt(std::int64_t id) {
  const Dialog* d = Find(id);
  return d && d->built;
}

}  // namespace Controller::DialogId
