#pragma once

namespace Refloom {
struct OZApplicationParts;
struct UIServicesParts;
}  // namespace Refloom

namespace Refloom::Styles {

// What the engine's UI services ask of the output styles: the styles with their
// categories, whether a name is a style, the current style.
void RegisterUIServicesParts(UIServicesParts& parts);

// The Output Styles menu's target and the style menus' observers (editing a style by name
// or path, the template views' fonts).
void RegisterWindowParts(OZApplicationParts& parts);

}  // namespace Refloom::Styles
