/*
 * Pins down how descriptors convert, index and store their values. A table of coercions covers
 * single values, including those that must fail, and the typed reads are checked on their own. The
 * list and record tests then walk one container through a series of changes, so there each line
 * depends on the ones before it.
 */
#include "pf/ae/Descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace pf::ae {
namespace {

// Copies the value as it lies in memory, which is least significant byte first on a little-endian
// machine.
std::string le64(std::uint64_t v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

// One row of the table. An expected nullopt means that the coercion must be refused, not that it
// gives a null descriptor.
struct CoercionCase {
  const char* name;
  Descriptor from;
  FourCC to;
  std::optional<Descriptor> expected;
};

// The rule behind the rows is that a coercion gives the exact value or nothing. 70000 is above
// 32767 and does not fit a short, 1 << 40 does not fit 32 bits, 2.5 has a fraction and -1 has no
// unsigned form, so all four are refused, while 3.0 becomes 3.
TEST(DescriptorTest, CoercionsBetweenTheUsualTypes) {
  const CoercionCase cases[] = {
      {"text to long", Descriptor::fromText("42"), kTypeLong, Descriptor::fromLong(42)},
      {"text with a NUL to long", Descriptor::fromText(std::string("-7\0", 3), kTypeText),
       kTypeLong, Descriptor::fromLong(-7)},
      {"words are no number", Descriptor::fromText("4x"), kTypeLong, std::nullopt},
      {"empty text is no number", Descriptor::fromText(""), kTypeLong, std::nullopt},
      {"TEXT to utf8 keeps the bytes", Descriptor::fromText("Zoë", kTypeText), kTypeUtf8,
       Descriptor::fromText("Zoë")},
      {"long to TEXT", Descriptor::fromLong(-12), kTypeText,
       Descriptor::fromText("-12", kTypeText)},
      {"long to double", Descriptor::fromLong(7), kTypeDouble, Descriptor::fromDouble(7)},
      {"long too big for shor", Descriptor::fromLong(70000), kTypeShort, std::nullopt},
      {"shor to long", Descriptor::fromShort(-2), kTypeLong, Descriptor::fromLong(-2)},
      {"comp in range to long", Descriptor::fromComp(5), kTypeLong, Descriptor::fromLong(5)},
      {"comp out of range", Descriptor::fromComp(1LL << 40), kTypeLong, std::nullopt},
      {"negative to ucom", Descriptor::fromLong(-1), kTypeUnsigned64, std::nullopt},
      {"whole double to long", Descriptor::fromDouble(3.0), kTypeLong, Descriptor::fromLong(3)},
      {"fraction is no long", Descriptor::fromDouble(2.5), kTypeLong, std::nullopt},
      {"text to double", Descriptor::fromText("2.5"), kTypeDouble, Descriptor::fromDouble(2.5)},
      {"long 1 to bool", Descriptor::fromLong(1), kTypeBool, Descriptor::fromBool(true)},
      {"long 2 is no bool", Descriptor::fromLong(2), kTypeBool, std::nullopt},
      {"two-byte bool", Descriptor(kTypeBool, std::string("\2\0", 2)), kTypeLong,
       Descriptor::fromLong(1)},
      {"'true' to bool", Descriptor(kTypeTrue, ""), kTypeBool, Descriptor::fromBool(true)},
      {"text TRUE to bool", Descriptor::fromText("TRUE"), kTypeBool, Descriptor::fromBool(true)},
      {"bool to text", Descriptor::fromBool(false), kTypeUtf8, Descriptor::fromText("false")},
      {"type to enum", Descriptor::fromType(fourcc("PNWS")), kTypeEnum,
       Descriptor::fromEnum(fourcc("PNWS"))},
      {"text to type", Descriptor::fromText("PING"), kTypeType,
       Descriptor::fromType(fourcc("PING"))},
      {"three letters are no type", Descriptor::fromText("PIN"), kTypeType, std::nullopt},
      {"type to text", Descriptor::fromType(fourcc("RSLT")), kTypeText,
       Descriptor::fromText("RSLT", kTypeText)},
      {"text to signature", Descriptor::fromText("RFLM"), kTypeSignature,
       Descriptor::fromSignature(fourcc("RFLM"))},
      {"long to kpid", Descriptor::fromLong(4242), kTypeProcessID, Descriptor::fromProcessID(4242)},
      {"kpid to long", Descriptor::fromProcessID(77), kTypeLong, Descriptor::fromLong(77)},
      {"long is no type", Descriptor::fromLong(1), kTypeType, std::nullopt},
      {"wrong size long", Descriptor(kTypeLong, "abc"), kTypeDouble, std::nullopt},
      {"anything to wildcard", Descriptor::fromText("x"), kTypeWildcard, Descriptor::fromText("x")},
      {"record to long", Descriptor::record(), kTypeLong, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row fails on the same source lines.
    SCOPED_TRACE(c.name);
    auto got = c.from.coerce(c.to);
    // Must come before the dereferences below. As an ASSERT it also ends the test, so rows after
    // the first mismatch are not tried.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

TEST(DescriptorTest, EightByteLongReadsItsLow32Bits) {
  // Some senders put 64-bit integers into 'long'; readers take the low 32 bits, signed.
  EXPECT_EQ(Descriptor(kTypeLong, le64(0x100000005ULL)).toLong(), 5);
  // All 64 bits set leave 0xFFFFFFFF in the low half, which is -1 as a signed number.
  EXPECT_EQ(Descriptor(kTypeLong, le64(~0ULL)).toLong(), -1);
  // Five bytes are neither the usual four nor the tolerated eight, so there is no value.
  EXPECT_EQ(Descriptor(kTypeLong, "12345").toLong(), std::nullopt);
}

// The typed reads convert as well as read: a text gives a signature and a long gives its decimal
// text. One trailing NUL is dropped from the text in the first check.
TEST(DescriptorTest, TypedReads) {
  EXPECT_EQ(Descriptor::fromText(std::string("RFLM\0", 5), kTypeText).toText(), "RFLM");
  EXPECT_EQ(Descriptor::fromText("RFLM").toSignature(), fourcc("RFLM"));
  EXPECT_EQ(Descriptor::fromProcessID(31337).toProcessID(), 31337);
  EXPECT_EQ(Descriptor::fromBool(true).toBool(), true);
  EXPECT_EQ(Descriptor::fromLong(65).toText(), "65");
  EXPECT_EQ(Descriptor::fromDouble(0.25).toDouble(), 0.25);
  // A default descriptor is null and holds no number, so the read gives an empty optional rather
  // than 0.
  EXPECT_FALSE(Descriptor().toLong());
  EXPECT_TRUE(Descriptor().isNull());
}

// Coercing to a list wraps the value unchanged, so code that expects a list can take a single
// value too.
TEST(DescriptorTest, AnySingleValueBecomesAOneItemList) {
  auto l = Descriptor::fromLong(9).coerce(kTypeList);
  ASSERT_TRUE(l && l->isList());
  ASSERT_EQ(l->count(), 1u);
  EXPECT_EQ(*l->nth(1), Descriptor::fromLong(9));
}

// The list goes from empty to [3], then [3, "b"], then [2, "b"]. With two items, index 3 would
// still append, but 4 would leave a gap and is refused.
TEST(DescriptorTest, ListsCountFromOne) {
  auto l = Descriptor::list();
  EXPECT_EQ(l.putNth(0, Descriptor::fromShort(3)), kNoErr);   // appends
  EXPECT_EQ(l.putNth(2, Descriptor::fromText("b")), kNoErr);  // count + 1 appends
  EXPECT_EQ(l.putNth(1, Descriptor::fromShort(2)), kNoErr);   // replaces
  EXPECT_EQ(l.putNth(4, Descriptor()), kErrIllegalIndex);
  EXPECT_EQ(l.putNth(-1, Descriptor()), kErrIllegalIndex);
  // The two refused puts must not have changed the list.
  ASSERT_EQ(l.count(), 2u);
  EXPECT_EQ(*l.nth(1), Descriptor::fromShort(2));
  EXPECT_EQ(*l.nth(2), Descriptor::fromText("b"));
  // Index 0 means append only when putting; when reading, it names no item.
  EXPECT_EQ(l.nth(0), nullptr);
  EXPECT_EQ(l.nth(3), nullptr);
  // A single value is not turned into a list by putNth; it reports the wrong type.
  EXPECT_EQ(Descriptor::fromLong(1).putNth(0, Descriptor()), kErrWrongDataType);
}

// The second put of VERS changes its value but keeps its place before DSPI, so the count stays at
// 2.
TEST(DescriptorTest, RecordPutReplacesInPlace) {
  auto r = Descriptor::record();
  r.put(fourcc("VERS"), Descriptor::fromText("1"));
  r.put(fourcc("DSPI"), Descriptor::fromLong(4));
  r.put(fourcc("VERS"), Descriptor::fromText("2"));
  ASSERT_EQ(r.count(), 2u);
  EXPECT_EQ(r.keys()[0], fourcc("VERS"));
  EXPECT_EQ(r.find(fourcc("VERS"))->toText(), "2");
  EXPECT_TRUE(r.remove(fourcc("VERS")));
  // Removing a key that is already gone is harmless and reported as false.
  EXPECT_FALSE(r.remove(fourcc("VERS")));
  EXPECT_EQ(r.keys(), std::vector<FourCC>{fourcc("DSPI")});
  // The record is one level and the value inside it the second.
  EXPECT_EQ(r.depth(), 2);
}

}  // namespace
}  // namespace pf::ae
