#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace OZ::Groups {

// One group of a library: id 100 and above, a type (2 automatic or rule, 3
// custom, 4 smart, 5 web, 6 online, 7 Find Full Text, 8 combination, 9 shared
// placeholder) and a name.
struct GroupInfo {
  std::int64_t id = 0;
  std::int32_t type = 0;
  std::string name;  // UTF-8
  bool operator==(const GroupInfo&) const = default;
};

// The groups and group sets of a library: membership, names, properties. Every
// change is one transaction and tells the library's listeners afterwards.
// Members that are in the trash stay members but are not listed in the
// library's view of the group.
class GroupStore {
 public:
  static constexpr std::int64_t kFirstGroupId = 100;
  static constexpr std::int32_t kAnyType = 0;

  explicit GroupStore(Store::Library& library) : lib_(library) {}

  Store::Status create(std::string_view name, std::int32_t type,
                       const std::vector<Store::RecNo>& members, std::int64_t& id);
  Store::Status remove(std::int64_t id);
  Store::Status info(std::int64_t id, GroupInfo& out);
  Store::Status rename(std::int64_t id, std::string_view name);
  // Ids of a type (0: every type) in the order they were made.
  Store::Status ids(std::int32_t type, std::vector<std::int64_t>& out);
  Store::Status idsByName(std::string_view name, std::int32_t type, std::vector<std::int64_t>& out);
  Store::Status count(std::int32_t type, std::int64_t& out);
  // The ids in the order of their groups' names; unknown ids go last.
  Store::Status sortByName(std::vector<std::int64_t>& ids, bool reversed);

  // Members in record-number order, of the library or of its trash.
  Store::Status members(std::int64_t id, Store::RecordScope scope, std::vector<Store::RecNo>& out);
  // The same members handed to `take` one at a time as they are read, so that a caller
  // building its own list or set holds no copy of them.
  Store::Status eachMember(std::int64_t id, Store::RecordScope scope,
                           const std::function<void(Store::RecNo)>& take);
  // The highest record number of the members of every scope, the trash's too; 0 for none.
  Store::Status highestMember(std::int64_t id, Store::RecNo& out);
  // The groups of a type (kAnyType: any) that hold the record, in the order they were made;
  // none for a record outside the scope.
  Store::Status groupsOf(Store::RecNo recno, std::int32_t type, Store::RecordScope scope,
                         std::vector<std::int64_t>& out);
  // Numbers that name no record are passed over.
  Store::Status addMembers(std::int64_t id, const std::vector<Store::RecNo>& recnos);
  Store::Status removeMembers(std::int64_t id, const std::vector<Store::RecNo>& recnos);
  Store::Status setMembers(std::int64_t id, const std::vector<Store::RecNo>& recnos);

  // The numbers of `within` that at least one group of the type holds, in the given order;
  // trashed records are passed over for the library's scope and kept only for the trash's.
  Store::Status heldByType(std::int32_t type, Store::RecordScope scope,
                           const std::vector<Store::RecNo>& within, std::vector<Store::RecNo>& out);

  // Properties by name; an absent one answers kErrNoProperty. A null value removes.
  Store::Status property(std::int64_t id, std::string_view name, std::string& value);
  Store::Status setProperty(std::int64_t id, std::string_view name,
                            const std::optional<std::string>& value);

  // Group sets: an id, a name and groups in order.
  Store::Status setIds(std::vector<std::string>& out);
  Store::Status setInfo(std::string_view setId, std::string& name,
                        std::vector<std::int64_t>& groups);
  Store::Status writeSet(std::string_view setId, std::string_view name,
                         const std::vector<std::int64_t>& groups);
  Store::Status removeSet(std::string_view setId);
  // The records of a set's groups, each once, in record-number order.
  Store::Status setMembers(std::string_view setId, Store::RecordScope scope,
                           std::vector<Store::RecNo>& out);

  // The groups pane's list of the sets it shows, in order: a set id and
  // whether the set is collapsed. Ids of sets that are not stored (the
  // pane's own) are kept as given. A library that never stored a list has
  // an empty one.
  struct SetListEntry {
    std::string setId;
    bool collapsed = false;
    bool operator==(const SetListEntry&) const = default;
  };
  Store::Status setList(std::vector<SetListEntry>& out);
  // kErrMemory for an empty id or one holding a tab or a line break.
  Store::Status writeSetList(const std::vector<SetListEntry>& entries);

  // A group joined or left a stored set: its change time moves on, which is
  // what sync reads; no notice goes out, as the group itself is unchanged.
  Store::Status noteSetMembership(std::int64_t id);

  // Record stamps: whether a group was computed as of the library's records now.
  Store::Status isStampCurrent(std::int64_t id, bool& current);
  Store::Status updateStamp(std::int64_t id);
  Store::Status invalidateStamp(std::int64_t id);

  // A group id given as text ("123"); false for anything else.
  static bool parseId(std::string_view text, std::int64_t& id);

 private:
  Store::Status requireGroup(std::int64_t id);
  Store::Status trashed(std::vector<Store::RecNo>& out);
  // Keeps the records of the scope: the library's, or the trash's.
  Store::Status inScope(std::vector<Store::RecNo>& recnos, Store::RecordScope scope);
  Store::Status touch(std::int64_t id);
  Store::Status writeStamp(std::int64_t id, bool current);
  Store::Status changeMembers(std::int64_t id, const std::vector<Store::RecNo>& recnos, bool add,
                              bool replace);
  // The change that adds these members, in a transaction of its own.
  Store::Status writeMembers(const std::vector<Store::RecNo>& members,
                             const std::function<Store::Status()>& work);
  // Whether sync carries the group's members (true when that cannot be read).
  bool syncCarried(std::int64_t id);

  Store::Library& lib_;
};

}  // namespace OZ::Groups
