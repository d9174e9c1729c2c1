#include "pf/HelpBook.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "pf/Bundle.h"
#include "pf/Runtime.h"

namespace pf {

namespace {

namespace fs = std::filesystem;

struct HelpRegistry {
  std::mutex lock;
  std::map<std::string, fs::path, std::less<>> books;
};

HelpRegistry& registry() {
  return Runtime::current().obtain<HelpRegistry>([] { return std::make_shared<HelpRegistry>(); });
}

std::optional<fs::path> bookIn(const Bundle& b, std::string_view wanted) {
  auto name = b.infoValue("CFBundleHelpBookName").stringValue();
  if (name.empty() || (!wanted.empty() && name != wanted)) return std::nullopt;
  if (name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  std::error_code ec;
  auto folder = b.resourcePath() / name;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

bool pageHasAnchor(const fs::path& page, std::string_view anchor) {
  std::ifstream in(page, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::string a(anchor);
  for (const char* attr : {"id=", "name="})
    for (char q : {'"', '\''})
      if (text.find(std::string(attr) + q + a + q) != std::string::npos) return true;
  return false;
}

}  // namespace

bool HelpBook::registerBooks(const fs::path& bundlePath) {
  auto b = Bundle::withPath(bundlePath);
  if (!b) return false;
  auto folder = bookIn(*b, {});
  if (!folder) return false;
  auto& reg = registry();
  std::lock_guard g(reg.lock);
  reg.books[b->infoValue("CFBundleHelpBookName").stringValue()] = *folder;
  return true;
}

std::optional<fs::path> HelpBook::bookFolder(std::string_view bookName) {
  {
    auto& reg = registry();
    std::lock_guard g(reg.lock);
    auto it = reg.books.find(bookName);
    if (it != reg.books.end()) return it->second;
  }
  return bookIn(*Bundle::mainBundle(), bookName);
}

namespace {

// The page of the book at folder that holds anchor; the contents page when none does.
fs::path helpPageFor(const fs::path& folder, std::string_view anchor) {
  std::vector<fs::path> pages;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    auto ext = it->path().extension().string();
    if (it->is_regular_file(ec) && (ext == ".html" || ext == ".htm")) pages.push_back(it->path());
  }
  std::sort(pages.begin(), pages.end());
  // The contents page first, so an anchor it holds opens there.
  auto index = folder / "index.html";
  std::stable_partition(pages.begin(), pages.end(), [&](const fs::path& p) { return p == index; });
  if (!anchor.empty())
    for (auto& p : pages)
      if (pageHasAnchor(p, anchor)) return fs::absolute(p, ec);
  return fs::absolute(index, ec);
}

}  // namespace

std::string HelpBook::urlForAnchor(const fs::path& folder, std::string_view anchor) {
  const fs::path page = helpPageFor(folder, anchor);
  return !anchor.empty() && pageHasAnchor(page, anchor) ? Workspace::fileURL(page, anchor)
                                                        : Workspace::fileURL(page);
}

std::optional<fs::path> HelpBook::pageForAnchor(std::string_view bookName,
                                                std::string_view anchor) {
  auto folder = bookFolder(bookName);
  if (!folder) return std::nullopt;
  return helpPageFor(*folder, anchor);
}

Workspace::OpenResult HelpBook::showContents(std::string_view bookName) {
  auto folder = bookFolder(bookName);
  if (!folder) return Workspace::OpenResult::NoHandler;
  return Workspace::shared().openURL(urlForAnchor(*folder, {}));
}

Workspace::OpenResult HelpBook::openAnchor(std::string_view anchor, std::string_view bookName) {
  auto folder = bookFolder(bookName);
  if (!folder) return Workspace::OpenResult::NoHandler;
  return Workspace::shared().openURL(urlForAnchor(*folder, anchor));
}

}  // namespace pf
