#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {

// The engine's record XML: root "record" with one element per field (styled
// text as plain text and "style" elements), multi-value fields as one child
// per line, "ref-type" with the type's name, and the record's key in its
// library under "foreign-keys".
class RecordXml {
 public:
  struct Identity {
    RecNo recno = 0;        // written as "rec-number" and as the key text; 0: neither
    std::string libraryId;  // "db-id" of the key
    std::string typeName;   // "name" of "ref-type"
  };

  // Whether the format holds a field; the others a record XML leaves out.
  static bool carries(FieldId id);

  // Makes a record what writing it and reading it back would make of it, without
  // the text: fields the format leaves out go, and so do the record's number, key
  // and dates; characters XML cannot carry become spaces, empty lines of a
  // multi-value field go, and style runs keep what their elements hold.
  static void carry(RecordData& record);

  // One "record" element, without declaration.
  static std::string write(const RecordData& record, const Identity& identity);
  // The same at the end of out: for writing many records into one text.
  static void append(std::string& out, const RecordData& record, const Identity& identity);
  // Wrapped as a record list: "<xml><records>…</records></xml>", with the XML
  // declaration in front when asked.
  static std::string wrap(const std::string& records, bool declaration);

  // Reads the first "record" element of a text (bare or wrapped). Fields not
  // in the format are skipped; a key of app "OZ" fills the foreign key.
  static Status read(std::string_view xml, RecordData& out);
  // Reads every "record" element of a text in order, handing each to `each`; a
  // failure of `each` stops the reading and is the answer.
  static Status readEach(std::string_view xml, const std::function<Status(RecordData&)>& each);
};

}  // namespace OZ::Store
