/*
 * Compares two search result rows by their five columns, id and Extra.
 */
#include "formats/wt/SearchSpec.h"

namespace WT {

bool operator==(const RecordSetRow& a, const RecordSetRow& b) {
  for (int i = 0; i < 5; ++i) {
    if (!(a.Columns[i] == b.Columns[i])) return false;
  }
  return a.id == b.id && a.Extra == b.Extra;
}

}  // namespace WT
