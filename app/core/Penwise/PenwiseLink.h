#pragma once

#include <sys/types.h>

#include <optional>

#include "pf/ae/FourCC.h"

// The application's end of the link with the add-in inside Word: events of class 'PNWS' sent
// to Word's process.
inline constexpr pf::ae::FourCC kPNWSEventClass = pf::ae::fourcc("PNWS");
inline constexpr pf::ae::FourCC kPNWSPing = pf::ae::fourcc("PING");
inline constexpr pf::ae::FourCC kPNWSReturnToWord = pf::ae::fourcc("ACTW");
inline constexpr pf::ae::FourCC kPNWSFormat = pf::ae::fourcc("FMTB");
inline constexpr pf::ae::FourCC kPNWSImport = pf::ae::fourcc("ITLB");
inline constexpr pf::ae::FourCC kPNWSPreferences = pf::ae::fourcc("DAIP");
inline constexpr pf::ae::FourCC kPNWSLibraryChanged = pf::ae::fourcc("NLBC");
inline constexpr pf::ae::FourCC kPNWSShuttingDown = pf::ae::fourcc("OZSD");
// The reply parameter of a working add-in.
inline constexpr pf::ae::FourCC kPNWSResult = pf::ae::fourcc("RSLT");

inline constexpr const char* kWordBundleIdentifier = "com.microsoft.Word";

// Word's process: the first running application with Word's bundle identifier.
std::optional<pid_t> FindWordProcess();
