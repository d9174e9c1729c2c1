// Reads the input as an archived vector of styled strings. Whatever loads must
// hold valid runs and come back equal after storing and loading again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/Common/CStyledStringArchive.h"
#include "mfc/CArchive.h"
#include "mfc/CException.h"
#include "mfc/CMemFile.h"

namespace {

bool Load(std::uint8_t* data, std::size_t size, int bufferSize, std::vector<CStyledString>* out) {
  CMemFile file(data, static_cast<unsigned>(size), 0);
  CArchive archive(&file, CArchive::load, bufferSize);
  try {
    archive >> *out;
    return true;
  } catch (MacMFC::CException* e) {
    e->Delete();
    return false;
  }
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "styled archive: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<std::uint8_t> input(data, data + size);
  // Small buffers make items straddle refills; the first byte picks one.
  const int bufferSize = (size > 0 && (data[0] & 1) != 0) ? 128 : 4096;
  std::vector<CStyledString> loaded;
  if (!Load(input.data(), input.size(), bufferSize, &loaded)) return 0;

  for (const CStyledString& s : loaded) {
    if (!s.StyleRunsAreValid()) Fail("loaded runs are not valid");
  }

  CMemFile stored(1024);
  try {
    CArchive archive(&stored, CArchive::store, 128);
    archive << loaded;
    archive.Close();
  } catch (MacMFC::CException* e) {
    e->Delete();
    Fail("a loaded value could not be stored");
  }
  const auto length = static_cast<std::size_t>(stored.GetLength());
  std::vector<std::uint8_t> bytes(length);
  stored.SeekToBegin();
  if (stored.Read(bytes.data(), static_cast<unsigned>(length)) != length) Fail("short read");

  std::vector<CStyledString> reloaded;
  if (!Load(bytes.data(), bytes.size(), 4096, &reloaded)) Fail("stored bytes do not load");
  if (reloaded != loaded) Fail("the value changed through storing and loading");
  return 0;
}
