#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CGetRecordData;

// The creates a library sent whose answers it has not taken in: for each, the local
// reference or group and fingerprints of what was sent. The service keeps what a create
// sends even when its answer is lost (a broken connection, the program killed), and the
// call carries nothing of the local item, so on the next run the service's copy would come
// back as a new item and the local one go out again: a duplicate. With this list the next
// run takes the service's copy for the local item instead. Stored as text in the library
// (one line per create) before each create call goes out.
class SyncCreatesInFlight {
 public:
  struct Entry {
    std::uint32_t kind = 0;  // the tracked kind: a reference or a group
    std::string localId;     // record id or group id
    std::string match;       // what identifies the service's copy: the content as sent
    std::string state;       // everything sent, to learn whether the local item moved on
  };

  // Lines that do not read are dropped: a lost entry only costs a duplicate.
  static SyncCreatesInFlight Parse(const std::string& text);
  std::string Text() const;

  bool Empty(std::uint32_t kind) const;
  // The kind's entries become these.
  void Replace(std::uint32_t kind, std::vector<Entry> entries);
  // Takes out the first entry of the kind with that fingerprint (any, when empty) that
  // `usable` accepts.
  std::optional<Entry> Take(std::uint32_t kind, const std::string& match,
                            const std::function<bool(const Entry&)>& usable);

  // The service's copies of creates whose local items were deleted for good before the
  // answer was taken in: they are to be expunged there, and stay listed until they are.
  // A new list of creates leaves them in place.
  void AddExpunge(std::uint32_t kind, const std::string& guid);
  std::vector<std::string> Expunges(std::uint32_t kind) const;
  // True when the GUID was listed.
  bool DropExpunge(std::uint32_t kind, const std::string& guid);

  // A reference's fingerprints: its type and bibliographic fields; those and its read
  // status, rating, trash state and groups. White space does not count: a service may
  // normalise line ends and spaces of what it keeps.
  static std::string ReferenceMatch(const CGetRecordData& reference);
  static std::string ReferenceState(const CGetRecordData& reference);
  // A group's: its name and its kind as the wire has it.
  static std::string GroupMatch(const std::string& name, std::int32_t kind);

 private:
  std::vector<Entry> m_entries;
};
