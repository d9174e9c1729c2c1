#pragma once

namespace pf::word {

// Every object of the model: Application::isObjectValid asks it whether it still stands
// for something in an open document.
class Object {
 public:
  virtual ~Object() = default;
  virtual bool valid() const = 0;
};

}  // namespace pf::word
