#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/src/storage/Status.h"

namespace OZ::Store {

// The formatter's word lists: words whose letter case a change of case keeps as listed,
// and words sorting skips at the start of an author and of a title.
struct WordLists {
  std::vector<std::wstring> caseWords;
  std::vector<std::wstring> authorStops;
  std::vector<std::wstring> titleStops;
  bool operator==(const WordLists&) const = default;

  // The factory lists.
  static const WordLists& defaults();
  // The text of the file, and back: a section line ("[Case]", "[Authors]", "[Titles]")
  // followed by one word a line.
  std::string toText() const;
  static WordLists parse(const std::string& text);
};

// The user's lists, "Word Lists.txt" in the application-support folder: read at their
// first use (and again when that folder is another) and shared by every thread that
// formats; written in one step when replaced.
class WordListStore {
 public:
  static std::filesystem::path userListsPath();

  // The lists in use: the file's, else (no file, or one that cannot be read) the
  // factory lists.
  static std::shared_ptr<const WordLists> current();
  // Stores the lists and uses them from now on; a file that cannot be written leaves
  // both as they were.
  static Status replace(const WordLists& lists);
};

}  // namespace OZ::Store
