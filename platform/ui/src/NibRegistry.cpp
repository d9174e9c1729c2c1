/*
 * Builds named sets of interface objects with registered builder functions. A load runs the
 * builder on a NibContext that collects objects and outlet connections, then connects the outlets,
 * then wakes the objects and last the owner. An injected fault, an unknown name or a failed
 * builder gives an empty result and a log line or nothing more than that.
 */
#include "pf/ui/NibRegistry.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "pf/Runtime.h"
#include "pf/ui/Responder.h"
#include "pf/ui/Window.h"

namespace pf {

namespace {

void awake(Object& o) {
  if (auto* a = dynamic_cast<NibAwaking*>(&o)) a->awakeFromNib();
}

}  // namespace

void NibContext::made(Ref<Object> o) {
  // The name stays with the window, and ModalRuns::question passes a window's nib name on to the
  // user agent.
  if (auto* w = dynamic_cast<Window*>(o.get())) w->setNibName(name_);
  objects_.push_back(std::move(o));
}

NibRegistry& NibRegistry::shared() {
  return Runtime::current().obtain<NibRegistry>([] { return std::make_shared<NibRegistry>(); });
}

void NibRegistry::add(std::string name, NibBuilder builder) {
  builders_[std::move(name)] = std::move(builder);
}

bool NibRegistry::contains(std::string_view name) const {
  return builders_.find(name) != builders_.end();
}

NibObjects NibRegistry::load(std::string_view name, Object& owner) {
  Runtime& rt = Runtime::current();
  auto fault =
      std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) { return f.name == name; });
  // Faults are looked at before the builders, so a fault also applies to a name that has no
  // builder. A one-time fault is used up by this load.
  if (fault != faults_.end()) {
    if (fault->once) faults_.erase(fault);
    rt.log("pf: nib \"" + std::string(name) + "\" not loaded (injected fault)");
    return {};
  }
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    rt.log("pf: no nib named \"" + std::string(name) + "\"");
    return {};
  }
  NibBuilder builder = it->second;  // a builder may register more nibs
  Ref<Object> keepOwner(&owner);
  NibContext nib(std::string(name), owner);
  bool ok = false;
  try {
    ok = builder(nib);
  } catch (const std::exception& e) {
    rt.log("pf: nib \"" + std::string(name) + "\" failed: " + e.what());
    ok = false;
  }
  if (!ok) return {};
  // Outlets are connected before anything wakes, so awakeFromNib can rely on them.
  for (auto& outlet : nib.outlets_)
    outlet();
  for (auto& o : nib.objects_)
    awake(*o);
  awake(owner);
  NibObjects result;
  result.loaded = true;
  // The references move to the result, and the caller now keeps the objects alive.
  result.objects = std::move(nib.objects_);
  return result;
}

int NibRegistry::addFault(std::string name, bool once) {
  int id = nextFault_++;
  faults_.push_back({id, std::move(name), once});
  return id;
}

void NibRegistry::removeFault(int id) {
  std::erase_if(faults_, [&](const Fault& f) { return f.id == id; });
}

}  // namespace pf
