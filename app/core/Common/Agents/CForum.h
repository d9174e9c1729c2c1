#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ovalith/IBase.h"

namespace Common {

// Message cells: arguments go in and answers come back through them (object or
// string addresses, or numbers).
using MessageCells = std::vector<std::int64_t>;

// What an agent sees of the community it joined: a way to reach one member by
// name, or every member.
class CForum : public Ovalith::IBase {
 public:
  // Sends to every member in name order until the answers add up to `limit`
  // (-1: no limit); the sender is skipped when `excludeSender` is set.
  virtual std::int64_t BroadcastCallback(const std::string& sender, std::int64_t code,
                                         MessageCells* cells, std::int64_t limit,
                                         bool excludeSender) = 0;
  // Sends to the member named `target`, or to every member when it is empty.
  virtual std::int64_t MessageCallback(const std::string& sender, const std::string& target,
                                       std::int64_t code, MessageCells* cells) = 0;
};

}  // namespace Common
