/*
 * Loads the display module at run time and holds the display it hands back until the add-in closes
 * it. Opening needs the permission flag, a named display server and no earlier attempt; a failed
 * load is logged and leaves the holder empty.
 */
#include "wordaddin/dialogs/DialogDisplay.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "pf/Runtime.h"

#ifdef REFLOOM_DISPLAY_MODULE
#include <dlfcn.h>

#include "pf/qt/DisplayModule.h"
#endif

namespace CocoaDialogs {

namespace {

bool g_useDisplay = false;
bool g_displayTried = false;
std::shared_ptr<void> g_display;

bool EnvironmentNamesDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

void UseDisplayWhenPresent(bool use) {
  g_useDisplay = use;
}

void OpenDialogDisplay() {
  if (g_displayTried || !g_useDisplay || !EnvironmentNamesDisplay()) return;
  // Set before the attempt, so a failure is not repeated at each dialog; the refusals above leave
  // it unset, and a later call can still try.
  g_displayTried = true;
#ifdef REFLOOM_DISPLAY_MODULE
  void* module = ::dlopen(REFLOOM_DISPLAY_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) module = ::dlopen(REFLOOM_DISPLAY_MODULE_NAME, RTLD_NOW | RTLD_LOCAL);
  auto entry =
      module
          ? reinterpret_cast<pf::qt::OpenDisplayEntry>(::dlsym(module, pf::qt::kOpenDisplayEntry))
          : nullptr;
  pf::Runtime& runtime = pf::Runtime::current();
  if (!entry) {
    const char* error = ::dlerror();
    runtime.log(std::string("the add-in's dialogs: no display (") + (error ? error : "no entry") +
                ")");
    return;
  }
  std::string why, platform;
  // The module stays loaded: the display's objects live until it is closed.
  std::unique_ptr<std::shared_ptr<void>> display(
      static_cast<std::shared_ptr<void>*>(entry(&runtime, &why, &platform)));
  // The entry returns a shared_ptr made on the heap: the unique_ptr frees that holder, and the
  // copy in g_display keeps the display.
  if (!display || !*display) {
    runtime.log("the add-in's dialogs: no display (" + why + ")");
    return;
  }
  g_display = *display;
#endif
}

void CloseDialogDisplay() {
  g_display.reset();
  // Lets a later OpenDialogDisplay try again.
  g_displayTried = false;
}

bool DialogsAreShown() {
  return static_cast<bool>(g_display);
}

}  // namespace CocoaDialogs
