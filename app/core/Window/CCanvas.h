#pragma once

#include <cstdint>

namespace pf {
class GraphicsContext;
}

namespace Ovalith::CP {

// Where drawing goes: a drawing context and two further words, all zero when new.
// Copies share the context.
class CCanvas {
 public:
  CCanvas() = default;
  ~CCanvas() { clear(); }
  CCanvas(const CCanvas&) = default;
  CCanvas& operator=(const CCanvas&) = default;

  void set_device(pf::GraphicsContext* context) { m_context = context; }
  pf::GraphicsContext* device() const { return m_context; }

 private:
  void clear() {
    m_context = nullptr;
    m_word1 = m_word2 = 0;
  }

  pf::GraphicsContext* m_context = nullptr;
  std::intptr_t m_word1 = 0;
  std::intptr_t m_word2 = 0;
};

}  // namespace Ovalith::CP
