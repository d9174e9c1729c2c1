#include "app/core/Controllers/ControllerURL.h"

#include <utility>

#include "pf/String.h"
#include "pf/Workspace.h"

namespace {

ControllerURLLauncher& InstalledLauncher() {
  static auto* launcher = new ControllerURLLauncher();
  return *launcher;
}

}  // namespace

void SetControllerURLLauncher(ControllerURLLauncher launcher) {
  InstalledLauncher() = std::move(launcher);
}

void GCU_LaunchURL(const std::wstring& url) {
  if (url.empty()) return;
  if (const ControllerURLLauncher& launcher = InstalledLauncher()) {
    launcher(url);
    return;
  }
  auto text = pf::String::fromWide(url);
  if (!text) return;
  (void)pf::Workspace::shared().openURL(text->displayUtf8());
}
