// Reads the input as the archive of a format result (the largest value the
// link carries) or of a format request, picked by the first byte. Whatever
// loads must come back equal after storing and loading again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formats/wt/WTArchive.h"
#include "mfc/CArchive.h"
#include "mfc/CException.h"
#include "mfc/CMemFile.h"

namespace {

template <class T>
bool LoadWT(std::uint8_t* data, std::size_t size, int bufferSize, T* out) {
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

template <class T>
std::vector<std::uint8_t> StoreWT(const T& value) {
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    archive << value;
    archive.Close();
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

[[noreturn]] void FailWT(const char* what) {
  std::fprintf(stderr, "wt archive: %s\n", what);
  std::abort();
}

template <class T>
void CheckWT(std::vector<std::uint8_t>& input, int bufferSize) {
  T loaded;
  if (!LoadWT(input.data(), input.size(), bufferSize, &loaded)) return;
  std::vector<std::uint8_t> stored = StoreWT(loaded);
  T again;
  if (!LoadWT(stored.data(), stored.size(), 4096, &again)) FailWT("stored value does not load");
  if (StoreWT(again) != stored) FailWT("value changed in a round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<std::uint8_t> input(data + 1, data + size);
  const int bufferSize = (data[0] & 1) != 0 ? 128 : 4096;
  if ((data[0] & 2) != 0) {
    CheckWT<WT::FormatSpec>(input, bufferSize);
  } else {
    CheckWT<WT::FormatResult>(input, bufferSize);
  }
  return 0;
}
