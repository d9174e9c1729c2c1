/*
 * Checks that four characters pack into a 32-bit code and come back unchanged, unprintable bytes
 * included, with a hexadecimal form for display.
 */
#include "pf/FourCC.h"

#include <gtest/gtest.h>

TEST(FourCC, PackedFirstCharacterHighest) {
  EXPECT_EQ(pf::fourcc("PNWS"), 0x504E5753u);
  EXPECT_EQ(pf::fourccText(pf::fourcc("ansr")), "ansr");
  EXPECT_EQ(pf::fourccFromText("RSLT"), pf::fourcc("RSLT"));
  // Three characters make no code; 0 is the answer for unsuitable text.
  EXPECT_EQ(pf::fourccFromText("RSL"), 0u);
  EXPECT_EQ(pf::fourccText(pf::fourcc("\xFF\x01 z")), "\xFF\x01 z");
  EXPECT_EQ(pf::fourccDisplay(pf::fourcc("----")), "----");
  EXPECT_EQ(pf::fourccDisplay(0x01020304), "0x01020304");
}
