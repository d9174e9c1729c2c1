#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace Refloom {

// What `refloom --bibliography` was asked for.
struct BibliographyOptions {
  std::string library;               // the library file
  std::optional<std::string> style;  // a style name or a style file; else the current style
  std::optional<std::string> group;  // only the references of the group of this name
  std::string format = "text";       // "text", "rtf" or "html"
  std::optional<std::string> out;    // the file written; else the standard output
};

// Writes the formatted bibliography of every reference of a library (or of one group) in an
// output style, sorted as the style sorts its bibliography, through the engine's formatter.
// The engine must be loaded. Messages go to `messages`; the bibliography to `out` unless a
// file is named, which is replaced only once the whole bibliography is made. Answers 0, or
// 1 when nothing was written.
int WriteLibraryBibliography(const BibliographyOptions& options, std::ostream& out,
                             std::ostream& messages);

}  // namespace Refloom
