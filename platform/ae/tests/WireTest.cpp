/*
 * Pins the byte layout of descriptors and events and checks that Wire refuses input that departs
 * from it. Expected bytes are put together by hand with the test::raw helpers, while the round
 * trips start from sampleEvent. A frame is a header followed by the event as one record, so the
 * tests strip kHeaderSize bytes before they decode a payload. The whole-frame calls are also
 * compared with the piecewise EventWriter and EventReader: start comes first, then next or feed
 * until done, and the reader ends with finish.
 */
#include "pf/ae/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/ae/tests/AeTestSupport.h"

namespace pf::ae {
namespace {

using namespace std::string_literals;

// A descriptor in the wire's layout, written by hand so that the codec is checked against an
// independent encoder.
using test::raw::bytesDesc;
using test::raw::listHead;
using test::raw::recordHead;
using test::raw::u32;

// Mixes the shapes the codec has to carry: text beyond ASCII, a 64-bit value with its bits all
// set, a list holding a record, a 5000-byte body and a null descriptor. Several tests compare
// against these values (77, 5, 1234), so a change here must be made there too.
Event sampleEvent() {
  Event e(fourcc("PNWS"), fourcc("IWTS"), Descriptor::fromProcessID(1234), 77, 5);
  e.putParam(fourcc("VERS"), Descriptor::fromText("{153FC55B-73BF-485F-954B-0309456237F6}"));
  e.putParam(fourcc("DSPO"), Descriptor::fromUnsigned64(0xFFFFFFFFFFFFFFFFULL));
  auto arg = Descriptor::list();
  arg.append(Descriptor::fromShort(0x4008));
  arg.append(Descriptor::fromText("Zoë ✓"));
  arg.append(Descriptor::fromDouble(-0.5));
  auto inner = Descriptor::record();
  inner.put(fourcc("ARAY"), Descriptor(fourcc("ARAY"), std::string(5000, '\x7F')));
  arg.append(inner);
  e.putParam(fourcc("PNP1"), arg);
  e.putParam(fourcc("ATPM"), Descriptor());
  return e;
}

TEST(WireTest, DescriptorLayoutIsPinned) {
  std::string out;
  ASSERT_EQ(Wire::encodeDescriptor(Descriptor::fromLong(1), out), kNoErr);
  // Numbers are little-endian, so the type code 'long' reads "gnol". Then come a form byte (0 for
  // plain bytes), the size 4 and the value 1: 13 bytes in all. The s suffix keeps the embedded
  // zero bytes, at which a plain literal would end.
  EXPECT_EQ(out, "gnol\0\4\0\0\0\1\0\0\0"s);

  auto l = Descriptor::list();
  l.append(Descriptor::fromText("ab"));
  auto r = Descriptor::record();
  r.put(fourcc("RSLT"), Descriptor());
  l.append(r);
  out.clear();
  ASSERT_EQ(Wire::encodeDescriptor(l, out), kNoErr);
  // A list or record heading carries a count of items where plain bytes carry a size. In a record
  // the key comes before its descriptor, and a null descriptor is a heading with no bytes after
  // it.
  EXPECT_EQ(out, listHead(2) + bytesDesc(kTypeUtf8, "ab") + recordHead(kTypeRecord, 1) +
                     u32(fourcc("RSLT")) + bytesDesc(kTypeNull, ""));

  Descriptor back;
  ASSERT_EQ(Wire::decodeDescriptor(out, back), kNoErr);
  EXPECT_EQ(back, l);
}

TEST(WireTest, EventRoundTrip) {
  Event e = sampleEvent();
  std::string frame;
  ASSERT_EQ(Wire::encodeEvent(e, true, frame), kNoErr);
  ASSERT_EQ(frame.substr(0, 8), "PFAE\1\0\0\0"s);
  std::uint32_t length = 0;
  ASSERT_EQ(Wire::readHeader(frame, length), kNoErr);
  // The length in the header counts the payload only, not the header itself.
  ASSERT_EQ(length + Wire::kHeaderSize, frame.size());

  Event back;
  bool replyWanted = false;
  ASSERT_EQ(Wire::decodeEvent(std::string_view(frame).substr(Wire::kHeaderSize), back, replyWanted),
            kNoErr);
  EXPECT_TRUE(replyWanted);
  EXPECT_EQ(back.eventClass(), fourcc("PNWS"));
  EXPECT_EQ(back.eventID(), fourcc("IWTS"));
  EXPECT_EQ(back.returnID(), 77);
  EXPECT_EQ(back.transactionID(), 5);
  EXPECT_EQ(back.target(), Descriptor::fromProcessID(1234));
  EXPECT_EQ(back.params(), e.params());
  EXPECT_EQ(back.attribute(kAttrEventID)->toType(), fourcc("IWTS"));
}

// The frame is the event's record (attributes, then the parameters) as any descriptor is
// written, made at its size: a call carrying many megabytes is not grown to twice them.
TEST(WireTest, AnEventsFrameIsItsRecordMadeAtItsSize) {
  Event e = sampleEvent();
  e.putParam(fourcc("PNP2"), Descriptor(fourcc("ARAY"), std::string(3 << 20, '\x2A')));
  Descriptor rec = Descriptor::record(kTypeEvent);
  rec.put(kAttrEventClass, Descriptor::fromType(e.eventClass()));
  rec.put(kAttrEventID, Descriptor::fromType(e.eventID()));
  rec.put(kAttrReturnID, Descriptor::fromShort(e.returnID()));
  rec.put(kAttrTransactionID, Descriptor::fromLong(e.transactionID()));
  rec.put(kAttrAddress, e.target());
  // Must agree with the false passed to encodeEvent below, because the two encodings are compared
  // byte for byte.
  rec.put(fourcc("repq"), Descriptor::fromBool(false));
  rec.put(fourcc("prms"), e.params());
  std::string record;
  ASSERT_EQ(Wire::encodeDescriptor(rec, record), kNoErr);

  std::string frame;
  ASSERT_EQ(Wire::encodeEvent(e, false, frame), kNoErr);
  // EXPECT_TRUE on a plain comparison keeps a mismatch from printing megabytes of binary data,
  // which EXPECT_EQ would do.
  EXPECT_TRUE(frame.substr(Wire::kHeaderSize) == record);
  EXPECT_EQ(frame.capacity(), frame.size());
}

// Written a piece at a time, the frame is the same bytes, each piece about its budget; read a
// piece at a time, it is the same event.
TEST(WireTest, AFrameWrittenAndReadInPiecesIsTheWholeFrame) {
  Event e = sampleEvent();
  auto list = Descriptor::list();
  // The bodies run from 0 to 39 * 97 = 3783 bytes, so piece boundaries fall at many different
  // places, and an empty body is among them.
  for (int i = 0; i < 40; ++i)
    list.append(Descriptor(fourcc("ARAY"), std::string(static_cast<std::size_t>(i) * 97, 'p')));
  e.putParam(fourcc("PNP2"), std::move(list));
  e.putParam(fourcc("PNP3"), Descriptor::fromText(std::string(100000, 't')));
  std::string whole;
  ASSERT_EQ(Wire::encodeEvent(e, true, whole), kNoErr);
  EXPECT_EQ(Wire::eventPayloadSize(e) + Wire::kHeaderSize, whole.size());
  // A budget of 1 splits even the headings when reading, 13 is the size of a key with its heading,
  // and 4096 can take in several small descriptors at once.
  for (std::size_t budget : {std::size_t{1}, std::size_t{13}, std::size_t{4096}}) {
    SCOPED_TRACE(budget);
    Wire::EventWriter writer;
    ASSERT_EQ(writer.start(e, true), kNoErr);
    std::string pieces;
    std::size_t largest = 0;
    while (!writer.done()) {
      std::string piece;
      writer.next(piece, budget);
      // A piece without bytes would make no progress and could keep this loop running for ever, so
      // it ends the test.
      ASSERT_FALSE(piece.empty());
      // The first piece is not measured; the bound below is claimed only for the pieces after it.
      if (!pieces.empty()) largest = std::max(largest, piece.size());
      pieces += piece;
    }
    EXPECT_TRUE(pieces == whole);
    // A piece goes over its budget by one descriptor's heading at most.
    EXPECT_LE(largest, budget + 13);

    // And read back as it arrives, in bites of the same size.
    const std::string_view payload = std::string_view(whole).substr(Wire::kHeaderSize);
    Wire::EventReader reader;
    // The reader gets the payload length on its own, as readHeader would give it, and is never fed
    // the header.
    reader.start(static_cast<std::uint32_t>(payload.size()));
    for (std::size_t at = 0; at < payload.size(); at += budget) {
      std::size_t used = 0;
      ASSERT_EQ(reader.feed(payload.substr(at, budget), used), kNoErr);
      // The reader must take the whole bite, even one that stops inside a heading. The last bite
      // may be shorter than the budget.
      EXPECT_EQ(used, std::min(budget, payload.size() - at));
    }
    Event back;
    bool replyWanted = false;
    ASSERT_TRUE(reader.done());
    ASSERT_EQ(reader.finish(back, replyWanted), kNoErr);
    EXPECT_TRUE(replyWanted);
    EXPECT_EQ(back.params(), e.params());
  }
  // Garbage is refused from its first heading, not once the whole announced length is in.
  Wire::EventReader reader;
  reader.start(Wire::kMaxPayload);
  std::size_t used = 0;
  EXPECT_EQ(reader.feed(std::string(64, 'x'), used), kErrNotADescriptor);
}

TEST(WireTest, AnEventOverTheBoundIsTooLargeAndNothingIsWritten) {
  Event e = sampleEvent();
  // The text alone fills the bound, so its heading and the rest of the event push the payload over
  // it.
  e.putParam(fourcc("PNP2"), Descriptor::fromText(std::string(Wire::kMaxPayload, 'x')));
  EXPECT_GT(Wire::eventPayloadSize(e), std::size_t{Wire::kMaxPayload});
  std::string frame = "kept";
  EXPECT_EQ(Wire::encodeEvent(e, false, frame), kErrMessageTooLarge);
  EXPECT_EQ(frame, "kept");
  Wire::EventWriter writer;
  EXPECT_EQ(writer.start(e, false), kErrMessageTooLarge);
  // A refused start leaves the writer done, so a loop that runs until done writes nothing.
  EXPECT_TRUE(writer.done());
}

TEST(WireTest, EveryTruncationIsRefused) {
  std::string frame;
  ASSERT_EQ(Wire::encodeEvent(sampleEvent(), false, frame), kNoErr);
  std::string_view payload = std::string_view(frame).substr(Wire::kHeaderSize);
  // Cuts go byte by byte up to 200, where the headings are dense, then in steps of 97 (200, 297,
  // 394) to get through the long body quickly. The full length is left out, since it is valid.
  for (std::size_t cut = 0; cut < payload.size(); cut += (cut < 200 ? 1 : 97)) {
    Event e;
    bool replyWanted;
    ASSERT_EQ(Wire::decodeEvent(payload.substr(0, cut), e, replyWanted), kErrNotADescriptor)
        << "cut at " << cut;
  }
  Event e;
  bool replyWanted;
  // A surplus byte is refused as well: the record must end exactly where the payload does.
  std::string longer(payload);
  longer += '\0';
  EXPECT_EQ(Wire::decodeEvent(longer, e, replyWanted), kErrNotADescriptor);
}

TEST(WireTest, NestingIsLimitedTo32) {
  // The innermost number counts as level 1, so nested(32) is 31 lists around a long.
  auto nested = [](int depth) {
    Descriptor d = Descriptor::fromLong(1);
    for (int i = 1; i < depth; ++i) {
      auto l = Descriptor::list();
      l.append(d);
      d = l;
    }
    return d;
  };
  std::string out;
  ASSERT_EQ(Wire::encodeDescriptor(nested(32), out), kNoErr);
  Descriptor back;
  EXPECT_EQ(Wire::decodeDescriptor(out, back), kNoErr);
  EXPECT_EQ(back.depth(), 32);

  out.clear();
  EXPECT_EQ(Wire::encodeDescriptor(nested(33), out), kErrNotADescriptor);
  // Built by hand because the encoder refuses such depth: 32 lists around a long make 33 levels,
  // and the decoder has to enforce the limit by itself.
  std::string deep;
  for (int i = 0; i < 32; ++i)
    deep += listHead(1);
  deep += bytesDesc(kTypeLong, "\1\0\0\0"s);
  EXPECT_EQ(Wire::decodeDescriptor(deep, back), kErrNotADescriptor);

  // An event's parameters sit two levels down: a parameter may nest 30 deep.
  Event e(fourcc("PNWS"), fourcc("DEEP"), Descriptor::fromProcessID(1));
  // The event record and the parameter record take 2 levels, so 30 more reach exactly 32, and 31
  // would make 33.
  e.putParam(kKeyDirectObject, nested(30));
  std::string frame;
  EXPECT_EQ(Wire::encodeEvent(e, false, frame), kNoErr);
  e.putParam(kKeyDirectObject, nested(31));
  EXPECT_EQ(Wire::encodeEvent(e, false, frame), kErrNotADescriptor);
}

TEST(WireTest, MalformedDescriptorsAreRefused) {
  // Each entry breaks one rule of the layout. The counts and sizes promise more than follows, such
  // as 4294967295 items with one present, or 100 bytes with three present. Form 1 marks a list,
  // which a descriptor of type long may not claim to be.
  const std::pair<const char*, std::string> cases[] = {
      {"unknown form", u32(kTypeLong) + "\7"s + u32(0)},
      {"count beyond the data", listHead(0xFFFFFFFF) + bytesDesc(kTypeLong, "\0\0\0\0"s)},
      {"record count beyond the data", recordHead(kTypeRecord, 1000)},
      {"size beyond the data", u32(kTypeUtf8) + "\0"s + u32(100) + "abc"},
      {"list with another type", u32(kTypeLong) + "\1"s + u32(0)},
      {"empty", ""},
  };
  for (auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Descriptor d;
    EXPECT_EQ(Wire::decodeDescriptor(bytes, d), kErrNotADescriptor);
  }
}

TEST(WireTest, EventsNeedTheirAttributes) {
  // A record that is not an event, and an event without its return id.
  Event e;
  bool replyWanted;
  // The empty record is well formed as a descriptor; it is refused because its type is not
  // kTypeEvent.
  EXPECT_EQ(Wire::decodeEvent(recordHead(kTypeRecord, 0), e, replyWanted), kErrNotADescriptor);
  std::string noReturnID = recordHead(kTypeEvent, 2) + u32(kAttrEventClass) +
                           bytesDesc(kTypeType, u32(fourcc("PNWS"))) + u32(kAttrEventID) +
                           bytesDesc(kTypeType, u32(fourcc("PING")));
  EXPECT_EQ(Wire::decodeEvent(noReturnID, e, replyWanted), kErrNotADescriptor);
}

TEST(WireTest, HeaderChecks) {
  // Builds the 12-byte header: four bytes of magic, the version with its low byte first, two zero
  // bytes and the payload length. Version 1 becomes the bytes 1 and 0.
  auto header = [](const std::string& magic, std::uint16_t version, std::uint32_t length) {
    std::string h = magic;
    h.push_back(static_cast<char>(version & 0xFF));
    h.push_back(static_cast<char>(version >> 8));
    h += "\0\0"s + u32(length);
    return h;
  };
  std::uint32_t length = 0;
  // 128 MiB (134217728 bytes) is the largest length accepted; one byte more gets the error for
  // size, not the one for malformed data.
  EXPECT_EQ(Wire::readHeader(header("PFAE", 1, 128u << 20), length), kNoErr);
  EXPECT_EQ(length, 128u << 20);
  EXPECT_EQ(Wire::readHeader(header("PFAE", 1, (128u << 20) + 1), length), kErrMessageTooLarge);
  EXPECT_EQ(Wire::readHeader(header("PFAX", 1, 10), length), kErrNotADescriptor);
  EXPECT_EQ(Wire::readHeader(header("PFAE", 2, 10), length), kErrNotADescriptor);
  // The magic is right, but the header stops before its version and length.
  EXPECT_EQ(Wire::readHeader("PFAE", length), kErrNotADescriptor);
}

}  // namespace
}  // namespace pf::ae
