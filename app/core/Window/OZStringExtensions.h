#pragma once

#include <string>
#include <vector>

#include "pf/String.h"

// Text helpers of the PDF viewer and the new-library panel: cleaning selected PDF text and
// fixing file-name extensions.
class OZStringExtensions {
 public:
  // Runs of white space and line ends become one space, none at either end; a word broken
  // by a hyphen at a line end is joined without the hyphen.
  static pf::String collapsingWhitespaceAndNewlines(const pf::String& s);
  // Without private-use characters (U+E000 to U+F8FF, planes 15 and 16) and unpaired
  // surrogates.
  static pf::String removingAliens(const pf::String& s);
  // Without its last extension when that is one of the list's (in any case).
  static std::string deletingPathExtensions(const std::string& name,
                                            const std::vector<std::string>& extensions);
  // With the extension: kept when it is there in any case, else a listed one replaced by it,
  // else appended.
  static std::string ensuringPathExtension(const std::string& name, const std::string& extension,
                                           const std::vector<std::string>& toRemove);
};
