#pragma once

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/Value.h"

namespace pf {

// The selectors a class answers, chained to its base class's table. Built once per class:
//
//   const pf::MethodTable& Foo::methods() const {
//     static const auto t = pf::MethodTable::of<Foo>(Base::classMethods())
//         .action("cancelHit:", &Foo::cancelHit)          // void(pf::Object* sender)
//         .method("validateItem:", &Foo::validateItem);   // any signature, called by invoke
//     return t;
//   }
class MethodTable {
 public:
  explicit MethodTable(const MethodTable* base = nullptr) : base_(base) {}
  template <class C>
  static MethodTable of(const MethodTable& base) {
    return MethodTable(&base);
  }

  // An action: no argument, a pointer to a pf::Object class (the argument is cast to it;
  // null when the argument holds no object), or a const Value&.
  template <class C>
  MethodTable&& action(const Selector& sel, void (C::*fn)()) && {
    addAction(sel, [fn](Object& self, const Value&) { (static_cast<C&>(self).*fn)(); });
    return std::move(*this);
  }
  template <class C, class A>
  requires std::is_base_of_v<Object, A> MethodTable &&
      action(const Selector& sel, void (C::*fn)(A*)) && {
    addAction(sel, [fn, sel](Object& self, const Value& arg) {
      Ref<Object> o = arg.objectValue();
      A* a = nullptr;
      if (o) {
        a = dynamic_cast<A*>(o.get());
        if (!a) throw std::logic_error("pf::MethodTable: wrong argument class for " + sel.text());
      } else if (!arg.isNull()) {
        throw std::logic_error("pf::MethodTable: " + sel.text() + " takes an object");
      }
      (static_cast<C&>(self).*fn)(a);
    });
    return std::move(*this);
  }
  template <class C>
  MethodTable&& action(const Selector& sel, void (C::*fn)(const Value&)) && {
    addAction(sel, [fn](Object& self, const Value& arg) { (static_cast<C&>(self).*fn)(arg); });
    return std::move(*this);
  }

  // A method of any signature; Object::invoke checks the signature when it is called.
  template <class C, class R, class... A>
  MethodTable&& method(const Selector& sel, R (C::*fn)(A...)) && {
    std::function<R(Object&, A...)> f = [fn](Object& self, A... args) -> R {
      return (static_cast<C&>(self).*fn)(std::forward<A>(args)...);
    };
    addMethod(sel, std::any(std::move(f)));
    return std::move(*this);
  }
  template <class C, class R, class... A>
  MethodTable&& method(const Selector& sel, R (C::*fn)(A...) const) && {
    std::function<R(Object&, A...)> f = [fn](Object& self, A... args) -> R {
      return (static_cast<const C&>(self).*fn)(std::forward<A>(args)...);
    };
    addMethod(sel, std::any(std::move(f)));
    return std::move(*this);
  }

  struct Entry {
    std::function<void(Object&, const Value&)> action;  // set for actions
    std::any method;                                    // std::function<R(Object&, A...)>
  };

  // The entry for sel in this table or a base table; null when there is none.
  const Entry* find(const Selector& sel) const;

 private:
  void addAction(const Selector& sel, std::function<void(Object&, const Value&)> fn);
  void addMethod(const Selector& sel, std::any fn);

  const MethodTable* base_;
  std::unordered_map<Selector, Entry> entries_;
};

// Calls a method entered with MethodTable::method, forwarding when the object has no
// entry. Throws std::logic_error when nobody answers sel or the signature differs.
template <class R, class... A>
R invoke(Object& target, const Selector& sel, A... args) {
  Object* t = &target;
  for (int hops = 0; t && hops < 8; ++hops) {
    if (auto* e = t->methods().find(sel)) {
      auto* f = std::any_cast<std::function<R(Object&, A...)>>(&e->method);
      if (!f) throw std::logic_error("pf::invoke: signature mismatch for " + sel.text());
      return (*f)(*t, std::forward<A>(args)...);
    }
    t = t->forwardingTarget(sel);
  }
  throw std::logic_error("pf::invoke: no method " + sel.text());
}

}  // namespace pf
