#pragma once

#include <cstdint>
#include <utility>

// The sources of reference drags that this process started. A drag puts a
// random token on the drag pasteboard instead of the addresses of its library
// controller and list; a drop gets the addresses back only for the token of a
// drag that is still registered, so bytes another program writes under the
// drag type, or a drag whose list has closed, are never taken for objects.
class DragSourceRegistry {
 public:
  using Token = std::pair<std::uint64_t, std::uint64_t>;

  // Registers a drag's controller and view (both nonzero) and answers its
  // token; the latest drag replaces the one before (one drag at a time).
  static Token Register(std::int64_t controller, std::int64_t view);
  // The controller and view of a registered token; false for any other.
  static bool Resolve(const Token& token, std::int64_t& controller, std::int64_t& view);
  // A controller or view going away ends the drags that name it.
  static void Forget(std::int64_t object);
};
