#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/Status.h"

namespace OZ::Remote {

// How the bytes of a record's values are read.
enum class MarcEncoding {
  kAutomatic,  // MARC 21: the leader says UTF-8 or MARC-8; UNIMARC: field 100 says
  kUtf8,
  kMarc8,
  kLatin1,
  kCp1252,
};
MarcEncoding marcEncodingNamed(std::wstring_view name);

enum class MarcFlavour { kMarc21, kUnimarc };

struct MarcSubfield {
  char code = 0;
  std::wstring text;
};

struct MarcField {
  std::string tag;
  char ind1 = ' ';
  char ind2 = ' ';
  std::wstring control;  // fields 001 to 009
  std::vector<MarcSubfield> subfields;

  // The first subfield of the code; empty when none.
  std::wstring first(char code) const;
};

// A record of the exchange format (ISO 2709), its values decoded to Unicode (NFC).
struct MarcRecord {
  std::string leader;
  std::vector<MarcField> fields;

  static std::optional<MarcRecord> parse(std::string_view bytes, MarcFlavour flavour,
                                         MarcEncoding encoding, std::string* error = nullptr);
  std::vector<const MarcField*> all(std::string_view tag) const;
  const MarcField* find(std::string_view tag) const;
};

// MARC-8 (basic and extended Latin, with its combining marks before the letter) to
// Unicode; characters of other sets become U+FFFD.
std::wstring marc8ToWide(std::string_view bytes);

// A catalogue record as a reference: book, book section or journal article, with
// its authors, titles, imprint, identifiers (ISBN, ISSN, DOI), pages and subjects.
Store::RecordData marcToReference(const MarcRecord& record, MarcFlavour flavour);

// A plain text record (SUTRS): "Label: value" lines where the catalogue sends them;
// the whole text goes to the notes when no line can be placed.
Store::RecordData sutrsToReference(std::string_view text);

}  // namespace OZ::Remote
