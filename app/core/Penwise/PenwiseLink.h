#pragma once

#include <sys/types.h>

#include <optional>

#include "pf/FourCC.h"

// The application's end of the link with the add-in inside Word: events of class 'PNWS' sent
// to Word's process.
inline constexpr pf::FourCC kPNWSEventClass = pf::fourcc("PNWS");
inline constexpr pf::FourCC kPNWSPing = pf::fourcc("PING");
inline constexpr pf::FourCC kPNWSReturnToWord = pf::fourcc("ACTW");
inline constexpr pf::FourCC kPNWSFormat = pf::fourcc("FMTB");
inline constexpr pf::FourCC kPNWSImport = pf::fourcc("ITLB");
inline constexpr pf::FourCC kPNWSPreferences = pf::fourcc("DAIP");
inline constexpr pf::FourCC kPNWSLibraryChanged = pf::fourcc("NLBC");
inline constexpr pf::FourCC kPNWSShuttingDown = pf::fourcc("OZSD");
// The reply parameter of a working add-in.
inline constexpr pf::FourCC kPNWSResult = pf::fourcc("RSLT");

inline constexpr const char* kWordBundleIdentifier = "com.microsoft.Word";

// Word's process: the first running application with Word's bundle identifier.
std::optional<pid_t> FindWordProcess();
