#pragma once

#include <filesystem>
#include <optional>

#include "pf/UserDefaults.h"

namespace Refloom {

// The application's preference domain: the user defaults and the typed preferences
// share it, so that both read what either wrote.
inline constexpr const char* kApplicationDomain = "com.PellhamOvalith.Refloom";

// The current runtime's standard user defaults, bound to the application's domain.
// Call it before anything asks pf::UserDefaults::standard(), which then answers the
// same object.
pf::UserDefaults& ApplicationUserDefaults();

// Registers the dictionary of the main bundle's resource
// "com.PellhamOvalith.Refloom.plist"; false (logged) when it is missing or unreadable.
bool RegisterApplicationDefaults();

// The folder "Refloom" inside the user's application-support folder (which is made when
// missing); "Refloom" itself is made too when makeOwn says so. Nothing when there is no
// such folder, or when the own folder was to be made and cannot be.
std::optional<std::filesystem::path> ApplicationSupportFolder(bool makeOwn);

}  // namespace Refloom
