#include "engine/src/attachments/FileTextCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/src/attachments/AttachmentPaths.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"
#include "engine/src/storage/StyledText.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/pdf/Document.h"

namespace ozcore {

using OZ::Store::Library;
using OZ::Store::RecNo;
using OZ::Store::Status;

namespace {

std::unordered_map<const Library*, std::unique_ptr<FileTextCache>>& FileTextCaches() {
  static auto* map = new std::unordered_map<const Library*, std::unique_ptr<FileTextCache>>();
  return *map;
}

bool IsPdfName(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".pdf";
}

bool TableExists(Library& library) {
  Status status;
  OZ::Store::SqliteStatement* st = library.statement(
      "SELECT 1 FROM sqlite_master WHERE type='table' AND name='file_text'", status);
  if (!st) return false;
  OZ::Store::SqliteStatement::Scope scope(*st);
  return st->next(status, "read the text of attached files");
}

struct CachedFile {
  std::int64_t size = -1;
  std::int64_t mtime = -1;
};

}  // namespace

FileTextCache& FileTextCache::Of(Library& library) {
  auto& map = FileTextCaches();
  auto it = map.find(&library);
  if (it != map.end()) return *it->second;
  auto cache = std::unique_ptr<FileTextCache>(new FileTextCache(library));
  FileTextCache& ref = *cache;
  map.emplace(&library, std::move(cache));
  library.addListener(&ref);
  library.addIdleWorker(&ref);
  return ref;
}

FileTextCache::FileTextCache(Library& library) : library_(library) {
  sweepDone_ = library.isReadOnly();
}

FileTextCache::~FileTextCache() = default;

void FileTextCache::Prepare(const std::vector<RecNo>& recnos) {
  for (auto it = recnos.rbegin(); it != recnos.rend(); ++it)
    pending_.push_front(*it);
}

Status FileTextCache::Update(const std::vector<RecNo>& recnos) {
  for (RecNo recno : recnos) {
    Status status = Reconcile(recno);
    if (!status) return status;
    pending_.erase(std::remove(pending_.begin(), pending_.end(), recno), pending_.end());
  }
  return Status::ok();
}

Status FileTextCache::Reconcile(RecNo recno, std::size_t* filesRead) {
  if (filesRead) *filesRead = 0;
  if (library_.isReadOnly()) return Status::ok();
  // Every writable library has the table (its schema makes it); an older one
  // opened read-only may not, and is never written.
  if (!tableReady_) tableReady_ = TableExists(library_);
  if (!tableReady_) return Status::ok();
  OZ::Store::StyledText links;
  const bool exists =
      library_.records().readField(recno, OZ::Store::Fields::kFileAttachments, links).isOk();
  // What the cache holds of this record.
  std::map<std::string, CachedFile> cached;
  {
    OZ::Store::SqliteStatement st;
    Status status =
        library_.db().prepare("SELECT link, size, mtime FROM file_text WHERE recno=?1", st);
    if (!status) return status;
    st.bindInt(1, recno);
    // What cannot be read counts as not cached: it is read again.
    (void)st.each("read the text of attached files", [&] {
      cached[std::string(st.columnText(0))] = {st.columnInt(1), st.columnInt(2)};
    });
  }
  struct Read {
    std::string link;
    CachedFile stamp;
    std::string text;
  };
  std::vector<Read> reads;
  std::vector<std::string> keep;
  if (exists) {
    for (const std::wstring& line : AttachmentPaths::Lines(links.text())) {
      const std::filesystem::path target = AttachmentPaths::LinkTarget(line, library_.dataFolder());
      struct stat info {};
      if (target.empty() || !IsPdfName(target) || ::stat(target.c_str(), &info) != 0 ||
          !S_ISREG(info.st_mode))
        continue;
      const std::string link = OZ::Store::TextCodec::toUtf8(line);
      const CachedFile stamp{
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
      keep.push_back(link);
      auto it = cached.find(link);
      if (it != cached.end() && it->second.size == stamp.size && it->second.mtime == stamp.mtime)
        continue;
      // A file that is no readable PDF is remembered with no text, so that it
      // is not read again until it changes.
      std::string text;
      if (stamp.size <= kMaxFileSize)
        if (auto document = pf::pdf::Document::open(target.string())) text = document->text();
      if (text.size() > kMaxText) text.resize(kMaxText);
      reads.push_back({link, stamp, std::move(text)});
    }
  }
  const bool forgets = std::any_of(cached.begin(), cached.end(), [&](const auto& entry) {
    return std::find(keep.begin(), keep.end(), entry.first) == keep.end();
  });
  if (filesRead) *filesRead = reads.size();
  if (reads.empty() && !forgets) return Status::ok();
  return library_.write([&]() -> Status {
    for (const auto& [link, stamp] : cached) {
      (void)stamp;
      if (std::find(keep.begin(), keep.end(), link) != keep.end()) continue;
      OZ::Store::SqliteStatement st;
      Status status = library_.db().prepare("DELETE FROM file_text WHERE recno=?1 AND link=?2", st);
      if (!status) return status;
      st.bindInt(1, recno);
      st.bindText(2, link);
      if (Status done = st.run("forget a file's text"); !done) return done;
    }
    for (const Read& read : reads) {
      OZ::Store::SqliteStatement st;
      Status status = library_.db().prepare(
          "INSERT OR REPLACE INTO file_text(recno, link, size, mtime, text) "
          "VALUES(?1, ?2, ?3, ?4, ?5)",
          st);
      if (!status) return status;
      st.bindInt(1, recno);
      st.bindText(2, read.link);
      st.bindInt(3, read.stamp.size);
      st.bindInt(4, read.stamp.mtime);
      st.bindText(5, read.text);
      if (Status done = st.run("keep a file's text"); !done) return done;
    }
    return Status::ok();
  });
}

void FileTextCache::Sweep() {
  OZ::Store::SqliteStatement st;
  const std::string column = OZ::Store::Schema::columnName(OZ::Store::Fields::kFileAttachments);
  if (!library_.db()
           .prepare("SELECT recno FROM record WHERE recno>?1 AND " + column + "<>'' ORDER BY " +
                        "recno LIMIT 64",
                    st)
           .isOk()) {
    sweepDone_ = true;
    return;
  }
  st.bindInt(1, sweptTo_);
  bool any = false;
  // A failure ends the sweep where it got to, as the end of the records does.
  (void)st.each("read the text of attached files", [&] {
    sweptTo_ = st.columnInt(0);
    pending_.push_back(sweptTo_);
    any = true;
  });
  if (!any) sweepDone_ = true;
}

bool FileTextCache::idleStep(Library& library) {
  if (library.isReadOnly()) return false;
  if (pending_.empty() && !sweepDone_) Sweep();
  // Records without files cost little: go on until a file was read.
  for (int budget = 0; budget < kRecordsPerTurn && !pending_.empty(); ++budget) {
    const RecNo recno = pending_.front();
    pending_.pop_front();
    std::size_t read = 0;
    // A failure is left behind: the record is read again when it changes.
    (void)Reconcile(recno, &read);
    if (read > 0) break;
    if (pending_.empty() && !sweepDone_) Sweep();
  }
  return HasWork();
}

void FileTextCache::onChanges(Library& library,
                              const std::vector<OZ::Store::ChangeNotice>& notices) {
  using Kind = OZ::Store::ChangeNotice::Kind;
  for (const OZ::Store::ChangeNotice& notice : notices) {
    switch (notice.kind) {
      case Kind::DatabaseClosed:
        library.removeListener(this);
        library.removeIdleWorker(this);
        FileTextCaches().erase(&library);  // destroys this object: nothing may follow
        return;
      case Kind::RecordCreated:
      case Kind::RecordDeleted:
        pending_.push_back(notice.recno);
        break;
      case Kind::RecordChanged:
        if (notice.what & OZ::Store::ChangeNotice::kAttachments) pending_.push_back(notice.recno);
        break;
      default:
        break;
    }
  }
}

Status FileTextCache::Matching(Library& library, const std::function<bool(std::string_view)>& test,
                               std::vector<RecNo>& out) {
  out.clear();
  if (!TableExists(library)) return Status::ok();
  OZ::Store::SqliteStatement st;
  Status status =
      library.db().prepare("SELECT recno, text FROM file_text WHERE text<>'' ORDER BY recno", st);
  if (!status) return status;
  return st.each("search the text of attached files", [&] {
    const RecNo recno = st.columnInt(0);
    if (!out.empty() && out.back() == recno) return;
    if (test(st.columnText(1))) out.push_back(recno);
  });
}

}  // namespace ozcore
