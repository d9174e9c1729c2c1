// Reads the input as a catalogue target's answer: the BER element the connection frames
// before anything decodes it, then the record bytes it carries as an exchange-format (ISO 2709)
// record, as MARC-8 text and as a plain text record. The first byte picks the flavour and the
// encoding and where the bytes are cut as they arrive. Framed in pieces, the element must end
// where framing it whole ends it, with the same verdict.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/src/remote/BerFrame.h"
#include "engine/src/remote/MarcRecord.h"

namespace {

using namespace OZ::Remote;

[[noreturn]] void FailCatalogue(const char* what) {
  std::fprintf(stderr, "catalogue answer: %s\n", what);
  std::abort();
}

void CheckFraming(std::string_view bytes, std::size_t cut, std::size_t limit) {
  BerFrame whole(limit);
  const BerFrame::State once = whole.scan(bytes);
  BerFrame pieces(limit);
  BerFrame::State state = BerFrame::State::kMore;
  for (std::size_t end = cut; state == BerFrame::State::kMore; end += cut + 1) {
    state = pieces.scan(bytes.substr(0, end < bytes.size() ? end : bytes.size()));
    if (end >= bytes.size()) break;
  }
  if (state != once) FailCatalogue("framed in pieces, the element ends differently");
  if (pieces.size() != whole.size()) FailCatalogue("framed in pieces, the element's size differs");
  if (once == BerFrame::State::kComplete && whole.size() > bytes.size())
    FailCatalogue("a complete element is longer than the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  CheckFraming(bytes, pick % 7, 4096);
  CheckFraming(bytes, pick % 13, 1u << 20);

  const MarcFlavour flavour = (pick & 1) ? MarcFlavour::kUnimarc : MarcFlavour::kMarc21;
  const auto encoding = static_cast<MarcEncoding>((pick >> 1) % 5);
  std::string error;
  if (const auto record = MarcRecord::parse(bytes, flavour, encoding, &error)) {
    (void)marcToReference(*record, flavour);
  } else if (error.empty()) {
    FailCatalogue("a record refused without a reason");
  }
  (void)marc8ToWide(bytes);
  (void)sutrsToReference(bytes);
  return 0;
}
