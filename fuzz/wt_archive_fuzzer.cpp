// Reads the input as the archive of one of the values the link carries (a format
// result, the largest, a format request, citations, search results, previews, lists of
// texts, ...), picked by the first byte. Whatever loads must come back equal after
// storing and loading again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formats/wt/VariantArchive.h"
#include "formats/wt/WTArchive.h"
#include "mfc/CArchive.h"
#include "mfc/CException.h"
#include "mfc/CMemFile.h"

namespace {

// The string-list form has no operator of its own.
struct StringList {
  std::vector<CString> texts;
};
CArchive& operator<<(CArchive& ar, const StringList& list) {
  WT::StoreStringList(ar, list.texts);
  return ar;
}
CArchive& operator>>(CArchive& ar, StringList& list) {
  WT::LoadStringList(ar, list.texts);
  return ar;
}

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

using Check = void (*)(std::vector<std::uint8_t>&, int);

// Every type the link loads from an archive; the first two keep the meaning the first
// byte had when only they were fuzzed.
constexpr Check kChecks[] = {
    CheckWT<WT::FormatResult>,
    CheckWT<WT::FormatSpec>,
    CheckWT<std::vector<WT::Citation>>,
    CheckWT<std::vector<WT::RetractedReference>>,
    CheckWT<WT::Citation>,
    CheckWT<WT::SearchSpec>,
    CheckWT<WT::RecordID>,
    CheckWT<WT::RecordSetRow>,
    CheckWT<std::vector<WT::RecordSetRow>>,
    CheckWT<std::vector<CStyledString>>,
    CheckWT<WT::RetractionInfo>,
    CheckWT<WT::ImportResult>,
    CheckWT<WT::FigureLayoutSpec>,
    CheckWT<WT::HotKeys>,
    CheckWT<StringList>,
    CheckWT<CString>,
    CheckWT<std::vector<std::wstring>>,
    CheckWT<COleVariant>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<std::uint8_t> input(data + 1, data + size);
  const int bufferSize = (data[0] & 1) != 0 ? 128 : 4096;
  kChecks[(data[0] >> 1) % std::size(kChecks)](input, bufferSize);
  return 0;
}
