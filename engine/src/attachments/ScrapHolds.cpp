/*
 * Keeps copies of stored files for the clipboard, with a database row for each hold and a folder
 * of the same token on disk. Begin clears the earlier holds and makes the folder and row; Hold
 * then fills numbered subfolders, and can do so only while the token's folder exists. Release
 * drops rows first and folders after. IsHeldCopy works without the library, judging a path by its
 * shape and by what lies on disk.
 */
#include "engine/src/attachments/ScrapHolds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/attachments/StoredFiles.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/SqliteStatement.h"

namespace fs = std::filesystem;

namespace ozcore {

using OZ::Store::Status;

namespace {

constexpr const char* kScrapFolder = "Scrap";

// Exactly 32 lower-case hex digits, so a token put into a path can bring no slash or dots with it.
bool IsHoldToken(const std::string& token) {
  return token.size() == 32 && std::all_of(token.begin(), token.end(), [](unsigned char c) {
           return std::isdigit(c) || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

Status ScrapHolds::Begin(OZ::Store::Library& library, std::string& token) {
  if (Status st = Release(library, true); !st) return st;
  std::string made = token;
  if (!IsHoldToken(made)) {
    // A UUID's 36 characters less its 4 dashes give the 32 a token needs.
    made = library.uuids().next();
    made.erase(std::remove(made.begin(), made.end(), '-'), made.end());
  }
  const fs::path folder = library.dataFolder() / kScrapFolder / made;
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  // mkdir fails on a folder that exists, so a hold starts empty and is not mixed with another.
  // "Scrap" itself must be a real folder, not a symbolic link.
  if (!fs::is_directory(fs::symlink_status(folder.parent_path(), ec)) ||
      ::mkdir(folder.c_str(), 0700) != 0)
    return Status::error(HVServices::kErrCannotCreateDataFolder,
                         "The clipboard's files cannot be kept in the library's data folder.");
  Status status = library.write([&]() -> Status {
    Status st;
    OZ::Store::SqliteStatement* insert =
        library.statement("INSERT INTO scrap_hold(path, expires) VALUES(?1, ?2)", st);
    if (!insert) return st;
    OZ::Store::SqliteStatement::Scope scope(*insert);
    insert->bindText(1, std::string(kScrapFolder) + "/" + made);
    insert->bindInt(2, library.now() + kLifetime);
    return insert->run("keep the clipboard's files");
  });
  if (!status) {
    // Without a row Release would not find the folder, so it goes at once; `token` is set only
    // when both exist.
    fs::remove_all(folder, ec);
    return status;
  }
  token = made;
  return Status::ok();
}

fs::path ScrapHolds::Hold(OZ::Store::Library& library, const std::string& token,
                          const fs::path& file, std::size_t index) {
  if (!IsHoldToken(token) || !AttachmentPaths::LiesInside(file, library.dataFolder())) return {};
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return {};
  const fs::path folder = library.dataFolder() / kScrapFolder / token / std::to_string(index);
  // Makes one level only: it fails when Begin has not made the token's folder, or when the index
  // was used before.
  if (::mkdir(folder.c_str(), 0700) != 0) return {};
  const fs::path held = folder / file.filename();
  // A second link costs nothing and keeps the content when the file is deleted.
  if (::link(file.c_str(), held.c_str()) != 0 && !StoredFiles::CopyFile(file, held)) {
    fs::remove_all(folder, ec);
    return {};
  }
  // Answered in resolved form because IsHeldCopy accepts a path only if it equals its canonical
  // form.
  return fs::weakly_canonical(held, ec);
}

Status ScrapHolds::Release(OZ::Store::Library& library, bool all) {
  if (library.isReadOnly()) return Status::ok();
  std::vector<std::string> paths;
  Status status = library.read([&]() -> Status {
    Status st;
    // With ?1 as 1 the condition holds for every row; with 0 the expiry time decides.
    OZ::Store::SqliteStatement* select = library.statement(
        "SELECT path FROM scrap_hold WHERE ?1 OR expires <= ?2 ORDER BY att_id", st);
    if (!select) return st;
    OZ::Store::SqliteStatement::Scope scope(*select);
    select->bindInt(1, all ? 1 : 0);
    select->bindInt(2, library.now());
    return select->each("read the clipboard's files",
                        [&] { paths.emplace_back(select->columnText(0)); });
  });
  // Nothing held: no write, so that the library's generation stays.
  if (status && !paths.empty())
    status = library.write([&]() -> Status {
      Status st;
      OZ::Store::SqliteStatement* remove =
          library.statement("DELETE FROM scrap_hold WHERE ?1 OR expires <= ?2", st);
      if (!remove) return st;
      OZ::Store::SqliteStatement::Scope scope(*remove);
      remove->bindInt(1, all ? 1 : 0);
      remove->bindInt(2, library.now());
      return remove->run("release the clipboard's files");
    });
  // If the rows could not be deleted, the folders stay too, and the rows still name them for the
  // next call.
  if (!status) return status;
  for (const std::string& path : paths) {
    // Only a hold's own folder is removed, whatever the row says.
    const std::string prefix = std::string(kScrapFolder) + "/";
    // The rest after "Scrap/" must be a token, so a row reading "Scrap/../PDF" is passed over.
    if (path.rfind(prefix, 0) != 0 || !IsHoldToken(path.substr(prefix.size()))) continue;
    const fs::path folder = library.dataFolder() / path;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)) &&
        AttachmentPaths::LiesInside(folder, library.dataFolder()))
      fs::remove_all(folder, ec);
  }
  return Status::ok();
}

bool ScrapHolds::IsHeldCopy(const fs::path& path, const std::string& token) {
  // The text is judged before the disk is touched. A path with ".." or a doubled slash differs
  // from its normal form and is refused.
  if (!IsHoldToken(token) || !path.is_absolute() || path != path.lexically_normal()) return false;
  const fs::path numbered = path.parent_path();
  const fs::path hold = numbered.parent_path();
  const fs::path scrap = hold.parent_path();
  const std::string data = scrap.parent_path().filename().string();
  const std::string number = numbered.filename().string();
  // Something must stand before ".Data": "My.Data" has 7 characters and passes, ".Data" alone has
  // 5 and does not.
  if (hold.filename() != token || scrap.filename() != kScrapFolder || data.size() <= 5 ||
      data.compare(data.size() - 5, 5, ".Data") != 0 || number.empty() ||
      !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  std::error_code ec;
  // No link anywhere on the way: the path is its own canonical form.
  const fs::path real = fs::canonical(path, ec);
  if (ec || real != path) return false;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

}  // namespace ozcore
