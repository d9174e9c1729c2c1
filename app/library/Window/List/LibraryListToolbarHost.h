#pragma once

#include <optional>

#include "pf/String.h"

class LibraryListSearch;

// What the list toolbar asks of the reference list that owns it and of that list's
// library document.
class LibraryListToolbarHost {
 public:
  // The synchronisation under way; an empty message means none.
  struct SyncProgress {
    double minValue = 0;
    double maxValue = 0;
    double value = 0;
    bool isIndeterminate = false;
    pf::String message;
  };

  virtual ~LibraryListToolbarHost() = default;

  // 0 library references, 1 trash, 2 an online search group, 3 the online search without a
  // group, 4 sync status, 5 shared groups.
  virtual int displayMode() = 0;
  // The list's search, or null while it has none.
  virtual LibraryListSearch* searchController() = 0;
  // The title of the list's search panel.
  virtual pf::String panelTitle() = 0;
  virtual bool isSyncActive() = 0;
  virtual std::optional<SyncProgress> syncProgress() = 0;
};
