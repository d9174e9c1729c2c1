/*
 * Wraps the framework's coalesced delayed calls and dresses alerts with split text and the
 * add-in's icon. The icon helper builds its path on AddinResourcePath, which finds the folder from
 * the loaded binary's own location.
 */
#include "wordaddin/dialogs/PlatformExtensions.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

#include "pf/Perform.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Image.h"

namespace CocoaDialogs {

void coalescedPerformSelector_withObject_afterDelay(pf::Object& receiver,
                                                    const pf::Selector& selector,
                                                    const pf::Value& object, double delay) {
  pf::coalescedPerform(&receiver, selector, object, delay);
}

void coalescedPerformSelector_withObject_afterDelay_inModes(pf::Object& receiver,
                                                            const pf::Selector& selector,
                                                            const pf::Value& object, double delay,
                                                            std::vector<std::string> modes) {
  pf::coalescedPerform(&receiver, selector, object, delay, std::move(modes));
}

// For "Title\r\rBody" the pair is at 5: the message is "Title" and the informative text starts at
// 7, "Body". Later pairs stay in the informative text.
void OZAlertHelpers::setMessageAndInformativeText(pf::Alert& alert, const pf::String& text) {
  const std::u16string& units = text.units();
  const std::size_t at = units.find(u"\r\r");
  if (at == std::u16string::npos) {
    alert.setMessageText(text);
    // Clears what an earlier use of the alert may have left there.
    alert.setInformativeText(pf::String());
    return;
  }
  alert.setMessageText(pf::String(units.substr(0, at)));
  alert.setInformativeText(pf::String(units.substr(at + 2)));
}

// Looks up this function's own address, which gives the binary holding this code and not the host
// application. Empty when the lookup fails.
std::string AddinResourcePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&AddinResourcePath), &info) || !info.dli_fname)
    return {};
  return (std::filesystem::path(info.dli_fname).parent_path() / "Resources").string();
}

void OZAlertHelpers::setServerIcon(pf::Alert& alert) {
  const std::string folder = AddinResourcePath();
  if (folder.empty()) return;
  pf::Ref<pf::Image> icon = pf::Image::byReferencingFile(folder + "/Refloom.icns");
  if (icon && icon->isValid()) alert.setIcon(icon);
}

}  // namespace CocoaDialogs
