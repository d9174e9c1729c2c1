// The engine's reader of references on the clipboard (both forms, serialized records and
// record ids): any bytes either fail cleanly or give a value that writes back to a form
// the reader takes again and reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/src/storage/ScrapFormat.h"

namespace {

using OZ::Store::ScrapFormat;

// The returned function holds at by reference, so at must outlive it. Since at never passes size,
// size - at cannot wrap, while at + n could for a huge n. With size 10 and at 8, a read of 2
// succeeds and a read of 3 is refused, leaving at unmoved.
ScrapFormat::ReadFn readerOver(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  return [data, size, &at](void* out, std::size_t n) {
    if (n > size - at) return false;
    std::memcpy(out, data + at, n);
    at += n;
    return true;
  };
}

// This writer never refuses, so a failed write in roundTrip comes from the format itself. The
// vector must outlive the returned function.
ScrapFormat::WriteFn writerInto(std::vector<std::uint8_t>& bytes) {
  return [&bytes](const void* in, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(in);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  };
}

// The size comparisons come first because the loops index both sides with one counter. Order
// matters: the same records in another order count as different.
bool sameRecords(const ScrapFormat::Records& a, const ScrapFormat::Records& b) {
  if (a.token != b.token || a.records.size() != b.records.size()) return false;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    const auto& x = a.records[i];
    const auto& y = b.records[i];
    if (x.xml != y.xml || x.libraryId != y.libraryId || x.fields != y.fields ||
        x.files.size() != y.files.size())
      return false;
    for (std::size_t j = 0; j < x.files.size(); ++j)
      if (x.files[j].kind != y.files[j].kind || x.files[j].text != y.files[j].text ||
          x.files[j].held != y.files[j].held || x.files[j].original != y.files[j].original)
        return false;
  }
  return true;
}

// Input that does not read is a normal outcome and returns. The first read may leave trailing
// bytes, as at is not checked afterwards, but the second must consume exactly what was written.
template <class Form>
void roundTrip(const std::uint8_t* data, std::size_t size, bool (*same)(const Form&, const Form&)) {
  std::size_t at = 0;
  Form form;
  if (!ScrapFormat::read(readerOver(data, size, at), form).isOk()) return;
  std::vector<std::uint8_t> written;
  if (!ScrapFormat::write(form, writerInto(written)).isOk()) std::abort();
  std::size_t again = 0;
  Form reread;
  if (!ScrapFormat::read(readerOver(written.data(), written.size(), again), reread).isOk() ||
      again != written.size() || !same(form, reread))
    std::abort();
}

bool sameIds(const ScrapFormat::Ids& a, const ScrapFormat::Ids& b) {
  return a.libraries == b.libraries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both forms are tried on the same bytes, each from its own cursor at 0, so a refusal by one
  // does not stop the other.
  roundTrip<ScrapFormat::Records>(data, size, sameRecords);
  roundTrip<ScrapFormat::Ids>(data, size, sameIds);
  return 0;
}
