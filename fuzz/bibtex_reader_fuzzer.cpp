// Reads the input as a BibTeX file, as an import does: text between entries, @string
// macros joined with "#", @comment and @preamble, crossref, LaTeX escapes in values and
// names. None may crash; every record made holds a field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/src/import/BibTexReader.h"
#include "engine/src/import/TextDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  using namespace OZ::Import;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::wstring text;
  if (!TextDecoder::decode(bytes, TextDecoder::kNoTranslation, text)) return 0;
  ImportBatch batch;
  if (!BibTexReader().read(text, batch).isOk()) {
    std::fprintf(stderr, "bibtex reader: reading failed without being cancelled\n");
    std::abort();
  }
  for (const auto& record : batch.records)
    if (record.fields.empty()) {
      std::fprintf(stderr, "bibtex reader: a record without fields\n");
      std::abort();
    }
  return 0;
}
