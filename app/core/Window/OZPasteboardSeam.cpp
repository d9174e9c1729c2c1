#include "app/core/Window/OZPasteboardSeam.h"

#include "pf/Runtime.h"

namespace {

// One per runtime, so tests never see another test's rows.
struct GeneralPasteboardSeam {
  std::shared_ptr<OZPasteboardSeam> pasteboard = OZPasteboardSeam::inMemory();
};

std::shared_ptr<OZPasteboardSeam>& generalPasteboardSeam() {
  return pf::Runtime::current()
      .obtain<GeneralPasteboardSeam>([] { return std::make_shared<GeneralPasteboardSeam>(); })
      .pasteboard;
}

}  // namespace

std::shared_ptr<OZPasteboardSeam> OZPasteboardSeam::general() {
  return generalPasteboardSeam();
}

void OZPasteboardSeam::setGeneral(std::shared_ptr<OZPasteboardSeam> pasteboard) {
  generalPasteboardSeam() = pasteboard ? std::move(pasteboard) : inMemory();
}

std::shared_ptr<OZPasteboardSeam> OZPasteboardSeam::inMemory() {
  auto store = std::make_shared<Items>();
  auto pb = std::make_shared<OZPasteboardSeam>();
  pb->write = [store](const Items& items) { *store = items; };
  pb->read = [store](const std::string& type) -> std::optional<std::string> {
    auto it = store->find(type);
    if (it == store->end()) return std::nullopt;
    return it->second;
  };
  return pb;
}
