#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// One entry of a library's activity feed: what a member of the library did to objects
// of one kind, at one sync of theirs. An entry names its objects by GUID and, for
// groups and group sets, by name.
struct ActivityEntry {
  std::uint32_t type = 0;    // one object-type bit
  std::uint32_t action = 0;  // one action bit
  std::uint64_t dateMs = 0;  // the member's sync, milliseconds since 1970
  std::string user;          // the member's full name
  std::uint64_t usn = 0;     // the highest USN the entry covers
  std::uint64_t count = 0;
  std::vector<std::string> guids;
  std::vector<std::string> names;
};

// The activity feed a library keeps, in its sync_activity table. The service reports one
// object per line; lines of one member's sync that did the same to the same kind of
// object are kept as one entry, so that the feed reads "added 3 references".
class SyncActivity {
 public:
  explicit SyncActivity(Library& library) : lib_(library) {}

  // Adds the lines of a feed, in the order the service gave them, in one transaction.
  Status add(const std::vector<ActivityEntry>& lines);
  // Keeps the newest `keep` entries.
  Status trim(std::uint32_t keep);
  // The entries whose type and action are in the masks, the newest sync first and the
  // entries of one sync in the order they came.
  Status query(std::uint32_t typeMask, std::uint32_t actionMask, std::vector<ActivityEntry>& out);

 private:
  Library& lib_;
};

}  // namespace OZ::Store
