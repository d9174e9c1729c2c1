/*
 * Stores variants through an archive into memory, compares the exact bytes and loads them back. A
 * value is a two-byte type followed by its payload, low byte first. StoreVariant and LoadVariant
 * wrap the archive work, the latter turning an archive exception into a plain return value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/wt/VariantArchive.h"
#include "mfc/CArchiveException.h"
#include "mfc/CMemFile.h"
#include "pf/ole/Bstr.h"

namespace {

using VBytes = std::vector<std::uint8_t>;

VBytes StoreVariant(const COleVariant& v) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << v;
    // The archive buffers its output, so it has to be closed before the file length is read.
    ar.Close();
  }
  VBytes out(static_cast<std::size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  return out;
}

int LoadVariant(VBytes bytes, COleVariant& v) {
  CMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  try {
    CArchive ar(&file, CArchive::load);
    ar >> v;
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    // Archive exceptions are thrown by pointer and freed with Delete, so the cause is copied out
    // first.
    e->Delete();
    return cause;
  }
  // Success is -1 because 0 is itself a cause code, CArchiveException::none.
  return -1;
}

TEST(VariantArchiveTest, LayoutByType) {
  EXPECT_EQ(StoreVariant(COleVariant(std::int32_t{0x01020304})), (VBytes{3, 0, 4, 3, 2, 1}));
  EXPECT_EQ(StoreVariant(COleVariant(std::int16_t{-2})), (VBytes{2, 0, 0xFE, 0xFF}));
  COleVariant text(L"ab");
  // The length counts bytes, not characters: 4 for "ab".
  EXPECT_EQ(StoreVariant(text), (VBytes{8, 0, 4, 0, 0, 0, 'a', 0, 'b', 0}));
  COleVariant money;
  money.vt = pf::ole::VT_CY;
  money.currency = 0x0000000500000007;
  EXPECT_EQ(StoreVariant(money), (VBytes{6, 0, 7, 0, 0, 0, 5, 0, 0, 0}));
  COleVariant array;
  array.vt = pf::ole::VT_ARRAY | pf::ole::VT_I2;
  array.array = nullptr;
  EXPECT_EQ(StoreVariant(array), (VBytes{0x02, 0x20}));
  // Set back to empty so that the destructor finds no array to release.
  array.vt = pf::ole::VT_EMPTY;

  COleVariant back;
  ASSERT_EQ(LoadVariant(StoreVariant(text), back), -1);
  ASSERT_EQ(back.vt, pf::ole::VT_BSTR);
  EXPECT_EQ(pf::ole::Bstr::length(back.bstr), 2u);
  ASSERT_EQ(LoadVariant(StoreVariant(money), back), -1);
  EXPECT_EQ(back.currency, money.currency);
  ASSERT_EQ(LoadVariant(VBytes{8, 0, 0, 0, 0, 0}, back), -1);
  EXPECT_EQ(back.bstr, nullptr);
  // The stored length claims 0x7FFFFFFF bytes while one is present, and the load has to end in an
  // exception.
  EXPECT_EQ(LoadVariant(VBytes{8, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, back),
            CArchiveException::endOfFile);
}

TEST(VariantArchive, ArraysOfVariantsGoInOrderAndComeBackWhole) {
  std::vector<COleVariant> values(5);
  values[0] = COleVariant(static_cast<std::int16_t>(-2), pf::ole::VT_I2);
  values[1] = COleVariant(static_cast<std::int32_t>(70000), pf::ole::VT_I4);
  values[2] = 2.5;
  values[3] = COleVariant(L"Ostermoor \u00e9tude");
  values[4] = static_cast<std::uint8_t>(200);
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    SerializeElements(ar, values.data(), static_cast<int>(values.size()));
    ar.Close();
  }
  VBytes bytes(static_cast<std::size_t>(file.GetLength()));
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  // No count comes first, so the reader must know it. 70000 is 0x00011170, hence 70 11 01 00.
  EXPECT_EQ(VBytes(bytes.begin(), bytes.begin() + 10),
            (VBytes{2, 0, 0xFE, 0xFF, 3, 0, 0x70, 0x11, 0x01, 0x00}));
  CMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
  CArchive ar(&in, CArchive::load);
  // The old strings in the targets show that loading replaces what was there.
  std::vector<COleVariant> back(values.size(), COleVariant(L"old value"));
  SerializeElements(ar, back.data(), static_cast<int>(back.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(back[i] == values[i]) << i;
}

}  // namespace
