/*
 * Checks the ownership and conversion rules of the OLE value types: counted strings, arrays,
 * variants and the per-thread error object. The cases build on one another, since arrays hold
 * strings and object pointers, and variants hold all three. Most cases make a value by hand, copy
 * or convert it, then release both sides and look at what is left. Nothing here relies on
 * destructors to release values, so each test pairs what it creates with an explicit free,
 * destroy, clear or release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "pf/ole/Bstr.h"
#include "pf/ole/ErrorInfo.h"
#include "pf/ole/SafeArray.h"
#include "pf/ole/Variant.h"

using namespace pf::ole;

namespace {

// Only counts and never deletes itself, so a test can keep one on the stack and still read refs
// after the last release. The count starts at 1 for the test's own reference; a balanced test ends
// at 1 again.
class Counted : public Unknown {
 public:
  std::uint32_t addRef() override { return ++refs; }
  std::uint32_t release() override { return --refs; }
  std::uint32_t refs = 1;
};

// The new string belongs to the returned Variant, so whoever receives it must clear it or convert
// it in place.
Variant FromText(const wchar_t* text) {
  Variant v;
  v.vt = VT_BSTR;
  v.bstr = Bstr::fromWide(text);
  return v;
}

TEST(Bstr, LengthsAndTerminator) {
  BSTR b = Bstr::alloc(u"abc");
  EXPECT_EQ(Bstr::length(b), 3u);
  EXPECT_EQ(Bstr::byteLength(b), 6u);
  EXPECT_EQ(b[3], u'\0');
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);  // the byte count lies just before the characters
  Bstr::free(b);

  // The byte count is kept exactly while the length in characters rounds down: 3 bytes give 3 / 2
  // = 1.
  BSTR odd = Bstr::allocByteLen("xyz", 3);
  EXPECT_EQ(Bstr::byteLength(odd), 3u);
  EXPECT_EQ(Bstr::length(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "xyz", 3), 0);
  Bstr::free(odd);

  EXPECT_EQ(Bstr::alloc(nullptr), nullptr);
  EXPECT_EQ(Bstr::length(nullptr), 0u);
  BSTR zeros = Bstr::allocLen(nullptr, 2);
  EXPECT_EQ(zeros[0], 0);
  // Takes the address of the pointer because the string may move; the old value must not be used
  // afterwards.
  EXPECT_TRUE(Bstr::reallocLen(&zeros, u"hello", 5));
  EXPECT_EQ(Bstr::toWide(zeros), L"hello");
  Bstr::free(zeros);
  Bstr::free(nullptr);
}

TEST(Bstr, WideRoundTripWithSurrogatePairs) {
  const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
  BSTR b = Bstr::fromWide(text);
  EXPECT_EQ(Bstr::length(b), 6u);  // the emoji takes two units
  EXPECT_EQ(b[3], 0xD83D);
  EXPECT_EQ(b[4], 0xDE00);
  EXPECT_EQ(Bstr::toWide(b), text);
  Bstr::free(b);

  // A surrogate without its partner must pass through unchanged rather than be dropped or
  // replaced.
  BSTR lone = Bstr::allocLen(u"\xD800x", 2);
  EXPECT_EQ(Bstr::toWide(lone), std::wstring(L"\xD800x"));
  Bstr::free(lone);
}

TEST(SafeArray, VectorOfShortsIsZeroFilledAndBounded) {
  SafeArray* a = SafeArray::createVector(VT_I2, 0, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArray::dimensionCount(a), 1u);
  EXPECT_EQ(SafeArray::elementSizeOf(a), 2u);
  std::int32_t lo = -1, hi = -1;
  EXPECT_EQ(SafeArray::lowerBoundOf(a, 1, &lo), S_OK);
  EXPECT_EQ(SafeArray::upperBoundOf(a, 1, &hi), S_OK);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
  // Dimensions count from 1, so 2 lies beyond this array's only one.
  EXPECT_EQ(SafeArray::upperBoundOf(a, 2, &hi), DISP_E_BADINDEX);
  void* data = nullptr;
  // Access locks the array: destroy refuses and leaves it intact until the matching unaccessData.
  // A second unaccessData has no lock left to drop and fails.
  ASSERT_EQ(SafeArray::accessData(a, &data), S_OK);
  EXPECT_EQ(static_cast<std::int16_t*>(data)[2], 0);
  EXPECT_EQ(SafeArray::destroy(a), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArray::unaccessData(a), S_OK);
  EXPECT_EQ(SafeArray::unaccessData(a), E_UNEXPECTED);
  EXPECT_EQ(SafeArray::destroy(a), S_OK);

  // With no elements the upper bound falls just below the lower one: 0 + 0 - 1 = -1.
  SafeArray* empty = SafeArray::createVector(VT_I2, 0, 0);
  ASSERT_NE(empty, nullptr);
  std::int32_t upper = 0;
  EXPECT_EQ(SafeArray::upperBoundOf(empty, 1, &upper), S_OK);
  EXPECT_EQ(upper, -1);
  EXPECT_EQ(SafeArray::destroy(empty), S_OK);
  EXPECT_EQ(SafeArray::createVector(VT_NULL, 0, 1), nullptr);
}

TEST(SafeArray, CopyOwnsItsStringsAndObjects) {
  Counted object;
  SafeArray* strings = SafeArray::createVector(VT_BSTR, 1, 2);
  // The array takes over this string, which is why the test never frees it. The data is indexed
  // from 0 although the lower bound is 1.
  static_cast<BSTR*>(strings->data)[0] = Bstr::alloc(u"one");
  SafeArray* copy = nullptr;
  ASSERT_EQ(SafeArray::copy(strings, &copy), S_OK);
  EXPECT_NE(static_cast<BSTR*>(copy->data)[0], static_cast<BSTR*>(strings->data)[0]);
  EXPECT_EQ(Bstr::toWide(static_cast<BSTR*>(copy->data)[0]), L"one");
  EXPECT_EQ(static_cast<BSTR*>(copy->data)[1], nullptr);
  EXPECT_EQ(copy->bound.lowerBound, 1);
  EXPECT_EQ(SafeArray::destroy(strings), S_OK);
  EXPECT_EQ(SafeArray::destroy(copy), S_OK);

  SafeArray* objects = SafeArray::createVector(VT_UNKNOWN, 0, 1);
  // Counts the reference the array will hold: 1 becomes 2, the copy makes it 3, and the two
  // destroys bring it back to 1.
  object.addRef();
  static_cast<Unknown**>(objects->data)[0] = &object;
  ASSERT_EQ(SafeArray::copy(objects, &copy), S_OK);
  EXPECT_EQ(object.refs, 3u);
  EXPECT_EQ(SafeArray::destroy(objects), S_OK);
  EXPECT_EQ(SafeArray::destroy(copy), S_OK);
  EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, CopyIsDeepAndClearReleases) {
  Variant text = FromText(L"hello");
  Variant copy;
  ASSERT_EQ(Variant::copy(&copy, &text), S_OK);
  EXPECT_NE(copy.bstr, text.bstr);
  EXPECT_EQ(Bstr::toWide(copy.bstr), L"hello");
  // Source and destination are the same here, so clearing the destination first would free the
  // string still to be copied.
  ASSERT_EQ(Variant::copy(&copy, &copy), S_OK);
  EXPECT_EQ(Variant::clear(&text), S_OK);
  EXPECT_EQ(text.vt, VT_EMPTY);

  Counted object;
  Variant holder;
  holder.vt = VT_DISPATCH;
  holder.unknown = &object;
  object.addRef();
  ASSERT_EQ(Variant::copy(&copy, &holder), S_OK);  // clears the string copy first
  EXPECT_EQ(object.refs, 3u);
  EXPECT_EQ(Variant::clear(&copy), S_OK);
  EXPECT_EQ(Variant::clear(&holder), S_OK);
  EXPECT_EQ(object.refs, 1u);

  Variant bytes;
  bytes.vt = VT_ARRAY | VT_I2;
  bytes.array = SafeArray::createVector(VT_I2, 0, 4);
  ASSERT_EQ(Variant::copy(&copy, &bytes), S_OK);
  EXPECT_NE(copy.array, bytes.array);
  EXPECT_EQ(Variant::clear(&copy), S_OK);
  EXPECT_EQ(Variant::clear(&bytes), S_OK);
}

TEST(Variant, ChangeTypeTable) {
  struct Case {
    Variant source;
    VarType to;
    HResult expected;
    std::wstring text;  // of the result converted back to a string, when it succeeds
  };
  auto i4 = [](std::int32_t x) {
    Variant v;
    v.vt = VT_I4;
    v.i4 = x;
    return v;
  };
  auto r8 = [](double x) {
    Variant v;
    v.vt = VT_R8;
    v.r8 = x;
    return v;
  };
  auto boolean = [](bool x) {
    Variant v;
    v.vt = VT_BOOL;
    v.boolean = x ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
  };
  // Currency is an integer scaled by 10000, so 15000 stands for 1.5.
  auto cy = [](std::int64_t x) {
    Variant v;
    v.vt = VT_CY;
    v.currency = x;
    return v;
  };
  // Values outside the target's range overflow: 70000 exceeds 32767, and -1 is below an unsigned
  // byte. Currency -15000 is -1.5, a tie that goes to the even -2. Any nonzero number becomes
  // true, which reads as -1.
  const Case cases[] = {
      {i4(42), VT_BSTR, S_OK, L"42"},         {i4(70000), VT_I2, DISP_E_OVERFLOW, L""},
      {i4(-1), VT_UI1, DISP_E_OVERFLOW, L""}, {r8(2.5), VT_I4, S_OK, L"2"},  // half to even
      {r8(3.5), VT_I4, S_OK, L"4"},           {r8(-0.25), VT_BSTR, S_OK, L"-0.25"},
      {boolean(true), VT_I2, S_OK, L"-1"},    {i4(7), VT_BOOL, S_OK, L"-1"},
      {cy(15000), VT_BSTR, S_OK, L"1.5"},     {cy(-15000), VT_I4, S_OK, L"-2"},
      {r8(1.25), VT_CY, S_OK, L"1.25"},       {Variant{}, VT_I4, S_OK, L"0"},
  };
  for (const Case& c : cases) {
    Variant out;
    EXPECT_EQ(Variant::changeType(&out, &c.source, 0, c.to), c.expected)
        << int(c.source.vt) << "->" << c.to;
    if (c.expected == S_OK) {
      EXPECT_EQ(out.vt, c.to);
      Variant text;
      ASSERT_EQ(Variant::changeType(&text, &out, 0, VT_BSTR), S_OK);
      EXPECT_EQ(Bstr::toWide(text.bstr), c.text);
      (void)Variant::clear(&text);
    } else {
      // A failed conversion leaves the destination empty, so no stale value can be taken for a
      // result.
      EXPECT_EQ(out.vt, VT_EMPTY);
    }
    (void)Variant::clear(&out);
  }

  // Spaces around the number are accepted, whereas trailing letters, as in the junk case below,
  // are a type mismatch.
  Variant number = FromText(L" 12.5 ");
  ASSERT_EQ(Variant::changeType(&number, &number, 0, VT_R8), S_OK);  // in place
  EXPECT_EQ(number.vt, VT_R8);
  EXPECT_EQ(number.r8, 12.5);

  Variant junk = FromText(L"12abc");
  Variant out;
  EXPECT_EQ(Variant::changeType(&out, &junk, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(junk.vt, VT_BSTR);  // the source is left alone
  EXPECT_EQ(Variant::changeType(&out, &junk, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
  (void)Variant::clear(&junk);

  // With flags 0, as in the table, a boolean turns into a number; this flag gives the word
  // instead.
  Variant flag = boolean(false);
  ASSERT_EQ(Variant::changeType(&out, &flag, 0x02, VT_BSTR), S_OK);
  EXPECT_EQ(Bstr::toWide(out.bstr), L"False");
  (void)Variant::clear(&out);
}

}  // namespace

namespace {

TEST(ErrorInfo, KeptPerThreadUntilTaken) {
  ErrorInfo* info = ErrorInfo::create(L"Document is locked");
  ErrorInfo::set(info);
  info->release();  // the thread's slot holds its own reference

  // A non-null marker that is never dereferenced; it shows that take writes null when the thread's
  // slot is empty.
  ErrorInfo* other = reinterpret_cast<ErrorInfo*>(1);
  // The join must come before other is read, since the thread writes it through the reference.
  std::thread([&] { EXPECT_EQ(ErrorInfo::take(&other), S_FALSE); }).join();
  EXPECT_EQ(other, nullptr);

  ErrorInfo* taken = nullptr;
  ASSERT_EQ(ErrorInfo::take(&taken), S_OK);
  ASSERT_EQ(taken, info);
  BSTR text = nullptr;
  ASSERT_EQ(taken->description(&text), S_OK);
  EXPECT_EQ(Bstr::toWide(text), L"Document is locked");
  Bstr::free(text);
  // The first take emptied the slot and handed its reference to the caller. This call may
  // overwrite taken, so that reference is released through info.
  EXPECT_EQ(ErrorInfo::take(&taken), S_FALSE);
  info->release();

  ErrorInfo* replaced = ErrorInfo::create(L"first");
  ErrorInfo::set(replaced);
  replaced->release();
  ErrorInfo::set(nullptr);  // releases the first
  EXPECT_EQ(ErrorInfo::take(&taken), S_FALSE);
}

}  // namespace
