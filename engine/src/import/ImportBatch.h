#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/src/storage/RecordData.h"

namespace OZ::Import {

// Called while a text is read, with the share done so far (0 to 1000); false
// cancels the reading.
using ReadProgress = std::function<bool(int permille)>;

// What reading one file gave: the records in file order, and what could not be
// taken, in words for the user ("The last record, from line 31, ends before its
// ER line; it was not imported.").
struct ImportBatch {
  std::vector<Store::RecordData> records;
  std::vector<std::string> notes;

  void note(std::string text) {
    for (const std::string& n : notes)
      if (n == text) return;
    notes.push_back(std::move(text));
  }
};

}  // namespace OZ::Import
