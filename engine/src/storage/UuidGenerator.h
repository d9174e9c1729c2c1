#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace OZ::Store {

// Random (version 4) UUIDs as 36-character lower-case text, seeded once from
// the system's entropy source so that bulk imports make them cheaply.
class UuidGenerator {
 public:
  UuidGenerator();
  std::string next();

 private:
  std::mt19937_64 engine_;
};

}  // namespace OZ::Store
