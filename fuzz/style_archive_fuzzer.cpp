// Reads the input as an output style file (a tagged archive). Whatever reads must write
// and read back, and the style read a second time must equal the first one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "formats/stylefile/StyleFile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "style archive: %s\n", what);
  std::abort();
}

bool Read(const std::string& bytes, Ovalith::BibStyleRec& style) {
  std::istringstream in(bytes, std::ios::binary);
  try {
    Ovalith::StyleFile::Read(in, style, Ovalith::StyleFile::Codes::kAny);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Ovalith::BibStyleRec first;
  if (!Read(input, first)) return 0;
  if (!first.info.comments.StyleRunsAreValid()) Fail("loaded runs are not valid");

  const std::string written = Ovalith::StyleFile::ToBytes(first);
  Ovalith::BibStyleRec second;
  if (!Read(written, second)) Fail("a written style does not read");
  const std::string again = Ovalith::StyleFile::ToBytes(second);
  Ovalith::BibStyleRec third;
  if (!Read(again, third)) Fail("a rewritten style does not read");
  if (!(third == second) || again != Ovalith::StyleFile::ToBytes(third))
    Fail("the style changed through writing and reading");
  return 0;
}
