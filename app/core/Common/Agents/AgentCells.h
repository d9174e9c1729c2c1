#pragma once

#include <cstdint>

#include "app/core/Common/Agents/CForum.h"

namespace Common {

// Addresses travel through message cells as 64-bit numbers.
template <class T>
std::int64_t ToCell(T* pointer) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

template <class T>
T* FromCell(std::int64_t cell) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(cell));
}

}  // namespace Common
