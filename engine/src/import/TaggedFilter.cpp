#include "engine/src/import/TaggedFilter.h"

#include <algorithm>
#include <cwctype>

#include "engine/src/import/FilterParamTable.h"
#include "engine/src/import/ImportText.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Import {

using Store::FieldId;
using Store::TextCodec;
using Store::TypeId;
namespace P = FilterParam;

namespace {

std::wstring upper(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

bool sameWords(std::wstring_view a, std::wstring_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

bool isTagChar(wchar_t c) {
  return std::iswalnum(c) != 0;
}

NameOptions nameOptions(const FilterDocument& doc, std::int32_t base) {
  NameOptions o;
  o.order = doc.integer(base + P::kNameOrder, 0, 1);
  o.firstNames = doc.integer(base + P::kFirstNames, 0, 1);
  o.separator = doc.integer(base + P::kNameSeparator, 0, 1);
  o.separatorText = doc.text(base + P::kNameSeparatorText);
  o.lastFirst = doc.integer(base + P::kLastFirstSeparator, 0, 1);
  o.lastFirstText = doc.text(base + P::kLastFirstSeparatorText);
  o.parentheses = doc.integer(base + P::kParentheses, 0, 1);
  o.parenthesesField = doc.integer(base + P::kParenthesesField, 0, 0);
  return o;
}

}  // namespace

TaggedFilter::TaggedFilter(const FilterDocument& doc, const Store::RefTypeTable& types)
    : authors_(nameOptions(doc, P::kAuthorNames)), editors_(nameOptions(doc, P::kEditorNames)) {
  defaultType_ = doc.integer(P::kDefaultType, 0, kGeneric);
  if (!types.byId(defaultType_)) defaultType_ = kGeneric;
  layout_ = doc.integer(P::kLayout, 0, 0);
  if (layout_ < 0 || layout_ > 4) layout_ = 0;
  firstTag_ = trimRight(doc.text(P::kFirstTag));
  lastTag_ = trimRight(doc.text(P::kLastTag));
  terminatingText_ = trim(doc.text(P::kTerminatingText));
  leadingText_ = doc.text(P::kLeadingText);
  byIndent_ = doc.integer(P::kContinuation, 0, 1) == 4;
  indent_ = doc.integer(P::kContinuationIndent, 0, 255);
  for (const auto& [key, value] : doc.values())
    if (key.id == P::kExceptionTag && !trim(value).empty()) {
      const int depth = doc.integer(P::kExceptionIndent, key.modifier, -1);
      if (depth >= 0) exceptions_[std::wstring(trimRight(value))] = depth;
    }
  sourceTag_ = trimRight(doc.text(P::kSourceTag));
  parseSource_ = doc.integer(P::kSourceParse, 0, 0) == 1;
  sourceField_ = doc.integer(P::kSourceField, 0, 0);
  marcDelimiter_ = doc.text(P::kMarcDelimiter);
  marcStartColumn_ = std::max(6, doc.integer(P::kMarcStartColumn, 0, 8));
  marcAccession_ = doc.text(P::kMarcAccession) == L"true";
  marcCodeIsData_ = doc.integer(P::kMarcFirstField, 0, 0) == 1;
  authorParentheses_ = doc.integer(P::kAuthorNames + P::kParenthesesField, 0, 0);
  editorParentheses_ = doc.integer(P::kEditorNames + P::kParenthesesField, 0, 0);
  for (const auto& [key, value] : doc.values()) {
    if (key.id == P::kFieldCase && !value.empty()) case_[key.modifier] = upper(value.substr(0, 1));
    if (key.id == P::kFieldOmit) {
      std::vector<std::wstring> entries;
      std::size_t start = 0;
      while (start < value.size()) {
        std::size_t end = value.find(L'\r', start);
        if (end == std::wstring::npos) end = value.size();
        if (end > start) entries.push_back(value.substr(start, end - start));
        start = end + 1;
      }
      if (!entries.empty()) omit_[key.modifier] = std::move(entries);
    }
  }
  addTemplates(doc, types);
  for (const std::wstring* tag : {&firstTag_, &lastTag_, &sourceTag_})
    if (!tag->empty()) tags_.insert(*tag);
  for (const auto& [tag, depth] : exceptions_)
    tags_.insert(tag);
  std::set<std::size_t> lengths;
  for (const std::wstring& tag : tags_)
    lengths.insert(tag.size());
  lengths_.assign(lengths.rbegin(), lengths.rend());
  learnShape();
}

FieldId TaggedFilter::fieldNamed(const Store::RefTypeTable& types, TypeId type,
                                 std::wstring_view name) {
  const std::string wanted = TextCodec::toUtf8(trim(name));
  auto labelled = [&](const Store::RefTypeEntry* entry) -> FieldId {
    if (!entry) return 0;
    for (const auto& f : entry->fields)
      if (sameWords(TextCodec::toWide(f.label), TextCodec::toWide(wanted))) return f.id;
    return 0;
  };
  if (FieldId id = labelled(types.byId(type))) return id;
  if (FieldId id = labelled(types.byId(kGeneric))) return id;
  for (FieldId id = Store::Fields::kFirstStored; id <= Store::Fields::kLastStored; ++id)
    if (Store::Fields::isStored(id) &&
        sameWords(TextCodec::toWide(types.fieldLabel(id)), TextCodec::toWide(wanted)))
      return id;
  return -1;
}

void TaggedFilter::addTemplates(const FilterDocument& doc, const Store::RefTypeTable& types) {
  for (TypeId type : doc.templateTypes()) {
    const Store::RefTypeEntry* entry = types.byId(type);
    for (const FilterDocument::Template& row : doc.templates(type)) {
      const std::wstring key(trimRight(row.tag));
      if (key.empty()) continue;
      tags_.insert(key);
      FieldTemplate t;
      const std::wstring& text = row.fields;
      std::wstring literal;
      std::size_t i = 0;
      bool any = false;
      while (i < text.size()) {
        const std::size_t open = text.find(L'{', i);
        const std::size_t close = open == std::wstring::npos ? open : text.find(L'}', open);
        if (open == std::wstring::npos || close == std::wstring::npos) {
          literal += text.substr(i);
          break;
        }
        literal += text.substr(i, open - i);
        const std::wstring_view name = std::wstring_view(text).substr(open + 1, close - open - 1);
        FieldId id = 0;
        if (!sameWords(name, L"IGNORE")) {
          id = fieldNamed(types, type, name);
          if (id < 0) {
            problems_.push_back("The filter's template for " + TextCodec::toUtf8(key) +
                                " names a field \"" + TextCodec::toUtf8(name) + "\" that " +
                                (entry ? entry->name : "reference type " + std::to_string(type)) +
                                " does not have; that part is not imported.");
            id = 0;
          }
        }
        if (!any)
          t.lead = literal;
        else
          t.after.push_back(literal);
        literal.clear();
        t.fields.push_back(id);
        any = true;
        i = close + 1;
      }
      if (!any) {
        // Literal text alone: the text that names this reference type.
        TypeMark mark{key, {}, type};
        std::size_t start = 0;
        while (start <= literal.size()) {
          std::size_t bar = literal.find(L'|', start);
          if (bar == std::wstring::npos) bar = literal.size();
          const std::wstring_view value =
              trim(std::wstring_view(literal).substr(start, bar - start));
          if (!value.empty()) mark.values.push_back(upper(value));
          start = bar + 1;
        }
        if (!mark.values.empty()) {
          typeMarks_.push_back(std::move(mark));
          typeTags_.insert(key);
        }
        continue;
      }
      t.after.push_back(literal);
      templates_[type][key].push_back(std::move(t));
    }
  }
}

void TaggedFilter::learnShape() {
  if (tags_.empty()) return;
  auto markChar = [](wchar_t c) { return !isTagChar(c); };
  std::wstring lead = *tags_.begin();
  std::wstring tail = lead;
  for (const std::wstring& tag : tags_) {
    std::size_t n = 0;
    while (n < lead.size() && n < tag.size() && lead[n] == tag[n] && markChar(tag[n]))
      ++n;
    lead.resize(n);
    std::size_t m = 0;
    while (m < tail.size() && m < tag.size() &&
           tail[tail.size() - 1 - m] == tag[tag.size() - 1 - m] &&
           markChar(tag[tag.size() - 1 - m]))
      ++m;
    tail = tail.substr(tail.size() - m);
  }
  // Padding blanks belong to the name ("AU  -" has the name "AU  " when "PMID-" is a tag).
  while (!tail.empty() && tail.front() == L' ')
    tail.erase(0, 1);
  shapeLead_ = lead;
  shapeTail_ = tail;
  for (const std::wstring& tag : tags_) {
    if (tag.size() < lead.size() + tail.size()) continue;
    const std::wstring name = tag.substr(lead.size(), tag.size() - lead.size() - tail.size());
    if (name.empty()) continue;
    shapeLengths_.insert(name.size());
    for (wchar_t c : name)
      if (std::iswlower(c)) shapeUpper_ = false;
  }
}

const std::wstring* TaggedFilter::matchTag(std::wstring_view line, std::wstring_view& data) const {
  for (std::size_t length : lengths_) {
    if (line.size() < length) continue;
    const auto found = tags_.find(line.substr(0, length));
    if (found == tags_.end()) continue;
    const std::wstring& key = *found;
    if (line.size() > length && isTagChar(key.back()) && !std::iswspace(line[length])) continue;
    if (marc() && line.size() >= static_cast<std::size_t>(marcStartColumn_ - 1))
      data = line.substr(static_cast<std::size_t>(marcStartColumn_ - 1));
    else
      data = line.substr(length);
    data = trim(data);
    // The blanks and the mark that end a tag ("  - ") are not part of its text.
    if (!data.empty() && data.front() == L'-' && key.back() != L'-') {
      std::wstring_view rest = data.substr(1);
      if (rest.empty() || std::iswspace(rest.front())) data = trim(rest);
    }
    return &key;
  }
  return nullptr;
}

bool TaggedFilter::looksLikeTag(std::wstring_view line, std::wstring& tag) const {
  if (shapeLengths_.empty() || line.substr(0, shapeLead_.size()) != shapeLead_) return false;
  for (std::size_t length : shapeLengths_) {
    const std::size_t end = shapeLead_.size() + length;
    if (line.size() < end) continue;
    const std::wstring_view name = line.substr(shapeLead_.size(), length);
    if (!isTagChar(name.front())) continue;
    bool ok = true;
    bool padding = false;
    for (wchar_t c : name) {
      if (c == L' ') {
        padding = true;
      } else if (padding || !isTagChar(c) || (shapeUpper_ && std::iswlower(c))) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    std::wstring_view rest = line.substr(end);
    const std::wstring_view tail = trimRight(shapeTail_);
    if (rest.substr(0, tail.size()) != tail) {
      // Blank padding before the tail: "AU  -" against the tail "-".
      std::wstring_view padded = rest;
      while (!padded.empty() && padded.front() == L' ')
        padded.remove_prefix(1);
      if (tail.empty() || padded.substr(0, tail.size()) != tail) continue;
      rest = padded;
    }
    rest.remove_prefix(tail.size());
    if (!rest.empty() && !std::iswspace(rest.front()) && (tail.empty() || isTagChar(tail.back())))
      continue;
    tag = std::wstring(trimRight(line.substr(0, end)));
    return true;
  }
  return false;
}

const std::vector<FieldTemplate>* TaggedFilter::templatesFor(TypeId type,
                                                             const std::wstring& key) const {
  for (TypeId t : {type, kGeneric}) {
    auto byType = templates_.find(t);
    if (byType == templates_.end()) continue;
    auto it = byType->second.find(key);
    if (it != byType->second.end()) return &it->second;
  }
  return nullptr;
}

TypeId TaggedFilter::typeFor(const std::wstring& key, std::wstring_view value) const {
  const std::wstring wanted = upper(trim(value));
  for (const TypeMark& mark : typeMarks_)
    if (mark.key == key)
      for (const std::wstring& v : mark.values)
        if (v == wanted) return mark.type;
  return 0;
}

int TaggedFilter::indentFor(const std::wstring& key) const {
  auto it = exceptions_.find(key);
  return it == exceptions_.end() ? indent_ : it->second;
}

}  // namespace OZ::Import
