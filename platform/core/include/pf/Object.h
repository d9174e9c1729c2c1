#pragma once

#include <atomic>
#include <cstdint>

namespace pf {

class Object;
class MethodTable;
class Selector;
class Value;

namespace detail {

// Shared by an object and its weak references; it outlives the object while weak
// references to it remain, so a weak reference can always ask whether its object lives.
struct ObjectControl {
  explicit ObjectControl(Object* o) : object(o) {}
  std::atomic<Object*> object;
  std::atomic<long> strong{0};
  std::atomic<long> weak{1};  // one held by the object itself
  std::atomic<bool> managed{false};

  void addWeak() noexcept { weak.fetch_add(1, std::memory_order_relaxed); }
  void releaseWeak() noexcept {
    if (weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

}  // namespace detail

// The root of every platform object: reference counted, weakly referenceable, and
// reachable by selector through its method table.
//
// Ownership: an object made with pf::make<T>(...) is "managed": the last Ref to it
// deletes it. An object made any other way (on the stack, as a member, by new without
// make) is never deleted by a Ref; its owner destroys it, and every Weak to it reads
// null from then on. Refs to such an object must not outlive it.
class Object {
 public:
  Object();
  // A copy is a new object: identity, counts and weak references are not copied.
  Object(const Object&);
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();

  void retain() const noexcept;
  void release() const noexcept;
  long retainCount() const noexcept;

  // Selector dispatch. The table lists what is sent by selector (actions, timer and
  // deferred-call targets, validation); all else is a plain virtual.
  virtual const MethodTable& methods() const;
  static const MethodTable& classMethods();
  // True when the table, or the forwarding target, has the selector.
  virtual bool respondsTo(const Selector& sel) const;
  // Where a selector without an entry goes; none by default.
  virtual Object* forwardingTarget(const Selector& sel) const { return nullptr; }
  // Calls an action-style method (no argument, an object argument or a Value argument)
  // with arg. False when neither this object nor its forwarding target has the selector.
  // A signature mismatch throws std::logic_error.
  bool performAction(const Selector& sel, const Value& arg);

  // Objects alive in this process, for leak checks in tests.
  static long liveCount() noexcept;

 private:
  template <class>
  friend class Weak;
  friend struct ObjectAccess;

  detail::ObjectControl* control_;
};

}  // namespace pf
