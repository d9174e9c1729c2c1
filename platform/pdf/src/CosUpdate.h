#pragma once

#include <map>
#include <string>

#include "platform/pdf/src/CosFile.h"
#include "platform/pdf/src/CosObject.h"

namespace pf::pdf::cos {

// The changes to a file, written after its bytes as an incremental update: the original
// bytes stay as they are, so whatever this program does not understand (forms, links,
// signatures of earlier revisions) survives byte for byte.
class CosUpdate {
 public:
  explicit CosUpdate(const CosFile& file);

  // A new object number.
  ObjectRef allocate();
  // The object to write under ref (a new one, or one that replaces the file's).
  void put(ObjectRef ref, Object object);
  bool empty() const { return objects_.empty(); }

  // The whole new file: the old bytes, the changed objects, a cross-reference section of
  // the same kind as the file's newest one, and its trailer.
  std::string write();

 private:
  const CosFile& file_;
  int next_;
  std::map<int, std::pair<ObjectRef, Object>> objects_;
};

}  // namespace pf::pdf::cos
