#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/word/src/Xml.h"

namespace pf::word::detail {

// One relationship of a part.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

// An Open Packaging Conventions package held in memory: every part as it was read, in the
// archive's order. Parts that nobody changed are written back with the same bytes. Copies
// (undo steps, a document's copy) share each part's bytes until one of them sets new ones.
class Package {
 public:
  // Reads the archive; nothing when it is not one (error says why).
  static std::optional<Package> read(const std::filesystem::path& path, std::string* error);
  // Bytes of a part made while the archive is written, given to put in pieces, so that a long
  // part is never held whole.
  using PartWriter = std::function<void(const std::function<void(std::string_view)>& put)>;
  // Writes the archive to path through a temporary file beside it; false on failure. The
  // parts named in made are written from their writers in place of the bytes held.
  bool write(const std::filesystem::path& path, std::string* error,
             const std::map<std::string, PartWriter>& made = {}) const;

  bool has(std::string_view name) const { return parts_.count(std::string(name)) != 0; }
  // The part's bytes (a packed part is unpacked), valid until the part is set or removed.
  const std::string* bytes(std::string_view name) const;
  void setBytes(const std::string& name, std::string bytes);
  void remove(const std::string& name);
  // Keeps a part that is only to be written back as it was read (the part of a story, which
  // is written from the story once edited) deflated, a fraction of its size, until its bytes
  // are asked for. Not in a Strict package, whose parts are compared as read.
  void pack(const std::string& name);
  // The memory the parts' bytes take.
  std::size_t bytesHeld() const;
  std::vector<std::string> names() const { return order_; }

  // The content type of a part: its override, else the default of its extension.
  std::string contentType(std::string_view name) const;
  void setOverride(const std::string& partName, const std::string& contentType);
  void ensureDefault(const std::string& extension, const std::string& contentType);

  // Relationships of a part ("" for the package's own).
  std::vector<Relationship> relationships(std::string_view source) const;
  // Adds one; returns its new id.
  std::string addRelationship(std::string_view source, const std::string& type,
                              const std::string& target, bool external = false);
  // The part a relationship of source points to, resolved against source's folder.
  static std::string resolve(std::string_view source, std::string_view target);
  // The main document part (the package relationship of type officeDocument).
  std::string mainPart() const;
  // Whether the package was read in the Strict form. Its XML parts are held in the
  // Transitional form, which every reader here knows, and written back in the Strict one.
  bool strict() const { return strict_; }

 private:
  static std::string relsName(std::string_view source);
  void readStrict();
  // The bytes of a part as they go into the archive (in buffer when they must be made).
  const std::string& stored(const std::string& name, std::string& buffer) const;

  using Bytes = std::shared_ptr<const std::string>;
  // A packed part's entry is null; its bytes are in packed_, deflated, with their size.
  mutable std::map<std::string, Bytes> parts_;
  mutable std::map<std::string, std::pair<Bytes, std::size_t>> packed_;
  std::vector<std::string> order_;
  bool strict_ = false;
  // For a Strict package: each XML part's bytes as read and as translated, so a part
  // nobody changed is written back byte for byte.
  std::map<std::string, std::pair<Bytes, Bytes>> asRead_;
  // Relationship parts as read, by name: the styles and settings are looked up through
  // them on every formatting call.
  mutable std::map<std::string, std::shared_ptr<const std::vector<Relationship>>> relsRead_;
};

inline constexpr const char* kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* kRelBase =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr const char* kTypeBase =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.";

}  // namespace pf::word::detail
