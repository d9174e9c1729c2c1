#pragma once

#include <any>
#include <cstddef>
#include <utility>
#include <vector>

// The arguments of a worker-queue message or response, read in order by the receiving
// side. Pointers among them stay the sender's, valid while the sender waits. Reading an
// argument as the wrong type throws std::bad_any_cast.
class ThreadArgs {
 public:
  ThreadArgs() = default;
  template <class... A>
  static ThreadArgs of(A&&... args) {
    ThreadArgs t;
    (t.m_values.emplace_back(std::forward<A>(args)), ...);
    return t;
  }

  // The next argument in order.
  template <class T>
  T next() {
    return std::any_cast<T>(m_values.at(m_next++));
  }
  template <class T>
  T at(std::size_t i) const {
    return std::any_cast<T>(m_values.at(i));
  }
  std::size_t size() const { return m_values.size(); }
  void rewind() { m_next = 0; }

 private:
  std::vector<std::any> m_values;
  std::size_t m_next = 0;
};
