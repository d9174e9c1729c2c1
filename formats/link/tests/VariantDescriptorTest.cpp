// Values of every kind through the link's conversion: in this process, through the wire's
// bytes, and through a second process that sends them back; and what a peer's malformed
// values come to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "formats/link/PiecesFile.h"
#include "formats/link/RuntimeObjects.h"
#include "formats/link/VariantDescriptor.h"
#include "pf/ae/Manager.h"
#include "pf/ae/Wire.h"
#include "pf/ae/test/PeerProcess.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/ole/Bstr.h"
#include "pf/ole/SafeArray.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace L = WT::Link;
namespace ole = pf::ole;
using pf::ae::Descriptor;

// An object a VARIANT can hold; it counts its references so that the test sees none leak.
class Counted : public ole::Unknown {
 public:
  // Neither call deletes the object, since the two instances are globals. The count starts at 1
  // for the global itself, so a test that has dropped all its values must find 1 again.
  std::uint32_t addRef() override { return ++refs; }
  std::uint32_t release() override { return --refs; }
  std::uint32_t refs = 1;
};

// Kinds() registers this object and leaves the other out, so that both outcomes of looking an
// object up in the registry are met.
Counted gRegistered;
Counted gUnregistered;

// The type is set first and the callback then fills the one union member that goes with it. A
// callback that stores an object must also add a reference, because the variant gives one back
// when it is cleared.
COleVariant Of(ole::VarType vt, const std::function<void(COleVariant&)>& set) {
  COleVariant v;
  v.vt = vt;
  set(v);
  return v;
}

// Rounds the element count up so that no byte is lost: 5 bytes as 2-byte elements make (5 + 2 - 1)
// / 2 = 3 elements, or 6 bytes. The sixth is not written here, and the expected readings count on
// it being 0.
COleVariant Bytes(ole::VarType element, const std::string& bytes) {
  const std::uint32_t size = ole::SafeArray::sizeOfElement(element);
  ole::SafeArray* array = ole::SafeArray::createVector(
      element, 0, static_cast<std::uint32_t>((bytes.size() + size - 1) / size));
  // With no bytes there is nothing to copy, and memcpy must not be handed a null pointer even for
  // a length of 0.
  if (!bytes.empty()) std::memcpy(array->data, bytes.data(), bytes.size());
  COleVariant v;
  // From here the variant carries the array; nothing in this function or its callers destroys it
  // separately.
  v.vt = ole::VT_ARRAY | element;
  v.array = array;
  return v;
}

COleVariant Text(const std::wstring& text) {
  COleVariant v;
  v.vt = ole::VT_BSTR;
  // The whole wide string is passed, not a pointer to its characters, so a NUL in the middle does
  // not end the text. The "text with NUL" row depends on this.
  v.bstr = ole::Bstr::fromWide(text);
  return v;
}

// One kind: the value sent, the value element it travels as, the value read back.
struct Kind {
  const char* name;
  COleVariant sent;
  pf::FourCC element;        // 0: no value element
  std::string elementBytes;  // empty: not checked
  // Not the same as sent for kinds that change on the way: a dispatch object reads back as a
  // 32-bit id, an unknown as a 64-bit number, and an array of longs as an array of 2-byte
  // elements.
  COleVariant read;
};

// Copies the bytes in the machine's own order. The literals in the table, such as "\xfe\xff" for
// -2, are written for a little-endian machine.
std::string Raw(const void* p, std::size_t n) {
  return std::string(static_cast<const char*>(p), n);
}

// Builds the table anew on each call, taking fresh references for the object rows. The registry's
// id is known only at run time, so both the bytes and the value expected of the "dispatch" row are
// made from it.
std::vector<Kind> Kinds() {
  const std::int32_t registered =
      L::RuntimeObjects::shared().RegisterObject(static_cast<ole::Unknown*>(&gRegistered));
  const double date = 45292.75;                  // 2024-01-01 18:00
  const std::int64_t currency = -1234567890123;  // -123456789.0123
  const float quarter = 1.25f;
  // The cast to the base class comes first, so that the number is the address a variant's unknown
  // member holds and not that of some other part of the object.
  const auto unknown = reinterpret_cast<std::uint64_t>(static_cast<ole::Unknown*>(&gUnregistered));
  const std::string odd("\x01\x02\x03\x04\x05", 5);
  // Three little-endian longs: 1, -1 and 65536. The explicit length keeps the zero bytes, at the
  // first of which a plain literal would end.
  const std::string ints("\x01\x00\x00\x00\xff\xff\xff\xff\x00\x00\x01\x00", 12);
  return {
      {"empty", COleVariant(), pf::ae::kTypeMagnitude, "ngam", COleVariant()},
      {"null", Of(ole::VT_NULL, [](COleVariant&) {}), 0, "", Of(ole::VT_NULL, [](COleVariant&) {})},
      {"I2", COleVariant(std::int16_t{-2}), pf::ae::kTypeShort, "\xfe\xff",
       COleVariant(std::int16_t{-2})},
      {"I4", COleVariant(std::int32_t{-70000}), pf::ae::kTypeLong, "",
       COleVariant(std::int32_t{-70000})},
      {"R4", Of(ole::VT_R4, [&](COleVariant& v) { v.r4 = quarter; }), pf::ae::kTypeSingle,
       Raw(&quarter, 4), Of(ole::VT_R4, [&](COleVariant& v) { v.r4 = quarter; })},
      {"R8", Of(ole::VT_R8, [](COleVariant& v) { v.r8 = 6.02214076e23; }), pf::ae::kTypeDouble, "",
       Of(ole::VT_R8, [](COleVariant& v) { v.r8 = 6.02214076e23; })},
      {"currency", Of(ole::VT_CY, [&](COleVariant& v) { v.currency = currency; }),
       pf::ae::kTypeComp, Raw(&currency, 8),
       Of(ole::VT_CY, [&](COleVariant& v) { v.currency = currency; })},
      {"date", Of(ole::VT_DATE, [&](COleVariant& v) { v.date = date; }), pf::ae::kTypeDouble,
       Raw(&date, 8), Of(ole::VT_DATE, [&](COleVariant& v) { v.date = date; })},
      {"text", Text(L"Ørsted, Ł. \u2014 \U0001F4D6"), pf::ae::kTypeUtf8,
       "\xc3\x98rsted, \xc5\x81. \xe2\x80\x94 \xf0\x9f\x93\x96",
       Text(L"Ørsted, Ł. \u2014 \U0001F4D6")},
      {"text with NUL", Text(std::wstring(L"a\0b", 3)), pf::ae::kTypeUtf8, std::string("a\0b", 3),
       Text(std::wstring(L"a\0b", 3))},
      {"error", COleVariant(std::int32_t{ole::DISP_E_PARAMNOTFOUND}, ole::VT_ERROR),
       pf::ae::kTypeLong, "", COleVariant(std::int32_t{ole::DISP_E_PARAMNOTFOUND}, ole::VT_ERROR)},
      {"bool", COleVariant(std::int16_t{1}, ole::VT_BOOL), pf::ae::kTypeBool, "\xff\xff",
       COleVariant(std::int16_t{1}, ole::VT_BOOL)},
      // An object crosses as its id in this process's registry, and comes back as that number.
      {"dispatch",
       Of(ole::VT_DISPATCH,
          [](COleVariant& v) {
            // The variant releases what it holds, so this assignment is paired with an addRef.
            // Without it the count would drop below 1 and the check at the end of the first test
            // would fail.
            v.unknown = &gRegistered;
            gRegistered.addRef();
          }),
       pf::ae::kTypeLong, Raw(&registered, 4), COleVariant(registered)},
      {"dispatch not registered",
       Of(ole::VT_DISPATCH,
          [](COleVariant& v) {
            // This object has no id, so the row expects the long -1, which is four 0xFF bytes on
            // the wire.
            v.unknown = &gUnregistered;
            gUnregistered.addRef();
          }),
       pf::ae::kTypeLong, "\xff\xff\xff\xff", COleVariant(std::int32_t{-1})},
      {"unknown",
       Of(ole::VT_UNKNOWN,
          [](COleVariant& v) {
            // An unknown is sent as its address, not as an id, so the registry plays no part and
            // an unregistered object will do.
            v.unknown = &gUnregistered;
            gUnregistered.addRef();
          }),
       pf::ae::kTypeUnsigned64, Raw(&unknown, 8),
       Of(ole::VT_UI8, [&](COleVariant& v) { v.ui8 = unknown; })},
      // An archive of 5 bytes is 3 16-bit elements: it reads back as 6 bytes, the last 0.
      {"byte array", Bytes(ole::VT_I2, odd), L::kTypeArray, odd + '\0',
       Bytes(ole::VT_I2, odd + '\0')},
      {"array of longs", Bytes(ole::VT_I4, ints), L::kTypeArray, ints, Bytes(ole::VT_I2, ints)},
  };
}

// An argument list holding its wire type alone.
Descriptor WireOnly(std::uint16_t wire) {
  // Gives a reader a list that ends where the value should begin, to tell a missing value from one
  // of the wrong kind.
  Descriptor list = Descriptor::list();
  list.append(Descriptor::fromBytes(pf::ae::kTypeShort, &wire, 2));
  return list;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. After a failure the caller still gets the list as it was left.
Descriptor Encoded(const COleVariant& value) {
  Descriptor list = Descriptor::list();
  EXPECT_EQ(L::Variant2AEDesc(value, list), ole::S_OK);
  return list;
}

// Positions in a list count from 1. Reading at 1 takes the type from there and the value from the
// element after it. A failed ASSERT leaves only this helper, and the calling test goes on to its
// next kind.
void ExpectRead(const Descriptor& list, const Kind& kind) {
  COleVariant back;
  ASSERT_EQ(L::AEDesc2Value(list, 1, back), ole::S_OK);
  EXPECT_EQ(back.vt, kind.read.vt);
  EXPECT_TRUE(back == kind.read);
}

TEST(VariantDescriptor, EveryKindTravelsAsItsElementsAndReadsBack) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const Descriptor list = Encoded(kind.sent);
    // Null has no value element, so its list holds the type alone; the other kinds hold the type
    // and then the value.
    ASSERT_EQ(list.count(), kind.element == 0 ? 1u : 2u);
    EXPECT_EQ(list.nth(1)->type(), pf::ae::kTypeShort);
    // The type travels in a signed short, so the variant's unsigned type is cast before the two
    // are compared.
    EXPECT_EQ(list.nth(1)->toShort(), static_cast<std::int16_t>(kind.sent.vt));
    if (kind.element != 0) {
      EXPECT_EQ(list.nth(2)->type(), kind.element);
      if (!kind.elementBytes.empty()) {
        EXPECT_EQ(list.nth(2)->bytes(), kind.elementBytes);
      }
    }
    ExpectRead(list, kind);

    // The same through the bytes that carry it between processes.
    std::string wire;
    // Encoding and decoding in one process checks the byte format by itself, so a fault there is
    // not mistaken for one in the conversion or in the sending.
    ASSERT_EQ(pf::ae::Wire::encodeDescriptor(list, wire), pf::ae::kNoErr);
    Descriptor decoded;
    ASSERT_EQ(pf::ae::Wire::decodeDescriptor(wire, decoded), pf::ae::kNoErr);
    ExpectRead(decoded, kind);
  }
  // The table lives until the loop ends, so by here each reference taken by its values and their
  // copies must be back. A count above 1 is a leak, one below is a release too many.
  EXPECT_EQ(gRegistered.refs, 1u);
  EXPECT_EQ(gUnregistered.refs, 1u);
}

// The peer sends back what it was sent: each kind crosses two processes' link and back.
TEST(VariantDescriptor, EveryKindCrossesToAnotherProcessAndBack) {
  // The order of these three matters when the test ends: locals are destroyed in reverse, so the
  // peer goes first, then the runtime, and the directory last.
  pf::ae::test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime runtime;
  pf::ae::test::PeerProcess peer({"serve"});
  ASSERT_TRUE(peer.ready());
  const std::vector<Kind> kinds = Kinds();
  // The kinds travel as one list of lists in a single event, so one round trip covers them, and a
  // kind that was lost or added on the way shows in the count.
  Descriptor all = Descriptor::list();
  for (const Kind& kind : kinds)
    all.append(Encoded(kind.sent));
  pf::ae::Event echo(L::kEventClass, pf::fourcc("ECHO"),
                     pf::ae::Descriptor::fromProcessID(peer.pid()));
  echo.putParam(pf::ae::kKeyDirectObject, all);
  pf::ae::Event reply;
  // Blocks until the peer's reply is in or the limit of 20 runs out; the reply is read only if
  // this gave kNoErr.
  ASSERT_EQ(pf::ae::Manager::shared().send(echo, &reply, pf::ae::SendMode::WaitReply, 20),
            pf::ae::kNoErr);
  const Descriptor* back = reply.param(pf::ae::kKeyDirectObject);
  ASSERT_NE(back, nullptr);
  // The loop below takes a reply entry for each kind sent, so a shorter list must stop the test
  // here.
  ASSERT_EQ(back->count(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].name);
    // The vector counts from 0 and the list from 1. The reply must also keep the order sent,
    // because each entry is compared with the kind at the same place.
    ExpectRead(*back->nth(static_cast<long>(i + 1)), kinds[i]);
  }
}

TEST(VariantDescriptor, ArraysTravelInPiecesOfUnder4096Bytes) {
  struct Case {
    // The sizes are even because the array has 2-byte elements, and an odd size would come back
    // one byte longer.
    std::size_t bytes;
    std::vector<std::size_t> pieces;  // empty: one "ARAY"
  };
  // Pieces are cut by bytes and not by elements: 4096 bytes become 4095 and 1, which splits the
  // last 2-byte element between two pieces. 3 * 4095 + 3 = 12288 bytes make three full pieces and
  // one of 3.
  for (const Case& c : std::vector<Case>{
           {0, {}}, {4094, {}}, {4096, {4095, 1}}, {3 * 4095 + 3, {4095, 4095, 4095, 3}}}) {
    SCOPED_TRACE(c.bytes);
    std::string data(c.bytes, '\0');
    // The pattern repeats every 256 bytes, which does not divide 4095, so full pieces begin with
    // different bytes (0, 249, 242) and a swapped or repeated piece changes the result.
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>(i * 7);
    const Descriptor list = Encoded(Bytes(ole::VT_I2, data));
    const Descriptor& element = *list.nth(2);
    if (c.pieces.empty()) {
      EXPECT_EQ(element.type(), L::kTypeArray);
      EXPECT_FALSE(element.isList());
    } else {
      ASSERT_TRUE(element.isList());
      ASSERT_EQ(element.count(), c.pieces.size());
      for (std::size_t i = 0; i < c.pieces.size(); ++i)
        EXPECT_EQ(element.nth(static_cast<long>(i + 1))->bytes().size(), c.pieces[i]);
    }
    // The length is the sum over the pieces, so it does not show whether the array was split.
    EXPECT_EQ(L::GetAEDataLength(element), c.bytes);
    COleVariant back;
    // Takes the value element without the type before it, and gives an array of 2-byte elements
    // whichever form the element has.
    ASSERT_EQ(L::AEDesc2Variant(element, back), ole::S_OK);
    EXPECT_EQ(back.vt, ole::VT_ARRAY | ole::VT_I2);
    std::string read;
    ASSERT_EQ(L::BytesOf(back, read), ole::S_OK);
    // EXPECT_TRUE keeps thousands of bytes out of the message when the comparison fails.
    EXPECT_TRUE(read == data);
  }
  // Pieces of any size are joined in list order.
  Descriptor pieces = Descriptor::list();
  // The empty piece must add nothing and must not end the joining. The total of 6 bytes is even,
  // so no padding is added to the text compared below.
  for (const char* piece : {"ab", "c", "", "def"})
    pieces.append(Descriptor(L::kTypeArray, piece));
  COleVariant joined;
  ASSERT_EQ(L::GetSafeArrayFromDesc(pieces, joined), ole::S_OK);
  std::string read;
  ASSERT_EQ(L::BytesOf(joined, read), ole::S_OK);
  EXPECT_EQ(read, std::string("abcdef"));
  // A long has 4 bytes of its own, but it is not array data and so counts as 0.
  EXPECT_EQ(L::GetAEDataLength(Descriptor::fromLong(4)), 0u);
}

// An archive's elements made from its bytes are those of the byte array made of them, odd
// counts and piece boundaries included, and a large one costs its size once more while it is
// made: Format Bibliography's request of a long document is many megabytes.
TEST(VariantDescriptor, ArchivesTravelAsTheirByteArrayWouldAndAreCopiedOnce) {
  // The sizes lie on both sides of one piece (4095) and of two (8190). An odd size is padded first
  // and cut afterwards: 4095 bytes become 4096 and so need a second piece of 1 byte.
  for (std::size_t n : {0u, 1u, 2u, 4094u, 4095u, 4096u, 8189u, 8190u, 8191u, 3 * 4095u + 2}) {
    SCOPED_TRACE(n);
    std::string data(n, '\0');
    // The + 1 makes the first byte 1, so that a single byte can be told from the 0 that pads it.
    for (std::size_t i = 0; i < n; ++i)
      data[i] = static_cast<char>(i * 13 + 1);
    COleVariant array;
    ASSERT_EQ(L::ByteArrayVariant(data, array), ole::S_OK);
    Descriptor viaArray = Descriptor::list(), direct = Descriptor::list();
    ASSERT_EQ(L::Variant2AEDesc(array, viaArray), ole::S_OK);
    ASSERT_EQ(L::ByteArray2AEDesc(data, direct), ole::S_OK);
    EXPECT_TRUE(direct == viaArray);
    // Written into pieces as an archive writes, in bites across their joins, the same.
    L::PiecesWriter writer(L::kArrayPieceBytes);
    // Bites of 1000 do not line up with the pieces: the fifth holds bytes 4000 to 4999 and has to
    // be split at 4095. The min shortens the last bite to what is left.
    for (std::size_t at = 0; at < n; at += 1000)
      writer.Write(data.data() + at, static_cast<unsigned>(std::min<std::size_t>(1000, n - at)));
    // The writer counts the bytes it was given, without the pad byte. The length is asked before
    // TakePieces takes the contents out.
    EXPECT_EQ(writer.GetLength(), n);
    Descriptor written = Descriptor::list();
    ASSERT_EQ(L::BytePieces2AEDesc(writer.TakePieces(), written), ole::S_OK);
    EXPECT_TRUE(written == direct);
    // Read back in one copy, they are what the array's bytes are: padded to an even count.
    COleVariant back;
    std::string viaValue, oneCopy;
    ASSERT_EQ(L::AEDesc2Value(direct, 1, back), ole::S_OK);
    ASSERT_EQ(L::BytesOf(back, viaValue), ole::S_OK);
    ASSERT_EQ(L::AEDesc2Bytes(direct, 1, oneCopy), ole::S_OK);
    EXPECT_EQ(oneCopy, viaValue);
    EXPECT_EQ(oneCopy.size(), n + n % 2);
    // Or in place, through a file over the pieces: read in small bites across their joins,
    // and again from a position sought back from the end.
    std::vector<std::string_view> pieces;
    // The pieces are views of bytes held by the argument, so direct has to outlive both the views
    // and the file laid over them.
    ASSERT_EQ(L::AEDesc2Pieces(direct, 1, pieces), ole::S_OK);
    L::PiecesFile file(pieces);
    EXPECT_EQ(file.GetLength(), viaValue.size());
    std::string read(viaValue.size() + 5, '\0');
    std::size_t got = 0;
    // Only a return of 0 ends the loop; a read of fewer than 7 bytes is added like the others.
    while (const unsigned k = file.Read(read.data() + got, 7))
      got += k;
    read.resize(got);
    EXPECT_EQ(read, viaValue);
    // Sizes 0, 1 and 2 read back as 0 or 2 bytes and have no three bytes to seek back over.
    if (viaValue.size() >= 3) {
      EXPECT_EQ(file.Seek(-3, CFile::end), viaValue.size() - 3);
      char tail[4] = {};
      // Asks for one byte more than is left and must be told 3. With 4096 bytes the tail starts at
      // 4093, so two of its bytes come from the first piece and one from the second.
      EXPECT_EQ(file.Read(tail, 4), 3u);
      EXPECT_EQ(std::string_view(tail, 3), std::string_view(viaValue).substr(viaValue.size() - 3));
    }
  }
  Descriptor refused = Descriptor::list();
  // One byte over the limit is refused as a whole: the list must stay empty, with not even the
  // type element in it.
  EXPECT_EQ(L::ByteArray2AEDesc(std::string(L::kMaxPayloadBytes + 1, 'x'), refused),
            ole::DISP_E_OVERFLOW);
  EXPECT_EQ(refused.count(), 0u);

  // The peak resident memory, reset and read back through the process's own files.
  auto peakKB = [] {
    std::ifstream status("/proc/self/status");
    // The label "VmHWM:" has 6 characters, so the number is parsed from there. strtol skips the
    // blanks before it and stops at the unit after it. A status without the line gives 0.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0L;
  };
  // What is resident at this moment, where the other helper gives the highest value since the last
  // reset.
  auto residentKB = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0L;
  };
  constexpr std::size_t kArchive = 32u << 20;
  // Allocated before the measuring starts, so that the source bytes are not counted as growth.
  const std::string archive(kArchive, 'a');
  // Writing 5 to clear_refs makes Linux set the peak back to the current size. A peak still more
  // than 1 MB above it means the reset did not take, and the limits below would prove nothing. The
  // skip ends the test, so the checks that do not need memory figures come before it.
  if (!(std::ofstream("/proc/self/clear_refs") << "5").flush() || peakKB() > residentKB() + 1024)
    GTEST_SKIP() << "the peak resident memory cannot be reset here";
  const long before = residentKB();
  const Descriptor argument = L::ArchiveArgument(archive);
  const long grown = peakKB() - before;
  // In a finished argument the value is the third element and its type the second, which is why
  // the reading below starts at position 2 and not at 1.
  EXPECT_EQ(L::GetAEDataLength(*argument.nth(3)), kArchive);
  // The archive is 32768 KB and the limit 49152 KB: one copy fits with room to spare, while two
  // copies alive at once, 65536 KB, do not.
  EXPECT_LT(grown, static_cast<long>(kArchive / 1024 * 3 / 2))
      << "KB the argument of a " << (kArchive >> 20) << " MB archive took at its peak";
  // And the archive read back from the argument.
  ASSERT_TRUE((std::ofstream("/proc/self/clear_refs") << "5").flush());
  const long held = residentKB();
  std::string read;
  ASSERT_EQ(L::AEDesc2Bytes(argument, 2, read), ole::S_OK);
  EXPECT_EQ(read.size(), kArchive);
  EXPECT_LT(peakKB() - held, static_cast<long>(kArchive / 1024 * 3 / 2))
      << "KB the archive read back from a " << (kArchive >> 20) << " MB argument took at its peak";
}

// Format Bibliography's request is archived straight into its argument: the same argument as
// one made of the archive's bytes, and it reads back as the request.
TEST(VariantDescriptor, ARequestArchivedIntoItsArgumentIsTheArgumentOfItsBytes) {
  for (int citations : {0, 1, 40, 401}) {
    SCOPED_TRACE(citations);
    WT::FormatSpec spec;
    spec.DocumentName = L"Tide pools of the northern shore.docx";
    spec.Style = L"Harbour Review";
    // Each citation gets its own author and record number, so that two of them changing places
    // would make the two arguments differ.
    for (int i = 0; i < citations; ++i) {
      WT::FormattedCitation c;
      c.citation.Author = CString(std::wstring(L"Marlow") + std::to_wstring(i));
      c.citation.Year = L"2021";
      c.citation.RecNum = CString(std::to_wstring(i + 1));
      spec.Citations.push_back(c);
    }
    const Descriptor pieces = L::ArchiveArgumentOf(spec);
    // The right side first makes all the archive's bytes and then the argument, the left side
    // writes pieces directly. Equality means that a receiver cannot tell which way was taken.
    EXPECT_TRUE(pieces == L::ArchiveArgument(L::ArchiveBytesOf(spec)));
    std::vector<std::string_view> read;
    // These views point into pieces, which therefore has to stay alive until the request has been
    // loaded from them.
    ASSERT_EQ(L::AEDesc2Pieces(pieces, 2, read), ole::S_OK);
    WT::FormatSpec back;
    ASSERT_TRUE(L::LoadArchivePieces(read, back));
    ASSERT_EQ(back.Citations.size(), spec.Citations.size());
    // back() may not be called on an empty vector, and a request without citations is one of the
    // cases.
    if (citations > 0) {
      EXPECT_EQ(back.Citations.back().citation.Author, spec.Citations.back().citation.Author);
    }
  }
}

TEST(VariantDescriptor, WhatTheLinkDoesNotCarryIsRefusedOrSentAsItsTypeAlone) {
  // Their elements are this process's addresses.
  for (ole::VarType element : {ole::VT_BSTR, ole::VT_VARIANT, ole::VT_UNKNOWN}) {
    COleVariant array;
    array.vt = ole::VT_ARRAY | element;
    array.array = ole::SafeArray::createVector(element, 0, 2);
    Descriptor list = Descriptor::list();
    // The element type is refused before anything is appended, so the caller's list is still empty
    // and can be used again.
    EXPECT_EQ(L::Variant2AEDesc(array, list), ole::DISP_E_BADVARTYPE) << element;
    EXPECT_EQ(list.count(), 0u);
  }
  // No value element: the type alone, which the reader refuses but for null.
  std::int32_t held = 5;
  for (ole::VarType vt :
       std::vector<ole::VarType>{ole::VT_VARIANT, ole::VT_I8, ole::VT_I4 | ole::VT_BYREF}) {
    COleVariant v;
    v.vt = vt;
    // The variant only borrows this address; held is a local that it must not free.
    v.byref = &held;
    // Sending such a value is no error: Encoded expects S_OK, and it is the reader that refuses
    // the lone type.
    const Descriptor list = Encoded(v);
    EXPECT_EQ(list.count(), 1u) << vt;
    COleVariant back;
    EXPECT_EQ(L::AEDesc2Value(list, 1, back), ole::DISP_E_BADVARTYPE) << vt;
    EXPECT_EQ(back.vt, ole::VT_EMPTY);
    // Clears the type before v is destroyed, so that its destructor does not take the borrowed
    // pointer for something it owns.
    v.vt = ole::VT_EMPTY;
  }
}

// What a peer may send that does not read: each is a code, and the value is left empty.
TEST(VariantDescriptor, MalformedValuesFromThePeerAreCodesNotCrashes) {
  auto shortOf = [](std::int16_t v) { return Descriptor::fromShort(v); };
  auto listOf = [](std::initializer_list<Descriptor> items) {
    Descriptor list = Descriptor::list();
    for (const Descriptor& d : items)
      list.append(d);
    return list;
  };
  // A list of pieces is good only if each entry is array data itself. Here the second entry is a
  // long, and in the next list the only entry is another list.
  Descriptor mixed = listOf({Descriptor(L::kTypeArray, "ab"), Descriptor::fromLong(1)});
  Descriptor nested = listOf({listOf({Descriptor(L::kTypeArray, "ab")})});
  struct Case {
    const char* name;
    Descriptor list;
    ole::HResult code;
  };
  // The codes tell the causes apart: a wrong kind of element is a type mismatch, an element not
  // there is a missing parameter, and a type the link does not carry is a bad type. 1e300 is a
  // good double but lies above the largest float, about 3.4e38, so it overflows.
  const std::vector<Case> cases = {
      {"short sent as a long", listOf({shortOf(ole::VT_I2), Descriptor::fromLong(1)}),
       ole::DISP_E_TYPEMISMATCH},
      {"long of three bytes",
       listOf({shortOf(ole::VT_I4), Descriptor(pf::ae::kTypeLong, std::string(3, '\1'))}),
       ole::DISP_E_TYPEMISMATCH},
      {"real as text", listOf({shortOf(ole::VT_R8), Descriptor::fromText("1.5")}),
       ole::DISP_E_TYPEMISMATCH},
      {"text as a list", listOf({shortOf(ole::VT_BSTR), listOf({Descriptor::fromText("a")})}),
       ole::DISP_E_TYPEMISMATCH},
      {"empty without its code", listOf({shortOf(ole::VT_EMPTY), Descriptor::fromLong(0)}),
       ole::DISP_E_TYPEMISMATCH},
      {"type as a long", listOf({Descriptor::fromLong(ole::VT_I4), Descriptor::fromLong(1)}),
       ole::DISP_E_TYPEMISMATCH},
      {"value missing", listOf({shortOf(ole::VT_CY)}), ole::DISP_E_PARAMNOTFOUND},
      {"type missing", Descriptor::list(), ole::DISP_E_PARAMNOTFOUND},
      {"a type the link does not carry", listOf({shortOf(0x7F), Descriptor::fromLong(1)}),
       ole::DISP_E_BADVARTYPE},
      {"a reference", listOf({shortOf(ole::VT_I4 | ole::VT_BYREF), Descriptor::fromLong(1)}),
       ole::DISP_E_BADVARTYPE},
      {"array with another piece", listOf({shortOf(0x2002), mixed}), ole::DISP_E_TYPEMISMATCH},
      {"array of lists", listOf({shortOf(0x2002), nested}), ole::DISP_E_TYPEMISMATCH},
      {"array as text", listOf({shortOf(0x2002), Descriptor::fromText("ab")}),
       ole::DISP_E_TYPEMISMATCH},
      {"4-byte real too large", listOf({shortOf(ole::VT_R4), Descriptor::fromDouble(1e300)}),
       ole::DISP_E_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts out holding a long, so that an empty variant afterwards shows it was cleared and not
    // just left alone.
    COleVariant back(std::int32_t{7});
    EXPECT_EQ(L::AEDesc2Value(c.list, 1, back), c.code);
    EXPECT_EQ(back.vt, ole::VT_EMPTY);
  }
  COleVariant big;
  // The last argument is the most bytes to accept, and 101 against 100 is the smallest excess.
  EXPECT_EQ(L::GetSafeArrayFromDesc(Descriptor(L::kTypeArray, std::string(101, 'x')), big, 100),
            ole::DISP_E_OVERFLOW);
  // By value a 4-byte real travels as a double and reads back as the float it was.
  COleVariant r4;
  // A null element stands for a value that was not sent and gives the same code as a list that
  // ends too early.
  EXPECT_EQ(L::AEDescValue(ole::VT_R4, nullptr, r4), ole::DISP_E_PARAMNOTFOUND);
  const Descriptor half = Descriptor::fromDouble(0.5);
  ASSERT_EQ(L::AEDescValue(ole::VT_R4, &half, r4), ole::S_OK);
  EXPECT_EQ(r4.vt, ole::VT_R4);
  // 0.5 is exact both as a double and as a float, so the two can be compared for equality.
  EXPECT_EQ(r4.r4, 0.5f);
}

// An incoming call's arguments asked as a kind: what fits is read, what does not is an error
// naming the argument; an argument that is not there is nothing.
TEST(VariantDescriptor, ArgumentsAskedAsAKindAreReadOrRefusedWithAClearError) {
  using Asked = std::function<std::optional<std::string>(const pf::ae::Event&)>;
  // The readers return different types. This wraps each so that it reads argument 1 and gives
  // text, which lets one table hold them all; a reader that finds nothing still gives nothing.
  auto asText = [](auto read) -> Asked {
    return [read](const pf::ae::Event& e) -> std::optional<std::string> {
      auto v = read(e, 1);
      if (!v) return std::nullopt;
      // Chosen at compile time because std::to_string has no overload for a string. A bool goes
      // through it as an int, so true becomes "1".
      if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, std::string>)
        return *v;
      else
        return std::to_string(*v);
    };
  };
  const Asked u32 = asText(L::GetUInt32Value);
  const Asked s32 = asText(L::GetSInt32Value);
  const Asked s16 = asText(L::GetSInt16Value);
  const Asked boolean = asText(L::GetBoolValue);
  const Asked text = asText(L::GetStringValue);
  const Asked bytes = asText(L::GetVariantBytes);
  // Sets the value's two bytes directly, to send what the ordinary helpers might not: a boolean
  // stored as 2, or 0xFFFF, which as a signed short is -1.
  auto rawShort = [](std::uint16_t wire, std::uint16_t value) {
    Descriptor list = Descriptor::list();
    list.append(Descriptor::fromBytes(pf::ae::kTypeShort, &wire, 2));
    list.append(Descriptor::fromBytes(wire == ole::VT_BOOL ? pf::ae::kTypeBool : pf::ae::kTypeShort,
                                      &value, 2));
    return list;
  };
  struct Case {
    const char* name;
    // Without a value here the call is made with no argument at all, which is not the same as an
    // argument whose list is incomplete.
    std::optional<Descriptor> argument;
    Asked ask;
    std::optional<std::string> value;  // nullopt with a message: refused
    const char* message;
  };
  // Range is judged by the kind asked for and not by the kind sent: 40 sent as a short is good as
  // unsigned, -1 is not, and 70000 is above the 32767 a 16-bit integer can hold.
  const std::vector<Case> cases = {
      {"0xFFFF as a 16-bit integer", rawShort(ole::VT_I2, 0xFFFF), s16, "-1", nullptr},
      {"a boolean of 2", rawShort(ole::VT_BOOL, 2), boolean, "1", nullptr},
      {"the largest unsigned", L::LongArgument(0x7FFFFFFF), u32, "2147483647", nullptr},
      {"a short as unsigned", L::ShortArgument(40), u32, "40", nullptr},
      {"a negative as unsigned", L::LongArgument(-1), u32, std::nullopt,
       "Argument 1 of the call is out of range."},
      {"70000 as a 16-bit integer", L::LongArgument(70000), s16, std::nullopt,
       "Argument 1 of the call is out of range."},
      {"text as an integer", L::TextArgument("12"), s32, std::nullopt,
       "Argument 1 of the call is not of the kind the call expects."},
      {"an integer as text", L::LongArgument(12), text, std::nullopt,
       "Argument 1 of the call is not of the kind the call expects."},
      {"an integer as an archive", L::LongArgument(12), bytes, std::nullopt,
       "Argument 1 of the call is not of the kind the call expects."},
      {"text", L::TextArgument("Nakamura"), text, "Nakamura", nullptr},
      {"an archive", L::ArchiveArgument("abcd"), bytes, "abcd", nullptr},
      {"an object's id", L::DispatchArgument(6), s32, "6", nullptr},
      {"a list without its value", WireOnly(ole::VT_I4), s32, std::nullopt,
       "Argument 1 of the call is missing its value."},
      {"absent", std::nullopt, s32, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pf::ae::Event call = L::MakeCall(1, L::kServer, 0, 1, {});
    if (c.argument) call.putParam(L::ArgumentKeyword(1), *c.argument);
    try {
      EXPECT_EQ(c.ask(call), c.value);
      // Reached only if the reader did not throw, so a row that expects a message fails here.
      EXPECT_EQ(c.message, nullptr);
    } catch (const L::LinkValueError& e) {
      // A throw in a row that expects none fails with the error's own text, and stops before the
      // null message is compared.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The raw result of a reply: each kind's bytes put and read back, through the wire too; a
// result shorter than asked is not read.
TEST(VariantDescriptor, ResultsPutAndGetTheirBytes) {
  for (const Kind& kind : Kinds()) {
    const Descriptor list = Encoded(kind.sent);
    // Passes over kinds without a single value element: null has none, and an array sent in pieces
    // would be a list with no bytes of its own to compare.
    if (list.count() < 2 || list.nth(2)->isList()) continue;
    SCOPED_TRACE(kind.name);
    const std::string& bytes = list.nth(2)->bytes();
    pf::ae::Event reply;
    L::PutValue(reply, list.nth(2)->type(), bytes.data(), bytes.size());
    std::string frame;
    ASSERT_EQ(pf::ae::Wire::encodeEvent(reply, false, frame), pf::ae::kNoErr);
    pf::ae::Event decoded;
    bool wanted = false;
    // decodeEvent wants the body alone, so the header that encodeEvent put in front is cut off
    // first.
    ASSERT_EQ(pf::ae::Wire::decodeEvent(std::string_view(frame).substr(pf::ae::Wire::kHeaderSize),
                                        decoded, wanted),
              pf::ae::kNoErr);
    for (const pf::ae::Event* e : {&reply, &decoded}) {
      // Filled with a mark so that bytes GetValue failed to write would show.
      std::string out(bytes.size(), '?');
      ASSERT_TRUE(L::GetValue(*e, out.data(), out.size()));
      EXPECT_EQ(out, bytes);
      EXPECT_EQ(e->param(L::kResult)->type(), list.nth(2)->type());
      char more[64] = {};
      // Asking for one byte too many must fail before anything is copied, so the zeroed buffer
      // stays as it was.
      EXPECT_FALSE(L::GetValue(*e, more, bytes.size() + 1));
      EXPECT_EQ(more[0], 0);
    }
  }
  pf::ae::Event none;
  std::int32_t untouched = 9;
  // With no result in the reply the caller's variable keeps its value, which lets a caller set a
  // default beforehand.
  EXPECT_FALSE(L::GetValue(none, &untouched, 4));
  EXPECT_EQ(untouched, 9);
  // A 2-byte result is no 32-bit integer; a 4-byte one is also a boolean by its first byte.
  const std::int16_t two = 2;
  // The event is used again from here, and each later result must replace the one before it.
  L::PutValue(none, pf::ae::kTypeShort, &two, 2);
  EXPECT_EQ(L::GetResultLong(none), std::nullopt);
  // The first byte of the short 2 is 2 on a little-endian machine, and any byte but 0 counts as
  // true.
  EXPECT_EQ(L::GetResultBool(none), true);
  L::SetResult(none, std::int32_t{-7});
  EXPECT_EQ(none.param(L::kResult)->type(), pf::ae::kTypeLong);
  EXPECT_EQ(L::GetResultLong(none), -7);
  L::SetResult(none, true);
  // A boolean result is one byte, unlike the boolean of an argument, which takes two.
  EXPECT_EQ(none.param(L::kResult)->bytes(), std::string("\1"));
}

}  // namespace
