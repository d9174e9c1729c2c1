#include "engine/src/services/import/CImporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "HVServices/IProgress.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IPrefsService.h"
#include "engine/src/import/FileBytes.h"
#include "engine/src/import/MappedFile.h"
#include "engine/src/import/TextDecoder.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/core/CProgressBridge.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/import/CImportTranslation.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseService.h"
#include "engine/src/services/library/CRecordList.h"
#include "engine/src/services/library/CUIDatabase.h"
#include "engine/src/storage/InParts.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/RecordXml.h"
#include "engine/src/storage/TextCodec.h"
#include "pf/HeapPages.h"

namespace ozcore {

namespace fs = std::filesystem;
namespace T = Refloom::ImportType;
using HVServices::HVResult;
using OZ::Import::ImportBatch;
using OZ::Store::RecordData;
using OZ::Store::Status;
using OZ::Store::TextCodec;

namespace {

// Runs each(record) for every record, on several threads for many: a part's records
// are made ready on the reading thread, whose time is the import's pace.
template <class Each>
void eachRecordInParts(std::vector<RecordData>& records, const Each& each) {
  constexpr std::size_t kPerThread = 512;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = std::clamp<std::size_t>(records.size() / kPerThread, 1, cores);
  const std::size_t size = (records.size() + parts - 1) / parts;
  auto run = [&](std::size_t part) {
    const std::size_t last = std::min(records.size(), (part + 1) * size);
    for (std::size_t i = part * size; i < last; ++i)
      each(records[i]);
  };
  OZ::Store::runInParts(parts, run);
}

// Makes records what their record XML stores.
void carryAll(std::vector<RecordData>& records) {
  eachRecordInParts(records, [](RecordData& record) { OZ::Store::RecordXml::carry(record); });
}

// Lets go of records once stored: a large import's records are millions of small
// blocks, and freeing them on one thread is a fair share of the time storing takes.
// Their room stays with the process for the next part; the import gives back what is
// left over once it ends.
void releaseAll(std::vector<RecordData>& records) {
  eachRecordInParts(records, [](RecordData& record) { record = RecordData(); });
  std::vector<RecordData>().swap(records);
}

void clearOutputs(HVServices::IRecordList** imported, HVServices::IString** duplicatesXml,
                  HVServices::IString** duplicatesLibraryPath, std::int64_t* duplicateCount) {
  if (imported) *imported = nullptr;
  if (duplicatesXml) *duplicatesXml = nullptr;
  if (duplicatesLibraryPath) *duplicatesLibraryPath = nullptr;
  if (duplicateCount) *duplicateCount = 0;
}

HVResult failWith(HVServices::IString** result, HVResult code, const std::string& message) {
  (void)CEngineCall::SetString(result, message);
  return CEngineCall::Fail(code, message);
}

// Parts read on one thread and stored on another: while a part is stored the next is
// read. The reader waits until the storing side has taken its part, so that no more
// than two parts are held at once.
class PartHandOff {
 public:
  // On the reading thread: false once the storing side has stopped.
  bool put(std::vector<RecordData>&& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) return false;
    part_ = std::move(part);
    waiting_ = true;
    taken_.notify_all();
    given_.wait(lock, [&] { return !waiting_ || stopped_; });
    return !stopped_;
  }
  // On the reading thread, once it has read all it will.
  void finish(Status status) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    end_ = std::move(status);
    taken_.notify_all();
  }
  // On the storing thread: the next part, or false once the reader has finished.
  // every(), if given, is run every so often while it waits; false from it stops.
  bool next(std::vector<RecordData>& part, const std::function<bool()>& every) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_ && !finished_) {
      if (!every) {
        taken_.wait(lock);
        continue;
      }
      if (taken_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
        lock.unlock();
        const bool goOn = every();
        lock.lock();
        if (!goOn) {
          stopLocked();
          return false;
        }
      }
    }
    if (!waiting_) return false;
    part = std::move(part_);
    part_ = {};
    waiting_ = false;
    given_.notify_all();
    return true;
  }
  // On the storing thread: the reader stops at its next part or progress.
  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopLocked();
  }
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // What the reader ended with; call once it has finished.
  Status end() {
    std::lock_guard<std::mutex> lock(mutex_);
    return end_;
  }

 private:
  void stopLocked() {
    stopped_ = true;
    part_ = {};
    waiting_ = false;
    given_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable given_, taken_;
  std::vector<RecordData> part_;
  bool waiting_ = false, finished_ = false;
  // Set under the mutex; read without it by the reader's progress.
  std::atomic<bool> stopped_{false};
  Status end_;
};

// One ImportFileInto's reading and storing: parts are read on a thread of their own
// while the part before is stored on the calling thread, which holds the library's
// connection. Its steps share the parts in hand, what was stored and the times taken.
class PartedImport {
 public:
  struct Source {
    std::int32_t type;
    fs::path file;
    std::wstring textAs;
    fs::path filter;
  };

  // release(records) lets go of a part's records once they are stored.
  PartedImport(OZ::Store::Library& library, CImportTranslation& reader, Source source,
               std::optional<OZ::Import::DuplicateIndex>& index, const OZ::Store::ProgressFn& step,
               std::function<void(std::vector<RecordData>)> release)
      : m_release(std::move(release)),
        m_library(library),
        m_reader(reader),
        m_source(std::move(source)),
        m_index(index),
        m_storing(step ? OZ::Store::ProgressFn([this, step](std::size_t, std::size_t) {
          return step(static_cast<std::size_t>(m_permille.load(std::memory_order_relaxed)), 1000);
        })
                       : OZ::Store::ProgressFn()),
        m_waiting(step ? std::function<bool()>([this] { return m_storing(0, 0); })
                       : std::function<bool()>()) {}

  // Reads and stores the whole file in one transaction. A BibTeX file whose entries refer
  // to others in other parts is read again, whole, in a transaction of its own.
  Status Run(OZ::Import::MappedFile& mapped, Refloom::ImportTimes& times) {
    // A large file's pages go into the library file once, not through the log first.
    const bool straight = mapped.view().size() >= CImporter::kStraightFromBytes;
    // Every row the import adds points at a record it stored, the group's members too,
    // which are selected from the records: SQLite's check of each row's references, for
    // the members a look-up of each record long out of the cache, is left out then.
    const bool unchecked = static_cast<bool>(withStored);
    Status status;
    for (const bool wholeFile : {false, true}) {
      Restart(wholeFile);
      const auto start = Clock::now();
      const auto write = [&](const std::function<Status()>& work) {
        return straight    ? m_library.writeStraight(work, unchecked)
               : unchecked ? m_library.writeUnchecked(work)
                           : m_library.write(work);
      };
      status = write([&]() -> Status {
        // The word index of every part is built beside them and written once, at the end.
        OZ::Store::RecordTable::ImportRun run(m_library);
        m_run = &run;
        Status s = ReadAndStore(mapped);
        m_run = nullptr;
        if (s) {
          const auto indexing = Clock::now();
          s = run.finish(&m_indexSeconds, withStored ? std::function<Status()>([this] {
            return created.empty() ? Status::ok() : withStored(created);
          })
                                                     : std::function<Status()>());
          m_storeSeconds += Since(indexing);
        }
        nothingRead = s && created.empty() && doubles.empty();
        if (nothingRead) s = Status::error(HVServices::kErrGeneric, "No references were read.");
        return s;
      });
      times.reading = m_looked;
      // The time this thread waited for parts: reading them beside storing is free.
      times.parsing = std::max(0.0, Since(start) - m_storeSeconds - m_looked);
      if (!m_crossed) break;
    }
    times.storing = m_storeSeconds - m_indexSeconds;
    times.indexing = m_indexSeconds;
    return status;
  }

  const std::vector<std::string>& Notes() const { return m_batch.notes; }

  // Written with the records stored, in their transaction, once they all are (the
  // group they go into); not run when none was stored.
  std::function<Status(const std::vector<OZ::Store::RecNo>&)> withStored;

  std::vector<OZ::Store::RecNo> created;
  std::vector<RecordData> doubles;
  std::int64_t linked = 0;  // records stored with file links
  bool nothingRead = false;

 private:
  using Clock = std::chrono::steady_clock;
  static double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  void Restart(bool wholeFile) {
    m_whole = wholeFile;
    created.clear();
    doubles.clear();
    m_pending.clear();
    m_reading.clear();
    linked = 0;
    m_batch = OZ::Import::ImportBatch();
    m_storeSeconds = m_indexSeconds = m_looked = 0;
    nothingRead = false;
  }

  // Stores the pending part, leaving out the duplicates of what the library held before.
  Status Store() {
    const auto start = Clock::now();
    if (m_index) {
      std::vector<RecordData> fresh;
      fresh.reserve(m_pending.size());
      for (RecordData& record : m_pending)
        (m_index->contains(record) ? doubles : fresh).push_back(std::move(record));
      m_pending = std::move(fresh);
    }
    for (const RecordData& record : m_pending) {
      const OZ::Store::StyledText* links = record.field(OZ::Store::Fields::kFileAttachments);
      if (links && !links->text().empty()) ++linked;
    }
    std::vector<OZ::Store::RecNo> numbers;
    Status status = m_pending.empty()
                        ? Status::ok()
                        : m_library.records().importRecords(m_pending, &numbers, m_storing, *m_run);
    m_release(std::move(m_pending));
    m_pending = {};
    created.insert(created.end(), numbers.begin(), numbers.end());
    m_storeSeconds += Since(start);
    return status;
  }

  // What follows runs on the reading thread, or on this one when no thread can be had.

  // Passes the part read on, as its record XML would store it: to the storing thread, or
  // stored here without one. The records are made so here, beside the storing of the part
  // before, not on the thread that holds the library.
  Status HandOn() {
    carryAll(m_reading);
    if (!m_handOff) {
      m_pending = std::move(m_reading);
      m_reading = {};
      return Store();
    }
    if (!m_handOff->put(std::move(m_reading))) return Stopped();
    m_reading = {};
    return Status::ok();
  }

  // Takes the records of a batch into the part being read; a whole part is handed on.
  Status Take(OZ::Import::ImportBatch& batch) {
    if (m_reading.empty()) {
      m_reading = std::move(batch.records);
    } else {
      // Room for a whole part at once: growing it by each batch's size would move
      // every record taken so far again for each batch.
      if (m_reading.capacity() < m_reading.size() + batch.records.size())
        m_reading.reserve(
            std::max(m_reading.size() + batch.records.size(), CImporter::kPartRecords + 1024));
      for (RecordData& record : batch.records)
        m_reading.push_back(std::move(record));
    }
    batch.records = {};
    return m_reading.size() >= CImporter::kPartRecords ? HandOn() : Status::ok();
  }

  // The reader's progress, kept for the storing thread to show; false once storing stopped.
  bool Read(int done) {
    m_permille.store(std::clamp(done, m_permille.load(std::memory_order_relaxed), 1000),
                     std::memory_order_relaxed);
    return !m_handOff || !m_handOff->stopped();
  }

  Status ReadAll(OZ::Import::MappedFile& mapped) {
    const OZ::Import::ReadProgress read = [this](int done) { return Read(done); };
    const auto take = [this](OZ::Import::ImportBatch& batch) { return Take(batch); };
    Status s = m_reader.ReadInParts(m_source.type, mapped, m_source.textAs, m_source.filter,
                                    m_whole, m_batch, read, take, m_crossed, m_looked);
    if (s && m_crossed) return Status::error(HVServices::kErrGeneric, "read whole");
    if (s && !m_reading.empty()) s = HandOn();
    return s;
  }

  // Reads on a thread of its own and stores here; reads and stores here when no thread
  // can be had.
  Status ReadAndStore(OZ::Import::MappedFile& mapped) {
    PartHandOff parts;
    m_handOff = &parts;
    std::optional<std::thread> thread;
    try {
      thread.emplace([&] {
        Status s;
        try {
          s = ReadAll(mapped);
        } catch (const std::bad_alloc&) {
          s = Status::error(HVServices::kErrMemory, "There is not enough memory to read it.");
        } catch (const std::exception& e) {
          s = Status::error(HVServices::kErrGeneric, e.what());
        } catch (...) {
          s = Status::error(HVServices::kErrGeneric, "The file could not be read.");
        }
        m_reading = {};
        parts.finish(std::move(s));
      });
    } catch (const std::system_error&) {
      m_handOff = nullptr;
      return ReadAll(mapped);
    }
    struct Joined {
      PartHandOff& parts;
      std::thread& thread;
      ~Joined() {
        parts.stop();
        thread.join();
      }
    };
    Status s;
    {
      const Joined joined{parts, *thread};
      std::vector<RecordData> part;
      while (s && parts.next(part, m_waiting)) {
        m_pending = std::move(part);
        part = {};
        s = Store();
      }
      if (s && parts.stopped()) s = Stopped();
    }
    m_handOff = nullptr;
    // A failure here stopped the reader; else the reader's own outcome counts.
    return s ? parts.end() : s;
  }

  static Status Stopped() {
    return Status::error(HVServices::kErrCancelled, "The import was cancelled.");
  }

  const std::function<void(std::vector<RecordData>)> m_release;
  OZ::Store::Library& m_library;
  CImportTranslation& m_reader;
  const Source m_source;
  std::optional<OZ::Import::DuplicateIndex>& m_index;
  // Set by the reading thread, shown by this one: the progress service is this
  // thread's to call.
  std::atomic<int> m_permille{0};
  const OZ::Store::ProgressFn m_storing;
  const std::function<bool()> m_waiting;

  PartHandOff* m_handOff = nullptr;
  OZ::Store::RecordTable::ImportRun* m_run = nullptr;  // the parts' word index, set while storing
  std::vector<RecordData> m_reading, m_pending;
  OZ::Import::ImportBatch m_batch;
  bool m_whole = false, m_crossed = false;
  double m_looked = 0, m_storeSeconds = 0, m_indexSeconds = 0;
};

}  // namespace

struct CImporter::ReadRecords {
  std::mutex mutex;
  ImportBatch batch;
  std::shared_ptr<const OZ::Store::RefTypeTable> types;
  bool taken = false;  // handed over to be stored

  // Hands the records over as their record XML would store them.
  bool take(std::vector<RecordData>& out) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (taken) return false;
      taken = true;
      out = std::move(batch.records);
      batch.records = {};
    }
    carryAll(out);
    return true;
  }
};

// The records read as record XML, made the first time it is asked for: a large
// file's text is hundreds of megabytes that storing the records does not need. Once
// made it never changes, so its address names it.
class CImporter::ReadText : public Ovalith::CBaseObject<HVServices::IString> {
 public:
  explicit ReadText(std::shared_ptr<ReadRecords> read) : m_read(std::move(read)) {}
  HVResult assign(const char*) noexcept override {
    return CEngineCall::Fail(HVServices::kErrNullParameter, "The records read cannot be changed.");
  }
  const char* c_str() noexcept override {
    Make();
    return m_text.data ? m_text.data.get() : "";
  }
  std::int64_t length() noexcept override {
    Make();
    return static_cast<std::int64_t>(m_text.size);
  }
  // The text if it has been made, else nullptr.
  const char* Made() {
    std::lock_guard<std::mutex> lock(m_read->mutex);
    return m_made ? m_text.data.get() : nullptr;
  }

 private:
  void Make() noexcept {
    std::lock_guard<std::mutex> lock(m_read->mutex);
    if (m_made) return;
    m_made = true;
    // Records already handed over to be stored leave nothing to write.
    if (m_read->taken) return;
    try {
      m_text = CImportTranslation::ToXmlText(m_read->batch, *m_read->types);
    } catch (...) {
      // Out of memory: an empty text, which is no record XML and stores nothing.
      m_text = {};
    }
  }

  std::shared_ptr<ReadRecords> m_read;
  bool m_made = false;
  CImportTranslation::XmlText m_text;
};

std::string CImporter::DuplicatesLibraryPath(const std::string& libraryPath) {
  const fs::path path(libraryPath);
  return (path.parent_path() / (path.stem().string() + " Duplicates" + path.extension().string()))
      .string();
}

CImportTranslation& CImporter::TranslationOf(Refloom::IImportTranslation* given) const {
  if (auto* mine = dynamic_cast<CImportTranslation*>(given)) return *mine;
  return m_translation;
}

OZ::Import::DuplicateRule CImporter::Rule() const {
  auto* prefs = dynamic_cast<Refloom::IPrefsService*>(
      m_request.GetExtension(HVServices::ExtensionID::kPrefs));
  Refloom::FindDuplicatesSpec spec;
  if (!prefs || prefs->raw_GetFindDuplicates(&spec) != 0 || spec.count <= 0)
    return OZ::Import::DuplicateRule::defaults();
  OZ::Import::DuplicateRule rule;
  rule.ignorePunctuation = spec.match;
  for (std::int32_t i = 0; i < spec.count && i < Refloom::FindDuplicatesSpec::kMaxFields; ++i)
    rule.fields.push_back(spec.fields[i]);
  return rule;
}

CImporter::CImporter(CRequest& request, CDatabaseService& databases,
                     CImportTranslation& translation)
    : m_request(request), m_databases(databases), m_translation(translation) {}

CImporter::~CImporter() {
  if (m_letGo.valid()) m_letGo.wait();
}

HVResult CImporter::RecordsOfLibrary(HVServices::IRecordList* records, const wchar_t* path,
                                     std::vector<RecordData>& out) {
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  Ovalith::CBasePtr<CDatabase> opened;
  if (!records) {
    // Not shown in a window: the records come from the library itself.
    CDatabase* db = nullptr;
    if (HVResult rc = m_databases.Open(TextCodec::toUtf8(path ? path : L""), true, false, &db))
      return rc;
    opened.Attach(db);
    if (HVResult rc = db->GetAllRecords(all.Out())) return rc;
    records = all.get();
  }
  OZ::Store::RecordList list;
  if (HVResult rc = CRecordList::ToNative(records, list)) return rc;
  for (const auto& ref : list.items()) {
    CDatabase* db = m_databases.DatabaseForHandle(ref.db);
    OZ::Store::Library* library = nullptr;
    if (!db || db->Store(library)) continue;
    RecordData record;
    if (HVResult rc = CEngineCall::Result(library->records().read(ref.recno, record))) return rc;
    record.recno = 0;
    record.guid.clear();
    record.added = record.modified = 0;
    out.push_back(std::move(record));
  }
  return HVServices::kNoError;
}

HVResult CImporter::ImportFile(Refloom::IImportTranslation* translation, std::int32_t type,
                               const wchar_t* path, const wchar_t* filterPath,
                               const wchar_t* textTranslation, HVServices::IRecordList* records,
                               HVServices::IDatabase*, HVServices::IProgress* progress,
                               HVServices::IString** result) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!result) return CEngineCall::Fail(HVServices::kErrNullParameter, "No result out.");
    *result = nullptr;
    m_linked = -1;
    m_notes.clear();
    m_cache = Cache{};
    const fs::path file(TextCodec::toUtf8(path ? path : L""));
    CImportTranslation& reader = TranslationOf(translation);
    ImportBatch batch;
    if (type == T::kOtherLibrary) {
      if (HVResult rc = RecordsOfLibrary(records, path, batch.records))
        return failWith(result, rc,
                        "The references of " + file.filename().string() +
                            " cannot be read: " + CEngineCall::LastMessage());
    } else {
      OZ::Import::FileBytes bytes;
      std::string message;
      // A file that is no text fails at its start, before the whole of it is read.
      std::string head;
      if (!OZ::Import::FileBytes::readHead(file, OZ::Import::TextDecoder::kHeadBytes, head,
                                           message))
        return failWith(result, HVServices::kErrGeneric, message);
      if (Status text =
              OZ::Import::TextDecoder::checkText(head, textTranslation ? textTranslation : L"");
          !text)
        return failWith(
            result, text.code(),
            "The file " + file.filename().string() + " cannot be imported. " + text.message());
      if (!OZ::Import::FileBytes::read(file, bytes, message))
        return failWith(result, HVServices::kErrGeneric, message);
      CProgressBridge bridge(progress, L"Reading " + TextCodec::toWide(file.filename().string()),
                             1000);
      OZ::Store::ProgressFn step = bridge.Fn();
      OZ::Import::ReadProgress read;
      if (step) read = [&](int permille) { return step(static_cast<std::size_t>(permille), 1000); };
      const fs::path filter(TextCodec::toUtf8(filterPath ? filterPath : L""));
      Status status = reader.Read(type, bytes.view(), textTranslation ? textTranslation : L"",
                                  filter, batch, read);
      if (status.code() == HVServices::kErrCancelled || bridge.Cancelled())
        return CEngineCall::Fail(HVServices::kErrCancelled, "The import was cancelled.");
      if (!status)
        return failWith(
            result, status.code(),
            "The file " + file.filename().string() + " cannot be imported. " + status.message());
    }
    m_notes = batch.notes;
    if (batch.records.empty()) {
      std::string message = "No references could be read from " + file.filename().string() + ".";
      for (const std::string& note : batch.notes)
        message += " " + note;
      return failWith(result, HVServices::kErrGeneric, message);
    }
    auto read = std::make_shared<ReadRecords>();
    read->types = reader.Types();
    read->batch.records = std::move(batch.records);
    auto* xml = new ReadText(read);
    xml->AddRef();
    *result = xml;
    // Storing these records, or this very text, need not read it again.
    m_cache.text = Ovalith::CBasePtr<ReadText>(xml);
    m_cache.read = std::move(read);
    return HVServices::kNoError;
  });
}

HVResult CImporter::ImportXML(Refloom::IImportTranslation* translation, std::int32_t,
                              const wchar_t*, const char* xml, HVServices::IDatabase* database,
                              std::int32_t duplicates, HVServices::IProgress* progress,
                              HVServices::IRecordList** imported,
                              HVServices::IString** duplicatesXml,
                              HVServices::IString** duplicatesLibraryPath,
                              std::int64_t* duplicateCount) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    m_linked = -1;
    clearOutputs(imported, duplicatesXml, duplicatesLibraryPath, duplicateCount);
    CDatabase* db = nullptr;
    OZ::Store::Library* library = nullptr;
    if (HVResult rc = Target(database, db, library)) return rc;
    std::vector<RecordData> records;
    const char* made = m_cache.text ? m_cache.text->Made() : nullptr;
    if (made && xml == made && m_cache.read->take(records)) {
      m_cache = Cache{};
    } else {
      const std::string_view text = xml ? xml : "";
      if (HVResult rc =
              CEngineCall::Result(OZ::Store::RecordXml::readEach(text, [&](RecordData& record) {
                records.push_back(std::move(record));
                return Status::ok();
              })))
        return rc;
    }
    return StoreRecords(translation, db, library, std::move(records), duplicates, progress,
                        imported, duplicatesXml, duplicatesLibraryPath, duplicateCount);
  });
}

HVResult CImporter::ImportRead(Refloom::IImportTranslation* translation,
                               HVServices::IDatabase* database, std::int32_t duplicates,
                               HVServices::IProgress* progress, HVServices::IRecordList** imported,
                               HVServices::IString** duplicatesXml,
                               HVServices::IString** duplicatesLibraryPath,
                               std::int64_t* duplicateCount) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    m_linked = -1;
    clearOutputs(imported, duplicatesXml, duplicatesLibraryPath, duplicateCount);
    CDatabase* db = nullptr;
    OZ::Store::Library* library = nullptr;
    if (HVResult rc = Target(database, db, library)) return rc;
    std::vector<RecordData> records;
    if (!m_cache.read || !m_cache.read->take(records))
      return CEngineCall::Fail(HVServices::kErrGeneric,
                               "No references have been read from a file to store.");
    m_cache = Cache{};
    return StoreRecords(translation, db, library, std::move(records), duplicates, progress,
                        imported, duplicatesXml, duplicatesLibraryPath, duplicateCount);
  });
}

HVResult CImporter::Target(HVServices::IDatabase* database, CDatabase*& db,
                           OZ::Store::Library*& library) {
  db = dynamic_cast<CDatabase*>(database);
  if (!db || db->IsTrashView())
    return CEngineCall::Fail(HVServices::kErrNullParameter, "No library to import into.");
  if (HVResult rc = db->Store(library)) return rc;
  return CEngineCall::Result(library->requireWritable());
}

HVResult CImporter::StoreRecords(Refloom::IImportTranslation* translation, CDatabase* db,
                                 OZ::Store::Library* library, std::vector<RecordData> records,
                                 std::int32_t duplicates, HVServices::IProgress* progress,
                                 HVServices::IRecordList** imported,
                                 HVServices::IString** duplicatesXml,
                                 HVServices::IString** duplicatesLibraryPath,
                                 std::int64_t* duplicateCount) {
  std::vector<RecordData> doubles;
  if (duplicates == 1 || duplicates == 2) {
    OZ::Import::DuplicateIndex index(Rule());
    if (HVResult rc = CEngineCall::Result(index.addLibrary(*library))) return rc;
    std::vector<RecordData> fresh;
    fresh.reserve(records.size());
    for (RecordData& record : records)
      (index.contains(record) ? doubles : fresh).push_back(std::move(record));
    records = std::move(fresh);
  }

  std::vector<OZ::Store::RecNo> created;
  if (!records.empty()) {
    CProgressBridge bridge(progress, L"Importing references", records.size());
    Status status = library->records().importRecords(records, &created, bridge.Fn());
    LetGo(std::move(records));
    if (!status && (status.code() == HVServices::kErrCancelled || bridge.Cancelled()))
      return CEngineCall::Fail(HVServices::kErrCancelled, status.message());
    if (HVResult rc = CEngineCall::Result(status)) return rc;
  }
  if (HVResult rc = db->MakeList(created, false, imported)) return rc;
  return HandBackDuplicates(translation, library, std::move(doubles), duplicates, duplicatesXml,
                            duplicatesLibraryPath, duplicateCount);
}

HVResult CImporter::HandBackDuplicates(Refloom::IImportTranslation* translation,
                                       OZ::Store::Library* library, std::vector<RecordData> doubles,
                                       std::int32_t duplicates, HVServices::IString** duplicatesXml,
                                       HVServices::IString** duplicatesLibraryPath,
                                       std::int64_t* duplicateCount) {
  if (duplicateCount) *duplicateCount = static_cast<std::int64_t>(doubles.size());
  if (duplicates == 2 && !doubles.empty()) {
    ImportBatch batch;
    batch.records = std::move(doubles);
    if (duplicatesXml)
      if (HVResult rc =
              CEngineCall::SetString(duplicatesXml, TranslationOf(translation).ToXml(batch)))
        return rc;
    const std::string path = DuplicatesLibraryPath(library->path().string());
    std::error_code ec;
    if (!fs::exists(path, ec) && !m_databases.FindOpen(CDatabaseService::CanonicalPath(path))) {
      Ovalith::CBasePtr<HVServices::IDatabase> made;
      if (HVResult rc = m_databases.CreateDatabase(path.c_str(), 0, made.Out())) return rc;
      (void)made->Close();
    }
    if (duplicatesLibraryPath)
      if (HVResult rc = CEngineCall::SetString(duplicatesLibraryPath, path)) return rc;
  }
  return HVServices::kNoError;
}

HVResult CImporter::ImportFileInto(
    Refloom::IImportTranslation* translation, std::int32_t type, const wchar_t* path,
    const wchar_t* filterPath, const wchar_t* textTranslation, HVServices::IDatabase* database,
    std::int32_t duplicates, HVServices::IProgress* progress, HVServices::IRecordList** imported,
    HVServices::IString** duplicatesXml, HVServices::IString** duplicatesLibraryPath,
    std::int64_t* duplicateCount, HVServices::IString** message) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    m_linked = -1;
    clearOutputs(imported, duplicatesXml, duplicatesLibraryPath, duplicateCount);
    if (message) *message = nullptr;
    m_notes.clear();
    m_cache = Cache{};
    m_times = {};
    m_letGoParts = 0;
    const std::optional<ImportedGroup> group = std::exchange(m_group, std::nullopt);
    if (type == T::kOtherLibrary)
      return CEngineCall::Fail(HVServices::kErrNullParameter,
                               "The references of another library are imported through "
                               "ImportFile.");
    CDatabase* db = nullptr;
    OZ::Store::Library* library = nullptr;
    if (HVResult rc = Target(database, db, library)) return rc;
    const fs::path file(TextCodec::toUtf8(path ? path : L""));

    // The duplicates are told from what the library held before the import: the index
    // is made before the first part is stored.
    std::optional<OZ::Import::DuplicateIndex> index;
    if (duplicates == 1 || duplicates == 2) {
      index.emplace(Rule());
      if (HVResult rc = CEngineCall::Result(index->addLibrary(*library))) return rc;
    }
    CProgressBridge bridge(progress, L"Importing " + TextCodec::toWide(file.filename().string()),
                           1000);
    PartedImport parts(*library, TranslationOf(translation),
                       {type, file, textTranslation ? textTranslation : L"",
                        fs::path(TextCodec::toUtf8(filterPath ? filterPath : L""))},
                       index, bridge.Fn(),
                       [this](std::vector<RecordData> records) { LetGo(std::move(records)); });
    // The group goes into the library with the records, in their transaction; a window
    // that shows the library is handed it once they are stored.
    Ovalith::CBasePtr<CUIDatabase> ui;
    if (group) {
      Ovalith::CBasePtr<HVServices::IUIDatabase> made;
      if (HVResult rc = db->GetUIDatabase(made.Out())) return rc;
      ui = dynamic_cast<CUIDatabase*>(made.get());
      if (!ui) return CEngineCall::Fail(HVServices::kErrGeneric, "The library has no groups.");
      if (!ui->Shown())
        parts.withStored = [&](const std::vector<OZ::Store::RecNo>& stored) {
          return ui->WriteAutoGroup(group->name.c_str(), stored, group->icon, group->iconLarge);
        };
    }
    OZ::Import::MappedFile mapped;
    std::string why;
    if (!mapped.open(file, why)) return failWith(message, HVServices::kErrGeneric, why);
    const Status status = parts.Run(mapped, m_times);
    // What the parts took goes back to the system, kept freed heap or not: their blocks
    // were made and freed on many threads, and the list of what was stored and its group,
    // made next on this one, would otherwise come on top of every thread's free room (at
    // a million RIS records that was the import's peak, 60 MB over the storing's).
    LetGoneAll();
    pf::trimFreedHeap();
    m_notes = parts.Notes();
    if (!status && (status.code() == HVServices::kErrCancelled || bridge.Cancelled()))
      return CEngineCall::Fail(HVServices::kErrCancelled, "The import was cancelled.");
    if (parts.nothingRead) {
      std::string said = "No references could be read from " + file.filename().string() + ".";
      for (const std::string& note : m_notes)
        said += " " + note;
      return failWith(message, HVServices::kErrGeneric, said);
    }
    if (!status)
      return failWith(
          message, status.code(),
          "The file " + file.filename().string() + " cannot be imported. " + status.message());
    m_linked = parts.linked;
    if (group && !parts.withStored && !parts.created.empty()) {
      Ovalith::CBasePtr<HVServices::IRecordList> stored;
      if (HVResult rc = db->MakeList(parts.created, false, stored.Out())) return rc;
      if (HVResult rc =
              ui->CreateAutoGroup(group->name.c_str(), stored.get(), group->icon, group->iconLarge))
        return rc;
    }
    if (HVResult rc = db->MakeList(parts.created, false, imported)) return rc;
    return HandBackDuplicates(translation, library, std::move(parts.doubles), duplicates,
                              duplicatesXml, duplicatesLibraryPath, duplicateCount);
  });
}

HVResult CImporter::GetTimes(Refloom::ImportTimes* times) noexcept {
  if (!times) return CEngineCall::Fail(HVServices::kErrNullParameter, "No times out.");
  *times = m_times;
  return HVServices::kNoError;
}

void CImporter::LetGo(std::vector<RecordData> records) {
  if (m_letGo.valid()) m_letGo.get();
  // The parts' records are made, carried and freed on threads that come and go, each
  // on one of a few heaps: blocks of one part fill the holes another left, and the free
  // room the heaps keep grew by about 100 MB over a million BibTeX references. Given
  // back every 8 parts (32,768 records), the kept room stays about what that many need:
  // with a heap for each of sixteen threads, every 16 parts let a million BibTeX
  // references peak at 386 MB, every 8 at 363 MB. Trimming takes up to 150 ms there,
  // beside the storing: a trim still under way is left to end rather than waited for.
  constexpr std::size_t kTrimEvery = 8;
  if (++m_letGoParts % kTrimEvery == 0 &&
      (!m_trim.valid() || m_trim.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
    if (m_trim.valid()) m_trim.get();
    try {
      m_trim = std::async(std::launch::async, [] { pf::trimFreedHeap(); });
    } catch (const std::system_error&) {
      // No thread to be had: the room is given back at the end.
    }
  }
  auto held = std::make_shared<std::vector<RecordData>>(std::move(records));
  // On a thread let go of, whose end the future tells: the importer lives with the engine,
  // and one of std::async's would stay unjoined after the last import.
  std::promise<void> freed;
  std::future<void> done = freed.get_future();
  try {
    std::thread([held, freed = std::move(freed)]() mutable {
      releaseAll(*held);
      freed.set_value();
    }).detach();
    m_letGo = std::move(done);
  } catch (const std::system_error&) {
    releaseAll(*held);
  }
}

void CImporter::LetGoneAll() {
  if (m_letGo.valid()) m_letGo.get();
  if (m_trim.valid()) m_trim.get();
}

HVResult CImporter::GetLinkedCount(std::int64_t* count) noexcept {
  if (!count) return CEngineCall::Fail(HVServices::kErrNullParameter, "No count out.");
  *count = m_linked;
  return HVServices::kNoError;
}

HVResult CImporter::SetImportedGroup(const char* name, std::int64_t icon,
                                     std::int64_t iconLarge) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    m_group.reset();
    if (name && *name) m_group = ImportedGroup{name, icon, iconLarge};
    return HVServices::kNoError;
  });
}

HVResult CImporter::GetNotes(HVServices::IString** notes) noexcept {
  std::string text;
  for (const std::string& note : m_notes)
    text += (text.empty() ? "" : "\n") + note;
  return CEngineCall::SetString(notes, text);
}

}  // namespace ozcore
