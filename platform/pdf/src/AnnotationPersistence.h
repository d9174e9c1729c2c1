#pragma once

#include "pf/pdf/Annotation.h"
#include "platform/pdf/src/CosObject.h"

namespace pf::pdf {

// Where an annotation stands in its file: the object that holds it (none for a new note),
// its entry of the page's annotation list as the file wrote it, and its dictionary as read,
// whose keys this program does not write are kept when the note is written again.
struct Annotation::Persistence {
  cos::ObjectRef ref;
  cos::Object entry;
  cos::Object dict;
  bool fromFile = false;
  bool dropAppearance = false;
};

}  // namespace pf::pdf
