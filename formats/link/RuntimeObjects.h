#pragma once

#include <cstdint>
#include <map>

// The objects the peer may address by integer id. Ids start at 0 and are never
// used twice in a process, so a stale id finds nothing.
namespace WT::Link {

class RuntimeObjects {
 public:
  static RuntimeObjects& shared();

  // A new id; an object registered again gets a new one and loses the old.
  std::int32_t RegisterObject(const void* object);
  void RevokeObject(const void* object);
  // Null when no live object has the id.
  const void* ObjectFromID(std::int32_t id) const;
  // -1 when not registered.
  std::int32_t IDFromObject(const void* object) const;

 private:
  std::map<const void*, std::int32_t> ids_;
  std::map<std::int32_t, const void*> objects_;
  std::int32_t next_ = 0;
};

}  // namespace WT::Link
