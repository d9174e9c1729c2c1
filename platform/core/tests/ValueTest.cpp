/*
 * Checks pf::Value, which holds one of several kinds of data, from null to containers and objects.
 * Reads that do not fit the kind return a fallback, whereas changing a value as the wrong kind of
 * container throws. Containers compare by content and objects by identity, and a value shares
 * ownership of the object it holds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pf/Value.h"
#include "pf/Weak.h"

namespace {

struct Thing : pf::Object {};

TEST(ValueTest, KindsAndCheckedReads) {
  EXPECT_TRUE(pf::Value().isNull());
  EXPECT_EQ(pf::Value(true).type(), pf::Value::Type::Bool);
  EXPECT_EQ(pf::Value(42).type(), pf::Value::Type::Integer);
  EXPECT_EQ(pf::Value(std::uint32_t{7}).integerValue(), 7);
  EXPECT_EQ(pf::Value(2.5).type(), pf::Value::Type::Real);
  EXPECT_EQ(pf::Value("é").stringValue(), "é");
  EXPECT_EQ(pf::Value(pf::Value::Data{1, 2}).dataValue().size(), 2u);
  EXPECT_EQ(pf::Value(pf::Date(10)).dateValue(), pf::Date(10));

  // Reads of another kind give the fallback, never a guess.
  EXPECT_EQ(pf::Value("1").integerValue(-1), -1);
  // Asked with both fallbacks, because only the pair of results shows that the integer 1 is not
  // converted to true.
  EXPECT_TRUE(pf::Value(1).boolValue(true));
  EXPECT_FALSE(pf::Value(1).boolValue(false));
  EXPECT_EQ(pf::Value(3).stringValue(), "");
  // Reals are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
  EXPECT_EQ(pf::Value(2.9).integerValue(), 2);
  EXPECT_EQ(pf::Value(-2.9).integerValue(), -2);
  EXPECT_EQ(pf::Value(5).realValue(), 5.0);
  // Reals without an integer give the fallback instead of undefined behaviour.
  EXPECT_EQ(pf::Value(1e300).integerValue(9), 9);
  EXPECT_EQ(pf::Value(std::nan("")).integerValue(9), 9);
}

TEST(ValueTest, ContainersBuildAndCompareByContent) {
  pf::Value d;
  // Indexing a null value with a key turns it into a dictionary, and push_back turns a null entry
  // into an array, so nested content can be built without declaring it.
  d["name"] = "x";
  d["list"].push_back(1);
  d["list"].push_back("two");
  d["inner"]["flag"] = false;
  EXPECT_TRUE(d.isDictionary());
  EXPECT_EQ(d.size(), 3u);
  ASSERT_NE(d.find("list"), nullptr);
  EXPECT_EQ(d.find("list")->arrayValue()[1], pf::Value("two"));
  EXPECT_EQ(d.find("missing"), nullptr);

  pf::Value e = pf::Value::dictionary({{"name", "x"},
                                       {"list", pf::Value::array({1, "two"})},
                                       {"inner", pf::Value::dictionary({{"flag", false}})}});
  EXPECT_EQ(d, e);
  e["inner"]["flag"] = true;
  EXPECT_FALSE(d == e);
  // The kind counts in a comparison, so integer 1 and real 1.0 differ although the numbers are
  // equal.
  EXPECT_FALSE(pf::Value(1) == pf::Value(1.0));
  EXPECT_TRUE(d.erase("name"));
  EXPECT_FALSE(d.erase("name"));

  pf::Value s("text");
  // A value that already holds text is not silently turned into a container.
  EXPECT_THROW(s["k"], std::logic_error);
  EXPECT_THROW(s.push_back(1), std::logic_error);
}

TEST(ValueTest, ObjectsCompareByIdentity) {
  auto a = pf::make<Thing>();
  auto b = pf::make<Thing>();
  pf::Value va(a), va2(a), vb(b);
  EXPECT_EQ(va, va2);
  EXPECT_FALSE(va == vb);
  EXPECT_EQ(va.objectAs<Thing>().get(), a.get());
  // An empty reference gives a null value, not an object value without an object.
  EXPECT_TRUE(pf::Value(pf::Ref<Thing>()).isNull());
  // A value keeps its object alive.
  pf::Weak<Thing> w = b;
  b.reset();
  EXPECT_TRUE(w.get());
  // After b.reset() the value is the last owner, so overwriting it destroys the object.
  vb = pf::Value();
  EXPECT_FALSE(w.get());
}

TEST(ValueTest, DescribeIsReadable) {
  auto v = pf::Value::dictionary({{"a", 1}, {"b", pf::Value::array({"x y", true})}});
  // Text inside a container is quoted, which keeps the string "x y" apart from words such as true.
  EXPECT_EQ(v.describe(), "{a = 1; b = (\"x y\", true)}");
}

}  // namespace
