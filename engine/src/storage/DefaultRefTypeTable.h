#pragma once

#include <string_view>

namespace OZ::Store {

// The shipped reference-type table, compiled in so the engine never depends on
// finding a resource file; the text is resources/RefTypeTable.xml, embedded when the
// build is configured.
class DefaultRefTypeTable {
 public:
  static std::string_view text();
};

}  // namespace OZ::Store
