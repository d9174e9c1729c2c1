#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/word/src/DocState.h"

// Inline pictures (docs/word-model.md).
namespace pf::word::detail {

inline constexpr std::int64_t kEmuPerInch = 914400;

// Whether an object atom's markup is an inline shape (a drawing laid out in line, a VML
// picture or an embedded object).
bool isInlineShape(AtomRef a);
// Its extent in EMU from wp:extent, or {0, 0}.
std::pair<std::int64_t, std::int64_t> shapeExtent(AtomRef a);

struct Picture {
  std::string bytes;
  const char* extension = "";
  const char* contentType = "";
};
// Reads a picture file. Raises kBadFile when the file cannot be read and E_INVALIDARG when
// it is no picture format the model knows.
Picture readPicture(const std::filesystem::path& file);

// Makes the atom of a picture read from file: stored in the package as a media part, or
// linked to the file, or both.
Atom pictureAtom(DocState& d, const Story& s, const std::filesystem::path& file,
                 const Picture& picture, bool link, bool save, const RunPtr& run);

// An inline drawing of a picture whose blip is the embedded and/or linked relationship
// (either may be empty: an empty frame), cx by cy EMU.
Atom drawingAtom(DocState& d, const Story& s, const std::string& name, const std::string& embedId,
                 const std::string& linkId, std::int64_t cx, std::int64_t cy, const RunPtr& run);

}  // namespace pf::word::detail
