/*
 * Gives objects shared reference counting and selector-based dispatch. The counts sit in a
 * separate control block, so weak references can still consult it after the object is gone.
 * Dispatch looks in the method table first and then follows forwarding targets.
 */
#include "pf/Object.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "pf/MethodTable.h"
#include "pf/Ref.h"

namespace pf {

namespace {
std::atomic<long> gLive{0};
}

Object::Object() : control_(new detail::ObjectControl(this)) {
  gLive.fetch_add(1, std::memory_order_relaxed);
}

// A copy gets its own control block and count; references to the source don't carry over.
Object::Object(const Object&) : Object() {}

Object::~Object() {
  long strong = control_->strong.load(std::memory_order_acquire);
  if (strong > 0 && !control_->managed.load(std::memory_order_relaxed)) {
    // An unmanaged object destroyed under live strong references: they now dangle.
    std::fprintf(stderr, "pf::Object %p destroyed with %ld strong references\n",
                 static_cast<void*>(this), strong);
    std::abort();
  }
  // The pointer is cleared before the object gives up its own hold on the block, since the block
  // may not be touched after that.
  control_->object.store(nullptr, std::memory_order_release);
  control_->releaseWeak();
  gLive.fetch_sub(1, std::memory_order_relaxed);
}

void Object::retain() const noexcept {
  control_->strong.fetch_add(1, std::memory_order_relaxed);
}

// fetch_sub returns the old value, so 1 means the last reference went. An unmanaged object
// survives reaching zero, because something else owns its lifetime.
void Object::release() const noexcept {
  if (control_->strong.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
      control_->managed.load(std::memory_order_acquire))
    delete this;
}

long Object::retainCount() const noexcept {
  return control_->strong.load(std::memory_order_relaxed);
}

const MethodTable& Object::classMethods() {
  static const MethodTable t;
  return t;
}

const MethodTable& Object::methods() const {
  return classMethods();
}

bool Object::respondsTo(const Selector& sel) const {
  if (methods().find(sel)) return true;
  Object* f = forwardingTarget(sel);
  return f && f != this && f->respondsTo(sel);
}

bool Object::performAction(const Selector& sel, const Value& arg) {
  Ref<Object> keep(this);  // the action may drop the last other reference
  Object* t = this;
  // At most eight objects are tried: the receiver and seven forwarding targets.
  for (int hops = 0; t && hops < 8; ++hops) {
    if (auto* e = t->methods().find(sel)) {
      if (e->action) {
        e->action(*t, arg);
        return true;
      }
      // A method entered with another signature: accept the two action shapes.
      if (auto* f0 = std::any_cast<std::function<void(Object&)>>(&e->method)) {
        (*f0)(*t);
        return true;
      }
      throw std::logic_error("pf::Object: " + sel.text() + " is not an action");
    }
    Object* next = t->forwardingTarget(sel);
    if (next == t) break;
    t = next;
  }
  return false;
}

long Object::liveCount() noexcept {
  return gLive.load(std::memory_order_relaxed);
}

}  // namespace pf
