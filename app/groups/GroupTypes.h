#pragma once

#include <cstdint>

// The engine's group types. The values are stored in every library, so they
// never change.
namespace GroupType {
inline constexpr std::int32_t kRule = 2;    // automatic groups and rule groups
inline constexpr std::int32_t kCustom = 3;  // the user's own groups
inline constexpr std::int32_t kSmart = 4;   // a saved search
inline constexpr std::int32_t kOnline = 6;  // online search results
inline constexpr std::int32_t kFindFullText = 7;
inline constexpr std::int32_t kCombination = 8;  // built from other groups
inline constexpr std::int32_t kSharedPlaceholder = 9;
}  // namespace GroupType
