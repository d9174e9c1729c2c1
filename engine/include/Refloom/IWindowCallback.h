#pragma once

#include <cstdint>

#include "Ovalith/IBase.h"

namespace Refloom {

// Base of the callbacks through which the engine drives a window.
class IWindowCallback : public Ovalith::IBase {
 public:
  // Window types.
  enum type : std::int32_t {
    kLibraryRecordList = 1,  // a library window's reference list
    kLibraryGroups = 4,      // a library window's groups pane
  };
  // Walks of GetWindowCallback: 3 only the front-most window; 2, 4 and above
  // every window front to back, 4 also matching the library's id and path.
  enum where : std::int32_t {
    kFrontMost = 3,
    kMatchLibrary = 4,
  };

  // 0 once the window is gone.
  virtual std::int32_t GetType() noexcept = 0;
};

}  // namespace Refloom
