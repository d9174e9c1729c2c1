#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pf/Workspace.h"

namespace pf {

// Help books: folders of local HTML pages in a bundle's resources, named by the bundle's
// "CFBundleHelpBookName" key. A book's contents page is "index.html"; an anchor is an
// element's id or name on one of its pages. Pages open through the workspace.
class HelpBook {
 public:
  // Registers the books of the bundle at bundlePath with the current runtime; false when
  // there is no such bundle or it names no book folder that exists.
  static bool registerBooks(const std::filesystem::path& bundlePath);
  // The folder of a registered book (the main bundle's are found without registering).
  static std::optional<std::filesystem::path> bookFolder(std::string_view bookName);

  // Opens the book at its contents page.
  static Workspace::OpenResult showContents(std::string_view bookName);
  // Opens the page holding anchor, at the anchor; the contents when no page holds it.
  static Workspace::OpenResult openAnchor(std::string_view anchor, std::string_view bookName);

  // The file URL for anchor in the book at folder (the contents page when no page has it).
  static std::string urlForAnchor(const std::filesystem::path& folder, std::string_view anchor);
  // The page of the book that holds anchor (the contents page when none does); nothing when
  // the book is not found.
  static std::optional<std::filesystem::path> pageForAnchor(std::string_view bookName,
                                                            std::string_view anchor);
};

}  // namespace pf
