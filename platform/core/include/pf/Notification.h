#pragma once

#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"

namespace pf {

// A posted notification: a name, the object it concerns (a reference, matched by
// identity, or a plain value, matched by equality) and optional user information.
class Notification : public Object {
 public:
  Notification(std::string name, Value object = {}, Value userInfo = {})
      : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

  static Ref<Notification> make(std::string name, Value object = {}, Value userInfo = {}) {
    return pf::make<Notification>(std::move(name), std::move(object), std::move(userInfo));
  }

  const std::string& name() const { return name_; }
  const Value& object() const { return object_; }
  const Value& userInfo() const { return userInfo_; }

 private:
  std::string name_;
  Value object_;
  Value userInfo_;
};

}  // namespace pf
