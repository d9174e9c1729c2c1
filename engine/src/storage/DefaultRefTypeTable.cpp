#include "engine/src/storage/DefaultRefTypeTable.h"

namespace OZ::Store {

namespace {

// resources/RefTypeTable.xml as a raw string literal, written by the engine's CMakeLists.
constexpr char kText[] =
#include "DefaultRefTypeTableText.inc"
    ;

}  // namespace

std::string_view DefaultRefTypeTable::text() {
  return {kText, sizeof(kText) - 1};
}

}  // namespace OZ::Store
