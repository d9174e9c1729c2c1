#pragma once

#include <string_view>

namespace OZ::Store {

// The shipped reference-type table, compiled in so the engine never depends on
// finding a resource file; resources/RefTypeTable.xml holds the same text
// (a test keeps the two identical).
class DefaultRefTypeTable {
 public:
  static std::string_view text();
};

}  // namespace OZ::Store
