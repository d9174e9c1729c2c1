#pragma once

#include <filesystem>
#include <string>

#include "app/services/Update/CAppUpdateInfo.h"

// Installing a build the update window offers, into the user's own install (the folder
// scripts/install runs the program from). The archive is a ZIP whose one top folder holds a
// whole install, laid out as the running one (the program at the same place under it); its
// Ed25519 signature is the file at the archive's address with ".sig" added. Nothing of the
// archive is unpacked before its signature is found good by the key shipped with the
// program; no entry may leave the unpack folder; the new install takes the old one's place
// in one step (an exchange of the two folders), and the old one stays beside it, as
// "<install>.previous", until the new program has started.

// The folder an update replaces: the parent of the program's folder.
std::filesystem::path UpdateInstallRoot(const std::filesystem::path& program);
// True when the program runs from a system package (a folder the package manager owns, or
// one the user cannot replace): the package manager updates it, not the program.
bool RunsFromSystemPackage(const std::filesystem::path& program);
// The previous install the last update kept; removed once the new program runs.
std::filesystem::path PreviousInstall(const std::filesystem::path& program);
void RemovePreviousInstall(const std::filesystem::path& program);

struct UpdateInstallRequest {
  CAppUpdateInfo build;
  std::wstring userAgent;
  std::filesystem::path program;    // the running program's executable
  std::filesystem::path publicKey;  // PEM file of the key releases are signed with
};

enum class UpdateInstallResult {
  kStarted,     // installed, and the new program started: the caller quits
  kCancelled,   // the user cancelled the download
  kNoArchive,   // nothing arrived
  kRefused,     // the archive, its signature or the install was refused; see message
  kNotStarted,  // installed, but the new program did not start
};

// Downloads, verifies, unpacks and installs the build, then starts the new program. On every
// outcome but kStarted and kNotStarted the install is left as it was, and nothing the
// download brought is left behind. `message` says why a refusal happened.
UpdateInstallResult InstallUpdate(const UpdateInstallRequest& request, std::wstring& message);

// The steps after the download, for archive and signature files at hand.
UpdateInstallResult InstallUpdateArchive(const UpdateInstallRequest& request,
                                         const std::filesystem::path& archive,
                                         const std::filesystem::path& signature,
                                         std::wstring& message);
