/*
 * Turns the text of attachment fields into file paths, and deletes stored files. A link is sorted
 * by its prefix: stored links and figure texts are joined below the data folder, file URLs and
 * absolute paths are only normalised, and the rest yields an empty path. These steps work on the
 * text alone and do not look at symbolic links. The test against the real file system is
 * LiesInside, which RemoveStoredFile makes before it deletes.
 */
#include "engine/src/attachments/AttachmentPaths.h"

#include <system_error>

#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace ozcore {

using OZ::Store::TextCodec;

namespace {

constexpr std::wstring_view kStoredPrefix = L"ozdata:";
constexpr std::wstring_view kFilePrefix = L"file://";

// A relative path that stays below its base, or empty.
fs::path Below(const fs::path& base, const fs::path& relative) {
  const fs::path normal = relative.lexically_normal();
  if (relative.empty() || normal.empty() || normal.is_absolute() || normal.has_root_name())
    return {};
  const auto first = *normal.begin();
  // Normalising leaves ".." only at the front of a relative path, so the first element decides:
  // "a/../../b" becomes "../b" and is refused. "a/.." becomes ".", the base itself, and is refused
  // too.
  if (first == ".." || first == ".") return {};
  return base / normal;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

fs::path Absolute(const fs::path& p) {
  std::error_code ec;
  // The weak form accepts a path whose last parts do not exist, so a missing file can still be
  // compared with a folder.
  fs::path made = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) return {};
  return made;
}

}  // namespace

std::vector<std::wstring> AttachmentPaths::Lines(std::wstring_view text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  // With no further separator `end` is the text's size, and `start` moves one past it, which ends
  // the loop. Empty text passes once and adds nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\r', start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::wstring AttachmentPaths::Join(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const auto& line : lines) {
    if (!text.empty()) text.push_back(L'\r');
    text += line;
  }
  return text;
}

bool AttachmentPaths::IsStoredLink(std::wstring_view link) {
  return link.substr(0, kStoredPrefix.size()) == kStoredPrefix;
}

fs::path AttachmentPaths::LinkTarget(std::wstring_view link, const fs::path& dataFolder) {
  if (IsStoredLink(link)) {
    if (dataFolder.empty()) return {};
    return Below(dataFolder / "PDF",
                 fs::path(TextCodec::toUtf8(link.substr(kStoredPrefix.size()))));
  }
  const std::string text = TextCodec::toUtf8(link);
  if (link.substr(0, kFilePrefix.size()) == kFilePrefix) {
    std::string_view rest = std::string_view(text).substr(kFilePrefix.size());
    // Nine of the ten matched characters go, so the slash stays: "localhost/a.pdf" becomes
    // "/a.pdf".
    if (rest.rfind("localhost/", 0) == 0) rest.remove_prefix(9);
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // Both digits must lie within the text. "%41" gives 4 * 16 + 1 = 65, the letter "A"; a "%"
      // without two hex digits is kept as it stands.
      if (rest[i] == '%' && i + 2 < rest.size()) {
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi >= 0 && lo >= 0) {
          path.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          continue;
        }
      }
      path.push_back(rest[i]);
    }
    // A decoded NUL would end the path early in every system call.
    if (path.find('\0') != std::string::npos) return {};
    const fs::path p(path);
    // Any other host name leaves a relative path, as "host/a.pdf", and so names no local file.
    return p.is_absolute() ? p.lexically_normal() : fs::path();
  }
  if (!text.empty() && text.front() == '/') return fs::path(text).lexically_normal();
  return {};
}

fs::path AttachmentPaths::FigureTarget(std::wstring_view text, const fs::path& dataFolder) {
  if (text.empty() || dataFolder.empty()) return {};
  return Below(dataFolder, fs::path(TextCodec::toUtf8(text)));
}

bool AttachmentPaths::LiesInside(const fs::path& path, const fs::path& folder) {
  if (path.empty() || folder.empty()) return false;
  const fs::path base = Absolute(folder);
  const fs::path candidate = Absolute(path);
  if (base.empty() || candidate.empty()) return false;
  auto b = base.begin();
  auto c = candidate.begin();
  // Compared element by element, since as plain text "/data2/a" would seem to lie inside "/data".
  for (; b != base.end(); ++b, ++c) {
    // weakly_canonical may leave a trailing empty element for a folder path.
    if (b->empty()) continue;
    if (c == candidate.end() || *b != *c) return false;
  }
  // Something must remain after the folder's own elements: the folder does not lie inside itself.
  return c != candidate.end() && !c->empty();
}

bool AttachmentPaths::RemoveStoredFile(const fs::path& path, const fs::path& dataFolder) {
  if (!LiesInside(path, dataFolder)) return false;
  std::error_code ec;
  const fs::path target = Absolute(path);
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return false;
  if (!fs::remove(target, ec) || ec) return false;
  // The folder of one stored file ("PDF/<n>/") goes when it is left empty;
  // the data folder's own subfolders stay.
  const fs::path base = Absolute(dataFolder);
  fs::path parent = target.parent_path();
  // For "PDF/12/a.pdf", "12" is removed if empty; the climb then stops at "PDF", whose parent is
  // the data folder.
  while (LiesInside(parent, base) && parent.parent_path() != base && fs::is_empty(parent, ec) &&
         !ec) {
    if (!fs::remove(parent, ec)) break;
    parent = parent.parent_path();
  }
  return true;
}

}  // namespace ozcore
