#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pdf/src/CosObject.h"

namespace pf::pdf::cos {

// The objects of one PDF file: its cross-reference sections (tables and streams, with
// their previous sections and object streams), or, where they are damaged, the objects
// found by scanning the file. Read-only; a CosUpdate appends the changes.
class CosFile {
 public:
  // Null when the bytes hold no PDF structure at all.
  static std::unique_ptr<CosFile> open(std::string bytes);

  const std::string& bytes() const { return bytes_; }
  const Object& trailer() const { return trailer_; }
  bool isEncrypted() const { return trailer_.get("Encrypt") != nullptr; }
  // Where the newest cross-reference section starts, and whether it is a stream.
  long long lastXRefOffset() const { return lastXRef_; }
  bool lastXRefIsStream() const { return lastXRefIsStream_; }
  // Whether the structure had to be rebuilt by scanning (no valid sections).
  bool wasReconstructed() const { return reconstructed_; }
  // One past the highest object number in use.
  int size() const { return size_; }

  // The object a reference names; null for a free or missing one.
  Object object(ObjectRef ref) const;
  // The object itself when o is a reference, else o.
  Object resolve(const Object& o) const;
  // The page objects, in page order.
  const std::vector<ObjectRef>& pages() const { return pages_; }
  // A page attribute, looked up through the page's parents when it inherits it.
  Object pageAttribute(ObjectRef page, const std::string& key) const;

  // A stream's data with its filters undone (FlateDecode with its predictors; no filter);
  // nothing for a filter this reader does not know.
  std::optional<std::string> decodeStream(const Object& stream) const;
  // How many bytes a stream's data decodes to, counted without keeping them; nothing once
  // the count passes `limit`. Filters other than Flate count as the bytes they are given.
  std::optional<std::uint64_t> decodedSize(const Object& stream, std::uint64_t limit) const;

 private:
  struct Entry {
    int type = 0;  // 0 free, 1 at an offset, 2 in an object stream
    long long offset = 0;
    int gen = 0;
    int streamNum = 0;
    int index = 0;
  };

  explicit CosFile(std::string bytes) : bytes_(std::move(bytes)) {}
  bool readSections();
  bool readSectionAt(long long offset, int depth, std::vector<long long>& seen);
  bool readTable(std::size_t at, Object& trailer);
  bool readXRefStream(const Object& stream);
  void reconstruct();
  void collectPages(const Object& node, int depth, std::vector<ObjectRef>& visited);
  Object loadFromObjectStream(const Entry& e, ObjectRef ref) const;
  std::optional<long long> lengthOf(ObjectRef ref) const;

  std::string bytes_;
  Object trailer_;
  long long lastXRef_ = 0;
  bool lastXRefIsStream_ = false;
  bool reconstructed_ = false;
  int size_ = 1;
  std::map<int, Entry> entries_;
  std::vector<ObjectRef> pages_;
  mutable std::map<int, Object> cache_;
  mutable std::map<int, std::vector<std::pair<int, Object>>> objectStreams_;
  mutable int resolving_ = 0;
};

}  // namespace pf::pdf::cos
