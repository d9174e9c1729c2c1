/*
 * Reads, writes, queries and edits the table of reference types, lists and their fields. Parsing
 * is driven by Expat: the start and end handlers share a TableReader, which tracks the open
 * elements and fills a fresh table that replaces the caller's only once the whole text has passed.
 * A field without a label of its own takes the one from the catalogue, so the catalogue must come
 * first in the text, and writing keeps that order. The shipped defaults go through the same parser
 * and answer the questions about default names and labels.
 */
#include "engine/src/storage/RefTypeTable.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>

#include "HVServices/RefTypeIds.h"
#include "engine/src/storage/DefaultRefTypeTable.h"
#include "engine/src/storage/ExpatText.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/XmlEscaping.h"

namespace OZ::Store {

namespace {

// The whole text must be a number: "12" passes, while "", "12x", " 12" and values beyond 32 bits
// fail. A minus sign is accepted, so callers check the range themselves.
bool parseInt(const std::string& text, std::int32_t& out) {
  if (text.empty()) return false;
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end;
}

// Apostrophes stay as they are: every attribute value is quoted with '"'.
std::string escape(std::string_view text) {
  return pf::xmlEscaped(text, pf::XmlApostrophe::kLiteral);
}

// The elements the reader looks at; any other is kOther and passed over.
enum class TableElement : std::uint8_t { kRoot, kFields, kType, kList, kField, kOther };

// Whether an element or attribute name is this ASCII name, without making a string of it:
// a table has thousands of them.
bool xmlNameIs(const XML_Char* name, std::string_view ascii) {
  // A shorter name differs at its terminating zero, so the loop never reads past its end. The
  // check after the loop turns down longer names: "fields" is not "field".
  std::size_t i = 0;
  for (; i < ascii.size(); ++i)
    if (name[i] != static_cast<XML_Char>(static_cast<unsigned char>(ascii[i]))) return false;
  return name[i] == 0;
}

TableElement elementNamed(const XML_Char* name) {
  if (xmlNameIs(name, "field")) return TableElement::kField;
  if (xmlNameIs(name, "type")) return TableElement::kType;
  if (xmlNameIs(name, "list")) return TableElement::kList;
  if (xmlNameIs(name, "fields")) return TableElement::kFields;
  if (xmlNameIs(name, "reference-types")) return TableElement::kRoot;
  return TableElement::kOther;
}

// State shared by the two handlers during one parse. The pointers lead into the table that parse()
// is building, so the reader must not outlive it.
struct TableReader {
  RefTypeTable* table = nullptr;
  std::vector<RefTypeField>* catalogue = nullptr;
  std::vector<RefTypeEntry>* types = nullptr;
  std::vector<RefTypeEntry>* lists = nullptr;
  // The open elements from the root down to the current one, unknown ones included, so that the
  // last entry is the parent of the next start tag.
  std::vector<TableElement> path;
  // The open type or list that receives fields. It points into a vector, and stays valid because
  // that vector grows only when the next entry starts, which sets the pointer anew.
  RefTypeEntry* current = nullptr;
  std::string error;
  std::int16_t errorCode = HVServices::kErrDatabaseDamaged;
  bool sawRoot = false;
  XML_Parser parser = nullptr;

  void fail(const std::string& what, std::int16_t code = HVServices::kErrDatabaseDamaged) {
    // The first error wins: Expat may still deliver a callback after being stopped, and that must
    // not replace the real cause.
    if (error.empty()) {
      error = what + " (line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
      errorCode = code;
    }
    XML_StopParser(parser, XML_FALSE);
  }
};

// Expat passes names and values in turn, ended by a null pointer. The found flag tells a missing
// attribute from an empty one, which the returned text alone cannot do.
std::string attribute(const XML_Char** atts, const char* name, bool& found) {
  found = false;
  for (int i = 0; atts[i]; i += 2) {
    if (xmlNameIs(atts[i], name)) {
      found = true;
      return fromXml(atts[i + 1]);
    }
  }
  return {};
}

// Decides by the element and its parent together: a "field" under "fields" goes to the catalogue,
// one under a type or list goes to that entry. Each failure returns at once, since stopping the
// parser does not leave the handler.
void XMLCALL onTableStart(void* data, const XML_Char* rawName, const XML_Char** atts) {
  auto& r = *static_cast<TableReader*>(data);
  const TableElement element = elementNamed(rawName);
  const TableElement parent = r.path.empty() ? TableElement::kOther : r.path.back();
  // Pushed before any check, so a depth of 1 means the root and onTableEnd can pop exactly one
  // entry for each element.
  r.path.push_back(element);
  bool found = false;
  if (r.path.size() == 1) {
    if (element != TableElement::kRoot) return r.fail("The root element is not <reference-types>");
    r.sawRoot = true;
    std::int32_t version = 0;
    // A missing version reads as empty text, which parseInt refuses, so it fails just like a
    // malformed one.
    if (!parseInt(attribute(atts, "version", found), version) || version < 1)
      return r.fail("The table has no valid version");
    // A higher version gets its own error code, so callers can tell a table that is too new from a
    // damaged one.
    if (version > RefTypeTable::kFormatVersion)
      return r.fail("The table was written by a newer version",
                    HVServices::kErrVersionNotSupported);
    return;
  }
  if (parent == TableElement::kRoot &&
      (element == TableElement::kType || element == TableElement::kList)) {
    const std::string name = element == TableElement::kList ? "list" : "type";
    RefTypeEntry entry;
    entry.isList = element == TableElement::kList;
    if (!parseInt(attribute(atts, "id", found), entry.id) || entry.id < 0)
      return r.fail("A <" + name + "> has no valid id");
    entry.name = attribute(atts, "name", found);
    if (!found) return r.fail("A <" + name + "> has no name");
    if (!entry.isList) {
      const std::string local = attribute(atts, "local", found);
      // A type may leave out "local" and keep the default number, but one that is present has to
      // parse: local="" is an error.
      if (found && !parseInt(local, entry.localNumber))
        return r.fail("A <type> has a bad local number");
    }
    auto& target = entry.isList ? *r.lists : *r.types;
    target.push_back(std::move(entry));
    // Taken after the push, because growing the vector may move its entries.
    r.current = &target.back();
    return;
  }
  if (element == TableElement::kField &&
      (parent == TableElement::kFields || parent == TableElement::kType ||
       parent == TableElement::kList)) {
    RefTypeField field;
    if (!parseInt(attribute(atts, "id", found), field.id) || field.id <= 0)
      return r.fail("A <field> has no valid id");
    field.label = attribute(atts, "label", found);
    if (parent == TableElement::kFields) {
      if (!found) return r.fail("A catalogue <field> has no label");
      r.catalogue->push_back(std::move(field));
      return;
    }
    if (!r.current) return r.fail("A <field> is outside a type");
    // Without a label the catalogue decides: if it lists id 7 as "Pages", a bare field 7 in a type
    // becomes "Pages". An explicit label is kept even if it is empty or the catalogue does not
    // know the id.
    if (!found) {
      auto it = std::find_if(r.catalogue->begin(), r.catalogue->end(),
                             [&](const RefTypeField& f) { return f.id == field.id; });
      if (it == r.catalogue->end())
        return r.fail("Field " + std::to_string(field.id) + " has no label");
      field.label = it->label;
    }
    // Each id may occur once per entry, since field(), nextField() and setFieldLabel() stop at the
    // first match.
    if (r.current->field(field.id))
      return r.fail("Field " + std::to_string(field.id) + " is listed twice in " + r.current->name);
    r.current->fields.push_back(std::move(field));
    return;
  }
  // Elements of later versions of the format are passed over.
}

void XMLCALL onTableEnd(void* data, const XML_Char*) {
  auto& r = *static_cast<TableReader*>(data);
  if (!r.path.empty()) {
    // Once the entry is closed, a stray field can no longer be added to it.
    if (r.path.back() == TableElement::kType || r.path.back() == TableElement::kList)
      r.current = nullptr;
    r.path.pop_back();
  }
}

}  // namespace

const RefTypeField* RefTypeEntry::field(FieldId fieldId) const {
  for (const auto& f : fields)
    if (f.id == fieldId) return &f;
  return nullptr;
}

// Gives 0 for the last field as well as for one the entry does not hold; 0 is never a parsed field
// id, as the reader demands ids above 0. Writing the bound as i + 1 keeps an empty list from
// wrapping below zero.
FieldId RefTypeEntry::nextField(FieldId fieldId) const {
  for (std::size_t i = 0; i + 1 < fields.size(); ++i)
    if (fields[i].id == fieldId) return fields[i + 1].id;
  return 0;
}

std::string_view RefTypeTable::defaultXml() {
  return DefaultRefTypeTable::text();
}

const RefTypeTable& RefTypeTable::defaults() {
  // Parsed on the first call and kept for the life of the program, so references and pointers into
  // it stay valid. The language makes this initialization safe when several threads call at once.
  static const RefTypeTable table = [] {
    RefTypeTable t;
    // The shipped table is checked by the tests; it always parses.
    (void)parse(defaultXml(), t);
    return t;
  }();
  return table;
}

Status RefTypeTable::parse(std::string_view xml, RefTypeTable& out) {
  // Everything is built here and moved to out at the very end, so a failed parse leaves out
  // unchanged.
  RefTypeTable table;
  TableReader reader;
  reader.table = &table;
  reader.catalogue = &table.catalogue_;
  reader.types = &table.types_;
  reader.lists = &table.lists_;
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate(nullptr), &XML_ParserFree);
  if (!parser) return Status::error(HVServices::kErrMemory, "Out of memory.");
  reader.parser = parser.get();
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), onTableStart, onTableEnd);
  // No external entities, ever: a table file names nothing outside itself.
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  const auto status = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE);
  // Asked before Expat's status: when a handler stops the parser, XML_Parse fails too, but only
  // with a general "aborted" message.
  if (!reader.error.empty())
    return Status::error(reader.errorCode,
                         "The reference-type table cannot be read: " + reader.error + ".");
  if (status != XML_STATUS_OK)
    return Status::error(HVServices::kErrDatabaseDamaged,
                         std::string("The reference-type table cannot be read: ") +
                             std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                             " (line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) +
                             ").");
  // Lists alone are not enough; a table needs at least one type.
  if (!reader.sawRoot || table.types_.empty())
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "The reference-type table holds no reference types.");
  // Types and lists share one set of ids because byId() searches both: a list with the id of a
  // type could never be reached by it.
  std::set<std::int32_t> ids;
  for (const auto* group : {&table.types_, &table.lists_})
    for (const auto& entry : *group)
      if (!ids.insert(entry.id).second)
        return Status::error(
            HVServices::kErrDatabaseDamaged,
            "The reference-type table uses the id " + std::to_string(entry.id) + " twice.");
  out = std::move(table);
  return Status::ok();
}

// Writes the form that parse() reads, with the catalogue ahead of the entries, because labels left
// out below are looked up there while reading.
std::string RefTypeTable::toXml() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<reference-types version=\"" +
                    std::to_string(kFormatVersion) + "\">\n  <fields>\n";
  for (const auto& f : catalogue_)
    out += "    <field id=\"" + std::to_string(f.id) + "\" label=\"" + escape(f.label) + "\"/>\n";
  out += "  </fields>\n";
  auto writeEntry = [&](const RefTypeEntry& e) {
    const char* tag = e.isList ? "list" : "type";
    out += std::string("  <") + tag + " id=\"" + std::to_string(e.id) + "\"";
    // A negative local number stands for none and is left out.
    if (!e.isList && e.localNumber >= 0) out += " local=\"" + std::to_string(e.localNumber) + "\"";
    out += " name=\"" + escape(e.name) + "\">\n";
    for (const auto& f : e.fields) {
      out += "    <field id=\"" + std::to_string(f.id) + "\"";
      // Only a label that differs from the catalogue's is written. With "Pages" in the catalogue,
      // a type's "Pages" is omitted and its "Page Range" is kept.
      if (f.label != fieldLabel(f.id)) out += " label=\"" + escape(f.label) + "\"";
      out += "/>\n";
    }
    out += std::string("  </") + tag + ">\n";
  };
  for (const auto& t : types_)
    writeEntry(t);
  for (const auto& l : lists_)
    writeEntry(l);
  out += "</reference-types>\n";
  return out;
}

// Counts types only, in table order; an index past the end gives null, so a caller can step up
// from 0 until then.
const RefTypeEntry* RefTypeTable::typeAt(std::size_t index) const {
  return index < types_.size() ? &types_[index] : nullptr;
}

const RefTypeEntry* RefTypeTable::byId(std::int32_t id) const {
  for (const auto* group : {&types_, &lists_})
    for (const auto& e : *group)
      if (e.id == id) return &e;
  return nullptr;
}

RefTypeEntry* RefTypeTable::find(std::int32_t id) {
  // Casting const away is sound here because this method runs only on a table that is itself not
  // const.
  return const_cast<RefTypeEntry*>(std::as_const(*this).byId(id));
}

const RefTypeEntry* RefTypeTable::byName(std::string_view name) const {
  // Lists come before types, the reverse of byId(): names are not checked for duplicates, so a
  // list wins over a type of the same name.
  for (const auto* group : {&lists_, &types_})
    for (const auto& e : *group)
      if (e.name == name) return &e;
  return nullptr;
}

std::string RefTypeTable::fieldLabel(FieldId id) const {
  for (const auto& f : catalogue_)
    if (f.id == id) return f.label;
  return {};
}

// Works for lists as well as types, since find() covers both.
Status RefTypeTable::setName(std::int32_t id, std::string_view name) {
  RefTypeEntry* entry = find(id);
  if (!entry)
    return Status::error(HVServices::kErrNoProperty,
                         "There is no reference type " + std::to_string(id) + ".");
  entry->name = TextCodec::toUtf8FromCaller(name);
  return Status::ok();
}

// One call renames, removes or adds a field: an empty label removes it, a known field gets the new
// label, and any other is inserted. The label applies to this entry alone; the catalogue stays as
// it is.
Status RefTypeTable::setFieldLabel(std::int32_t id, FieldId fieldId, std::string_view label) {
  RefTypeEntry* entry = find(id);
  if (!entry)
    return Status::error(HVServices::kErrNoProperty,
                         "There is no reference type " + std::to_string(id) + ".");
  auto it = std::find_if(entry->fields.begin(), entry->fields.end(),
                         [&](const RefTypeField& f) { return f.id == fieldId; });
  if (label.empty()) {
    // Removing a field the entry does not have counts as success.
    if (it != entry->fields.end()) entry->fields.erase(it);
    return Status::ok();
  }
  if (it != entry->fields.end()) {
    it->label = TextCodec::toUtf8FromCaller(label);
    return Status::ok();
  }
  // Only fields with a label in the catalogue can be added, whatever label the caller brings.
  if (fieldLabel(fieldId).empty())
    return Status::error(HVServices::kErrMemory,
                         "There is no field " + std::to_string(fieldId) + ".");
  // A new field goes where the generic type has it.
  const RefTypeEntry* generic = byId(HVServices::RefTypes::kGeneric);
  // The new field goes before the first one that stands later in the generic type. With generic
  // fields 1, 2, 3, 4 and an entry holding 1, 4, adding 3 gives order 2; field 1 has position 0,
  // field 4 has position 3, so the result is 1, 3, 4. A field the generic type lacks counts as
  // past its end: as the new field it is appended, and as an existing one it stays behind a new
  // field the generic type knows.
  std::size_t insertAt = entry->fields.size();
  if (generic) {
    std::size_t order = 0;
    for (; order < generic->fields.size() && generic->fields[order].id != fieldId; ++order) {
    }
    for (std::size_t i = 0; i < entry->fields.size(); ++i) {
      std::size_t pos = 0;
      while (pos < generic->fields.size() && generic->fields[pos].id != entry->fields[i].id)
        ++pos;
      if (pos > order) {
        insertAt = i;
        break;
      }
    }
  }
  entry->fields.insert(entry->fields.begin() + static_cast<std::ptrdiff_t>(insertAt),
                       RefTypeField{fieldId, TextCodec::toUtf8FromCaller(label)});
  return Status::ok();
}

Status RefTypeTable::defaultName(std::int32_t id, std::string& out) {
  const RefTypeEntry* entry = defaults().byId(id);
  if (!entry)
    return Status::error(HVServices::kErrNoProperty,
                         "There is no reference type " + std::to_string(id) + ".");
  out = entry->name;
  return Status::ok();
}

// The type's own default label comes first, then the general one of the default catalogue, so a
// label is also found for a field that the type does not show.
Status RefTypeTable::defaultFieldLabel(std::int32_t id, FieldId fieldId, std::string& out) {
  const RefTypeEntry* entry = defaults().byId(id);
  if (!entry)
    return Status::error(HVServices::kErrNoProperty,
                         "There is no reference type " + std::to_string(id) + ".");
  if (const RefTypeField* f = entry->field(fieldId)) {
    out = f->label;
    return Status::ok();
  }
  out = defaults().fieldLabel(fieldId);
  if (out.empty())
    return Status::error(HVServices::kErrMemory,
                         "There is no field " + std::to_string(fieldId) + ".");
  return Status::ok();
}

// Searches types only and gives the first match in table order, or -1 when there is none.
std::int32_t RefTypeTable::localToGlobal(std::int32_t local) const {
  for (const auto& t : types_)
    if (t.localNumber == local) return t.id;
  return -1;
}

// A list's id gives -1 just as an unknown id does, because only types are searched.
std::int32_t RefTypeTable::globalToLocal(std::int32_t global) const {
  for (const auto& t : types_)
    if (t.id == global) return t.localNumber;
  return -1;
}

}  // namespace OZ::Store
