#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The field ids the add-terms and journal-update dialogs hand to the term lists window: at
// most capacity ids (the room the engine names for a list's linked fields). Adding past it
// is refused, never written past the end.
class OZLinkedFieldsHelper {
 public:
  explicit OZLinkedFieldsHelper(std::size_t capacity) : m_capacity(capacity) {}
  virtual ~OZLinkedFieldsHelper() = default;

  std::size_t capacity() const { return m_capacity; }
  bool full() const { return m_ids.size() >= m_capacity; }
  const std::vector<std::int32_t>& ids() const { return m_ids; }
  // False when full, when the id is 0 or when it is there already.
  bool add(std::int32_t id) {
    if (id == 0 || full()) return false;
    for (std::int32_t have : m_ids)
      if (have == id) return false;
    m_ids.push_back(id);
    return true;
  }
  void removeAt(std::size_t index) {
    if (index < m_ids.size()) m_ids.erase(m_ids.begin() + static_cast<std::ptrdiff_t>(index));
  }
  void assign(const std::int32_t* ids, std::size_t count) {
    m_ids.clear();
    for (std::size_t i = 0; i < count; ++i)
      (void)add(ids[i]);
  }

 private:
  std::size_t m_capacity;
  std::vector<std::int32_t> m_ids;
};
