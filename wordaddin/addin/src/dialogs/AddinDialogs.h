#pragma once

// The add-in's dialogs as it loads and unloads: their windows' nibs registered, the help
// topics sent to the active reference source, the file grants restored.
namespace CocoaDialogs {

void InstallAddinDialogs(bool install);

}  // namespace CocoaDialogs
