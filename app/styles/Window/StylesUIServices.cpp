#include "app/styles/Window/StylesUIServices.h"

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/Window/StyleMenus.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"

namespace Refloom::Styles {

void RegisterUIServicesParts(UIServicesParts& parts) {
  parts.resolveStylePath = [](const std::wstring& name) -> std::optional<std::wstring> {
    std::wstring path;
    if (!Ovalith::StyleUtils::ResolveStylePath(name, path)) return std::nullopt;
    return path;
  };
  // A style is valid when the cache, refreshed for the user's folder, knows its file.
  parts.readStyleInfo = [](const std::wstring& path) {
    Ovalith::StyleUtils::LoadStyles(Ovalith::StylePaths::UserFolder());
    Ovalith::BibStyleInfoRec info;
    return Ovalith::StyleUtils::GetStyleInfoWithPath(path, info, false);
  };
  parts.styleList = [] {
    Ovalith::StyleUtils::LoadStyles(Ovalith::StylePaths::UserFolder());
    std::vector<std::pair<std::wstring, std::wstring>> styles;
    for (const auto& [name, entry] : Ovalith::StyleUtils::GetStyleInfoMap())
      styles.emplace_back(name, entry.info.category);
    return styles;
  };
  parts.currentStyleName = [] {
    return Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
  };
}

void RegisterWindowParts(OZApplicationParts& parts) {
  StyleMenus::shared().observeNotifications();
  parts.styleMenusTarget = []() -> pf::Object* { return &StyleMenus::shared(); };
}

}  // namespace Refloom::Styles
