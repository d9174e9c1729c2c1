/*
 * Hosts an add-in bundle: finds it, loads it, reads its ribbon description and presses its
 * controls as a user would. loadAddin must come first, because loadCustomUI and the callback
 * lookups need the bundle it opens. loadCustomUI fills the control list, and visible, enabled,
 * label and press then resolve callback names from that list to symbols in the bundle. A slot in
 * the runtime leads back to the host, so code without a reference can reach it through current.
 */
#include "pf/word/Host.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <vector>

#include "pf/Bundle.h"
#include "pf/Runtime.h"
#include "pf/word/Application.h"
#include "platform/word/src/Package.h"
#include "platform/word/src/Text.h"

namespace pf::word {

namespace {

// The runtime keeps the slot, not the host, so the slot can outlive the host; the destructor then
// leaves a null in it, which current passes on.
struct HostSlot {
  Host* host = nullptr;
};

const char* kControlKinds[] = {"button",  "toggleButton", "checkBox",    "dropDown", "comboBox",
                               "gallery", "menu",         "splitButton", "editBox",  "dynamicMenu"};

bool isControl(const std::string& name) {
  for (const char* k : kControlKinds)
    if (name == k) return true;
  return false;
}

std::string localName(const std::string& qname) {
  const auto colon = qname.find(':');
  return colon == std::string::npos ? qname : qname.substr(colon + 1);
}

}  // namespace

// Nothing is redrawn on an invalidation. The requests are only counted, in total and by control
// id, since state callbacks are asked afresh at every query anyway.
class Host::Ui : public RibbonUI {
 public:
  explicit Ui(Host& h) : host_(h) {}
  void invalidate() override { ++host_.invalidations_; }
  void invalidateControl(const std::string& id) override { ++host_.controlInvalidations_[id]; }

 private:
  Host& host_;
};

Host::Host(pf::Runtime& rt, Application& app)
    : rt_(rt), app_(app), ui_(std::make_unique<Ui>(*this)) {
  std::string version;
  for (char16_t c : app_.version())  // digits and dots
    version.push_back(static_cast<char>(c));
  bundleVersion_ = version;
  // The slot is created on first use and then reused, so the host constructed last is the one that
  // current returns.
  rt_.obtain<HostSlot>([] { return std::make_shared<HostSlot>(); }).host = this;
}

std::filesystem::path Host::startupFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // Only an absolute XDG_DATA_HOME counts; a relative or empty one is ignored. The fallback is
  // .local/share under HOME, or under the root when HOME is unset or empty.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
  }
  return base / "wordhost" / "Startup";
}

// A candidate Foo.bundle must hold a regular file Foo.so. A folder that cannot be opened yields no
// entries and so nullopt.
std::optional<std::filesystem::path> Host::startupAddin(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> bundles;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path& p = entry.path();
    if (p.extension() != ".bundle") continue;
    std::error_code fileError;
    if (std::filesystem::is_regular_file(p / (p.stem().string() + ".so"), fileError))
      bundles.push_back(p);
  }
  if (bundles.empty()) return std::nullopt;
  // Directory order is unspecified, so sorting makes the choice repeatable: of B.bundle and
  // A.bundle, A.bundle is taken.
  std::sort(bundles.begin(), bundles.end());
  return bundles.front();
}

Host::~Host() {
  if (auto* slot = rt_.find<HostSlot>()) slot->host = nullptr;
}

Host* Host::current() {
  auto* rt = pf::Runtime::currentOrNull();
  auto* slot = rt ? rt->find<HostSlot>() : nullptr;
  return slot ? slot->host : nullptr;
}

// Runs in stages, each with its own error text: open the bundle, load its code, find the open
// entry, call it. Passing null for error is allowed.
bool Host::loadAddin(const std::filesystem::path& bundle, short argument, std::string* error) {
  bundle_ = pf::Bundle::withPath(bundle);
  if (!bundle_) {
    if (error) *error = "no add-in bundle at " + bundle.string();
    return false;
  }
  if (!bundle_->load()) {
    if (error) *error = bundle_->loadError();
    return false;
  }
  auto open = reinterpret_cast<short (*)(short)>(bundle_->symbol(kAddinOpenEntry));
  if (!open) {
    if (error) *error = std::string("the add-in has no ") + kAddinOpenEntry;
    return false;
  }
  short ready = 0;
  try {
    // An exception from the add-in counts as a refusal, and only a return of exactly 1 counts as
    // loaded.
    ready = open(argument);
  } catch (...) {
    ready = 0;
  }
  loaded_ = ready == 1;
  if (!loaded_ && error) *error = "the add-in declined to load";
  return loaded_;
}

void Host::unloadAddin() {
  if (!loaded_) return;
  // Cleared before the close entry runs, so a nested call returns at once and the add-in is closed
  // only once.
  loaded_ = false;
  if (auto close = reinterpret_cast<void (*)()>(bundle_->symbol(kAddinCloseEntry))) {
    try {
      close();
    } catch (...) {
    }
  }
  // Control lookups find nothing from here on, so press can no longer reach callbacks of the
  // closed add-in.
  controls_.clear();
}

// The symbol is looked up only while the add-in is loaded, and an exception from the entry becomes
// a false result with a message.
bool Host::runEntryPoint(const std::string& name, const std::string& argument, std::string* error) {
  auto entry =
      loaded_ ? reinterpret_cast<void (*)(const char*)>(bundle_->symbol(name.c_str())) : nullptr;
  if (!entry) {
    if (error) *error = "the add-in has no entry point " + name;
    return false;
  }
  try {
    entry(argument.c_str());
  } catch (...) {
    if (error) *error = name + " failed";
    return false;
  }
  return true;
}

bool Host::loadCustomUI(const std::string& bundleIdentifier, const std::string& name,
                        const std::string& extension) {
  if (!bundle_) return false;
  const pf::Value id = bundle_->infoValue("CFBundleIdentifier");
  // A bundle that states another identifier is refused; one without a string identifier is
  // accepted under any.
  if (const std::string* own = id.ifString(); own && *own != bundleIdentifier) return false;
  auto path = bundle_->pathForResource(name, extension);
  if (!path) return false;
  std::string error;
  auto pkg = detail::Package::read(*path, &error);
  if (!pkg) return false;
  std::string part;
  // The resource is itself a package, and its root relationships point to the ribbon part. If
  // several types match, the last one is used.
  for (const auto& r : pkg->relationships(""))
    if (r.type.ends_with("/ui/extensibility")) part = detail::Package::resolve("", r.target);
  const std::string* bytes = part.empty() ? nullptr : pkg->bytes(part);
  if (!bytes) return false;
  auto doc = xml::parse(*bytes);
  if (!doc) return false;
  // The old controls are dropped only once the new description has parsed, so a failure up to this
  // point leaves them in place.
  controls_.clear();
  onLoad_ = doc->root->attrOr("onLoad");
  // Visits the whole tree, so buttons nested in menus or groups are found too. An element that is
  // no known control, or has no id, is not recorded, but its children still are.
  std::function<void(const xml::Node&)> walk = [&](const xml::Node& n) {
    for (const auto& c : n.children) {
      if (c->kind != xml::Node::Kind::Element) continue;
      const std::string kind = localName(c->name);
      if (isControl(kind) && c->attr("id")) {
        Control ctl;
        ctl.kind = kind;
        ctl.id = c->attrOr("id");
        ctl.tag = c->attrOr("tag");
        ctl.label = c->attrOr("label");
        // Keeps attributes named like callbacks, such as onAction or getLabel, with the name of
        // the add-in function as the value.
        for (const auto& a : c->attrs)
          if ((a.name.rfind("on", 0) == 0 || a.name.rfind("get", 0) == 0) && a.name.size() > 3)
            ctl.callbacks[a.name] = a.value;
        controls_.push_back(std::move(ctl));
      }
      walk(*c);
    }
  };
  walk(*doc->root);
  // Runs last, so the controls are in place if the add-in uses them while loading. A missing
  // onLoad function does not fail the load.
  if (!onLoad_.empty())
    if (auto load = reinterpret_cast<RibbonLoadCallback>(bundle_->symbol(onLoad_.c_str())))
      load(ui_.get());
  return true;
}

// An id match wins over a label match. Among controls with the same label the first visible one is
// taken: if two are labelled "Insert" and the first is hidden, the second is returned. The first
// hidden match is the last resort, so that press can report it as hidden. The pointer goes stale
// when the control list is cleared.
const Host::Control* Host::control(const std::string& id) {
  for (const auto& c : controls_)
    if (c.id == id) return &c;
  const Control* hidden = nullptr;
  for (const auto& c : controls_) {
    if (c.label != id) continue;
    if (visible(c.id)) return &c;
    if (!hidden) hidden = &c;
  }
  return hidden;
}

void* Host::callback(const Control& c, const std::string& attribute) const {
  auto it = c.callbacks.find(attribute);
  if (it == c.callbacks.end() || !bundle_) return nullptr;
  return bundle_->symbol(it->second.c_str());
}

// An unknown control is hidden, and one without a getVisible callback is visible. Starting at -1
// means a callback that writes nothing leaves the control visible.
bool Host::visible(const std::string& id) {
  const Control* c = control(id);
  if (!c) return false;
  if (auto f = reinterpret_cast<RibbonStateCallback>(callback(*c, "getVisible"))) {
    RibbonControl rc(c->id, c->tag);
    short v = -1;
    f(&rc, &v);
    return v != 0;
  }
  return true;
}

bool Host::enabled(const std::string& id) {
  const Control* c = control(id);
  if (!c) return false;
  if (auto f = reinterpret_cast<RibbonStateCallback>(callback(*c, "getEnabled"))) {
    RibbonControl rc(c->id, c->tag);
    short v = -1;
    f(&rc, &v);
    return v != 0;
  }
  return true;
}

// The callback gets the static label as its starting text, so the label stands if the callback
// leaves it unchanged.
std::u16string Host::label(const std::string& id) {
  const Control* c = control(id);
  if (!c) return {};
  std::u16string text = detail::toUtf16(c->label);
  if (auto f = reinterpret_cast<RibbonTextCallback>(callback(*c, "getLabel"))) {
    RibbonControl rc(c->id, c->tag);
    f(&rc, &text);
  }
  return text;
}

bool Host::press(const std::string& id, const std::string& argument, std::string* error,
                 short index) {
  // The argument is held in the host only while the press runs, so a later press without one does
  // not see it.
  argument_ = argument;
  const bool done = press(id, error, index);
  argument_.clear();
  return done;
}

bool Host::press(const std::string& name, std::string* error, short index) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  const Control* c = control(name);
  if (!c) return fail("no control " + name);
  // The name given may be a label, so the checks below use the id of the control actually found.
  const std::string id = c->id;
  if (!visible(id)) return fail("control " + name + " is hidden");
  if (!enabled(id)) return fail("control " + name + " is disabled");
  RibbonControl rc(c->id, c->tag);
  try {
    if (c->kind == "checkBox" || c->kind == "toggleButton") {
      // A toggle is told its new state, the opposite of what getPressed reports: pressed gives 0,
      // not pressed gives 1. Without getPressed it counts as not pressed.
      short pressed = 0;
      if (auto g = reinterpret_cast<RibbonStateCallback>(callback(*c, "getPressed")))
        g(&rc, &pressed);
      auto f = reinterpret_cast<RibbonIndexCallback>(callback(*c, "onAction"));
      if (!f) return fail("control " + id + " has no action");
      f(&rc, pressed ? 0 : 1);
    } else if (c->kind == "dropDown" || c->kind == "comboBox" || c->kind == "gallery") {
      auto f = reinterpret_cast<RibbonIndexCallback>(callback(*c, "onAction"));
      if (!f) return fail("control " + id + " has no action");
      // List controls receive the caller's index unchanged; it is not checked against the number
      // of items.
      f(&rc, index);
    } else {
      auto f = reinterpret_cast<RibbonActionCallback>(callback(*c, "onAction"));
      if (!f) return fail("control " + id + " has no action");
      f(&rc);
    }
  } catch (const std::exception& e) {
    return fail(std::string("the command failed: ") + e.what());
  } catch (...) {
    return fail("the command failed");
  }
  return true;
}

int Host::invalidations(const std::string& id) const {
  auto it = controlInvalidations_.find(id);
  return it == controlInvalidations_.end() ? 0 : it->second;
}

}  // namespace pf::word
