/*
 * Fills the table with lambdas that hold no state: the checksum and the favourite styles are
 * looked up anew at each call.
 */
#include "app/library/Window/Document/UIServicesRegistration.h"

#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/zip/ZipUtilities.h"
#include "app/styles/StyleMgrFactory.h"

namespace Refloom::LibraryWindow {

void RegisterUIServicesParts(UIServicesParts& parts) {
  parts.computeChecksum = [](const std::string& path) -> std::optional<std::uint32_t> {
    auto checked = Ovalith::CP::v20::CPath::from_utf8(path);
    std::uint32_t crc = 0;
    // A path that does not convert and a failed calculation both give no value, so 0 remains a
    // real checksum.
    if (!checked || !CalculateCRC32Sum(*checked, crc)) return std::nullopt;
    return crc;
  };
  parts.styleFavorites = [] { return StyleMgrFactory::shared().getFavorites(); };
  parts.addStyleToFavorites = [](const pf::String& name) {
    StyleMgrFactory::shared().addToFavorites(name);
  };
}

}  // namespace Refloom::LibraryWindow
