/*
 * Checks base64 encoding and decoding against known pairs and each other, then which irregular
 * input the decoder accepts or refuses.
 */
#include "pf/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, RoundTripsEveryLengthAndTheStandardVectors) {
  // Lengths 0 to 6 cover each ending: two padding signs, one, or none.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(pf::base64Encode(bytes), text);
    EXPECT_EQ(pf::base64Decode(text), std::string(bytes));
  }
  std::string all;
  // Includes the zero byte, which the C strings above cannot carry.
  for (int c = 0; c < 256; ++c)
    all.push_back(static_cast<char>(c));
  EXPECT_EQ(pf::base64Decode(pf::base64Encode(all)), all);
}

TEST(Base64, SkipsWhiteSpaceAndRefusesWhatNoEncoderWrites) {
  EXPECT_EQ(pf::base64Decode(" Zm9v\r\nYmFy\t"), std::string("foobar"));
  // Covers a foreign character, data after padding, incomplete groups and excess padding.
  for (const char* bad : {"Zm9v!", "Zg==Zg==", "Z", "Zm9vY", "Zg===", "Zm8=x"})
    EXPECT_FALSE(pf::base64Decode(bad)) << bad;
}

}  // namespace
