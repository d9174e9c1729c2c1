#include "engine/src/storage/LibraryFiles.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/src/storage/TextCodec.h"
#include "engine/src/storage/UuidGenerator.h"

namespace fs = std::filesystem;

namespace OZ::Store {

namespace {

void removeFiles(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path p = path;
    p += suffix;
    fs::remove(p, ec);
  }
}

}  // namespace

Status LibraryFiles::copyLibrary(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec))
    return Status::error(Code::kNotFound, "There is no library at " + from.string() + ".");
  const fs::path fromData = Library::dataFolderFor(from);
  const fs::path toData = Library::dataFolderFor(to);
  if (fs::exists(to, ec) || fs::exists(toData, ec))
    return Status::error(Code::kCannotReplaceOpen, "A library named " + quotedName(to) +
                                                       " is already there; it is not replaced.");
  UuidGenerator names;
  const std::string tag = "." + names.next().substr(0, 8) + ".copying";
  const fs::path tempFile = to.parent_path() / ("." + to.filename().string() + tag);
  const fs::path tempData = to.parent_path() / ("." + toData.filename().string() + tag);
  auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove(tempFile, ignored);
    fs::remove_all(tempData, ignored);
    return Status::error(Code::kWritePermission,
                         "The library " + quotedName(from) + " cannot be copied: " + what + ".");
  };
  fs::copy_file(from, tempFile, ec);
  if (ec) return fail(ec.message());
  if (fs::is_directory(fromData, ec)) {
    fs::copy(fromData, tempData, fs::copy_options::recursive, ec);
  } else {
    fs::create_directory(tempData, ec);
  }
  if (ec) return fail(ec.message());
  fs::rename(tempData, toData, ec);
  if (ec) return fail(ec.message());
  if (::link(tempFile.c_str(), to.c_str()) != 0) {
    std::error_code ignored;
    fs::remove_all(toData, ignored);
    return fail(std::generic_category().message(errno));
  }
  fs::remove(tempFile, ec);
  return Status::ok();
}

Status LibraryFiles::deleteLibrary(const fs::path& path) {
  std::error_code ec;
  const fs::path data = Library::dataFolderFor(path);
  if (!fs::exists(path, ec) && !fs::exists(data, ec))
    return Status::error(Code::kNotFound, "There is no library at " + path.string() + ".");
  removeFiles(path);
  fs::remove_all(data, ec);
  if (ec || fs::exists(path))
    return Status::error(Code::kWritePermission,
                         "The library " + quotedName(path) + " could not be deleted completely.");
  return Status::ok();
}

Status LibraryFiles::completeExpanded(const fs::path& path) {
  std::error_code ec;
  const fs::path data = Library::dataFolderFor(path);
  if (!fs::is_directory(data, ec))
    return Status::error(Code::kDataFolderMissing, "The data folder " + quotedName(data) +
                                                       " of the expanded library is missing.");
  const bool placeholder = !fs::exists(path, ec) || fs::file_size(path, ec) == 0;
  if (!placeholder)
    return Status::error(Code::kCannotReplaceOpen, "The library " + quotedName(path) +
                                                       " already exists; it is not replaced.");
  const fs::path snapshot = Library::snapshotPath(data);
  fs::remove(path, ec);
  if (fs::is_regular_file(snapshot, ec)) {
    fs::rename(snapshot, path, ec);
    if (ec)
      return Status::error(Code::kWritePermission, "The library " + quotedName(path) +
                                                       " cannot be made: " + ec.message() + ".");
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);  // checks it and clears the snapshot folder
    if (!status) {
      // Not a usable library after all: leave the placeholder, not a broken file.
      fs::rename(path, snapshot, ec);
      std::ofstream placeholder(path);
      return status;
    }
    return Status::ok();
  }
  std::unique_ptr<Library> lib;
  return Library::create(path, {}, lib);
}

Status LibraryFiles::state(const fs::path& path, bool& classified, std::int32_t& generation) {
  classified = false;
  generation = 0;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    return Status::error(Code::kNotFound, "There is no library at " + path.string() + ".");
  SqliteConnection db;
  Status status = db.openToInspect(path);
  if (!status) return Status::ok();
  SqliteStatement st;
  if (!db.prepare("PRAGMA application_id", st) || st.step() != SQLITE_ROW ||
      st.columnInt(0) != Schema::kApplicationId)
    return Status::ok();
  int version = 0;
  if (!Schema::readVersion(db, version) || version < 1) return Status::ok();
  classified = true;
  generation = kGeneration;
  return Status::ok();
}

Status LibraryFiles::recoverRecords(const fs::path& from, const fs::path& to,
                                    const ProgressFn& progress, std::int64_t& recovered) {
  recovered = 0;
  SqliteConnection source;
  Status status = source.openToInspect(from);
  if (!status)
    return Status::error(Code::kDamaged,
                         "The library " + quotedName(from) + " cannot be read at all.");
  // The highest number any record may have; a damaged table may not say.
  RecNo last = 0;
  {
    SqliteStatement st;
    if (source.prepare("SELECT max(recno) FROM record", st) && st.step() == SQLITE_ROW)
      last = st.columnInt(0);
    st.reset();
    if (source.prepare("SELECT seq FROM sqlite_sequence WHERE name='record'", st) &&
        st.step() == SQLITE_ROW)
      last = std::max<RecNo>(last, st.columnInt(0));
  }
  SqliteStatement read;
  status = source.prepare("SELECT ref_type, added, modified, " + Schema::fieldColumns() +
                              " FROM record WHERE recno=?1 AND trashed=0",
                          read);
  if (!status)
    return Status::error(Code::kDamaged,
                         "The library " + quotedName(from) + " has no readable records.");
  SqliteStatement runs;
  const bool haveRuns =
      source.prepare("SELECT field_id, runs FROM record_runs WHERE recno=?1", runs).isOk();

  std::vector<RecordData> rescued;
  for (RecNo recno = 1; recno <= last; ++recno) {
    if (progress && recno % 100 == 0 &&
        !progress(static_cast<std::size_t>(recno), static_cast<std::size_t>(last)))
      return Status::error(Code::kCancelled, "The recovery was cancelled.");
    read.reset();
    read.bindInt(1, recno);
    if (read.step() != SQLITE_ROW) continue;
    RecordData r;
    r.refType = static_cast<TypeId>(read.columnInt(0));
    r.added = read.columnInt(1);
    r.modified = read.columnInt(2);
    for (int slot = 0; slot < static_cast<int>(Fields::kStoredCount); ++slot) {
      const std::string_view text = read.columnText(3 + slot);
      if (!text.empty()) r.setField(Fields::idAtSlot(slot), StyledText(TextCodec::toWide(text)));
    }
    if (haveRuns) {
      runs.reset();
      runs.bindInt(1, recno);
      while (runs.step() == SQLITE_ROW) {
        auto it = r.fields.find(static_cast<FieldId>(runs.columnInt(0)));
        if (it != r.fields.end()) (void)it->second.decodeRuns(runs.columnBlob(1));
      }
    }
    rescued.push_back(std::move(r));
  }
  read.reset();
  runs.reset();
  source.close();

  std::unique_ptr<Library> target;
  status = Library::create(to, {}, target);
  if (!status) return status;
  status = target->records().importRecords(rescued, nullptr);
  if (!status) {
    target.reset();
    (void)deleteLibrary(to);
    return status;
  }
  recovered = static_cast<std::int64_t>(rescued.size());
  return Status::ok();
}

}  // namespace OZ::Store
