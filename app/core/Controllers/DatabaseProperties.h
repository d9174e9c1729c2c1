#pragma once

#include <cstdint>

// The library properties the application reads and writes through the engine's database
// extension (GetDatabaseProperty, SetDatabaseProperty, BusMsg::kGetDatabaseProperty). The
// values are fixed: they are stored in every library. Use the name, never the number.
namespace Controller::DatabaseProperty {

inline constexpr std::int32_t kDatabaseId = -1001;    // the library's own id
inline constexpr std::int32_t kWindowFrame = 9;       // the library window's frame
inline constexpr std::int32_t kSharedLibraryId = 50;  // a shared library's id
inline constexpr std::int32_t kLibraryOwner = 51;     // a shared library's owner, or its name
inline constexpr std::int32_t kOpenTabs = 62;         // the ids of the open tabs' groups

}  // namespace Controller::DatabaseProperty
