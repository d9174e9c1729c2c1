/*
 * Gives a copied record its own files and rewrites its link and figure texts to name them. Copy
 * asks the caller's Source functions where each file lies, has StoredFiles make the copy, and
 * lists it in the result. When the records are not written, that same result goes to Undo, which
 * deletes the copies.
 */
#include "engine/src/attachments/RecordFileCopy.h"

#include <system_error>

#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/StoredFiles.h"
#include "engine/src/storage/TextCodec.h"

namespace fs = std::filesystem;

namespace ozcore {

namespace {

fs::path RegularFileInsideFolder(const fs::path& target, const fs::path& folder) {
  std::error_code ec;
  if (target.empty() || !AttachmentPaths::LiesInside(target, folder)) return {};
  // The status is taken without following a link in the last place, so a symbolic link is refused
  // even when it leads to a file inside the folder.
  if (!fs::is_regular_file(fs::symlink_status(target, ec))) return {};
  return target;
}

// "ozdata:12/a.pdf" gives "a.pdf"; text without a slash is returned whole.
std::wstring LinkFileName(std::wstring_view text) {
  const std::size_t slash = text.find_last_of(L'/');
  return std::wstring(slash == std::wstring_view::npos ? text : text.substr(slash + 1));
}

}  // namespace

RecordFileCopy::Result RecordFileCopy::Copy(const fs::path& destinationData,
                                            std::wstring_view links, std::wstring_view figure,
                                            const Source& linkSource, const Source& figureSource,
                                            const Source& where) {
  Result result;
  std::vector<std::wstring> lines = AttachmentPaths::Lines(links);
  for (std::wstring& line : lines) {
    if (!AttachmentPaths::IsStoredLink(line)) continue;
    const fs::path source = linkSource ? linkSource(line) : fs::path();
    std::wstring made;
    if (!source.empty()) made = StoredFiles::Store(destinationData, source, {}, LinkFileName(line));
    // Empty both when there was no source and when storing gave no link; either way the line falls
    // back to `where`.
    if (!made.empty()) {
      result.made.push_back(AttachmentPaths::LinkTarget(made, destinationData));
    } else {
      const fs::path was = where ? where(line) : fs::path();
      // With no place to point to, the line becomes empty and is dropped below.
      made = was.empty() ? std::wstring() : StoredFiles::FileLink(was);
    }
    if (made != line) result.changed = true;
    line = made;
  }
  // A line that named nothing at all is left out rather than kept empty.
  std::vector<std::wstring> kept;
  for (std::wstring& line : lines)
    if (!line.empty()) kept.push_back(std::move(line));
  result.links = AttachmentPaths::Join(kept);
  if (!figure.empty()) {
    const fs::path source = figureSource ? figureSource(figure) : fs::path();
    if (!source.empty())
      result.figure = StoredFiles::StoreFigure(destinationData, source, LinkFileName(figure));
    if (!result.figure.empty())
      result.made.push_back(AttachmentPaths::FigureTarget(result.figure, destinationData));
    // Without a copy the new figure is still empty here, so losing the figure counts as a change.
    if (result.figure != figure) result.changed = true;
  }
  return result;
}

void RecordFileCopy::Undo(const Result& result, const fs::path& destinationData) {
  // The removal checks again that each path lies inside the destination, and one that fails does
  // not stop the rest.
  for (const fs::path& file : result.made)
    (void)AttachmentPaths::RemoveStoredFile(file, destinationData);
}

fs::path RecordFileCopy::StoredLinkSource(std::wstring_view link, const fs::path& dataFolder) {
  // A file URL or absolute path also resolves here, but passes only if it leads into the data
  // folder.
  return RegularFileInsideFolder(AttachmentPaths::LinkTarget(link, dataFolder), dataFolder);
}

fs::path RecordFileCopy::FigureSource(std::wstring_view figure, const fs::path& dataFolder) {
  return RegularFileInsideFolder(AttachmentPaths::FigureTarget(figure, dataFolder), dataFolder);
}

}  // namespace ozcore
