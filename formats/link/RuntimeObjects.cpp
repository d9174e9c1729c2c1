/*
 * Keeps two maps, object to id and id to object, which must change together so that lookups in
 * both directions agree.
 */
#include "formats/link/RuntimeObjects.h"

namespace WT::Link {

RuntimeObjects& RuntimeObjects::shared() {
  static RuntimeObjects objects;
  return objects;
}

std::int32_t RuntimeObjects::RegisterObject(const void* object) {
  // Without this the old id would stay in objects_ and go on finding the object, even after a
  // later RevokeObject.
  RevokeObject(object);
  const std::int32_t id = next_++;
  ids_[object] = id;
  objects_[id] = object;
  return id;
}

void RuntimeObjects::RevokeObject(const void* object) {
  auto found = ids_.find(object);
  if (found == ids_.end()) return;
  objects_.erase(found->second);
  ids_.erase(found);
}

const void* RuntimeObjects::ObjectFromID(std::int32_t id) const {
  auto found = objects_.find(id);
  return found == objects_.end() ? nullptr : found->second;
}

std::int32_t RuntimeObjects::IDFromObject(const void* object) const {
  auto found = ids_.find(object);
  return found == ids_.end() ? -1 : found->second;
}

}  // namespace WT::Link
