#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

class Library;

// One tracked (or trackable) item of a library's sync tracking. Its local
// identity is its kind and `localId`: a reference's or figure's record
// number, "<recno>:<link>" for a file, a group's id, a group set's id,
// "<recno>:<comment id>" for a comment.
struct SyncRow {
  std::uint32_t kind = 0;
  std::string localId;
  std::string guid;  // empty: the server does not know the item
  std::uint64_t usn = 0;
  std::uint32_t status = 0;
  std::uint32_t actions = 0;
  std::int64_t groupsChanged = 0, readChanged = 0, ratingChanged = 0, trashChanged = 0;
};

// The sync tracking of one library, kept in its sync_item table. Local
// changes are recorded by triggers this connection installs for itself
// (temporary ones, so the library file's schema stays as it is): content,
// read status, rating, trash and group membership of references, figures,
// groups and their rules, group sets and their members, comments, and
// deletions.
// While the server's changes are applied nothing is recorded, and deleting
// an item drops its tracking instead of keeping it as deleted.
class SyncTracking {
 public:
  // The kind bits and status and change bits, as the interface has them.
  static constexpr std::uint32_t kReference = 1, kFigure = 2, kFile = 4, kGroup = 8, kGroupSet = 16,
                                 kComment = 32, kAllKinds = 63;
  static constexpr std::uint32_t kExpunged = 1, kConflict = 2, kResourcePending = 4;
  static constexpr std::uint32_t kContent = 1, kGroups = 2, kRead = 4, kRating = 8, kTrash = 16;

  enum class State { New, Unconfirmed, Changed, Expunged, Conflict, ResourcePending };

  explicit SyncTracking(Library& library) : lib_(library) {}

  // Installs the triggers on a library opened for writing.
  static Status install(Library& library);

  // Between true and false, changes are the server's (no local change is recorded) and
  // land in one write transaction; the calls come in pairs.
  Status setApplying(bool applying);

  // Items of the kinds of a mask in a state, ordered by kind and identity.
  Status query(State state, std::uint32_t kinds, std::vector<SyncRow>& out);
  // The item holding a GUID; `found` false when none does.
  Status byGuid(const std::string& guid, SyncRow& out, bool& found);
  // A local identity's item: its tracking, or an untracked item when the local
  // item exists; `found` false when neither.
  Status byId(std::uint32_t kind, const std::string& localId, SyncRow& out, bool& found);

  // Writes tracking for an item (made when it has none); null values stay.
  Status set(std::uint32_t kind, const std::string& localId, const std::string* guid,
             const std::uint64_t* usn, const std::uint32_t* status);
  Status clearStatus(std::uint32_t kind, const std::string& localId, std::uint32_t bits);
  Status clearActions(std::uint32_t kind, const std::string& localId, std::uint32_t bits);
  // Sets change bits with now as their change times, on a tracked item only.
  Status markActions(std::uint32_t kind, const std::string& localId, std::uint32_t bits);
  Status remove(std::uint32_t kind, const std::string& localId);

  Status refresh(bool full);
  Status purge();
  Status repair();

  static std::string fileId(std::int64_t recno, const std::string& link);
  static std::string commentId(std::int64_t recno, std::int64_t commentId);

 private:
  Status refreshResources();
  Status exists(std::uint32_t kind, const std::string& localId, bool& out);
  Status newItems(std::uint32_t kinds, std::vector<SyncRow>& out);

  Library& lib_;
};

}  // namespace OZ::Store
