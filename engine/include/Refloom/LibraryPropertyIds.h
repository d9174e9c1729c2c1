#pragma once

#include <cstdint>

namespace Refloom {

// The ids of a library's properties, as IDatabase::GetProperty and
// IDatabaseExtension::GetDatabaseProperty/SetDatabaseProperty take them. The
// numbers are kept in every library file and known to the application, so
// they are fixed: never renumber one or give a number a second meaning.
struct LibraryProperties {
  static constexpr std::int32_t kWindowFrame = 9;            // the library window's saved frame
  static constexpr std::int32_t kReferenceWindowFrame = 11;  // the reference window's saved frame
  static constexpr std::int32_t kSideBarOpen = 12;           // "1" or "0"
  static constexpr std::int32_t kSideBarWidth = 14;          // a whole number, as text
  // "1" when the Unfiled group counts references that are only in smart
  // groups as filed; absent or "0" otherwise.
  static constexpr std::int32_t kUnfiledIncludesSmart = 19;
  static constexpr std::int32_t kDetailOpen = 20;  // the reference panel, "1" or "0"
  static constexpr std::int32_t kDetailTab = 22;   // the panel's tab
  static constexpr std::int32_t kDetailWidth = 25;
  static constexpr std::int32_t kReferenceWindowLayout = 31;       // the layout's index
  static constexpr std::int32_t kReferenceWindowLayoutSizes = 33;  // its panes' sizes
  static constexpr std::int32_t kSharedLibraryId = 50;  // the id of a library shared by sync
  static constexpr std::int32_t kLibraryName = 51;      // the name a library is listed under
  // How far back Recently Added reaches: the groups pane's range, as text.
  static constexpr std::int32_t kRecentlyAddedRange = 52;
  static constexpr std::int32_t kAdvancedSearch = 56;  // the search pane's mode, "1" or "0"
  static constexpr std::int32_t kPreviewHeight = 59;
  static constexpr std::int32_t kPreviewClosed = 60;  // "1" or "0"
  static constexpr std::int32_t kOpenTabs = 62;       // the open tabs' group ids, one a line
  // The library's own id, a UUID, which never changes; the negative number
  // asks for the same. Neither can be written or removed.
  static constexpr std::int32_t kLibraryId = 1001;
  static constexpr std::int32_t kLibraryIdToo = -1001;
};

}  // namespace Refloom
