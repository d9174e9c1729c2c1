/*
 * Pins down how a string array grows its storage and how its editing calls shift elements. The
 * expected allocation sizes follow from the growth rule, and the edit results build on each other,
 * so the order of the statements matters. Items copies the contents into a vector that can be
 * compared at once.
 */
#include "mfc/CStringArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

std::vector<std::wstring> Items(const CStringArray& a) {
  std::vector<std::wstring> out;
  for (int i = 0; i < a.GetSize(); ++i)
    out.emplace_back(a[i].View());
  return out;
}

TEST(CStringArray, GrowthSteps) {
  CStringArray a;
  a.Add(CString(L"x"));
  EXPECT_EQ(a.GetAllocSize(), 4);  // a step of 4 below 40 elements
  for (int i = 0; i < 4; ++i)
    a.Add(CString(L"x"));
  EXPECT_EQ(a.GetAllocSize(), 8);
  a.SetSize(50);
  EXPECT_EQ(a.GetAllocSize(), 50);  // the wanted size beats the step
  a.Add(CString(L"y"));
  // 50 / 8 = 6 elements are added to the 50 allocated.
  EXPECT_EQ(a.GetAllocSize(), 56);  // size / 8
  EXPECT_EQ(a[49], L"");
  // Shrinking keeps the allocation but sets the step to 100, so the next growth goes from 56 to
  // 156 although only 57 are needed.
  a.SetSize(10, 100);
  EXPECT_EQ(a.GetAllocSize(), 56);
  a.SetSize(57);
  EXPECT_EQ(a.GetAllocSize(), 156);  // the caller's step
  a.FreeExtra();
  EXPECT_EQ(a.GetAllocSize(), 57);
  a.SetSize(0);
  EXPECT_EQ(a.GetAllocSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);

  CStringArray big;
  big.SetSize(9000);
  big.SetSize(9001);
  // 9000 / 8 would be 1125, which the upper limit cuts to 1024.
  EXPECT_EQ(big.GetAllocSize(), 9000 + 1024);  // size / 8, at most 1024
}

TEST(CStringArray, Edits) {
  CStringArray a;
  a.Add(CString(L"a"));
  a.Add(CString(L"d"));
  a.InsertAt(1, CString(L"b"), 2);
  EXPECT_EQ(Items(a), (std::vector<std::wstring>{L"a", L"b", L"b", L"d"}));
  a.SetAt(2, L"c");
  a.RemoveAt(0);
  EXPECT_EQ(Items(a), (std::vector<std::wstring>{L"b", L"c", L"d"}));
  // Writing at index 5 of a three-element array fills 3 and 4 with empty strings.
  a.SetAtGrow(5, L"f");
  EXPECT_EQ(Items(a), (std::vector<std::wstring>{L"b", L"c", L"d", L"", L"", L"f"}));
  a.InsertEmpty(0, 1);
  a.RemoveAt(3, 3);
  EXPECT_EQ(Items(a), (std::vector<std::wstring>{L"", L"b", L"c", L"f"}));
  // Append returns the index of the first added element, here the old size 4.
  EXPECT_EQ(a.Append(a), 4);  // itself
  EXPECT_EQ(a.GetSize(), 8);
  // The source is the array being shifted. Indices 1 and 2 must show its former first two
  // elements, not ones already moved.
  a.InsertAt(1, &a);
  EXPECT_EQ(a.GetSize(), 16);
  EXPECT_EQ(a[1], L"");
  EXPECT_EQ(a[2], L"b");

  CStringArray copy;
  copy.Add(CString(L"old"));
  copy.Copy(a);
  EXPECT_EQ(Items(copy), Items(a));
  // 10 + 7 passes the size of 16 by one, so the range is refused.
  EXPECT_THROW(a.RemoveAt(10, 7), std::out_of_range);
  EXPECT_THROW((void)a.GetAt(16), std::out_of_range);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
}

}  // namespace
