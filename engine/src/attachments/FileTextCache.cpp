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

// A regular file's size and time of change, as the cache keeps them.
bool StampOf(const std::filesystem::path& file, std::int64_t& size, std::int64_t& mtime) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = static_cast<std::int64_t>(info.st_size);
  mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}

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

FileTextCache::~FileTextCache() {
  if (reader_.joinable()) reader_.join();
}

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
  Plan plan;
  Status status = MakePlan(recno, plan);
  if (!status || !plan.needed) return status;
  ReadFiles(plan.reads);
  if (filesRead) *filesRead = plan.reads.size();
  return ApplyPlan(plan);
}

Status FileTextCache::MakePlan(RecNo recno, Plan& plan) {
  plan = Plan{};
  plan.recno = recno;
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
  std::vector<std::string> keep;
  if (exists) {
    for (const std::wstring& line : AttachmentPaths::Lines(links.text())) {
      const std::filesystem::path target = AttachmentPaths::LinkTarget(line, library_.dataFolder());
      std::int64_t size = 0, mtime = 0;
      if (target.empty() || !IsPdfName(target) || !StampOf(target, size, mtime)) continue;
      const std::string link = OZ::Store::TextCodec::toUtf8(line);
      keep.push_back(link);
      auto it = cached.find(link);
      if (it != cached.end() && it->second.size == size && it->second.mtime == mtime) continue;
      plan.reads.push_back({link, target, size, mtime, {}});
    }
  }
  for (const auto& entry : cached)
    if (std::find(keep.begin(), keep.end(), entry.first) == keep.end())
      plan.forget.push_back(entry.first);
  plan.needed = !plan.reads.empty() || !plan.forget.empty();
  return Status::ok();
}

void FileTextCache::ReadFiles(std::vector<FileRead>& reads) {
  // A file that is no readable PDF (or unpacks past the reader's bound) is remembered
  // with no text, so that it is not read again until it changes.
  for (FileRead& read : reads) {
    read.text.clear();
    if (read.size <= kMaxFileSize)
      if (auto document = pf::pdf::Document::open(read.target.string()))
        read.text = document->text();
    if (read.text.size() > kMaxText) read.text.resize(kMaxText);
  }
}

Status FileTextCache::ApplyPlan(const Plan& plan) {
  return library_.write([&]() -> Status {
    for (const std::string& link : plan.forget) {
      OZ::Store::SqliteStatement st;
      Status status = library_.db().prepare("DELETE FROM file_text WHERE recno=?1 AND link=?2", st);
      if (!status) return status;
      st.bindInt(1, plan.recno);
      st.bindText(2, link);
      if (Status done = st.run("forget a file's text"); !done) return done;
    }
    for (const FileRead& read : plan.reads) {
      OZ::Store::SqliteStatement st;
      Status status = library_.db().prepare(
          "INSERT OR REPLACE INTO file_text(recno, link, size, mtime, text) "
          "VALUES(?1, ?2, ?3, ?4, ?5)",
          st);
      if (!status) return status;
      st.bindInt(1, plan.recno);
      st.bindText(2, read.link);
      st.bindInt(3, read.size);
      st.bindInt(4, read.mtime);
      st.bindText(5, read.text);
      if (Status done = st.run("keep a file's text"); !done) return done;
    }
    return Status::ok();
  });
}

bool FileTextCache::FinishReading() {
  if (!reading_) return true;
  if (!reading_->done.load(std::memory_order_acquire)) return false;
  if (reader_.joinable()) reader_.join();
  std::shared_ptr<Reading> finished = std::move(reading_);
  // Applied only as planned: a record or file that changed meanwhile is planned again.
  Plan now;
  const bool same = MakePlan(finished->plan.recno, now).isOk() &&
                    now.forget == finished->plan.forget &&
                    now.reads.size() == finished->plan.reads.size() &&
                    std::equal(now.reads.begin(), now.reads.end(), finished->plan.reads.begin(),
                               [](const FileRead& a, const FileRead& b) {
                                 return a.link == b.link && a.size == b.size && a.mtime == b.mtime;
                               });
  if (same) {
    // A failure is left behind: the record is read again when it changes.
    (void)ApplyPlan(finished->plan);
  } else {
    pending_.push_front(finished->plan.recno);
  }
  return true;
}

void FileTextCache::StartReading(Plan plan) {
  reading_ = std::make_shared<Reading>();
  reading_->plan = std::move(plan);
  // The thread has the files and nothing of the library: a large or hostile PDF holds it,
  // never the turn of the caller.
  reader_ = std::thread([reading = reading_] {
    ReadFiles(reading->plan.reads);
    reading->done.store(true, std::memory_order_release);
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
  // Files are read on a thread of their own; their text is kept at a later turn.
  if (!FinishReading()) return true;
  if (pending_.empty() && !sweepDone_) Sweep();
  // Records without files cost little: go on until one has files to read.
  for (int budget = 0; budget < kRecordsPerTurn && !pending_.empty(); ++budget) {
    const RecNo recno = pending_.front();
    pending_.pop_front();
    Plan plan;
    if (MakePlan(recno, plan).isOk() && plan.needed) {
      if (!plan.reads.empty()) {
        StartReading(std::move(plan));
        break;
      }
      // A failure is left behind: the record is read again when it changes.
      (void)ApplyPlan(plan);
    }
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
