/*
 * Turns a style name or path into a compiled style, reading the file only when no entry for that
 * path has its current modification time. Each failure sets the error text and returns null,
 * leaving the cache as it was.
 */
#include "engine/src/format/StyleStore.h"

#include "engine/src/storage/TextCodec.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "formats/stylefile/StyleUtils.h"

namespace OZ::Format {

std::shared_ptr<const CompiledStyle> StyleStore::Load(const std::wstring& nameOrPath,
                                                      std::string& error) {
  error.clear();
  if (nameOrPath.empty()) {
    error = "No output style is chosen.";
    return nullptr;
  }
  std::wstring path = nameOrPath;
  // A bare ".ozs" has just four characters and is looked up as a name; "a.ozs" counts as a path.
  const bool isPath = nameOrPath.find(L'/') != std::wstring::npos ||
                      (nameOrPath.size() > 4 && nameOrPath.ends_with(L".ozs"));
  if (!isPath && !Ovalith::StyleUtils::ResolveStylePath(nameOrPath, path)) {
    error = "There is no output style named \"" + Store::TextCodec::toUtf8(nameOrPath) + "\".";
    return nullptr;
  }
  const std::filesystem::path file = Ovalith::StylePaths::FromWide(path);
  const double time = Ovalith::StylePaths::ModificationTime(file).value_or(-1);
  if (auto it = m_styles.find(path); it != m_styles.end() && it->second.fileTime == time)
    return it->second.style;
  Ovalith::BibStyleRec record;
  if (!Ovalith::StyleFile::ReadStyle(file, record, Ovalith::StyleFile::Codes::kStyleOnly)) {
    error = "The output style " + file.string() + " cannot be read.";
    return nullptr;
  }
  auto style = std::make_shared<const CompiledStyle>(
      Ovalith::StyleUtils::GetStyleNameFromPath(path), std::move(record));
  // Replaces an outdated entry; callers still holding the earlier style keep it alive through
  // their own shared pointer.
  m_styles[path] = {time, style};
  return style;
}

}  // namespace OZ::Format
