#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Common {

// A set search as the rows of its dialog give it: (operator, group) pairs
// combined from the left; the first pair's operator is not used.
class CSetSearchQuery {
 public:
  struct Item {
    std::int32_t operatorId = 0;
    std::string groupId;  // UTF-8
    bool operator==(const Item&) const = default;
  };

  CSetSearchQuery();
  virtual ~CSetSearchQuery();

  bool add_term(std::int32_t operatorId, const std::string& groupId);
  bool get_term(std::int32_t position, std::int32_t& operatorId, std::string& groupId) const;
  // The "set_search" text: set 0 holds the first group; set 2k combines set
  // 2k-2 with set 2k+1, which holds group k. False for an unknown operator,
  // with what was written before it left in the output.
  bool get_query(std::string& output) const;

  std::size_t size() const { return m_items.size(); }
  const std::vector<Item>& items() const { return m_items; }

 private:
  std::vector<Item> m_items;
};

}  // namespace Common
