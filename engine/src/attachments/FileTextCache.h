#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/src/storage/ChangeNotice.h"
#include "engine/src/storage/FieldIds.h"
#include "engine/src/storage/IdleWorker.h"
#include "engine/src/storage/Status.h"

namespace OZ::Store {
class Library;
}

namespace ozcore {

// The text of the PDF files that records link, kept in the library (table
// "file_text": one row per record and link, with the file's size and time so
// that a changed file is read again) for searches to read. Files are read in
// the library's idle turns: records whose attachments changed first, then a
// sweep over every record with attachments, one record a turn. At idle the files are read
// on a thread of their own, and their text kept at the turn after it is done.
class FileTextCache : public OZ::Store::ChangeListener, public OZ::Store::IdleWorker {
 public:
  // The most text kept of one file, in bytes.
  static constexpr std::size_t kMaxText = 4 * 1024 * 1024;
  // Larger files are not read at idle (their text is left empty until they change).
  static constexpr std::int64_t kMaxFileSize = 256LL * 1024 * 1024;
  // The most records looked at in one idle turn (one file is read at most).
  static constexpr int kRecordsPerTurn = 500;

  static FileTextCache& Of(OZ::Store::Library& library);
  ~FileTextCache() override;

  // These records' files are read first in the next idle turns.
  void Prepare(const std::vector<OZ::Store::RecNo>& recnos);
  // Reads these records' files now (those unchanged since last read are kept).
  OZ::Store::Status Update(const std::vector<OZ::Store::RecNo>& recnos);
  // Whether files wait to be read.
  bool HasWork() const { return !pending_.empty() || !sweepDone_ || reading_ != nullptr; }

  // The records whose cached file text passes the test, in record order.
  static OZ::Store::Status Matching(OZ::Store::Library& library,
                                    const std::function<bool(std::string_view)>& test,
                                    std::vector<OZ::Store::RecNo>& out);

  bool idleStep(OZ::Store::Library& library) override;
  void onChanges(OZ::Store::Library& library,
                 const std::vector<OZ::Store::ChangeNotice>& notices) override;

 private:
  // A file to read: its link, where it is, its size and time when planned, its text.
  struct FileRead {
    std::string link;
    std::filesystem::path target;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::string text;
  };
  // What bringing one record's rows up to date takes.
  struct Plan {
    OZ::Store::RecNo recno = 0;
    std::vector<FileRead> reads;
    std::vector<std::string> forget;  // links no longer there
    bool needed = false;
  };
  struct Reading {
    Plan plan;
    std::atomic<bool> done{false};
  };

  explicit FileTextCache(OZ::Store::Library& library);
  // Brings one record's rows up to date now; `filesRead` counts the files read.
  OZ::Store::Status Reconcile(OZ::Store::RecNo recno, std::size_t* filesRead = nullptr);
  OZ::Store::Status MakePlan(OZ::Store::RecNo recno, Plan& plan);
  // Touches nothing but the files: safe on any thread.
  static void ReadFiles(std::vector<FileRead>& reads);
  OZ::Store::Status ApplyPlan(const Plan& plan);
  void StartReading(Plan plan);
  // False while the thread still reads; else keeps what it read (when still as planned).
  bool FinishReading();
  void Sweep();

  OZ::Store::Library& library_;
  std::deque<OZ::Store::RecNo> pending_;
  OZ::Store::RecNo sweptTo_ = 0;
  bool sweepDone_ = false;
  bool tableReady_ = false;
  std::shared_ptr<Reading> reading_;
  std::thread reader_;
};

}  // namespace ozcore
