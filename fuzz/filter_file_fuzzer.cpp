// Reads the input as an import filter or connection file (the root element says which).
// A file that reads is written, and the written file must read and be written again byte
// for byte the same. A filter is then made ready for reading and reads a tagged text: the
// part of the input after its first zero byte, or a sample of every shipped format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/src/import/FilterDocument.h"
#include "engine/src/import/FilterFile.h"
#include "engine/src/import/TaggedFilter.h"
#include "engine/src/import/TaggedReader.h"
#include "engine/src/storage/RefTypeTable.h"
#include "engine/src/storage/TextCodec.h"

namespace {

using namespace OZ::Import;

[[noreturn]] void FailFilter(const char* what) {
  std::fprintf(stderr, "filter file: %s\n", what);
  std::abort();
}

constexpr std::wstring_view kSample =
    L"TY  - JOUR\nAU  - Okafor, Chidi\nTI  - Tides\nPY  - 2019\nSP  - 1\nEP  - 9\nER  - \n\n"
    L"PMID- 101\nTI  - Salt marshes\n      and seas\nAU  - Brennan A\nDP  - 2022 Mar\n"
    L"SO  - Estuar Res. 2022;15(3):201-19.\n\n"
    L"FN Export\nPT J\nAU Lindqvist, M\nTI Deltas\n   in motion\nPY 2018\nER\nEF\n"
    L"%0 Journal Article\n%A Marchetti, Giulia\n%T Rivers\n%D 2018\n%P 33-58\n\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string_view file = input.substr(0, zero);

  FilterDocument document;
  if (!FilterFile::parse(file, document)) return 0;
  const std::string written = FilterFile::write(document);
  FilterDocument again;
  if (!FilterFile::parse(written, again)) FailFilter("a written file does not read");
  if (again.kind() != document.kind()) FailFilter("a written file changed its kind");
  if (FilterFile::write(again) != written) FailFilter("a file read and written again changed");

  for (const std::int32_t type : document.templateTypes())
    (void)document.templates(type);
  (void)document.displayName();
  if (document.kind() != FilterDocument::Kind::kFilter) return 0;

  const TaggedFilter filter(document, OZ::Store::RefTypeTable::defaults());
  if (!filter.hasTags()) return 0;
  std::wstring text;
  if (zero == std::string_view::npos)
    text = kSample;
  else
    OZ::Store::TextCodec::toWide(input.substr(zero + 1), text);
  ImportBatch batch;
  if (!TaggedReader(filter).read(text, batch).isOk()) FailFilter("reading failed");
  return 0;
}
