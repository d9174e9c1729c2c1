#pragma once

namespace pf {
class NibRegistry;
}

// The subject bibliography's windows: the fields and terms dialogs, the layout dialog, the
// window, its preview.
namespace Refloom::SubjectBibWindows {

void registerNibs(pf::NibRegistry& nibs);

}  // namespace Refloom::SubjectBibWindows
