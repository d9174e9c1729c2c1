#pragma once

#include <cstdint>
#include <string_view>

namespace OZ::Import {

// Ids of the settings of import filters and connection files (see FilterParamTable).
namespace FilterParam {
inline constexpr std::int32_t kName = 0;  // the file name without extension; read only
inline constexpr std::int32_t kFullName = 1;
inline constexpr std::int32_t kCategory = 2;
inline constexpr std::int32_t kSourceLabel = 4;  // 0 vendor tag, 1 database tag, 2/3 their texts
inline constexpr std::int32_t kBasedOn = 5;
inline constexpr std::int32_t kComments = 6;
inline constexpr std::int32_t kTemplateCount = 8;    // per reference type; derived
inline constexpr std::int32_t kTemplateTag = 9;      // (index << 16) | reference type
inline constexpr std::int32_t kTemplateFields = 10;  // (index << 16) | reference type
inline constexpr std::int32_t kDefaultType = 13;
inline constexpr std::int32_t kContinuation = 14;        // 1 off, 4 by indentation
inline constexpr std::int32_t kContinuationIndent = 15;  // 0-32 spaces, 255 smart
inline constexpr std::int32_t kExceptionCount = 16;      // derived
inline constexpr std::int32_t kExceptionTag = 17;        // by row
inline constexpr std::int32_t kExceptionIndent = 18;     // by row; "-1" none
inline constexpr std::int32_t kSourceTag = 19;
inline constexpr std::int32_t kSourceParse = 20;
inline constexpr std::int32_t kSourceField = 21;
inline constexpr std::int32_t kAuthorNames = 22;  // 22-29 authors, 30-37 editors
inline constexpr std::int32_t kEditorNames = 30;
inline constexpr std::int32_t kLayout = 38;
inline constexpr std::int32_t kFirstTag = 39;
inline constexpr std::int32_t kLastTag = 40;
inline constexpr std::int32_t kTerminatingText = 41;
inline constexpr std::int32_t kLeadingText = 42;
inline constexpr std::int32_t kMarcDelimiter = 43;
inline constexpr std::int32_t kMarcStartColumn = 44;
inline constexpr std::int32_t kMarcAccession = 45;
inline constexpr std::int32_t kMarcFirstField = 46;
inline constexpr std::int32_t kPath = 47;       // read only
inline constexpr std::int32_t kFieldCase = 50;  // by field id
inline constexpr std::int32_t kFieldOmit = 51;  // by field id
inline constexpr std::int32_t kPassword = 62;   // held in memory, never written to a file

// Offsets of the name settings from kAuthorNames or kEditorNames.
inline constexpr std::int32_t kNameOrder = 0;
inline constexpr std::int32_t kFirstNames = 1;
inline constexpr std::int32_t kNameSeparator = 2;
inline constexpr std::int32_t kNameSeparatorText = 3;
inline constexpr std::int32_t kLastFirstSeparator = 4;
inline constexpr std::int32_t kLastFirstSeparatorText = 5;
inline constexpr std::int32_t kParentheses = 6;
inline constexpr std::int32_t kParenthesesField = 7;

constexpr std::int32_t typedIndex(std::int32_t index, std::int32_t refType) {
  return (index << 16) | refType;
}
}  // namespace FilterParam

// How a parameter's modifier is written in a file.
enum class ModifierKind {
  kNone,        // always 0
  kIndex,       // attribute "index"
  kField,       // attribute "field"
  kTypedIndex,  // attributes "type" and "index": (index << 16) | type
};

struct FilterParamInfo {
  std::int32_t id;
  const char* element;
  ModifierKind modifier;
  int rank;  // order in a file; parameters of one rank are written together, by modifier
};

// The one table between parameter ids and the elements of filter and connection
// files. Ids that are derived (name, path, counts) have no element.
class FilterParamTable {
 public:
  static const FilterParamInfo* byId(std::int32_t id);
  static const FilterParamInfo* byElement(std::string_view element);
  // Answered from the other values, never stored.
  static bool isDerived(std::int32_t id);
};

}  // namespace OZ::Import
