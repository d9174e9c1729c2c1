// Reads the input as a tagged file with one of the filters that come with the
// application (RIS, MEDLINE, citation-index exports, Refer), the way an import reads it:
// decoded with a text translation, a piece at a time. The first byte picks the filter,
// the translation and the size of the pieces. Read whole instead, the same text must give
// the same records and notes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/import/FilterFile.h"
#include "engine/src/import/ImportFormats.h"
#include "engine/src/import/TaggedFilter.h"
#include "engine/src/import/TaggedReader.h"
#include "engine/src/import/TextDecoder.h"
#include "engine/src/storage/RefTypeTable.h"

namespace {

using namespace OZ::Import;

[[noreturn]] void FailTagged(const char* what) {
  std::fprintf(stderr, "tagged reader: %s\n", what);
  std::abort();
}

struct ShippedFilter {
  FilterDocument document;
  std::unique_ptr<TaggedFilter> compiled;
};

const std::vector<ShippedFilter>& Shipped() {
  static const std::vector<ShippedFilter> filters = [] {
    std::vector<ShippedFilter> out;
    for (const char* name : {"RIS", "PubMed (NLM)", "Citation Index", "Refer"}) {
      ShippedFilter f;
      const std::string path = std::string(REFLOOM_FUZZ_RESOURCES) + "/Filters/" + name + ".ozf";
      if (!FilterFile::read(path, f.document)) FailTagged("a shipped filter does not read");
      f.compiled = std::make_unique<TaggedFilter>(f.document, OZ::Store::RefTypeTable::defaults());
      if (!f.compiled->hasTags()) FailTagged("a shipped filter has no tags");
      out.push_back(std::move(f));
    }
    return out;
  }();
  return filters;
}

bool SameBatch(const ImportBatch& a, const ImportBatch& b) {
  if (a.notes != b.notes || a.records.size() != b.records.size()) return false;
  for (std::size_t i = 0; i < a.records.size(); ++i)
    if (a.records[i].refType != b.records[i].refType || a.records[i].fields != b.records[i].fields)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const auto& filters = Shipped();
  const TaggedFilter& filter = *filters[data[0] & 3].compiled;
  const auto& translations = TextDecoder::translations();
  const std::wstring& translation = translations[((data[0] >> 2) & 7) % translations.size()];
  // Each piece is read on threads of its own: a few pieces are enough to cut records.
  const std::size_t pieceSize = std::max(std::size_t{16} << ((data[0] >> 5) & 7), size / 4);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TextDecoder::Pieces pieces(bytes, translation, pieceSize);
  ImportBatch inPieces;
  const bool readInPieces = TaggedReader(filter).read(pieces, inPieces).isOk();

  std::wstring text;
  if (!TextDecoder::decode(bytes, translation, text)) {
    if (readInPieces) FailTagged("text read in pieces does not decode whole");
    return 0;
  }
  (void)ImportFormats::sniff(text);
  ImportBatch whole;
  if (!TaggedReader(filter).read(text, whole).isOk()) FailTagged("reading whole text failed");
  if (!readInPieces) FailTagged("text read whole does not read in pieces");
  if (!SameBatch(whole, inPieces)) FailTagged("pieces and whole text read differently");
  return 0;
}
