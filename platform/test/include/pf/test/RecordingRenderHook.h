#pragma once

#include <cstddef>
#include <vector>

#include "pf/Object.h"
#include "pf/test/ScopedService.h"
#include "pf/ui/RenderHook.h"

namespace pf::test {

// Records what the window layer reports as changed, for "redrawn only on change" tests.
// Installs itself for the current runtime while it lives. For tests that link pf_ui.
class RecordingRenderHook final : public pf::RenderHook {
 public:
  struct Record {
    const pf::Object* object;
    pf::Change change;
  };

  RecordingRenderHook() = default;
  RecordingRenderHook(const RecordingRenderHook&) = delete;
  RecordingRenderHook& operator=(const RecordingRenderHook&) = delete;

  void changed(const pf::Object& object, pf::Change change) override {
    records.push_back({&object, change});
  }

  std::size_t count(const pf::Object& object, pf::Change change) const {
    std::size_t n = 0;
    for (auto& r : records)
      if (r.object == &object && r.change == change) ++n;
    return n;
  }
  void clear() { records.clear(); }

  std::vector<Record> records;

 private:
  ScopedService<pf::RenderHook> installed_{*this};
};

}  // namespace pf::test
