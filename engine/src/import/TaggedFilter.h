#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HVServices/RefTypeIds.h"
#include "engine/src/import/FilterDocument.h"
#include "engine/src/import/NameParser.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RefTypeTable.h"

namespace OZ::Import {

// A field template made ready for splitting a tag's text. The text between two
// fields is the separator that ends the first; text before the first field is the
// joint used when the field already has a value ("-{Pages}" after a start page).
struct FieldTemplate {
  std::wstring lead;
  std::vector<Store::FieldId> fields;  // 0 for "{IGNORE}"
  std::vector<std::wstring> after;     // the literal after each field ("" at the end)
};

// A filter's settings made ready for reading tagged text.
//
// Tags are compared without their trailing blanks, so "ER  - " also matches a
// line "ER  -". A line starts with a tag when the tag is followed by a blank, the
// end of the line, or the tag itself ends in punctuation. Lines shaped like the
// filter's tags but not among them are unknown tags.
//
// A template of literal text alone ("JOUR", or "BOOK|EBOOK") names the reference
// type of records whose line with that tag holds that text. A reference type's
// tags that it has no template for are read with the templates of the generic type
// (13), so a filter lists the tags every type shares only once.
class TaggedFilter {
 public:
  static constexpr Store::TypeId kGeneric = HVServices::RefTypes::kGeneric;

  TaggedFilter(const FilterDocument& document, const Store::RefTypeTable& types);

  // Problems of the filter itself, for the import's notes.
  const std::vector<std::string>& problems() const { return problems_; }
  bool hasTags() const { return !tags_.empty(); }

  // The known tag a line starts with (its key, which lives as long as the filter) and
  // the text after it; null when the line starts with none.
  const std::wstring* matchTag(std::wstring_view line, std::wstring_view& data) const;
  // A line shaped like a tag of this filter that none of its tags matches.
  bool looksLikeTag(std::wstring_view line, std::wstring& tag) const;

  const std::vector<FieldTemplate>* templatesFor(Store::TypeId type, const std::wstring& key) const;
  bool isTypeTag(const std::wstring& key) const { return typeTags_.count(key) > 0; }
  // The type a line of a type tag names; 0 when none.
  Store::TypeId typeFor(const std::wstring& key, std::wstring_view value) const;
  Store::TypeId defaultType() const { return defaultType_; }

  // Record layout: 0 blank lines, 1 terminating text, 2 a repeat of the first tag,
  // 3 first and last tag, 4 leading text.
  int layout() const { return layout_; }
  const std::wstring& firstTag() const { return firstTag_; }
  const std::wstring& lastTag() const { return lastTag_; }
  const std::wstring& terminatingText() const { return terminatingText_; }
  const std::wstring& leadingText() const { return leadingText_; }

  // Continuation lines: by indentation, how deep (255 any depth), exceptions by tag.
  bool continuationByIndent() const { return byIndent_; }
  int indentFor(const std::wstring& key) const;

  const std::wstring& sourceTag() const { return sourceTag_; }
  bool parseSource() const { return parseSource_; }
  Store::FieldId sourceField() const { return sourceField_; }

  bool marc() const { return !marcDelimiter_.empty(); }
  const std::wstring& marcDelimiter() const { return marcDelimiter_; }
  int marcStartColumn() const { return marcStartColumn_; }
  bool marcAccession() const { return marcAccession_; }
  bool marcCodeIsData() const { return marcCodeIsData_; }

  const NameParser& authorNames() const { return authors_; }
  const NameParser& editorNames() const { return editors_; }
  Store::FieldId authorParenthesesField() const { return authorParentheses_; }
  Store::FieldId editorParenthesesField() const { return editorParentheses_; }

  // Field editing: the case code ("H", "S", "L", "D" or empty) and the omit list.
  const std::map<Store::FieldId, std::wstring>& fieldCase() const { return case_; }
  const std::map<Store::FieldId, std::vector<std::wstring>>& fieldOmit() const { return omit_; }

 private:
  void addTemplates(const FilterDocument& document, const Store::RefTypeTable& types);
  Store::FieldId fieldNamed(const Store::RefTypeTable& types, Store::TypeId type,
                            std::wstring_view name);
  void learnShape();

  std::vector<std::string> problems_;
  std::set<std::wstring, std::less<>> tags_;  // keys of every tag the filter knows
  std::vector<std::size_t> lengths_;          // their lengths, longest first
  std::map<Store::TypeId, std::unordered_map<std::wstring, std::vector<FieldTemplate>>> templates_;
  struct TypeMark {
    std::wstring key;
    std::vector<std::wstring> values;  // upper case
    Store::TypeId type;
  };
  std::vector<TypeMark> typeMarks_;
  std::set<std::wstring> typeTags_;
  Store::TypeId defaultType_ = kGeneric;

  // The shape of tags: a common leading mark, the lengths of the names, a common tail.
  std::wstring shapeLead_, shapeTail_;
  std::set<std::size_t> shapeLengths_;
  bool shapeUpper_ = true;

  int layout_ = 0;
  std::wstring firstTag_, lastTag_, terminatingText_, leadingText_;
  bool byIndent_ = false;
  int indent_ = 255;
  std::unordered_map<std::wstring, int> exceptions_;
  std::wstring sourceTag_;
  bool parseSource_ = false;
  Store::FieldId sourceField_ = 0;
  std::wstring marcDelimiter_;
  int marcStartColumn_ = 8;
  bool marcAccession_ = false;
  bool marcCodeIsData_ = false;
  NameParser authors_, editors_;
  Store::FieldId authorParentheses_ = 0, editorParentheses_ = 0;
  std::map<Store::FieldId, std::wstring> case_;
  std::map<Store::FieldId, std::vector<std::wstring>> omit_;
};

}  // namespace OZ::Import
