/*
 * Turns three lists of words into a sectioned text file and back, and keeps one parsed copy in
 * memory for the whole process. A reader gets a shared pointer to an immutable set, so a later
 * replacement swaps the pointer and leaves the set already handed out unchanged. The pointer and
 * the path it was read from belong together, and both are touched under one mutex.
 */
#include "engine/src/storage/WordListStore.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/src/storage/RefTypeStore.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/FileOps.h"

namespace OZ::Store {

namespace {

constexpr const char* kCaseSection = "[Case]";
constexpr const char* kAuthorsSection = "[Authors]";
constexpr const char* kTitlesSection = "[Titles]";

// Guards loaded() and loadedFrom(); hold it for as long as either reference is in use.
std::mutex& listsLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<const WordLists>& loaded() {
  static std::shared_ptr<const WordLists> lists;
  return lists;
}

// The file the lists in use were read from: another home (a test's) has lists of its own.
std::filesystem::path& loadedFrom() {
  static std::filesystem::path path;
  return path;
}

// A file that opens is taken as it is, so an empty file gives three empty lists and not the
// factory ones.
std::shared_ptr<const WordLists> readUserLists() {
  std::ifstream in(WordListStore::userListsPath(), std::ios::binary);
  if (!in) return std::make_shared<const WordLists>(WordLists::defaults());
  std::ostringstream text;
  text << in.rdbuf();
  return std::make_shared<const WordLists>(WordLists::parse(text.str()));
}

}  // namespace

const WordLists& WordLists::defaults() {
  // Only words that are never ordinary words in another case: "AIDS" would turn hearing
  // aids into it, "UN" a French article, "I" a variable's name.
  static const WordLists lists{
      {L"DNA", L"HIV", L"RNA", L"UK", L"USA"},
      {L"The", L"A", L"An"},
      {L"The", L"A", L"An"},
  };
  return lists;
}

// Blank words are left out, as parse() would skip their lines anyway.
std::string WordLists::toText() const {
  std::string out;
  const auto section = [&out](const char* name, const std::vector<std::wstring>& words) {
    out += name;
    out += '\n';
    for (const std::wstring& w : words) {
      // A line break would split a word into two.
      std::wstring line = w;
      std::erase_if(line, [](wchar_t c) { return c == L'\n' || c == L'\r'; });
      if (line.empty()) continue;
      out += TextCodec::toUtf8(line);
      out += '\n';
    }
  };
  section(kCaseSection, caseWords);
  section(kAuthorsSection, authorStops);
  section(kTitlesSection, titleStops);
  return out;
}

// Lines before the first section line are dropped, and a section left out stays empty.
// "[Case]\r\nDNA\r\n" gives caseWords {DNA}: the carriage return goes before the comparison, or
// neither line would match as meant.
WordLists WordLists::parse(const std::string& text) {
  WordLists lists;
  std::vector<std::wstring>* into = nullptr;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == kCaseSection) {
      into = &lists.caseWords;
    } else if (line == kAuthorsSection) {
      into = &lists.authorStops;
    } else if (line == kTitlesSection) {
      into = &lists.titleStops;
    } else if (into && !line.empty()) {
      into->push_back(TextCodec::toWide(line));
    }
  }
  return lists;
}

std::filesystem::path WordListStore::userListsPath() {
  return RefTypeStore::applicationSupportFolder() / "Word Lists.txt";
}

std::shared_ptr<const WordLists> WordListStore::current() {
  const std::filesystem::path path = userListsPath();
  std::lock_guard<std::mutex> hold(listsLock());
  if (!loaded() || loadedFrom() != path) {
    loaded() = readUserLists();
    loadedFrom() = path;
  }
  return loaded();
}

// The file is written before the lists in memory are swapped, so the error return leaves loaded()
// alone. An error from creating the folder is not looked at here, since the write into it then
// fails and reports why.
Status WordListStore::replace(const WordLists& lists) {
  const std::filesystem::path path = userListsPath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (const int err = pf::FileOps::current().writeAtomically(path.string(), lists.toText()))
    return Status::error(
        HVServices::kErrWritePermission,
        "The word lists cannot be saved in " + path.string() + ": " + std::strerror(err) + ".");
  std::lock_guard<std::mutex> hold(listsLock());
  loaded() = std::make_shared<const WordLists>(lists);
  loadedFrom() = path;
  return Status::ok();
}

}  // namespace OZ::Store
