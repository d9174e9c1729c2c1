#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"

namespace pf {

// What a nib builder works with: the owner, the objects it makes (kept by the result),
// and the outlet connections it defers until the build has succeeded.
class NibContext {
 public:
  NibContext(std::string name, Object& owner) : name_(std::move(name)), owner_(&owner) {}

  const std::string& name() const { return name_; }
  Object& ownerObject() const { return *owner_; }
  // The owner as its class; a nib loaded with an owner of another class throws
  // std::bad_cast, which fails the load.
  template <class T>
  T& owner() const {
    auto* p = dynamic_cast<T*>(owner_);
    if (!p) throw std::bad_cast();
    return *p;
  }

  // Makes an object of the nib; windows made here take the nib's name.
  template <class T, class... A>
  Ref<T> make(A&&... args) {
    Ref<T> r = pf::make<T>(std::forward<A>(args)...);
    made(Ref<Object>(r));
    return r;
  }

  // An outlet connection (or any step that touches the owner) made only once the builder
  // has answered true, so a failed load touches nothing of the owner.
  void connect(std::function<void()> outlet) { outlets_.push_back(std::move(outlet)); }

  const std::vector<Ref<Object>>& objects() const { return objects_; }

 private:
  friend class NibRegistry;
  void made(Ref<Object> o);

  std::string name_;
  Object* owner_;
  std::vector<Ref<Object>> objects_;
  std::vector<std::function<void()>> outlets_;
};

// The objects a load made, in creation order; empty and false when the load failed.
struct NibObjects {
  bool loaded = false;
  std::vector<Ref<Object>> objects;
  explicit operator bool() const { return loaded; }
};

using NibBuilder = std::function<bool(NibContext&)>;

// The nibs of the program: builders registered under the nibs' names. Each module
// exports a registerNibs(pf::NibRegistry&) that main and the tests call.
class NibRegistry {
 public:
  // The current runtime's registry.
  static NibRegistry& shared();

  void add(std::string name, NibBuilder builder);
  bool contains(std::string_view name) const;

  // Checks injected faults, runs the builder, connects the deferred outlets, then calls
  // awakeFromNib on the made objects in creation order and on the owner last. An unknown
  // name, a fault, a builder answering false or throwing make nothing and touch no
  // outlet.
  [[nodiscard]] NibObjects load(std::string_view name, Object& owner);

  // Test seam: loads of name fail while the fault is in place (once: the next load only).
  int addFault(std::string name, bool once);
  void removeFault(int id);

 private:
  struct Fault {
    int id;
    std::string name;
    bool once;
  };
  std::map<std::string, NibBuilder, std::less<>> builders_;
  std::vector<Fault> faults_;
  int nextFault_ = 1;
};

}  // namespace pf
