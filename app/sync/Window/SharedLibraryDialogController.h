#pragma once

#include <cstdint>

#include "pf/ui/WindowController.h"

// The chooser of shared libraries, for a requesting controller (kept by address, not
// owned). Its window comes from the nib "SharedLibraryChooser".
class SharedLibraryDialogController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "SharedLibraryChooser";

  explicit SharedLibraryDialogController(std::int64_t requester) : m_requester(requester) {}

  // Runs the chooser; on OK sends the chosen library to the requester (BusMsg::kOpenSharedLibrary)
  // and answers YES. NO when the nib does not load ("Load of SharedLibraryChooser XIB failed") or
  // the user cancels.
  bool showDialog();

 private:
  std::int64_t m_requester;
};
