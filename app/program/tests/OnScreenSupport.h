#pragma once

// What the tests that drive the program on a virtual display share.

#include <filesystem>

#include "app/core/Window/OZApplication.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "pf/String.h"
#include "pf/qt/Display.h"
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

// Launches the program with a library to open, as from a file manager, and waits until
// its window is shown with its references listed; the library, or none after 30 seconds.
inline LibraryDocument* LaunchShowingLibrary(pf::qt::Display& display, OZApplication& application,
                                             const std::filesystem::path& library) {
  application.openFiles({pf::String::literal(library.string())});
  application.finishLaunching();
  LibraryDocument* shown = nullptr;
  const bool ok = display.runUntil(
      [&] {
        shown = FirstOpenLibrary();
        return shown && shown->windowForSheet() && display.isShown(*shown->windowForSheet()) &&
               shown->libraryRecordList() && shown->libraryRecordList()->numberOfRows() > 1;
      },
      30);
  return ok ? shown : nullptr;
}

}  // namespace apptest
