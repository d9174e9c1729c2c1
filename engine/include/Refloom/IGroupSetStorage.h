#pragma once

#include <cstdint>

#include "HVServices/ResultCodes.h"
#include "HVServices/Types.h"
#include "Ovalith/IBase.h"

namespace HVServices {
class IString;
class IStringList;
}  // namespace HVServices

namespace Refloom {

// One stored group set opened for reading: its name and its groups in order.
class IGroupSetRead : public Ovalith::IBase {
 public:
  [[nodiscard]] virtual HVServices::HVResult GetName(HVServices::IString** name) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult GetGroupIds(
      HVServices::IStringList** ids) noexcept = 0;
};

// What the groups pane stores in a library: the ordered list of the sets it
// shows, each with its collapsed flag, and the stored sets themselves.
class IGroupSetReader : public Ovalith::IBase {
 public:
  // Entries of the stored list; 0 when the library stores none.
  virtual std::int64_t GetCount() noexcept = 0;
  // kErrMemory for an index outside the list.
  [[nodiscard]] virtual HVServices::HVResult GetEntry(std::int64_t index, bool* collapsed,
                                                      HVServices::IString** setId) noexcept = 0;
  // kErrNoProperty when the library stores no set of that id.
  [[nodiscard]] virtual HVServices::HVResult OpenSet(const char* setId,
                                                     IGroupSetRead** set) noexcept = 0;
};

// Called when the engine is about to write a library out (its flush) and
// before it closes, so the pane's pending set changes are written first.
class IGroupSetListFlush : public Ovalith::IBase {
 public:
  virtual void Flush() noexcept = 0;
};

// Writes stored sets and, on Commit, the list of entries added since the
// writer was made or last committed, in their order.
class IGroupSetWriter : public Ovalith::IBase {
 public:
  // Deletes a stored set, not its groups; kErrNoProperty when there is none.
  [[nodiscard]] virtual HVServices::HVResult RemoveSet(const char* setId) noexcept = 0;
  // Writes a stored set (name UTF-8; ids of groups that do not exist are left
  // out). `nameChanged` says the user gave the set a new name.
  [[nodiscard]] virtual HVServices::HVResult WriteSet(const char* setId, const char* name,
                                                      std::int32_t flag,
                                                      HVServices::IStringList* groupIds,
                                                      bool nameChanged) noexcept = 0;
  // Ids are plain text without line breaks or tabs: kErrMemory otherwise.
  [[nodiscard]] virtual HVServices::HVResult AddEntry(const char* setId,
                                                      bool collapsed) noexcept = 0;
  [[nodiscard]] virtual HVServices::HVResult Commit() noexcept = 0;
  // One callback per library: a later one replaces it, null removes it. The
  // engine holds a reference until it is replaced or the library closes.
  [[nodiscard]] virtual HVServices::HVResult SetFlushCallback(
      IGroupSetListFlush* callback) noexcept = 0;
};

}  // namespace Refloom
