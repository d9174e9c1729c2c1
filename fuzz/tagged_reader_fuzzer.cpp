// Reads the input as a tagged file with one of the filters that come with the
// application (RIS, MEDLINE, citation-index exports, Refer, any other in its Filters
// folder), the way an import reads it: decoded with a text translation, whole and a
// piece at a time. The first byte picks the filter, the translation and the size of the
// pieces. Read in pieces, the text must give the same records and notes as read whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Every filter in the application's Filters folder: the four tagged formats it reads by
// itself first, in this order (the seeds' first bytes name them), then any other.
const std::vector<ShippedFilter>& Shipped() {
  static const std::vector<ShippedFilter> filters = [] {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(REFLOOM_FUZZ_RESOURCES) / "Filters";
    std::vector<fs::path> paths;
    for (const char* name : {"RIS", "PubMed (NLM)", "Citation Index", "Refer"})
      paths.push_back(folder / (std::string(name) + ".ozf"));
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".ozf" &&
          std::find(paths.begin(), paths.end(), entry.path()) == paths.end())
        others.push_back(entry.path());
    std::sort(others.begin(), others.end());
    paths.insert(paths.end(), others.begin(), others.end());
    std::vector<ShippedFilter> out;
    for (const fs::path& path : paths) {
      ShippedFilter f;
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
  const TaggedFilter& filter = *filters[data[0] % filters.size()].compiled;
  const auto& translations = TextDecoder::translations();
  const std::wstring& translation = translations[((data[0] >> 2) & 7) % translations.size()];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  std::wstring text;
  const bool decoded = TextDecoder::decode(bytes, translation, text).isOk();
  ImportBatch whole;
  bool readWhole = false;
  if (decoded) {
    (void)ImportFormats::sniff(text);
    const OZ::Store::Status status = TaggedReader(filter).read(text, whole);
    if (!status && status.message().empty()) FailTagged("reading failed without a word");
    readWhole = status.isOk();
  }

  // Each piece is read on threads of its own, which makes the reading slow to fuzz: a
  // quarter of the inputs are read in a few pieces too, of 16 or 256 bytes at least.
  const int pieces = (data[0] >> 5) & 7;
  if (pieces > 1) return 0;
  const std::size_t pieceSize = std::max<std::size_t>(pieces == 0 ? 16 : 256, size / 3);
  TextDecoder::Pieces source(bytes, translation, pieceSize);
  ImportBatch inPieces;
  const bool readInPieces = TaggedReader(filter).read(source, inPieces).isOk();
  if (readInPieces != readWhole) FailTagged("the text reads whole and in pieces differently");
  if (readWhole && !SameBatch(whole, inPieces))
    FailTagged("pieces and whole text read differently");
  return 0;
}
