/*
 * Holds the fixed table that ties each stored parameter id to its element name, the form of its
 * modifier and its rank, and searches it in either direction. FilterFile looks up by element when
 * reading and by id when writing. The written order follows the rank and not the row's position,
 * so a new row needs a fitting rank, below the 1000 that FilterFile gives to ids without a row.
 * Ids and element names must each stay unique, since a search stops at the first match.
 */
#include "engine/src/import/FilterParamTable.h"

#include <iterator>

namespace OZ::Import {

namespace {

using K = ModifierKind;

// In the order a file lists them. The name settings of authors and editors follow
// the same order; templates keep tag and fields of one row together (same rank).
constexpr FilterParamInfo kParams[] = {
    {1, "full-name", K::kNone, 1},
    {2, "category", K::kNone, 2},
    {5, "based-on", K::kNone, 3},
    {6, "comments", K::kNone, 4},
    {13, "default-type", K::kNone, 5},
    {4, "source-label", K::kIndex, 6},
    {38, "record-layout", K::kNone, 7},
    {39, "first-tag", K::kNone, 8},
    {40, "last-tag", K::kNone, 9},
    {41, "terminating-text", K::kNone, 10},
    {42, "leading-text", K::kNone, 11},
    {14, "continuation", K::kNone, 12},
    {15, "continuation-indent", K::kNone, 13},
    {17, "exception-tag", K::kIndex, 14},
    {18, "exception-indent", K::kIndex, 14},
    {19, "source-tag", K::kNone, 15},
    {20, "source-parse", K::kNone, 16},
    {21, "source-field", K::kNone, 17},
    {22, "author-order", K::kNone, 20},
    {23, "author-first-names", K::kNone, 21},
    {24, "author-separator", K::kNone, 22},
    {25, "author-separator-text", K::kNone, 23},
    {26, "author-last-first", K::kNone, 24},
    {27, "author-last-first-text", K::kNone, 25},
    {28, "author-parentheses", K::kNone, 26},
    {29, "author-parentheses-field", K::kNone, 27},
    {30, "editor-order", K::kNone, 30},
    {31, "editor-first-names", K::kNone, 31},
    {32, "editor-separator", K::kNone, 32},
    {33, "editor-separator-text", K::kNone, 33},
    {34, "editor-last-first", K::kNone, 34},
    {35, "editor-last-first-text", K::kNone, 35},
    {36, "editor-parentheses", K::kNone, 36},
    {37, "editor-parentheses-field", K::kNone, 37},
    {43, "marc-delimiter", K::kNone, 40},
    {44, "marc-start-column", K::kNone, 41},
    {45, "marc-accession", K::kNone, 42},
    {46, "marc-first-field", K::kNone, 43},
    {50, "field-case", K::kField, 50},
    {51, "field-omit", K::kField, 51},
    {9, "template-tag", K::kTypedIndex, 60},
    {10, "template-fields", K::kTypedIndex, 60},
    // Connection files.
    {57, "host-description", K::kNone, 70},
    {56, "host-name", K::kNone, 71},
    {58, "port", K::kNone, 72},
    {53, "database-description", K::kNone, 73},
    {52, "database-name", K::kNone, 74},
    {64, "element-set", K::kNone, 75},
    {63, "record-syntax", K::kNone, 76},
    {65, "text-translation", K::kNone, 77},
    {73, "open-authentication-check", K::kNone, 78},
    {59, "open-authentication", K::kNone, 79},
    {72, "group-id-check", K::kNone, 80},
    {60, "group-id", K::kNone, 81},
    {71, "user-id-check", K::kNone, 82},
    {61, "user-id", K::kNone, 83},
    {70, "password-check", K::kNone, 84},
    {62, "password", K::kNone, 85},
    {76, "batch", K::kNone, 86},
    {67, "search-field", K::kIndex, 90},
    {68, "search-field-tail", K::kIndex, 90},
    {55, "search-attributes", K::kIndex, 90},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const FilterParamInfo* FilterParamTable::byId(std::int32_t id) {
  for (const auto& info : kParams)
    if (info.id == id) return &info;
  // Null is an ordinary answer: the writer then uses the generic "param" element with the id and
  // modifier as numbers.
  return nullptr;
}

// Compares the characters, case included, so "Port" does not find "port". With null the reader
// keeps the element as foreign.
const FilterParamInfo* FilterParamTable::byElement(std::string_view element) {
  for (const auto& info : kParams)
    if (element == info.element) return &info;
  return nullptr;
}

// Derived ids have no row, so byId() gives null for them just as for unknown ids; this check tells
// the two apart. The reader uses it to keep a "param" element with such an id from being stored as
// a setting.
bool FilterParamTable::isDerived(std::int32_t id) {
  return id == FilterParam::kName || id == FilterParam::kPath ||
         id == FilterParam::kTemplateCount || id == FilterParam::kExceptionCount;
}

}  // namespace OZ::Import
