// The storage engine on a library of 100,000 generated references: import,
// open, the list of all records, fetching a record, storing one edit, close,
// and the memory an open library takes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "bench/common/ReferenceGenerator.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordList.h"
#include "engine/src/storage/RecordTable.h"

namespace fs = std::filesystem;
using namespace OZ::Store;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

// Besides sizing the imports, this is the range the random reads and edits draw record numbers
// from, so the shared library must hold at least this many records, numbered from 1.
constexpr std::size_t kReferences = 100000;

// Sets no record number. The read benchmarks count on the import to number the records from 1
// upwards.
RecordData toRecord(const GeneratedReference& g) {
  RecordData r;
  r.refType = g.refType;
  r.setField(Fields::kAuthor, StyledText(g.authors));
  r.setField(Fields::kYear, StyledText(g.year));
  r.setField(Fields::kTitle, StyledText(g.title));
  r.setField(Fields::kSecondaryTitle, StyledText(g.journal));
  r.setField(Fields::kVolume, StyledText(g.volume));
  r.setField(Fields::kNumber, StyledText(g.issue));
  r.setField(Fields::kPages, StyledText(g.pages));
  r.setField(Fields::kAbstract, StyledText(g.abstract));
  r.setField(Fields::kKeywords, StyledText(g.keywords));
  r.setField(Fields::kDoi, StyledText(g.doi));
  r.setField(Fields::kUrl, StyledText(g.url));
  return r;
}

// Builds the whole batch in memory. Callers do this ahead of their timed part, so that generating
// text does not count as storage work.
std::vector<RecordData> records(std::size_t first, std::size_t count) {
  ReferenceGenerator gen;
  std::vector<RecordData> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(toRecord(gen.make(first + i)));
  return out;
}

// Removed by main() when the run ends.
const fs::path& folder() {
  // The path is allocated and not deleted, so it stays valid while other statics are destroyed at
  // exit. The process id in the name keeps two runs at once out of each other's folder.
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() /
                           ("refloom-bench-storage-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

void fail(benchmark::State& state, const Status& status) {
  state.SkipWithError(status.message().c_str());
}

// The 100,000-reference library the read benchmarks share, made once.
const fs::path& library() {
  // Runs at the first call, and the benchmarks call it before their loops so that making the
  // library is not timed. The local lib closes the file when the lambda returns, before a caller
  // opens it. A failure aborts, since there is no benchmark state here to report it to.
  static const fs::path path = [] {
    fs::path p = folder() / "Bench 100k.ozk";
    std::unique_ptr<Library> lib;
    if (!Library::create(p, {}, lib).isOk()) std::abort();
    auto batch = records(0, kReferences);
    if (!lib->records().importRecords(batch, nullptr).isOk()) std::abort();
    // Fully word-indexed, as it is once the idle turns after an import have run.
    while (lib->idleTurn(5000)) {
    }
    return p;
  }();
  return path;
}

void BM_Import(benchmark::State& state) {
  const auto source = records(0, kReferences);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The round number gives each iteration a new file, so an import never meets the records of
    // the one before.
    const fs::path path = folder() / ("Import " + std::to_string(round++) + ".ozk");
    std::unique_ptr<Library> lib;
    Status status = Library::create(path, {}, lib);
    // The import gets a copy, made while the clock is stopped, so that each round starts from the
    // same untouched source.
    auto batch = source;
    state.ResumeTiming();
    if (status) status = lib->records().importRecords(batch, nullptr);
    state.PauseTiming();
    // Closes the library before its file and data folder are removed. Removing them each round
    // keeps the copies from piling up on the disk, and the error code keeps a failed removal from
    // throwing.
    lib.reset();
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove_all(Library::dataFolderFor(path), ec);
    state.ResumeTiming();
    // Checked only here, so that a failed round is cleaned up too and the clock runs again before
    // the loop is left.
    if (!status) return fail(state, status);
  }
  // Turns the time into references per second: two iterations count as 200,000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
  state.SetLabel("word-indexed when it returns; goal: 20,000 references/s or better");
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The idle turns after a bulk import: the import word-indexes its records
// before it commits; what is left to idle is merging the index segments.
void BM_IdleAfterImport(benchmark::State& state) {
  const auto source = records(0, kReferences);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path path = folder() / ("Index " + std::to_string(round++) + ".ozk");
    std::unique_ptr<Library> lib;
    Status status = Library::create(path, {}, lib);
    auto batch = source;
    if (status) status = lib->records().importRecords(batch, nullptr);
    if (!status) return fail(state, status);
    state.ResumeTiming();
    // idleTurn returns false once it finds no work left, so this times the whole backlog as one
    // figure. The import above is done with the clock stopped.
    while (lib->idleTurn(500)) {
    }
    state.PauseTiming();
    lib.reset();
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove_all(Library::dataFolderFor(path), ec);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
}
BENCHMARK(BM_IdleAfterImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One idle turn after a bulk import, the longest the idle loop is held up.
void BM_IdleTurnAfterImport(benchmark::State& state) {
  // Unlike the two benchmarks above, this one imports once, before the loop, and each iteration is
  // a single turn on that same library.
  const fs::path path = folder() / "Slice.ozk";
  std::unique_ptr<Library> lib;
  Status status = Library::create(path, {}, lib);
  auto batch = records(0, kReferences);
  if (status) status = lib->records().importRecords(batch, nullptr);
  if (!status) return fail(state, status);
  int turns = 0;
  for (auto _ : state) {
    if (lib->idleTurn(500)) ++turns;
  }
  // Says how many of the 50 turns had something to do. Turns after the work has run out are timed
  // as well and lower the mean, so read the time together with this count.
  state.counters["turns_with_work"] = turns;
}
BENCHMARK(BM_IdleTurnAfterImport)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

void BM_Open(benchmark::State& state) {
  // Fetched before the loop, because the first call makes the library.
  const fs::path& path = library();
  for (auto _ : state) {
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    if (!status) return fail(state, status);
    state.PauseTiming();
    // Closing has a benchmark of its own, so it is kept out of the time for opening.
    lib.reset();
    state.ResumeTiming();
  }
  state.SetLabel("goal: under 50 ms");
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Close(benchmark::State& state) {
  const fs::path& path = library();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Library> lib;
    Status status = Library::open(path, {}, lib);
    if (!status) return fail(state, status);
    // One record is read first, so that what is timed is closing a library that has been used, not
    // one merely opened.
    RecordData r;
    (void)lib->records().read(1, r);
    state.ResumeTiming();
    lib.reset();
  }
}
BENCHMARK(BM_Close)->Unit(benchmark::kMillisecond)->UseRealTime();

struct OpenLibrary {
  std::unique_ptr<Library> lib;
  OpenLibrary() {
    if (!Library::open(library(), {}, lib).isOk()) std::abort();
  }
};

// One open library for the listing, fetching and both edit benchmarks. Each takes it before its
// loop, so opening is not timed. The edits are stored in the file that library() names, so
// benchmarks that run later see the changed titles.
OpenLibrary& shared() {
  static OpenLibrary open;
  return open;
}

void BM_AllRecords(benchmark::State& state) {
  Library& lib = *shared().lib;
  for (auto _ : state) {
    std::vector<RecNo> numbers;
    Status status = lib.records().list(RecordScope::Library, numbers);
    if (!status) return fail(state, status);
    // Building the list is part of the measured work, and using its size afterwards stops the
    // compiler from dropping it.
    RecordList list = RecordList::fromNumbers(1, numbers);
    benchmark::DoNotOptimize(list.size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
}
BENCHMARK(BM_AllRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetchRecord(benchmark::State& state) {
  Library& lib = *shared().lib;
  std::uint64_t x = 12345;
  for (auto _ : state) {
    // A linear congruential generator whose unsigned overflow wraps by definition. The fixed start
    // gives the same sequence of records in each run.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The shift drops the low bits, which are the least random in such a generator. The remainder
    // plus 1 lies between 1 and 100,000: 250,007 leaves 50,007 and gives record 50,008.
    const RecNo recno = static_cast<RecNo>((x >> 33) % kReferences) + 1;
    RecordData r;
    Status status = lib.records().read(recno, r);
    if (!status) return fail(state, status);
    benchmark::DoNotOptimize(r.fields.size());
  }
  state.SetLabel("goal: under 50 us");
}
BENCHMARK(BM_FetchRecord)->Unit(benchmark::kMicrosecond);

void BM_StoreEdit(benchmark::State& state) {
  Library& lib = *shared().lib;
  std::uint64_t x = 777;
  int n = 0;
  for (auto _ : state) {
    // Choosing, reading and changing the record happen with the clock stopped, so only the update
    // is timed.
    state.PauseTiming();
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const RecNo recno = static_cast<RecNo>((x >> 33) % kReferences) + 1;
    RecordData r;
    Status status = lib.records().read(recno, r);
    if (!status) return fail(state, status);
    // Appending makes the new title differ from the stored one, even when a record comes up twice
    // or the benchmark library calls this function again and n restarts at 0. A title may so end
    // in "(edited 1) (edited 1)". The field is there to read because toRecord sets a title on
    // every record.
    r.setField(Fields::kTitle, StyledText(r.field(Fields::kTitle)->text() + L" (edited " +
                                          std::to_wstring(++n) + L")"));
    state.ResumeTiming();
    status = lib.records().update(r);
    if (!status) return fail(state, status);
  }
  state.SetLabel("goal: under 2 ms");
}
BENCHMARK(BM_StoreEdit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same edit saved as the program saves it: against the record as it was
// read, writing only what changed and keeping what another connection changed.
void BM_StoreEditSinceRead(benchmark::State& state) {
  Library& lib = *shared().lib;
  std::uint64_t x = 4242;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const RecNo recno = static_cast<RecNo>((x >> 33) % kReferences) + 1;
    RecordData base;
    Status status = lib.records().read(recno, base);
    if (!status) return fail(state, status);
    // The copy is taken before the edit, and base must stay as it was read: update compares the
    // two to find what changed. Here that is the title alone.
    RecordData r = base;
    r.setField(Fields::kTitle, StyledText(r.field(Fields::kTitle)->text() + L" (saved " +
                                          std::to_wstring(++n) + L")"));
    state.ResumeTiming();
    status = lib.records().update(r, base);
    if (!status) return fail(state, status);
  }
  state.SetLabel("goal: under 2 ms");
}
BENCHMARK(BM_StoreEditSinceRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Import through the engine's interfaces: the records of a library (all
// 100,000) copied into a new library by the database extension, in one
// transaction, as importing another library does.
void BM_ImportThroughInterface(benchmark::State& state) {
  auto& request = ozcore::CRequest::Shared();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      request.GetService(HVServices::ServiceID::kDatabase));
  auto* extension = dynamic_cast<Refloom::IDatabaseExtension*>(
      request.GetExtension(HVServices::ExtensionID::kDatabaseExtension));
  Ovalith::CBasePtr<HVServices::IDatabase> source;
  if (service->OpenDatabase(library().c_str(), 0, source.Out()) != 0)
    return state.SkipWithError("cannot open the source library");
  Ovalith::CBasePtr<HVServices::IRecordList> all;
  // The source and its record list are prepared once, ahead of the loop, so an iteration times the
  // copying alone.
  if (source->GetAllRecords(all.Out()) != 0) return state.SkipWithError("no records");
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = (folder() / ("Copy " + std::to_string(round++) + ".ozk")).string();
    Ovalith::CBasePtr<HVServices::IDatabase> target;
    if (service->CreateDatabase(path.c_str(), 0, target.Out()) != 0)
      return state.SkipWithError("cannot create the target");
    state.ResumeTiming();
    Ovalith::CBasePtr<HVServices::IRecordList> copied;
    const auto rc =
        extension->CopyRecords(source.get(), all.get(), target.get(), copied.Out(), nullptr);
    state.PauseTiming();
    // The count is compared as well, so that a copy that reports success but leaves records out
    // does not pass as a fast one.
    if (rc != 0 || copied->GetCount() != static_cast<std::int64_t>(kReferences))
      return state.SkipWithError("the copy failed");
    (void)target->Close();
    // Lets go of the target before its files are removed.
    target = nullptr;
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove_all(Library::dataFolderFor(path), ec);
    state.ResumeTiming();
  }
  (void)source->Close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
  state.SetLabel("goal: 20,000 references/s or better");
}
BENCHMARK(BM_ImportThroughInterface)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// New records one by one through the record parser, each saved in its own
// transaction (as the reference editor saves), into a library of 100,000.
void BM_SaveNewRecordThroughParser(benchmark::State& state) {
  auto& request = ozcore::CRequest::Shared();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      request.GetService(HVServices::ServiceID::kDatabase));
  auto* parser = dynamic_cast<Refloom::IRecordParser*>(
      request.GetExtension(HVServices::ExtensionID::kRecordParser));
  const fs::path copy = folder() / "Parser target.ozk";
  // The new records go into a copy, so the shared library keeps its size. The data folder is
  // copied along with the file because a library consists of both. If the function is called
  // again, the copy is there already and goes on growing.
  if (!fs::exists(copy)) {
    fs::copy_file(library(), copy);
    fs::copy(Library::dataFolderFor(library()), Library::dataFolderFor(copy),
             fs::copy_options::recursive);
  }
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  if (service->OpenDatabase(copy.c_str(), 0, db.Out()) != 0)
    return state.SkipWithError("cannot open");
  ReferenceGenerator gen(77);
  std::uint64_t i = 0;
  HVServices::IFormatServiceCallback::TextAttributes plain;
  for (auto _ : state) {
    // Generating the reference is inside the timed part, together with filling in the fields and
    // saving.
    const GeneratedReference g = gen.make(i++);
    Ovalith::CBasePtr<Refloom::IParsedRecord> record;
    if (parser->NewRecord(db.get(), record.Out()) != 0) return state.SkipWithError("no record");
    // The array holds pointers to the strings of g and copies no text, so g must outlive it. Both
    // last for one iteration.
    const std::pair<int, const std::wstring*> fields[] = {{4, &g.authors},   {3, &g.title},
                                                          {13, &g.journal},  {41, &g.year},
                                                          {25, &g.abstract}, {7, &g.keywords}};
    // Each field is opened, filled and ended under the same id before the next one begins.
    for (const auto& [id, text] : fields) {
      (void)record->BeginField(id);
      (void)record->AddFieldText(id, text->c_str(), plain);
      (void)record->EndField(id);
    }
    Ovalith::CBasePtr<HVServices::IString> key;
    if (record->Save(0, key.Out()) != 0) return state.SkipWithError("save failed");
  }
  (void)db->Close();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_SaveNewRecordThroughParser)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500)
    ->UseRealTime();

// Resident memory of a process that has the library open, has listed every
// record and fetched every twentieth: a fresh run of this program, so that the
// generated references of this one do not count.
int measureResident(const char* path) {
  std::unique_ptr<Library> lib;
  if (!Library::open(path, {}, lib).isOk()) return 1;
  std::vector<RecNo> numbers;
  if (!lib->records().list(RecordScope::Library, numbers).isOk()) return 1;
  RecordList list = RecordList::fromNumbers(1, numbers);
  // Reads indexes 0, 20, 40 and so on: 5,000 records of 100,000.
  for (std::size_t i = 0; i < numbers.size(); i += 20) {
    RecordData r;
    if (!lib->records().read(numbers[i], r).isOk()) return 1;
  }
  // Uses the list, so that building it cannot be dropped. The 1 is the same one that fromNumbers
  // was given.
  if (!list.contains({1, 5})) return 1;
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel writes the line as "VmRSS:", spaces, a number and "kB". Skipping the 6 characters
  // of the label lets strtol pass over the spaces and stop at the unit.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
  return 0;
}

void BM_ResidentMemory(benchmark::State& state) {
  // Made before the fork, so the child only opens a finished library and does not hold the records
  // that were generated to fill it.
  const std::string path = library().string();
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) return state.SkipWithError("pipe");
    const pid_t pid = ::fork();
    // The child sends its output into the pipe and replaces itself with a new run of the same
    // program. Its three arguments are what main checks for.
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::execl("/proc/self/exe", "bench_storage", "--measure-resident", path.c_str(), nullptr);
      // Reached only when the exec fails. _exit skips the exit handlers and buffered output
      // inherited from the parent.
      _exit(127);
    }
    ::close(fds[1]);
    char buffer[64] = {};
    // The parent has closed its writing end, so a child that prints nothing gives 0 here instead
    // of a wait without end. One byte of the buffer is held back so that the text stays terminated
    // for strtod.
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    if (n <= 0 || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0)
      return state.SkipWithError("measuring failed");
    // The child reports kB: 153,600 becomes 150 MB.
    state.counters["rss_MB"] = std::strtod(buffer, nullptr) / 1024.0;
  }
  state.SetLabel("goal: under 150 MB");
}
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Comes before the benchmark library sees the arguments, which would reject this flag as
  // unknown. The child also returns without reaching the folder removal below.
  if (argc == 3 && std::string(argv[1]) == "--measure-resident") return measureResident(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error code makes a failed removal go unnoticed rather than throw at the end of the run.
  fs::remove_all(folder(), ec);
  return 0;
}
