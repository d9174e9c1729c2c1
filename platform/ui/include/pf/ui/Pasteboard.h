#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace pf {

class Pasteboard;

// The owner of a pasteboard's declared types, as a second base of a pf::Object: it is
// held weakly, so a dead owner's promises are simply withdrawn.
class PasteboardOwner {
 public:
  virtual ~PasteboardOwner() = default;
  // Data promised for a type is asked for: the owner sets it (or leaves the type empty).
  virtual void pasteboardProvideDataForType(Pasteboard& pasteboard, const std::string& type) = 0;
  // Another declaration took the pasteboard (also a new one by the same owner).
  virtual void pasteboardChangedOwner(Pasteboard& pasteboard) { (void)pasteboard; }
};

// A named pasteboard of this process: typed data, promises resolved on demand, and a
// change count that every declaration raises. Pasteboards live in the runtime's store,
// so tests get fresh ones; a desktop clipboard is bridged by a renderer, not here.
class Pasteboard : public Object {
 public:
  // The names of the process-wide pasteboards.
  static const std::string kGeneral;
  static const std::string kDrag;
  static const std::string kFind;
  // Our types for the common flavours.
  static const std::string kStringType;     // "text/plain;charset=utf-8"
  static const std::string kRtfType;        // "text/rtf"
  static const std::string kFileNamesType;  // "text/uri-list": an array of paths
  static const std::string kPdfType;        // "application/pdf"
  static const std::string kTiffType;       // "image/tiff"
  // Ours: a PDF note as its annotation dictionary (pf::pdf::Annotation::dictionaryData).
  static const std::string kPdfNoteType;  // "application/x-refloom-pdf-note"

  // The pasteboard of that name in the current runtime, made on first use.
  static Ref<Pasteboard> named(const std::string& name);
  static Ref<Pasteboard> general() { return named(kGeneral); }
  static Ref<Pasteboard> drag() { return named(kDrag); }
  // A pasteboard no other code can name (a drag of one's own, a test).
  static Ref<Pasteboard> withUniqueName();

  // Resolves the promises of live owners on every pasteboard of the current runtime, so
  // that their data outlives the program's objects (at terminate).
  static void resolveAllPromises();

  const std::string& name() const { return name_; }
  std::int64_t changeCount() const { return changeCount_; }

  // Clears the pasteboard and declares types; owner (a pf::Object that is also a
  // PasteboardOwner, or null) promises the data of the types it does not set. The
  // previous owner, if alive, hears pasteboardChangedOwner first. The new change count.
  std::int64_t declareTypes(const std::vector<std::string>& types, Object* owner);
  // Adds types for the same declaration; a new owner promises only these.
  std::int64_t addTypes(const std::vector<std::string>& types, Object* owner);
  // Every declared type, in declaration order.
  std::vector<std::string> types() const;
  // The first of the wanted types that the pasteboard offers.
  std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& wanted) const;
  bool hasType(const std::string& type) const;

  // Data for a type; an undeclared type is declared by it. False for an empty type name.
  bool setData(const Value::Data& data, const std::string& type);
  bool setString(std::string_view text, const std::string& type);
  // A property list (strings, numbers, data, arrays, dictionaries; no objects).
  bool setPropertyList(const Value& list, const std::string& type);

  // The data of a type: what was set, or what its owner provides when asked now (once;
  // a nested ask for the same type, say through a progress pump, gets nothing).
  std::optional<Value::Data> dataForType(const std::string& type);
  std::optional<std::string> stringForType(const std::string& type);
  std::optional<Value> propertyListForType(const std::string& type);

  // Made by the runtime's store; code asks named() or withUniqueName().
  explicit Pasteboard(std::string name) : name_(std::move(name)) {}

 private:
  struct Entry {
    std::string type;
    std::optional<Value> value;
    Weak<Object> promisedBy;
    bool asking = false;
  };
  Entry* find(const std::string& type);
  const Entry* find(const std::string& type) const;
  std::optional<Value> valueFor(const std::string& type);
  void resolvePromises();
  void notifyPreviousOwner();

  std::string name_;
  std::int64_t changeCount_ = 0;
  std::vector<Entry> entries_;
  Weak<Object> owner_;
};

}  // namespace pf
