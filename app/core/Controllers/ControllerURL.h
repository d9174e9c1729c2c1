#pragma once

#include <functional>
#include <string>

// Opens a URL for a controller. An empty URL does nothing. The full link
// launcher (scheme completion, decoding, the failure alert) belongs to the
// scripting and services subsystem, which installs it through
// SetControllerURLLauncher; until then the URL goes to the workspace as it is,
// which opens only well-formed URLs of safe schemes.
void GCU_LaunchURL(const std::wstring& url);

using ControllerURLLauncher = std::function<void(const std::wstring&)>;
// Null restores the workspace launcher.
void SetControllerURLLauncher(ControllerURLLauncher launcher);
