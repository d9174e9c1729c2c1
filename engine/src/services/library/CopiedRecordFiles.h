#pragma once

#include <functional>
#include <vector>

#include "HVServices/Types.h"
#include "engine/src/attachments/RecordFileCopy.h"
#include "engine/src/storage/FieldIds.h"

namespace OZ::Store {
class Library;
}

namespace ozcore {

// Gives records that were just copied into a library files of their own: the
// files their links and figures name are copied into the library's data
// folder and the fields rewritten, all records in one transaction. When the
// records cannot be written, the copies made are deleted again.
class CopiedRecordFiles {
 public:
  struct Sources {
    RecordFileCopy::Source link;
    RecordFileCopy::Source figure;
    RecordFileCopy::Source where;
  };

  static HVServices::HVResult Copy(OZ::Store::Library& library,
                                   const std::vector<OZ::Store::RecNo>& recnos,
                                   const std::function<Sources(OZ::Store::RecNo)>& sourcesOf);
};

}  // namespace ozcore
