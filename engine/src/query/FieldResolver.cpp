/*
 * Maps the field name typed in a query term to a FieldSelection. The name is trimmed and folded
 * once, and labels are folded the same way before they are compared, so case differences that
 * folding removes do not matter. Fixed names are tested first, then the labels of the two tables
 * through byLabel, and last the term's structured id. A label or id counts only if isSearchable
 * accepts it.
 */
#include "engine/src/query/FieldResolver.h"

#include "engine/src/query/TextFold.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Query {

namespace {

std::wstring folded(std::string_view utf8) {
  return TextFold::fold(Store::TextCodec::toWide(utf8), false);
}

// Strips spaces and tabs only; text made of nothing else gives an empty string. For "  Year "
// first is 2 and last is 5, so 4 characters are kept.
std::wstring trimmed(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  const auto last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

FieldResolver::FieldResolver(const Store::RefTypeTable* current) : current_(current) {}

bool FieldResolver::isSearchable(Store::FieldId id) {
  return id == Store::Fields::kType || id == Store::Fields::kRecordNumber ||
         id == Store::Fields::kAdded || id == Store::Fields::kModified ||
         Store::Fields::isStored(id);
}

// Expects `name` already folded. The first match wins, and `out` is written only when there is
// one.
bool FieldResolver::byLabel(const Store::RefTypeTable& table, const std::wstring& name,
                            Store::FieldId& out) const {
  // The catalogue's labels first, then the labels a type gives a field.
  for (Store::FieldId id = Store::Fields::kType; id <= Store::Fields::kLastStored; ++id) {
    const std::string label = table.fieldLabel(id);
    if (!label.empty() && folded(label) == name) {
      out = id;
      return true;
    }
  }
  for (const Store::RefTypeEntry& type : table.types()) {
    for (const Store::RefTypeField& field : type.fields) {
      if (!field.label.empty() && folded(field.label) == name) {
        out = field.id;
        return true;
      }
    }
  }
  return false;
}

Store::Status FieldResolver::resolve(const QueryTerm& term, FieldSelection& out) const {
  out = FieldSelection{};
  const std::wstring name = TextFold::fold(trimmed(term.fieldName), false);
  if (name == L"any field" || name == L"any field + pdf") {
    out.anyField = true;
    out.fileText = name != L"any field";
    return Store::Status::ok();
  }
  if (name == L"pdf text") {
    out.fileText = true;
    return Store::Status::ok();
  }
  Store::FieldId id = 0;
  if (!name.empty()) {
    // The defaults are consulted only when the current table has no such label. A label found
    // there whose field is not searchable therefore falls through to the structured id, not to the
    // defaults.
    if ((current_ && byLabel(*current_, name, id)) ||
        byLabel(Store::RefTypeTable::defaults(), name, id)) {
      if (isSearchable(id)) {
        out.field = id;
        return Store::Status::ok();
      }
    }
  }
  if (term.hasStructuredField) {
    // Id 0 in the structured copy stands for any field.
    if (term.structuredField == 0) {
      out.anyField = true;
      return Store::Status::ok();
    }
    if (isSearchable(static_cast<Store::FieldId>(term.structuredField))) {
      out.field = static_cast<Store::FieldId>(term.structuredField);
      return Store::Status::ok();
    }
  }
  return Store::Status::error(HVServices::kErrNoProperty,
                              "The search names the field \"" +
                                  Store::TextCodec::toUtf8(term.fieldName) +
                                  "\", which the library does not have.");
}

}  // namespace OZ::Query
