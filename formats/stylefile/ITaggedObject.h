#pragma once

namespace Ovalith {

class CTaggedArchive;

// A record that reads and writes itself in a tagged archive: Load is called once per
// child of the record's object item, with that child on top of the archive's stack;
// Store writes every member as OpenBlock followed by one value or one StoreObject.
class ITaggedObject {
 public:
  virtual ~ITaggedObject() = default;
  virtual void Load(CTaggedArchive& archive) = 0;
  virtual void Store(CTaggedArchive& archive) = 0;
};

}  // namespace Ovalith
