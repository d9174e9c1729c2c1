/*
 * Exercises a variant class that owns its value: which type tag construction and assignment
 * choose, how strings, arrays and object pointers are copied and compared, and how failed
 * conversions surface. Counted stands in for a COM object, so that reference counts can be read
 * directly.
 */
#include "mfc/COleVariant.h"

#include <gtest/gtest.h>

#include "mfc/CMemoryException.h"
#include "mfc/COleException.h"
#include "pf/ole/Bstr.h"
#include "pf/ole/SafeArray.h"

using namespace pf::ole;

namespace {

// Lives on the stack, so release only counts down and never deletes. It starts at 1 for the test's
// own reference.
class Counted : public Unknown {
 public:
  std::uint32_t addRef() override { return ++refs; }
  std::uint32_t release() override { return --refs; }
  std::uint32_t refs = 1;
};

TEST(COleVariant, Construction) {
  EXPECT_EQ(COleVariant().vt, VT_EMPTY);

  const COleVariant flag(static_cast<std::int16_t>(5), VT_BOOL);
  EXPECT_EQ(flag.vt, VT_BOOL);
  // A VT_BOOL holds -1 for true, so a non-zero 5 is normalized instead of being stored as it is.
  EXPECT_EQ(flag.boolean, -1);
  const COleVariant off(static_cast<std::int32_t>(0), VT_BOOL);
  EXPECT_EQ(off.boolean, 0);
  // A type tag that does not suit a 16-bit value is not honoured: asking for VT_R8 yields VT_I2.
  const COleVariant shortValue(static_cast<std::int16_t>(5), VT_R8);
  EXPECT_EQ(shortValue.vt, VT_I2);
  const COleVariant error(static_cast<std::int32_t>(0x80004005), VT_ERROR);
  EXPECT_EQ(error.vt, VT_ERROR);
  EXPECT_EQ(static_cast<std::uint32_t>(error.error), 0x80004005u);
  const COleVariant longValue(70000);
  EXPECT_EQ(longValue.vt, VT_I4);

  const COleVariant text(L"t\u00e9xt");
  EXPECT_EQ(text.vt, VT_BSTR);
  EXPECT_EQ(Bstr::toWide(text.bstr), L"t\u00e9xt");

  // The marker for an omitted optional argument is an error variant carrying DISP_E_PARAMNOTFOUND.
  EXPECT_EQ(vtMissing.vt, VT_ERROR);
  EXPECT_EQ(vtMissing.error, DISP_E_PARAMNOTFOUND);
}

// Assigning a 16-bit or 32-bit integer to a VT_BOOL keeps the type and stores a truth value.
// VT_ERROR survives a 32-bit assignment but a 16-bit one turns it into VT_I2.
TEST(COleVariant, AssignmentKeepsOrChangesTheType) {
  COleVariant v(static_cast<std::int16_t>(0), VT_BOOL);
  v = static_cast<std::int16_t>(3);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolean, -1);
  v = static_cast<std::int32_t>(0);
  EXPECT_EQ(v.vt, VT_BOOL);
  EXPECT_EQ(v.boolean, 0);

  COleVariant e(static_cast<std::int32_t>(1), VT_ERROR);
  e = static_cast<std::int32_t>(7);
  EXPECT_EQ(e.vt, VT_ERROR);
  e = static_cast<std::int16_t>(7);
  EXPECT_EQ(e.vt, VT_I2);

  COleVariant s(L"string");  // each change of type frees the string
  s = static_cast<std::uint8_t>(200);
  EXPECT_EQ(s.vt, VT_UI1);
  s = static_cast<std::int64_t>(-5);
  EXPECT_EQ(s.vt, VT_I8);
  s = static_cast<std::uint64_t>(5);
  EXPECT_EQ(s.vt, VT_UI8);
  s = 1.5f;
  EXPECT_EQ(s.vt, VT_R4);
  s = 2.5;
  EXPECT_EQ(s.vt, VT_R8);
  s = CString(L"again");
  EXPECT_EQ(Bstr::toWide(s.bstr), L"again");
  // A null string still makes a VT_BSTR, with a null pointer inside, and not VT_EMPTY.
  s = static_cast<const wchar_t*>(nullptr);
  EXPECT_EQ(s.vt, VT_BSTR);
  EXPECT_EQ(s.bstr, nullptr);
}

TEST(COleVariant, CopiesAreDeepAndDetachHandsOver) {
  COleVariant a(L"text");
  COleVariant b(a);
  EXPECT_NE(a.bstr, b.bstr);
  EXPECT_TRUE(a == b);
  b = a;  // again, over a string
  EXPECT_TRUE(a == b);

  // Detach gives the value away and leaves the variant empty, so the raw VARIANT must be cleared
  // by hand.
  VARIANT raw = a.Detach();
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(raw.vt, VT_BSTR);
  EXPECT_EQ(Variant::clear(&raw), S_OK);

  Counted object;
  VARIANT holder;
  holder.vt = VT_UNKNOWN;
  // The holder borrows the pointer without counting it. The two variants add one reference each,
  // from 1 to 3, and give both back at the end of the block.
  holder.unknown = &object;
  {
    COleVariant owner(holder);
    EXPECT_EQ(object.refs, 2u);
    COleVariant second(&holder);
    EXPECT_EQ(object.refs, 3u);
  }
  EXPECT_EQ(object.refs, 1u);
}

TEST(COleVariant, Equality) {
  // Builds a one-dimensional array of 16-bit values starting at index 0; the returned variant owns
  // it.
  auto bytes = [](std::initializer_list<std::int16_t> values) {
    COleVariant c;
    c.vt = VT_ARRAY | VT_I2;
    c.array = SafeArray::createVector(VT_I2, 0, static_cast<std::uint32_t>(values.size()));
    std::copy(values.begin(), values.end(), static_cast<std::int16_t*>(c.array->data));
    return c;
  };
  EXPECT_TRUE(COleVariant() == COleVariant());
  VARIANT null;
  null.vt = VT_NULL;
  EXPECT_TRUE(COleVariant(null) == null);
  EXPECT_TRUE(COleVariant(5) == COleVariant(5));
  EXPECT_FALSE(COleVariant(5) == COleVariant(6));
  EXPECT_FALSE(COleVariant(5) == COleVariant(static_cast<std::int16_t>(5)));  // types differ
  EXPECT_TRUE(COleVariant(L"abc") == COleVariant(L"abc"));
  EXPECT_FALSE(COleVariant(L"abc") == COleVariant(L"abd"));
  EXPECT_FALSE(COleVariant(L"ab") == COleVariant(L"abc"));
  EXPECT_TRUE(bytes({1, 2}) == bytes({1, 2}));
  EXPECT_FALSE(bytes({1, 2}) == bytes({1, 3}));
  // The first two elements agree, so only the differing element count can tell these apart.
  EXPECT_FALSE(bytes({1, 2}) == bytes({1, 2, 0}));
  // Declared before the variants, so that the objects are still there when the variants release
  // them.
  Counted x, y;
  VARIANT px, py;
  px.vt = py.vt = VT_DISPATCH;
  px.unknown = &x;
  py.unknown = &y;
  x.addRef();
  y.addRef();
  COleVariant vx(px), vy(py);
  // Object variants are equal when they hold the same pointer.
  EXPECT_TRUE(vx == px);
  EXPECT_FALSE(vx == py);
}

TEST(COleVariant, ChangeTypeAndErrors) {
  COleVariant v(42);
  v.ChangeType(VT_I4);  // own type: nothing
  EXPECT_EQ(v.i4, 42);
  v.ChangeType(VT_BSTR);
  EXPECT_EQ(Bstr::toWide(v.bstr), L"42");

  COleVariant source(L"17");
  COleVariant target;
  // With a source given, the converted value goes into the target, whatever that held before.
  target.ChangeType(VT_I2, &source);
  EXPECT_EQ(target.vt, VT_I2);
  EXPECT_EQ(target.i2, 17);

  COleVariant junk(L"junk");
  try {
    junk.ChangeType(VT_I4);
    ADD_FAILURE() << "no exception";
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
    e->Delete();
  }
  // A failed conversion leaves the variant with its old type.
  EXPECT_EQ(junk.vt, VT_BSTR);

  bool memory = false;
  try {
    // Running out of memory maps to its own exception class; the type mismatch from the conversion
    // arrived as a COleException.
    AfxCheckError(E_OUTOFMEMORY);
  } catch (CMemoryException* e) {
    memory = true;
    e->Delete();
  }
  EXPECT_TRUE(memory);
  AfxCheckError(S_FALSE);  // success codes pass
}

}  // namespace
