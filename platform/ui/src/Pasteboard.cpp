/*
 * Keeps named pasteboards for each runtime and hands out their contents, either stored at once or
 * promised and fetched on demand. An owner declares types, which empties the board and raises its
 * change count, and then either sets values or waits to be asked for them. Reads by data, string
 * or property list go through valueFor, which calls the promising owner when an entry has no value
 * yet. The store guards its map with a lock, while the entries of a board have no lock here.
 */
#include "pf/ui/Pasteboard.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "pf/Runtime.h"

namespace pf {

const std::string Pasteboard::kGeneral = "general";
const std::string Pasteboard::kDrag = "drag";
const std::string Pasteboard::kFind = "find";
const std::string Pasteboard::kStringType = "text/plain;charset=utf-8";
const std::string Pasteboard::kRtfType = "text/rtf";
const std::string Pasteboard::kFileNamesType = "text/uri-list";
const std::string Pasteboard::kPdfType = "application/pdf";
const std::string Pasteboard::kTiffType = "image/tiff";
const std::string Pasteboard::kPdfNoteType = "application/x-refloom-pdf-note";

// The pasteboards of one runtime, by name.
class PasteboardStore {
 public:
  // The first request for a name makes the board and later ones get the same object. The store
  // keeps its own reference, so a board outlives the callers that asked for it.
  Ref<Pasteboard> named(const std::string& name) {
    std::lock_guard g(lock_);
    Ref<Pasteboard>& slot = boards_[name];
    if (!slot) slot = make<Pasteboard>(name);
    return slot;
  }
  // The process id and a counter raised under the lock make the name: process 4321 gets
  // "unique.4321.1", then "unique.4321.2".
  std::string uniqueName() {
    std::lock_guard g(lock_);
    return "unique." + std::to_string(::getpid()) + "." + std::to_string(++unique_);
  }
  // Returns a copy so that callers loop without holding the lock. Resolving promises runs owner
  // code, and an owner that asked for a named board under this non-recursive mutex would deadlock.
  std::vector<Ref<Pasteboard>> all() {
    std::lock_guard g(lock_);
    std::vector<Ref<Pasteboard>> out;
    for (auto& [name, board] : boards_)
      out.push_back(board);
    return out;
  }

 private:
  std::mutex lock_;
  std::map<std::string, Ref<Pasteboard>> boards_;
  std::uint64_t unique_ = 0;
};

namespace {

PasteboardStore& pasteboardStore() {
  Runtime& rt = Runtime::current();
  if (auto store = rt.service<PasteboardStore>()) return *store;
  auto made = std::make_shared<PasteboardStore>();
  rt.setService<PasteboardStore>(made);
  return *rt.service<PasteboardStore>();
}

// Refuses objects at any depth: an array or dictionary passes only if each of its values does.
// Empty containers pass, and dictionary keys are not looked at.
bool isPropertyList(const Value& v) {
  if (v.isObject()) return false;
  if (v.isArray()) return std::all_of(v.arrayValue().begin(), v.arrayValue().end(), isPropertyList);
  if (v.isDictionary())
    return std::all_of(v.dictionaryValue().begin(), v.dictionaryValue().end(),
                       [](const auto& item) { return isPropertyList(item.second); });
  return true;
}

}  // namespace

Ref<Pasteboard> Pasteboard::named(const std::string& name) {
  return pasteboardStore().named(name);
}

Ref<Pasteboard> Pasteboard::withUniqueName() {
  PasteboardStore& store = pasteboardStore();
  return store.named(store.uniqueName());
}

// Uses what exists already: without a runtime or a store there can be no promises, so neither is
// made here.
void Pasteboard::resolveAllPromises() {
  Runtime* rt = Runtime::currentOrNull();
  if (!rt) return;
  auto store = rt->service<PasteboardStore>();
  if (!store) return;
  for (const Ref<Pasteboard>& board : store->all())
    board->resolvePromises();
}

void Pasteboard::notifyPreviousOwner() {
  if (Object* previous = owner_.get())
    if (auto* owner = dynamic_cast<PasteboardOwner*>(previous)) {
      // The owner's callback may drop the last outside reference to this board.
      Ref<Pasteboard> keep(this);
      owner->pasteboardChangedOwner(*this);
    }
}

// The previous owner is told first, while its entries and the old change count are still in place.
// Only then are the entries cleared and the count raised, which lets valueFor notice a new
// declaration.
std::int64_t Pasteboard::declareTypes(const std::vector<std::string>& types, Object* owner) {
  notifyPreviousOwner();
  entries_.clear();
  owner_ = owner;
  ++changeCount_;
  return addTypes(types, owner);
}

// Adds to the current declaration, so neither the change count nor owner_ moves. Types already
// present keep their place, and empty names are passed over.
std::int64_t Pasteboard::addTypes(const std::vector<std::string>& types, Object* owner) {
  const bool promises = owner && dynamic_cast<PasteboardOwner*>(owner);
  for (const std::string& type : types) {
    if (type.empty()) continue;
    Entry* entry = find(type);
    if (!entry) {
      entries_.push_back(Entry{type, std::nullopt, nullptr, false});
      entry = &entries_.back();
    }
    // A value already set wins over a new promise. An owner that is no PasteboardOwner cannot be
    // asked, so its types are listed without a promise.
    if (!entry->value) entry->promisedBy = promises ? owner : nullptr;
  }
  return changeCount_;
}

std::vector<std::string> Pasteboard::types() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_)
    out.push_back(e.type);
  return out;
}

// The caller's order decides, not the board's: with text and PDF present, asking for PDF then text
// gives PDF.
std::optional<std::string> Pasteboard::availableTypeFromArray(
    const std::vector<std::string>& wanted) const {
  for (const std::string& type : wanted)
    if (hasType(type)) return type;
  return std::nullopt;
}

// True for a declared type even when its value is still only promised; nobody is asked for it.
bool Pasteboard::hasType(const std::string& type) const {
  return find(type) != nullptr;
}

// The pointer is good only until entries_ changes, so look the type up again after running code
// that may declare or add types.
Pasteboard::Entry* Pasteboard::find(const std::string& type) {
  for (Entry& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

const Pasteboard::Entry* Pasteboard::find(const std::string& type) const {
  for (const Entry& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

bool Pasteboard::setData(const Value::Data& data, const std::string& type) {
  return setPropertyList(Value(data), type);
}

bool Pasteboard::setString(std::string_view text, const std::string& type) {
  return setPropertyList(Value(std::string(text)), type);
}

// Stores a value even for a type that was never declared, and ends any promise for it. The change
// count stays as it is.
bool Pasteboard::setPropertyList(const Value& list, const std::string& type) {
  if (type.empty() || !isPropertyList(list)) return false;
  Entry* entry = find(type);
  if (!entry) {
    entries_.push_back(Entry{type, std::nullopt, nullptr, false});
    entry = &entries_.back();
  }
  entry->value = list;
  entry->promisedBy = nullptr;
  return true;
}

std::optional<Value> Pasteboard::valueFor(const std::string& type) {
  Entry* entry = find(type);
  if (!entry) return std::nullopt;
  // The asking flag stops recursion: an owner that reads this same type while providing it gets no
  // value instead of being called again.
  if (!entry->value && !entry->asking) {
    if (Object* by = entry->promisedBy.get()) {
      if (auto* owner = dynamic_cast<PasteboardOwner*>(by)) {
        Ref<Pasteboard> keep(this);
        const std::int64_t declaration = changeCount_;
        entry->asking = true;
        owner->pasteboardProvideDataForType(*this, type);
        // The owner may have declared anew meanwhile: look the type up again.
        entry = find(type);
        if (!entry) return std::nullopt;
        entry->asking = false;
        // An unchanged count means this is still the promise that was asked, so it is dropped even
        // if the owner gave nothing. After a new declaration the promise is a fresh one and stays.
        if (declaration == changeCount_) entry->promisedBy = nullptr;  // asked once
      }
    }
  }
  return entry->value;
}

void Pasteboard::resolvePromises() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Copied, and walked by index, because the owner asked by valueFor may clear or extend
    // entries_ during the call.
    const std::string type = entries_[i].type;
    (void)valueFor(type);
    if (i >= entries_.size()) break;
  }
}

// A string is given as its bytes, just as stringForType gives data as text, with no check of the
// encoding. Other kinds of value yield nothing.
std::optional<Value::Data> Pasteboard::dataForType(const std::string& type) {
  std::optional<Value> v = valueFor(type);
  if (!v) return std::nullopt;
  if (v->isData()) return v->dataValue();
  if (v->isString()) return Value::Data(v->stringValue().begin(), v->stringValue().end());
  return std::nullopt;
}

std::optional<std::string> Pasteboard::stringForType(const std::string& type) {
  std::optional<Value> v = valueFor(type);
  if (!v) return std::nullopt;
  if (v->isString()) return v->stringValue();
  if (v->isData()) return std::string(v->dataValue().begin(), v->dataValue().end());
  return std::nullopt;
}

std::optional<Value> Pasteboard::propertyListForType(const std::string& type) {
  return valueFor(type);
}

}  // namespace pf
