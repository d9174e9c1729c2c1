#pragma once

#include <string>

#include "pf/ui/NibRegistry.h"

namespace pf::test {

// Makes loads of a nib fail while it lives (once: the next load only), so a test can run
// the code path of a nib that does not load. For tests that link pf_ui.
class NibFault {
 public:
  explicit NibFault(std::string name, bool onceOnly = false)
      : id_(pf::NibRegistry::shared().addFault(std::move(name), onceOnly)) {}
  ~NibFault() { pf::NibRegistry::shared().removeFault(id_); }
  NibFault(const NibFault&) = delete;
  NibFault& operator=(const NibFault&) = delete;

  static NibFault once(std::string name) { return NibFault(std::move(name), true); }

 private:
  int id_;
};

}  // namespace pf::test
