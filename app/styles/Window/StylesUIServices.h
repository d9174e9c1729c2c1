#pragma once

namespace Refloom {
struct UIServicesParts;
}

namespace Refloom::Styles {

// What the engine's UI services ask of the output styles: the styles with their
// categories, whether a name is a style, the current style.
void RegisterUIServicesParts(UIServicesParts& parts);

}  // namespace Refloom::Styles
