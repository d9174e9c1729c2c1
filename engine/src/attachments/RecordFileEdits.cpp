/*
 * Changes a record's link and figure texts together with the files they point to, and hands both
 * back for the caller to save. Each batch splits the link text into lines, works on them and joins
 * them again, while a Result notes the copies and moves made on disk. Undo works from those notes
 * alone, so the Result has to be kept until the record is saved. New names are cleaned and fitted
 * by AttachmentNames and compared only with the other stored links of the same record.
 */
#include "engine/src/attachments/RecordFileEdits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "engine/src/attachments/AttachmentNames.h"
#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/StoredFiles.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/FileOps.h"

namespace fs = std::filesystem;

namespace ozcore {

using OZ::Store::TextCodec;

namespace {

constexpr std::wstring_view kStoredLinkPrefix = L"ozdata:";

// The names the record's other stored files bear: a new name is kept apart from them.
std::vector<std::wstring> NamesOfLinks(const std::vector<std::wstring>& lines, std::size_t except) {
  // Passing lines.size() as `except` leaves no line out; FigureToLink does so because its link is
  // not in the list yet.
  std::vector<std::wstring> names;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (i != except && AttachmentPaths::IsStoredLink(lines[i]))
      names.push_back(RecordFileEdits::LinkName(lines[i]));
  return names;
}

bool IsPlainFile(const fs::path& path) {
  // The status is that of the path itself, so a symbolic link does not count even when it leads to
  // a regular file, and neither does a missing path.
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Whether a linked file may be copied into the data folder, which sync and shared
// libraries carry elsewhere: links come from imports and other people's libraries, so
// hidden files and folders (keys, settings) and the system's own files are left alone.
bool IsCopyableLinkedFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  // Normalizing first folds "..", so "/home/../etc/x" is judged as "etc/x" and ".." is not
  // mistaken for a hidden name. Dropping the root makes the first part a folder name instead of
  // "/".
  const fs::path parts = file.lexically_normal().relative_path();
  if (parts.empty()) return false;
  for (const fs::path& part : parts)
    if (const std::string name = part.string(); !name.empty() && name.front() == '.') return false;
  static const char* const kSystemRoots[] = {"etc", "proc", "sys", "dev", "run", "boot"};
  // Whole names are compared, and only the topmost: "/etc/a.pdf" is refused, "/etcetera/a.pdf" is
  // not.
  const std::string first = parts.begin()->string();
  for (const char* root : kSystemRoots)
    if (first == root) return false;
  return true;
}

// The stored link of a file already in the data folder's "PDF/<n>/", or empty.
std::wstring StoredLinkOf(const fs::path& file, const fs::path& dataFolder) {
  const fs::path stored = dataFolder / "PDF";
  if (!AttachmentPaths::LiesInside(file, stored)) return {};
  std::error_code ec;
  // Both sides are resolved, or a symbolic link on the way to the data folder would spoil the
  // relative path.
  const fs::path relative =
      fs::weakly_canonical(file, ec).lexically_relative(fs::weakly_canonical(stored, ec));
  // A stored file lies exactly two parts deep: "7/a.pdf" gives "ozdata:7/a.pdf", while "7/x/a.pdf"
  // gives nothing and is then treated like any other linked file.
  if (ec || std::distance(relative.begin(), relative.end()) != 2) return {};
  return std::wstring(kStoredLinkPrefix) + TextCodec::toWide(relative.generic_string());
}

// Copies a file into the data folder under its own name, unique among `taken`.
std::wstring StoreCopyOf(const fs::path& dataFolder, const fs::path& file,
                         const std::vector<std::wstring>& taken, RecordFileEdits::Result& result) {
  std::error_code ec;
  const fs::path folder = dataFolder / "PDF";
  // Before the first file is stored there may be no "PDF" folder to take the limit from, so the
  // data folder is asked instead.
  const std::size_t limit = AttachmentNames::NameLimit(
      fs::is_directory(folder, ec) ? folder.string() : dataFolder.string());
  std::wstring name = AttachmentNames::Clean(TextCodec::toWide(file.filename().string()));
  if (name.empty()) name = L"Attachment" + AttachmentNames::Extension(name);
  name = AttachmentNames::Unique(name, taken, limit);
  if (name.empty()) return {};
  const std::wstring link = StoredFiles::Store(dataFolder, file, {}, name);
  // Noted only once the copy exists, so that Undo gets no path of a copy that failed.
  if (!link.empty()) result.made.push_back(AttachmentPaths::LinkTarget(link, dataFolder));
  return link;
}

}  // namespace

std::wstring RecordFileEdits::LinkName(const std::wstring& link) {
  const std::size_t slash = link.find_last_of(L'/');
  return slash == std::wstring::npos ? link : link.substr(slash + 1);
}

RecordFileEdits::Result RecordFileEdits::StoreLinkedFiles(const fs::path& dataFolder,
                                                          std::wstring_view links) {
  Result result;
  std::vector<std::wstring> lines = AttachmentPaths::Lines(links);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (AttachmentPaths::IsStoredLink(lines[i])) continue;
    const fs::path target = AttachmentPaths::LinkTarget(lines[i], dataFolder);
    if (target.empty()) continue;  // a web address
    // Tried before copying, so a file already stored is linked where it lies and adds nothing to
    // `made`.
    std::wstring link = StoredLinkOf(target, dataFolder);
    if (link.empty() && IsCopyableLinkedFile(target))
      link = StoreCopyOf(dataFolder, target, NamesOfLinks(lines, i), result);
    if (link.empty()) {
      ++result.left;
      continue;
    }
    // Written back at once because NamesOfLinks reads `lines` again for the next file: two linked
    // files both called "a.pdf" thus get different names.
    lines[i] = link;
    ++result.done;
  }
  result.links = AttachmentPaths::Join(lines);
  result.changed = result.done > 0;
  return result;
}

RecordFileEdits::Result RecordFileEdits::FigureToLink(const fs::path& dataFolder,
                                                      std::wstring_view links,
                                                      std::wstring_view figure,
                                                      std::size_t linkLimit) {
  Result result;
  result.links = std::wstring(links);
  result.figure = std::wstring(figure);
  if (figure.empty()) return result;
  std::vector<std::wstring> lines = AttachmentPaths::Lines(links);
  const fs::path source = AttachmentPaths::FigureTarget(figure, dataFolder);
  std::wstring link;
  // The limit is checked before the copy, so a full record costs no disk work: with a limit of 3
  // and 3 lines the figure stays and `left` is 1.
  if (!source.empty() && IsPlainFile(source) && lines.size() < linkLimit)
    link = StoreCopyOf(dataFolder, source, NamesOfLinks(lines, lines.size()), result);
  if (link.empty()) {
    result.left = 1;
    return result;
  }
  lines.push_back(link);
  result.links = AttachmentPaths::Join(lines);
  result.figure.clear();
  // Only named here, not deleted: Undo can then restore the record's files by removing the copy
  // alone.
  result.dropped = source;
  result.done = 1;
  result.changed = true;
  return result;
}

RecordFileEdits::Rename RecordFileEdits::RenameOne(const fs::path& dataFolder,
                                                   std::wstring_view links, std::int32_t index,
                                                   const std::wstring& name, Result& result) {
  // A Result that already holds a change supplies the current texts, so several calls can share
  // one Result and build on each other; `links` counts only until the first rename.
  std::vector<std::wstring> lines = AttachmentPaths::Lines(result.changed ? result.links : links);
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size() ||
      !AttachmentPaths::IsStoredLink(lines[static_cast<std::size_t>(index)]))
    return Rename::kNotStored;
  const auto at = static_cast<std::size_t>(index);
  const fs::path target = AttachmentPaths::LinkTarget(lines[at], dataFolder);
  if (target.empty() || !AttachmentPaths::LiesInside(target, dataFolder) || !IsPlainFile(target))
    return Rename::kFailed;
  const std::size_t limit = AttachmentNames::NameLimit(target.parent_path().string());
  const std::wstring wanted = AttachmentNames::Fit(AttachmentNames::Clean(name), limit);
  if (wanted.empty()) return Rename::kNoName;
  const std::wstring current = LinkName(lines[at]);
  if (wanted == current) return Rename::kSame;
  // Unique serves as a test here: if it answers another name than the one asked for, a different
  // link of the record bears it.
  if (AttachmentNames::Unique(wanted, NamesOfLinks(lines, at), limit) != wanted)
    return Rename::kNameTaken;
  const fs::path renamed = target.parent_path() / TextCodec::toUtf8(wanted);
  if (pf::FileOps::current().moveNoReplace(target.string(), renamed.string()) != 0)
    return Rename::kFailed;
  // Noted after the move succeeded, so Undo reverses only moves that took place.
  result.moved.emplace_back(target, renamed);
  // Only the name at the end is replaced: "ozdata:7/old.pdf" has 16 characters, less 7 for
  // "old.pdf" leaves "ozdata:7/", and the new name follows.
  lines[at] = lines[at].substr(0, lines[at].size() - current.size()) + wanted;
  result.links = AttachmentPaths::Join(lines);
  result.changed = true;
  return Rename::kRenamed;
}

RecordFileEdits::Result RecordFileEdits::RenameStored(const fs::path& dataFolder,
                                                      std::wstring_view links,
                                                      const std::vector<std::int32_t>* indexes,
                                                      const NameFor& nameFor) {
  Result result;
  result.links = std::wstring(links);
  const std::vector<std::wstring> lines = AttachmentPaths::Lines(links);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto index = static_cast<std::int32_t>(i);
    if (indexes && std::find(indexes->begin(), indexes->end(), index) == indexes->end()) continue;
    if (!AttachmentPaths::IsStoredLink(lines[i])) continue;
    // Names are read from the texts as renamed so far, so that a name given to an earlier link in
    // this run counts as taken. Renames replace a line in place, which keeps index i pointing at
    // the same link.
    const std::vector<std::wstring> now = AttachmentPaths::Lines(result.links);
    const fs::path target = AttachmentPaths::LinkTarget(now[i], dataFolder);
    const std::size_t limit = AttachmentNames::NameLimit(
        target.empty() ? dataFolder.string() : target.parent_path().string());
    std::wstring wanted = nameFor ? nameFor(LinkName(now[i])) : std::wstring();
    wanted = AttachmentNames::Fit(AttachmentNames::Clean(wanted), limit);
    if (wanted.empty()) {
      ++result.empty;
      continue;
    }
    // Another link of the record may bear the name: the next free one is taken.
    wanted = AttachmentNames::Unique(wanted, NamesOfLinks(now, i), limit);
    // A name that is already right counts as done although nothing moves; `changed` stays false if
    // that is all that happens.
    switch (RenameOne(dataFolder, links, index, wanted, result)) {
      case Rename::kRenamed:
      case Rename::kSame:
        ++result.done;
        break;
      case Rename::kNoName:
        ++result.empty;
        break;
      default:
        ++result.left;
        break;
    }
  }
  return result;
}

void RecordFileEdits::Undo(const Result& result, const fs::path& dataFolder) {
  // Last move first: after a to b and b to c, the file must go back from c to b before b can go
  // back to a. Failures are ignored, so one file that cannot be put back does not stop the rest.
  for (auto it = result.moved.rbegin(); it != result.moved.rend(); ++it)
    (void)pf::FileOps::current().moveNoReplace(it->second.string(), it->first.string());
  for (const fs::path& copy : result.made)
    (void)AttachmentPaths::RemoveStoredFile(copy, dataFolder);
}

}  // namespace ozcore
