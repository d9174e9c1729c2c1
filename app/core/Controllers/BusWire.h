#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Controllers/MessageCodes.h"

namespace Controller {

// The parameters of a controller message: pointers, record ids and flags as
// 64-bit integers. On the bus the sender's address is appended last.
using ParameterVector = std::vector<std::int64_t>;

// How a message's values travel in its parameter vector; the message structs
// (BusMessages.h) are the only code that writes or reads a vector's layout.
//
// Ownership: what a sender puts in by address (texts, lists, records, engine
// objects) is lent for the call and stays the sender's; a deferred message
// copies the vector, so its sender passes only what outlives the delivery. An
// engine object that a handler appends as its answer carries one reference,
// which passes to the asker: AnswerSlot::Take attaches it to a CBasePtr, so an
// asker that drops the answer still releases it.
namespace Wire {

inline std::int64_t Word(const void* p) {
  return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

template <class T>
T* Pointer(std::int64_t word) {
  return reinterpret_cast<T*>(static_cast<std::intptr_t>(word));
}

// Element i, or 0 past the end.
inline std::int64_t At(const ParameterVector& v, std::size_t i) {
  return i < v.size() ? v[i] : 0;
}

// How many elements a broadcast adds in front of the answers: the sender.
inline constexpr std::size_t SenderWords(std::int64_t code) {
  return code >= kFirstBroadcastCode ? 1 : 0;
}

}  // namespace Wire

// A message answered with one engine object appended behind the asker's values
// (and, for a broadcast, behind the sender).
template <class T, std::int64_t Code>
struct AnswerSlot {
  static constexpr std::int64_t kCode = Code;

  // The handler's side: one reference passes to the asker.
  static void Answer(ParameterVector& v, Ovalith::CBasePtr<T> object) {
    v.push_back(Wire::Word(object.Detach()));
  }
  // The asker's side: the object answered behind the `asked` values it sent,
  // owned; null when nobody answered. The slot is cleared, so nothing is
  // released twice.
  static Ovalith::CBasePtr<T> Take(ParameterVector& v, std::size_t asked = 0) {
    return TakeBehind(v, asked + Wire::SenderWords(Code));
  }
  // The same for a handler called directly (AcceptMessage), where no sender is appended.
  static Ovalith::CBasePtr<T> TakeDirect(ParameterVector& v, std::size_t asked = 0) {
    return TakeBehind(v, asked);
  }

 private:
  static Ovalith::CBasePtr<T> TakeBehind(ParameterVector& v, std::size_t before) {
    Ovalith::CBasePtr<T> taken;
    if (v.size() <= before || v.back() == 0) return taken;
    taken.Attach(Wire::Pointer<T>(v.back()));
    v.back() = 0;
    return taken;
  }
};

}  // namespace Controller
