#include "app/sync/Sync/CSyncChunk.h"

#include <gtest/gtest.h>

namespace {

TEST(CSyncChunkTest, Placeholder) { EXPECT_TRUE(true); }

}  // namespace
