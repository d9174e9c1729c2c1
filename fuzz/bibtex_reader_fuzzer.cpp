// Reads the input as a BibTeX file, as an import does: text between entries, @string
// macros joined with "#", @comment and @preamble, crossref, LaTeX escapes in values and
// names. None may crash; a file that cannot be read says why, and every record made
// holds a field.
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
  const OZ::Store::Status status = BibTexReader().read(text, batch);
  if (!status) {
    if (status.message().empty()) {
      std::fprintf(stderr, "bibtex reader: reading failed without a word\n");
      std::abort();
    }
    return 0;
  }
  for (const auto& record : batch.records)
    if (record.fields.empty()) {
      std::fprintf(stderr, "bibtex reader: a record without fields\n");
      std::abort();
    }
  return 0;
}
