/*
 * Makes a pasteboard out of two closures, bound either to a real pasteboard or to a map in memory.
 * The current one sits in a slot of the runtime, filled on first request, and general and
 * setGeneral both go through that slot. A replacement therefore reaches later callers of general,
 * while code that already holds the earlier pointer goes on using it.
 */
#include "app/core/Window/OZPasteboardSeam.h"

#include <vector>

#include "pf/Runtime.h"
#include "pf/ui/Pasteboard.h"

namespace {

// One per runtime, as the general pasteboard is.
struct GeneralPasteboardSeam {
  std::shared_ptr<OZPasteboardSeam> pasteboard = OZPasteboardSeam::over(pf::Pasteboard::general());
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
  generalPasteboardSeam() =
      pasteboard ? std::move(pasteboard) : OZPasteboardSeam::over(pf::Pasteboard::general());
}

std::shared_ptr<OZPasteboardSeam> OZPasteboardSeam::over(
    const pf::Ref<pf::Pasteboard>& pasteboard) {
  auto pb = std::make_shared<OZPasteboardSeam>();
  pb->write = [pasteboard](const Items& items) {
    std::vector<std::string> types;
    // Items is a sorted map, so the types are declared in key order, whatever order the caller
    // added them in.
    for (const auto& [type, bytes] : items)
      types.push_back(type);
    (void)pasteboard->declareTypes(types, nullptr);
    for (const auto& [type, bytes] : items) {
      // Text as text, for readers that ask a string; anything else as the bytes it is.
      if (type == pf::Pasteboard::kStringType)
        (void)pasteboard->setString(bytes, type);
      else
        (void)pasteboard->setData(pf::Value::Data(bytes.begin(), bytes.end()), type);
    }
  };
  pb->read = [pasteboard](const std::string& type) { return pasteboard->stringForType(type); };
  return pb;
}

std::shared_ptr<OZPasteboardSeam> OZPasteboardSeam::inMemory() {
  // Both closures share this map, which lives as long as either of them; a second call makes a
  // separate one.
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
