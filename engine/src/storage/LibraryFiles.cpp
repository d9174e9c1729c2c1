/*
 * Works on whole libraries on disk by path: copies, deletes and completes them, tells whether a
 * file is one, and rescues the records of a damaged one. Nothing is kept between calls. Copying,
 * deleting and completing handle the library file together with the data folder that
 * Library::dataFolderFor() derives from its path. Inspecting and recovering read through a bare
 * SqliteConnection, so the file need not pass Library::open() first. Recovery collects the records
 * in memory, closes the source, and only then creates the target library.
 */
#include "engine/src/storage/LibraryFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/UuidGenerator.h"
#include "foundation/Common/WorkingItems.h"

namespace fs = std::filesystem;

namespace OZ::Store {

namespace {

// Errors are dropped here, so the caller has to look whether the file is gone. The suffixes are
// SQLite's companion files, named by appending to the whole name ("Name.ozk-wal"); one left behind
// could be taken for part of a later library of the same name.
void removeFiles(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path p = path;
    p += suffix;
    fs::remove(p, ec);
  }
}

// Copies a folder tree as it stands inside the folder: a link is neither
// followed (it may lead anywhere, and what it leads to is not the library's)
// nor made again in the copy (where it would lead elsewhere); it is listed.
std::error_code copyTreeWithoutLinks(const fs::path& from, const fs::path& to,
                                     std::vector<fs::path>& skipped) {
  std::error_code ec;
  // create_directory() answers false without an error when the folder exists. That is turned into
  // file_exists, so a tree is never merged into another. What was copied before a failure stays
  // for the caller to remove.
  if (!fs::create_directory(to, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return ec;
  // A failure to open the folder or to step on ends the loop with `ec` set, and the return after
  // it hands that on.
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& source = it->path();
    const fs::file_status kind = fs::symlink_status(source, ec);
    if (ec) return ec;
    if (fs::is_symlink(kind)) {
      skipped.push_back(source);
    } else if (fs::is_directory(kind)) {
      ec = copyTreeWithoutLinks(source, to / source.filename(), skipped);
    } else if (fs::is_regular_file(kind)) {
      fs::copy_file(source, to / source.filename(), ec);
    }
    // Pipes, sockets and devices hold nothing of the library.
    if (ec) return ec;
  }
  return ec;
}

}  // namespace

// Only the main file and the data folder are copied, not a "-wal" beside the file: commits still
// in the log must be brought into the file before, as Library::checkpoint(true) does.
// `skippedLinks` is emptied at the start and filled only on success.
Status LibraryFiles::copyLibrary(const fs::path& from, const fs::path& to,
                                 std::vector<fs::path>* skippedLinks) {
  if (skippedLinks) skippedLinks->clear();
  std::error_code ec;
  if (!fs::is_regular_file(from, ec))
    return Status::error(HVServices::kErrNoProperty,
                         "There is no library at " + from.string() + ".");
  const fs::path fromData = Library::dataFolderFor(from);
  const fs::path toData = Library::dataFolderFor(to);
  if (fs::exists(to, ec) || fs::exists(toData, ec))
    return Status::error(
        HVServices::kErrCannotReplaceOpenDatabase,
        "A library named " + quotedName(to) + " is already there; it is not replaced.");
  (void)Common::RemoveStaleWorkingItems(to.parent_path());
  // The working items lie beside their targets, hence on the same file system, which both the
  // rename and the hard link below need.
  const fs::path tempFile = Common::WorkingItemBeside(to, "copying");
  const fs::path tempData = Common::WorkingItemBeside(toData, "copying");
  auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove(tempFile, ignored);
    fs::remove_all(tempData, ignored);
    return Status::error(HVServices::kErrWritePermission,
                         "The library " + quotedName(from) + " cannot be copied: " + what + ".");
  };
  fs::copy_file(from, tempFile, ec);
  if (ec) return fail(ec.message());
  std::vector<fs::path> skipped;
  // symlink_status() does not follow, so a data folder that is missing or is itself a link gives
  // the copy an empty one. create_directory() sets `ec` anew, so a missing folder does not count
  // as a failure.
  if (fs::is_directory(fs::symlink_status(fromData, ec))) {
    ec = copyTreeWithoutLinks(fromData, tempData, skipped);
  } else {
    fs::create_directory(tempData, ec);
  }
  if (ec) return fail(ec.message());
  // The data folder goes first, so that the library file appears under its name only once its
  // folder is there.
  fs::rename(tempData, toData, ec);
  if (ec) return fail(ec.message());
  // link() fails when the name exists, where rename() would replace the file: a library made there
  // since the check above survives. The folder just put in place is then taken away again.
  if (::link(tempFile.c_str(), to.c_str()) != 0) {
    std::error_code ignored;
    fs::remove_all(toData, ignored);
    return fail(std::generic_category().message(errno));
  }
  // The copy now has two names; removing the working one leaves the library. A failure here does
  // not undo the copy.
  fs::remove(tempFile, ec);
  if (skippedLinks) *skippedLinks = std::move(skipped);
  return Status::ok();
}

Status LibraryFiles::deleteLibrary(const fs::path& path) {
  std::error_code ec;
  const fs::path data = Library::dataFolderFor(path);
  // Either half is enough to go on, so a deletion that stopped partway can be repeated.
  if (!fs::exists(path, ec) && !fs::exists(data, ec))
    return Status::error(HVServices::kErrNoProperty,
                         "There is no library at " + path.string() + ".");
  removeFiles(path);
  fs::remove_all(data, ec);
  if (ec || fs::exists(path))
    return Status::error(HVServices::kErrWritePermission,
                         "The library " + quotedName(path) + " could not be deleted completely.");
  return Status::ok();
}

Status LibraryFiles::completeExpanded(const fs::path& path) {
  std::error_code ec;
  const fs::path data = Library::dataFolderFor(path);
  if (!fs::is_directory(data, ec))
    return Status::error(
        HVServices::kErrDataFolderMissing,
        "The data folder " + quotedName(data) + " of the expanded library is missing.");
  // A missing or empty file counts as a placeholder. When the size cannot be read, file_size()
  // answers the largest value, not 0, so the file is left alone.
  const bool placeholder = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  if (!placeholder)
    return Status::error(
        HVServices::kErrCannotReplaceOpenDatabase,
        "The library " + quotedName(path) + " already exists; it is not replaced.");
  const fs::path snapshot = Library::snapshotPath(data);
  fs::remove(path, ec);
  if (fs::is_regular_file(snapshot, ec)) {
    // The snapshot is moved, not copied; until the open below succeeds it is the only copy of the
    // records here.
    fs::rename(snapshot, path, ec);
    if (ec)
      return Status::error(
          HVServices::kErrWritePermission,
          "The library " + quotedName(path) + " cannot be made: " + ec.message() + ".");
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);  // checks it and clears the snapshot folder
    if (!status) {
      // Not a usable library after all: leave the placeholder, not a broken file.
      fs::rename(path, snapshot, ec);
      std::ofstream emptyFile(path);
      return status;
    }
    return Status::ok();
  }
  std::unique_ptr<Library> lib;
  return Library::create(path, {}, lib);
}

// A file that exists but is no library, or cannot be read as one, is an answer and not an error:
// ok with `classified` false. `generation` is the constant kGeneration, not a number read from the
// file.
Status LibraryFiles::state(const fs::path& path, bool& classified, std::int32_t& generation) {
  classified = false;
  generation = 0;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    return Status::error(HVServices::kErrNoProperty,
                         "There is no library at " + path.string() + ".");
  SqliteConnection db;
  Status status = db.openToInspect(path);
  if (!status) return Status::ok();
  SqliteStatement st;
  if (!db.prepare("PRAGMA application_id", st) || !st.next(status, "read the library") ||
      st.columnInt(0) != Schema::kApplicationId)
    return Status::ok();
  int version = 0;
  if (!Schema::readVersion(db, version) || version < 1) return Status::ok();
  classified = true;
  generation = kGeneration;
  return Status::ok();
}

// Unreadable rows are skipped and trashed ones left out; `recovered` counts what the new library
// took. A cancel comes before the target is created, so it leaves nothing behind.
Status LibraryFiles::recoverRecords(const fs::path& from, const fs::path& to,
                                    const ProgressFn& progress, std::int64_t& recovered) {
  recovered = 0;
  SqliteConnection source;
  Status status = source.openToInspect(from);
  if (!status)
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "The library " + quotedName(from) + " cannot be read at all.");
  // The highest number any record may have; a damaged table may not say.
  RecNo last = 0;
  std::int64_t total = 0;
  {
    SqliteStatement st;
    Status unread;  // what cannot be read is passed over
    if (source.prepare("SELECT max(recno), count(*) FROM record", st) &&
        st.next(unread, "count records")) {
      last = st.columnInt(0);
      total = st.columnInt(1);
    }
    st.reset();
    // The sequence may be ahead of the rows: with a highest row of 90 and a sequence of 120,
    // `last` is 120. It also serves when the first query fails.
    if (source.prepare("SELECT seq FROM sqlite_sequence WHERE name='record'", st) &&
        st.next(unread, "count records"))
      last = std::max<RecNo>(last, st.columnInt(0));
  }
  SqliteStatement read;
  status = source.prepare("SELECT ref_type, added, modified, " + Schema::fieldColumns() +
                              " FROM record WHERE recno=?1 AND trashed=0",
                          read);
  if (!status)
    return Status::error(HVServices::kErrDatabaseDamaged,
                         "The library " + quotedName(from) + " has no readable records.");
  SqliteStatement runs;
  const bool haveRuns =
      source.prepare("SELECT field_id, runs FROM record_runs WHERE recno=?1", runs).isOk();
  SqliteStatement next;
  const bool canSeek =
      source.prepare("SELECT recno FROM record WHERE recno>?1 ORDER BY recno LIMIT 1", next).isOk();

  // Records deleted for good whose rows were still waiting to be removed stay deleted.
  SqliteStatement purged;
  // Where the table cannot be queried, the check is left out and the rows found count as live.
  const bool havePurged =
      source.prepare("SELECT 1 FROM record_purge WHERE recno=?1", purged).isOk();

  std::vector<RecordData> rescued;
  Status unread;  // a record that cannot be read is passed over
  auto rescue = [&](RecNo recno) {
    if (havePurged) {
      purged.reset();
      purged.bindInt(1, recno);
      if (purged.next(unread, "recover records")) return false;
    }
    read.reset();
    read.bindInt(1, recno);
    if (!read.next(unread, "recover records")) return false;
    RecordData r;
    r.refType = static_cast<TypeId>(read.columnInt(0));
    r.added = read.columnInt(1);
    r.modified = read.columnInt(2);
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      // Three fixed columns precede the fields, so slot 0 is column 3. Empty text leaves the field
      // unset.
      const std::string_view text = read.columnText(3 + slot);
      if (!text.empty()) r.setField(Fields::idAtSlot(slot), StyledText(TextCodec::toWide(text)));
    }
    if (haveRuns) {
      runs.reset();
      runs.bindInt(1, recno);
      (void)runs.each("recover records", [&] {
        auto it = r.fields.find(static_cast<FieldId>(runs.columnInt(0)));
        // Runs apply only to a field that got its text above; others are dropped.
        if (it != r.fields.end()) (void)it->second.decodeRuns(runs.columnBlob(1));
      });
    }
    rescued.push_back(std::move(r));
    return true;
  };
  // The rows that exist, in order, found by seeking from the last one: record
  // numbers may be sparse up to the largest there is. Where the table is too
  // damaged to seek, the numbers are tried one by one over a stretch, and
  // seeking goes on beyond it.
  constexpr RecNo kProbeStretch = 4096;
  std::size_t visited = 0;
  RecNo after = 0;
  while (after < last) {
    if (progress && ++visited % 100 == 0 &&
        !progress(std::min<std::size_t>(visited, static_cast<std::size_t>(total)),
                  static_cast<std::size_t>(std::max<std::int64_t>(total, 1))))
      return Status::error(HVServices::kErrCancelled, "The recovery was cancelled.");
    bool row = false, done = false;
    if (canSeek) {
      next.reset();
      next.bindInt(1, after);
      Status seek;
      row = next.next(seek, "recover records");
      // No row with a good status means the end of the table; no row with a failed status means
      // damage, and the probing below takes over.
      done = !row && seek;
    }
    if (done) break;
    if (row) {
      after = next.columnInt(0);
      (void)rescue(after);
      continue;
    }
    // With `after` 10 and `last` 10000, 11 to 4106 are tried and seeking resumes after 4106.
    // `after` grows on each pass, so the loop ends.
    const RecNo end = last - after > kProbeStretch ? after + kProbeStretch : last;
    for (RecNo recno = after + 1; recno <= end; ++recno)
      (void)rescue(recno);
    after = end;
  }
  next.reset();
  read.reset();
  runs.reset();
  source.close();

  std::unique_ptr<Library> target;
  status = Library::create(to, {}, target);
  if (!status) return status;
  status = target->records().importRecords(rescued, nullptr);
  if (!status) {
    // The library object goes first, so that its file is not open while it is deleted.
    target.reset();
    (void)deleteLibrary(to);
    return status;
  }
  recovered = static_cast<std::int64_t>(rescued.size());
  return Status::ok();
}

}  // namespace OZ::Store
