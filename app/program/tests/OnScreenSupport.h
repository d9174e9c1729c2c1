#pragma once

// What the tests that drive the program on a virtual display share.

#include "app/library/Window/LibraryDocument.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/View.h"

namespace apptest {

// The centre of a view's rectangle in its window's coordinates, where a click lands.
inline pf::Point CentreInWindow(const pf::View& view, const pf::Rect& r) {
  return view.convertPointTo(pf::Point{r.minX() + r.width() / 2, r.minY() + r.height() / 2},
                             nullptr);
}

// The first library the program has open, or none.
inline LibraryDocument* FirstOpenLibrary() {
  for (const auto& doc : pf::DocumentController::shared().documents())
    if (auto* lib = dynamic_cast<LibraryDocument*>(doc.get())) return lib;
  return nullptr;
}

}  // namespace apptest
