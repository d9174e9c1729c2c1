/*
 * Turns a library already read into LegacyLibrary into a file and data folder of the current
 * format. The entry point checks the destination, lets Scratch hold the half-built library under a
 * working name, and renames the data folder and then the file once both are complete. Attachments
 * are copied before the records are written, because the copy fills the map of folder numbers that
 * the rewritten links need. The records, groups and library id are then written inside one
 * Library::write call. Failures travel as Status, and an early return leaves the cleaning up to
 * the destructor of Scratch.
 */
#include "engine/src/conversion/LibraryConverter.h"

#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine/src/groups/GroupStore.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordData.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/StyledText.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/UuidGenerator.h"
#include "foundation/Common/WorkingItems.h"
#include "pf/FileOps.h"

namespace fs = std::filesystem;

namespace OZ::Convert {

using Store::Library;
using Store::quotedName;
using Store::RecNo;
using Store::Status;
using Store::TextCodec;

namespace {

constexpr std::wstring_view kLegacyLinkPrefix = L"internal-pdf://";
constexpr std::wstring_view kLinkPrefix = L"ozdata:";
constexpr std::size_t kProgressEvery = 100;

// Looks at the entry itself and not at what a link leads to, so a dangling link still counts as a
// name in use. An entry whose status cannot be read counts as absent.
bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Takes an errno value, which generic_category turns into the system's text. The FileOps calls
// here that return an int give 0 for success, so callers pass on only a nonzero result.
Status fileError(int err, const std::string& what) {
  return Status::error(HVServices::kErrWritePermission,
                       what + ": " + std::generic_category().message(err) + ".");
}

// The new library while it is being built under its temporary name; removed
// unless it was handed over.
class Scratch {
 public:
  explicit Scratch(const fs::path& destination) {
    (void)Common::RemoveStaleWorkingItems(destination.parent_path());
    // The working name is made beside the destination, so the last step is a rename within one
    // folder and not a second copy. The extension goes on before the data folder's name is
    // derived, so that both names belong to the same library.
    file_ = Common::WorkingItemBeside(destination, "converting");
    file_ += ".ozk";
    data_ = Library::dataFolderFor(file_);
  }
  // Closes the library before deleting anything, so that no open connection still uses the files.
  // After a successful conversion lib is already null and kept_ is set, and nothing is removed.
  ~Scratch() {
    if (lib) lib->close();
    lib.reset();
    if (kept_) return;
    (void)pf::FileOps::current().removeTree(data_.string());
    // SQLite may leave a write-ahead log, its shared-memory file or a rollback journal beside the
    // database, so these go along with it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::path p = file_;
      p += suffix;
      if (present(p)) (void)pf::FileOps::current().removeFile(p.string());
    }
  }
  // Two copies would both delete the same working files, so there is exactly one owner.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& file() const { return file_; }
  const fs::path& data() const { return data_; }
  // To be called only once both the file and the data folder carry their final names; until then
  // the destructor treats them as waste.
  void keep() { kept_ = true; }

  std::unique_ptr<Library> lib;

 private:
  fs::path file_;
  fs::path data_;
  bool kept_ = false;
};

// Copies the old data folder into the new one. The first generation kept its
// attachments side by side in "PDF"; each gets a numbered folder of its own,
// recorded in `numbers` for the links.
Status copyDataFolder(const fs::path& from, const fs::path& to, std::int32_t generation,
                      std::map<std::wstring, std::int64_t>& numbers) {
  pf::FileOps& ops = pf::FileOps::current();
  std::error_code ec;
  // In this case the map stays empty, and first-generation links are later written with folder 0.
  if (!fs::is_directory(from, ec)) return Status::ok();  // nothing was ever attached
  int err = 0;
  auto entries = ops.list(from.string(), &err);
  if (!entries) return fileError(err, "The data folder " + quotedName(from) + " cannot be read");
  for (const std::string& name : *entries) {
    const fs::path source = from / name;
    const fs::path target = to / name;
    // A link may lead anywhere: what it leads to is not the library's to copy.
    if (fs::is_symlink(fs::symlink_status(source, ec))) continue;
    if (generation < 5 && name == "PDF" && fs::is_directory(source, ec)) {
      auto files = ops.list(source.string(), &err);
      if (!files) return fileError(err, "The folder " + quotedName(source) + " cannot be read");
      if (int rc = ops.makeFolder(target.string()))
        return fileError(rc, "The folder " + quotedName(target) + " cannot be made");
      // Names already used in "PDF" are not given out as folder numbers. With a subfolder "1" and
      // a file "a.pdf", the subfolder keeps its name, next moves from 1 to 2, and the file lands
      // in "2/a.pdf".
      const std::set<std::string> taken(files->begin(), files->end());
      std::int64_t next = 1;
      for (const std::string& file : *files) {
        const fs::path item = source / file;
        if (fs::is_symlink(fs::symlink_status(item, ec))) continue;
        // A subfolder is copied whole under its own name and gets no entry in the map.
        if (!fs::is_regular_file(item, ec)) {
          if (int rc = ops.copyTree(item.string(), (target / file).string()))
            return fileError(rc, "The folder " + quotedName(item) + " cannot be copied");
          continue;
        }
        while (taken.count(std::to_string(next)))
          ++next;
        const fs::path folder = target / std::to_string(next);
        if (int rc = ops.makeFolder(folder.string()))
          return fileError(rc, "The folder " + quotedName(folder) + " cannot be made");
        if (int rc = ops.copyFile(item.string(), (folder / file).string()))
          return fileError(rc, "The file " + quotedName(item) + " cannot be copied");
        // Recorded only after the copy succeeded. The key is the wide form of the name, because
        // links are looked up by wide text, and the increment moves the next file on to a fresh
        // number.
        numbers[TextCodec::toWide(file)] = next++;
      }
      continue;
    }
    const int rc = fs::is_directory(fs::symlink_status(source, ec))
                       ? ops.copyTree(source.string(), target.string())
                       : ops.copyFile(source.string(), target.string());
    if (rc) return fileError(rc, "The item " + quotedName(source) + " cannot be copied");
  }
  return Status::ok();
}

Status writeRecords(Library& lib, const LegacyLibrary& legacy,
                    const std::map<std::wstring, std::int64_t>& numbers,
                    const Store::ProgressFn& progress) {
  // Record numbers stay what they were: citations in documents and keys in
  // other libraries name records by number.
  Status status;
  // SQLite keeps an AUTOINCREMENT table's last number in sqlite_sequence, but the row appears only
  // with the table's first insert. On a new library the update therefore matches nothing, and this
  // statement adds the row; later it finds the row and does nothing.
  Store::SqliteStatement next;
  status = lib.db().prepare(
      "INSERT INTO sqlite_sequence(name, seq) SELECT 'record', ?1"
      " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name='record')",
      next);
  if (!status) return status;
  Store::SqliteStatement update;
  status = lib.db().prepare("UPDATE sqlite_sequence SET seq=?1 WHERE name='record'", update);
  if (!status) return status;
  auto setSequence = [&](RecNo seq) -> Status {
    // A statement that has run must be reset before SQLite accepts new bindings, and both
    // statements are used again for each record.
    update.reset();
    update.bindInt(1, seq);
    Status numbered = update.run("number the records");
    if (!numbered) return numbered;
    next.reset();
    next.bindInt(1, seq);
    return next.run("number the records");
  };

  std::vector<RecNo> trashed;
  const std::size_t total = legacy.records.size();
  for (std::size_t i = 0; i < total; ++i) {
    const LegacyLibrary::Record& old = legacy.records[i];
    Store::RecordData record;
    record.refType = old.type;
    record.added = old.added;
    record.modified = old.modified;
    for (const auto& [id, text] : old.fields) {
      if (id == Store::Fields::kFileAttachments) {
        std::wstring lines;
        std::size_t start = 0;
        // The text is split at each carriage return and joined again with the same breaks. The
        // comparison includes the end of the text, so an empty last line survives. Testing start
        // and not lines keeps the break after an empty first line. For "a\rb" start runs 0, 2, 4
        // and the loop ends.
        while (start <= text.size()) {
          std::size_t end = text.find(L'\r', start);
          if (end == std::wstring::npos) end = text.size();
          if (start > 0) lines += L'\r';
          lines += LibraryConverter::convertLink(text.substr(start, end - start), legacy.generation,
                                                 numbers);
          start = end + 1;
        }
        record.setField(id, Store::StyledText(lines));
      } else {
        // Ids the current store does not keep (numbers, dates) have their own places.
        record.setField(id, Store::StyledText(text));
      }
    }
    // SQLite hands out one more than the larger of the sequence and the highest number in the
    // table. For old ids 3 and 7 the sequence is set to 2 and then 6, which yields 3 and 7. This
    // relies on the records coming in ascending order.
    status = setSequence(old.id - 1);
    if (!status) return status;
    status = lib.records().create(record);
    if (!status) return status;
    // If the store gave another number, for example because ids were repeated or out of order, the
    // conversion stops here before groups or citations could point at the wrong record.
    if (record.recno != old.id)
      return Status::error(HVServices::kErrGeneric,
                           "Record " + std::to_string(old.id) + " could not keep its number.");
    if (old.trashed) trashed.push_back(old.id);
    // Progress is told after every hundredth record and after the last: 250 records give calls at
    // 100, 200 and 250. A false answer cancels, and an empty function is skipped.
    if (progress && ((i + 1) % kProgressEvery == 0 || i + 1 == total) && !progress(i + 1, total))
      return Status::error(HVServices::kErrCancelled, "The conversion was cancelled.");
  }
  if (!trashed.empty()) {
    status = lib.records().moveToTrash(trashed);
    if (!status) return status;
  }
  // Numbers of records deleted in the old library are never given out again.
  RecNo last = 0;
  status = lib.records().nextNumber(last);
  if (!status) return status;
  // The sequence is only raised, never lowered. If the old library would have given 12 next and
  // the new one a smaller number, the sequence becomes 11, so the next record gets 12.
  if (legacy.nextId > last) {
    status = setSequence(legacy.nextId - 1);
    if (!status) return status;
  }

  Groups::GroupStore groups(lib);
  // Comes after the records because the member lists name them by number; as the numbers were
  // kept, the lists need no translation. The old group ids are not carried over.
  for (const LegacyLibrary::Group& g : legacy.groups) {
    std::int64_t id = 0;
    status = groups.create(g.name, 3, g.members, id);
    if (!status) return status;
  }

  // The library keeps its identity, so keys that name it stay valid.
  if (legacy.libraryId.size() == 36) {
    // A UUID written with hyphens has 36 characters. When the old library has no id of that
    // length, as before generation 5, the value already in meta stays.
    Store::SqliteStatement st;
    status = lib.db().prepare("UPDATE meta SET value=?1 WHERE key='library_uuid'", st);
    if (!status) return status;
    st.bindText(1, legacy.libraryId);
    status = st.run("keep the library's id");
    if (!status) return status;
  }
  return Status::ok();
}

}  // namespace

std::wstring LibraryConverter::convertLink(const std::wstring& line, std::int32_t generation,
                                           const std::map<std::wstring, std::int64_t>& numbers) {
  if (line.rfind(kLegacyLinkPrefix, 0) != 0) return line;
  std::wstring rest = line.substr(kLegacyLinkPrefix.size());
  if (generation < 5) {
    auto it = numbers.find(rest);
    // A file that was already missing keeps a link that says so where it would be.
    if (it == numbers.end()) return std::wstring(kLinkPrefix) + L"0/" + rest;
    return std::wstring(kLinkPrefix) + std::to_wstring(it->second) + L"/" + rest;
  }
  return std::wstring(kLinkPrefix) + rest;
}

Status LibraryConverter::convert(const LegacyLibrary& legacy, const fs::path& sourcePath,
                                 const fs::path& destinationPath,
                                 const Store::ProgressFn& progress) {
  // Absolute, normalized paths let the plain comparison below see through spellings such as "./x",
  // and give the destination a parent folder to check.
  const fs::path source = fs::absolute(sourcePath).lexically_normal();
  const fs::path destination = fs::absolute(destinationPath).lexically_normal();
  if (!destination.has_filename())
    return Status::error(HVServices::kErrNullParameter,
                         "No name was given for the converted library.");
  const fs::path destinationData = Library::dataFolderFor(destination);
  std::error_code ec;
  // fs::equivalent recognizes one file behind two names but gives false when a path does not
  // exist, so the path comparison stands beside it. The test comes before the one for an existing
  // destination, which would hide the real reason.
  if (fs::equivalent(source, destination, ec) || source == destination)
    return Status::error(HVServices::kErrCannotReplaceOpenDatabase,
                         "A library cannot be converted onto itself; choose another name.");
  if (present(destination))
    return Status::error(HVServices::kErrCannotReplaceOpenDatabase,
                         "A file named " + quotedName(destination) +
                             " already exists; a conversion never replaces it.");
  if (present(destinationData))
    return Status::error(HVServices::kErrCannotReplaceOpenDatabase,
                         "A folder named " + quotedName(destinationData) +
                             " already exists; a conversion never writes into it.");
  if (!fs::is_directory(destination.parent_path(), ec))
    return Status::error(
        HVServices::kErrFileAccessDenied,
        "The folder for the converted library " + quotedName(destination) + " does not exist.");

  // Made only after all the checks have passed; from here on every early return removes what was
  // built.
  Scratch scratch(destination);
  Status status = Library::create(scratch.file(), {}, scratch.lib);
  if (!status) return status;

  std::map<std::wstring, std::int64_t> numbers;
  status =
      copyDataFolder(Library::dataFolderFor(source), scratch.data(), legacy.generation, numbers);
  if (!status) return status;
  status =
      scratch.lib->write([&] { return writeRecords(*scratch.lib, legacy, numbers, progress); });
  if (!status) return status;
  // Only the main file is renamed below, so whatever is still in the write-ahead log has to be
  // moved into it first.
  status = scratch.lib->checkpoint(true);
  if (!status) return status;
  scratch.lib->close();
  scratch.lib.reset();

  // The data folder takes its name first: a library file is never seen
  // without its folder.
  pf::FileOps& ops = pf::FileOps::current();
  // The names were free at the start, but a long copy gives others time to take them, so the move
  // itself must refuse to replace anything.
  if (int rc = ops.moveNoReplace(scratch.data().string(), destinationData.string()))
    return fileError(
        rc, "The converted library's data folder cannot be named " + quotedName(destinationData));
  if (int rc = ops.moveNoReplace(scratch.file().string(), destination.string())) {
    // Moving the folder back to its working name lets Scratch remove it. If that fails, it is
    // deleted where it stands, so that no folder is left blocking the destination's name.
    if (ops.moveNoReplace(destinationData.string(), scratch.data().string()) != 0)
      (void)ops.removeTree(destinationData.string());
    return fileError(rc, "The converted library cannot be named " + quotedName(destination));
  }
  scratch.keep();
  return Status::ok();
}

}  // namespace OZ::Convert
