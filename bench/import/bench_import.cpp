// Importing 100,000 references into a new library, word index included, from a
// generated RIS file and a generated BibTeX file, against Debian's bibutils reading
// the same files (ris2xml, bib2xml): in this process through the engine, and as a whole
// `refloom --import` run, whose peak memory is measured too; prints our time over theirs
// at the end. REFLOOM_BENCH_IMPORT_MILLION=1 adds the program's import of 1,000,000.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "bench/common/ProgramRun.h"
#include "bench/common/ReferenceGenerator.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/WordIndex.h"
#include "pf/TextConversion.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

// Also the number importInto demands from each import, and the base of the rates in printRatio.
constexpr std::size_t kReferences = 100000;
constexpr std::size_t kMillion = 1000000;

// Removed by main() when the run ends.
const fs::path& folder() {
  // The process id in the name keeps two runs at the same time out of each other's files. The path
  // object is never deleted, so the reference stays valid until the process ends.
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() /
                           ("refloom-bench-import-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

std::string utf8(const std::wstring& text) {
  return pf::wideToUtf8Replacing(text);
}

// Calls each with every non-empty piece between carriage returns, as UTF-8: "A\r\rB\r" gives A and
// B. Only \r separates; a line feed would stay inside its piece.
template <class Each>
void eachLine(const std::wstring& text, Each each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\r', start);
    if (end == std::wstring::npos) end = text.size();
    if (end > start) each(utf8(text.substr(start, end - start)));
    // Steps over the separator. After the last piece end is the text's size, so start passes it
    // and the loop stops.
    start = end + 1;
  }
}

// Writes count journal articles, one tag per line, with AU and KW repeated for each author and
// keyword. The stream closes when its block is left, so the file is complete before a caller gets
// to use the path.
fs::path writeRis(std::size_t count) {
  {
    const fs::path p = folder() / ("references" + std::to_string(count) + ".ris");
    std::ofstream out(p, std::ios::binary);
    ReferenceGenerator gen;
    for (std::size_t i = 0; i < count; ++i) {
      const GeneratedReference r = gen.make(i);
      out << "TY  - JOUR\n";
      eachLine(r.authors, [&](const std::string& a) { out << "AU  - " << a << "\n"; });
      out << "TI  - " << utf8(r.title) << "\nT2  - " << utf8(r.journal) << "\nPY  - "
          << utf8(r.year) << "\nVL  - " << utf8(r.volume) << "\nIS  - " << utf8(r.issue) << "\n";
      const std::string pages = utf8(r.pages);
      const std::size_t dash = pages.find('-');
      // "12-34" gives SP 12 and EP 34. Without a dash, find returns npos and npos + 1 wraps to 0,
      // so both tags get the whole text.
      out << "SP  - " << pages.substr(0, dash) << "\nEP  - " << pages.substr(dash + 1) << "\n";
      out << "AB  - " << utf8(r.abstract) << "\n";
      eachLine(r.keywords, [&](const std::string& k) { out << "KW  - " << k << "\n"; });
      out << "DO  - " << utf8(r.doi) << "\nUR  - " << utf8(r.url) << "\nER  - \n\n";
    }
    return p;
  }
}

// Asks a new generator for the same indices as writeRis. BibTeX has one field for all authors and
// one for all keywords, so the pieces are joined first, authors by " and ", which is the separator
// the format requires.
fs::path writeBib(std::size_t count) {
  {
    const fs::path p = folder() / ("references" + std::to_string(count) + ".bib");
    std::ofstream out(p, std::ios::binary);
    ReferenceGenerator gen;
    for (std::size_t i = 0; i < count; ++i) {
      const GeneratedReference r = gen.make(i);
      std::string authors;
      eachLine(r.authors,
               [&](const std::string& a) { authors += (authors.empty() ? "" : " and ") + a; });
      std::string keywords;
      eachLine(r.keywords,
               [&](const std::string& k) { keywords += (keywords.empty() ? "" : ", ") + k; });
      std::string pages = utf8(r.pages);
      // Turns "12-34" into "12--34", the BibTeX form of a range. The pages must contain a dash:
      // with npos as the position, replace throws.
      pages.replace(pages.find('-'), 1, "--");
      out << "@article{ref" << i << ",\n  author = {" << authors << "},\n  title = {"
          << utf8(r.title) << "},\n  journal = {" << utf8(r.journal) << "},\n  year = {"
          << utf8(r.year) << "},\n  volume = {" << utf8(r.volume) << "},\n  number = {"
          << utf8(r.issue) << "},\n  pages = {" << pages << "},\n  abstract = {" << utf8(r.abstract)
          << "},\n  keywords = {" << keywords << "},\n  doi = {" << utf8(r.doi) << "},\n  url = {"
          << utf8(r.url) << "}\n}\n\n";
    }
    return p;
  }
}

// Written on the first call and then kept, so the engine, the program and ris2xml all read the
// same file. Callers pass it as an argument, which puts the writing before their timed loops. A
// run filtered to BibTeX never makes it.
const fs::path& risFile() {
  static const fs::path path = writeRis(kReferences);
  return path;
}

const fs::path& bibFile() {
  static const fs::path path = writeBib(kReferences);
  return path;
}

// The processor time of every thread of this process so far, in seconds: on a
// shared machine it tells the work done apart from the waits for a core.
double processorSeconds() {
  // RUSAGE_SELF leaves out child processes, so this suits the import in process and not the runs
  // of the program or of bibutils.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    // Microseconds are added as a fraction: 2 s and 500,000 µs give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One request object serves every import in process. It is never deleted, so it stays usable until
// exit.
ozcore::CRequest& engine() {
  static ozcore::CRequest* request = new ozcore::CRequest();
  return *request;
}

// Average seconds per run under each benchmark's name, filled by importInto, importByProgram and
// runPeer and read by the closing report. A benchmark that was filtered out or stopped on an error
// has no entry, and printRatio relies on that.
std::map<std::string, double>& seconds() {
  static std::map<std::string, double> s;
  return s;
}

// One whole import into a new library: the file read, the records stored and
// word-indexed in one transaction.
void importInto(benchmark::State& state, const fs::path& file, std::int32_t type,
                const std::string& name) {
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      engine().GetService(HVServices::ServiceID::kDatabase));
  auto* importer =
      dynamic_cast<Refloom::IImporter*>(engine().GetExtension(HVServices::ExtensionID::kImporter));
  auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
      engine().GetService(HVServices::ServiceID::kImportTranslation));
  const std::wstring source = file.wstring();
  int round = 0;
  double total = 0, reading = 0, parsing = 0, storing = 0, indexing = 0, merging = 0, processor = 0;
  for (auto _ : state) {
    // A new file each round (ris0.ozk, ris1.ozk), so every import begins with an empty library.
    const fs::path path = folder() / (name + std::to_string(round++) + ".ozk");
    CBasePtr<HVServices::IDatabase> db;
    if (service->CreateDatabase(path.c_str(), 0, db.Out()) != 0)
      return state.SkipWithError("cannot make a library");
    // Taken after the library has been created, so its creation is not counted as import time.
    const auto start = std::chrono::steady_clock::now();
    const double processorAtStart = processorSeconds();
    CBasePtr<HVServices::IRecordList> imported;
    CBasePtr<HVServices::IString> message;
    std::int64_t duplicates = 0;
    // The file read, parsed and stored a part at a time, as the program imports it.
    if (importer->ImportFileInto(translation, type, source.c_str(), L"", L"No Translation",
                                 db.get(), 0, nullptr, imported.Out(), nullptr, nullptr,
                                 &duplicates, message.Out()) != 0 ||
        imported->GetCount() != static_cast<std::int64_t>(kReferences))
      return state.SkipWithError(message ? message->c_str() : "the records were not stored");
    Refloom::ImportTimes times;
    (void)importer->GetTimes(&times);
    OZ::Store::Library* library = nullptr;
    // The interface does not offer the word index, so the cast goes to the engine's own class to
    // reach the store behind it.
    if (dynamic_cast<ozcore::CDatabase*>(db.get())->Store(library) != 0)
      return state.SkipWithError("the library closed");
    // The store word-indexes what it imports before it commits; the idle turns
    // then only merge the index's segments, timed apart.
    std::int64_t pending = -1;
    // pending starts at -1, so a call that succeeded without setting it could not pass for an
    // empty queue. This check is what backs the claim that the measured time includes word
    // indexing.
    if (!library->wordIndex().pendingCount(pending).isOk() || pending != 0)
      return state.SkipWithError("records were left unindexed");
    // Taken before the idle turns below, as is the processor time, so the merging of the index is
    // in neither figure.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    processor += processorSeconds() - processorAtStart;
    const auto idle = std::chrono::steady_clock::now();
    // Runs until the library reports no idle work left, so merging_s of each round covers the
    // whole merge and nothing of it is pending at Close.
    while (library->idleTurn(5000)) {
    }
    merging += std::chrono::duration<double>(std::chrono::steady_clock::now() - idle).count();
    state.SetIterationTime(elapsed);
    total += elapsed;
    reading += times.reading;
    parsing += times.parsing;
    storing += times.storing;
    indexing += times.indexing;
    (void)db->Close();
    // The library is closed and let go before its files are deleted. Removing both the file and
    // its data folder keeps the disk from filling over the rounds; errors go to ec and are
    // ignored, as a leftover costs only space until main() removes the folder.
    db = nullptr;
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove_all(OZ::Store::Library::dataFolderFor(path), ec);
  }
  const auto n = static_cast<double>(state.iterations());
  // Reached only if every round succeeded, because each failure returns earlier. A partial average
  // therefore never enters the ratios.
  seconds()[name] = total / n;
  // Where the time goes: looking over the file, parsing it into records, storing and
  // word-indexing them; the idle merging of the index afterwards is not counted.
  state.counters["read_s"] = reading / n;
  state.counters["parse_s"] = parsing / n;
  state.counters["store_s"] = storing / n;
  state.counters["index_s"] = indexing / n;
  state.counters["idle_merge_s"] = merging / n;
  // Processor time on all threads: what the import costs whatever the load.
  state.counters["cpu_s"] = processor / n;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
  state.SetLabel("goal: 20,000 references/s or better");
}

// Highest memory in MB under each program benchmark's name. Without REFLOOM_PROGRAM nothing is put
// in, and printPeaks then prints nothing.
[[maybe_unused]] std::map<std::string, double>& peaks() {
  static std::map<std::string, double> p;
  return p;
}

// `refloom --import` into a new library in a throwaway home, as a user runs it.
void importByProgram(benchmark::State& state, const fs::path& file, std::size_t count,
                     const std::string& name) {
#ifdef REFLOOM_PROGRAM
  // One home for all program runs, kept between rounds. It lies in the run's folder, so what the
  // program leaves under HOME is removed with the rest.
  const fs::path home = folder() / "home";
  fs::create_directories(home);
  std::vector<std::string> environment = {"HOME=" + home.string(), "PATH=/usr/bin:/bin"};
  int round = 0;
  double total = 0, peak = 0;
  for (auto _ : state) {
    const fs::path library = folder() / (name + std::to_string(round++) + ".ozk");
    const refloom::bench::ProgramRun run = refloom::bench::runProgram(
        {REFLOOM_PROGRAM, "--import", file.string(), library.string()}, environment,
        /*watchPeak=*/true);
    if (!run.ok) return state.SkipWithError("refloom --import failed");
    state.SetIterationTime(run.seconds);
    total += run.seconds;
    // Memory keeps the worst round while time is averaged: peaks of 310 and 330 MB are reported as
    // 330.
    peak = std::max(peak, run.peakMB);
    std::error_code ec;
    fs::remove(library, ec);
    fs::remove_all(OZ::Store::Library::dataFolderFor(library), ec);
  }
  // The time and the peak are stored together, after all rounds succeeded, so printPeaks can count
  // on a time for every name it finds in peaks().
  seconds()[name] = total / static_cast<double>(state.iterations());
  peaks()[name] = peak;
  state.counters["peak_MB"] = peak;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
  state.SetLabel("goal: 20,000 references/s, 5x bibutils, peak under 400 MB");
#else
  (void)file, (void)count, (void)name;
  state.SkipWithError("built without the program");
#endif
}

// Runs a converter through the shell with its output thrown away, so the figure includes the
// shell's start but no writing of a result file. The single quotes keep a path with spaces in one
// piece.
void runPeer(benchmark::State& state, const std::string& program, const fs::path& file,
             const std::string& name) {
  const std::string command = program + " '" + file.string() + "' >/dev/null 2>&1";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The shell returns a nonzero status for a missing command as well as for a failed one, so a
    // machine without bibutils skips this benchmark and the ratios that need it.
    if (status != 0) return state.SkipWithError((program + " failed or is missing").c_str());
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  seconds()[name] = total / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kReferences));
}

void BM_ProgramRis(benchmark::State& state) {
  importByProgram(state, risFile(), kReferences, "program ris");
}
void BM_ProgramBibTeX(benchmark::State& state) {
  importByProgram(state, bibFile(), kReferences, "program bib");
}
void BM_ProgramRisMillion(benchmark::State& state) {
  // Generated before the timed loop and held in a local, unlike the smaller files, so it can be
  // deleted as soon as its one benchmark is over.
  const fs::path file = writeRis(kMillion);
  importByProgram(state, file, kMillion, "program ris 1M");
  if (std::getenv("REFLOOM_BENCH_KEEP") == nullptr) fs::remove(file);
}
void BM_ProgramBibTeXMillion(benchmark::State& state) {
  const fs::path file = writeBib(kMillion);
  importByProgram(state, file, kMillion, "program bib 1M");
  if (std::getenv("REFLOOM_BENCH_KEEP") == nullptr) fs::remove(file);
}

// The number is the file type handed to ImportFileInto: 3 goes with the RIS file, 2 with the
// BibTeX file below. The name must match the one main() gives to printRatio.
void BM_ImportRis(benchmark::State& state) {
  importInto(state, risFile(), 3, "ris");
}
void BM_ImportBibTeX(benchmark::State& state) {
  importInto(state, bibFile(), 2, "bib");
}
void BM_Ris2Xml(benchmark::State& state) {
  runPeer(state, "ris2xml", risFile(), "ris2xml");
}
void BM_Bib2Xml(benchmark::State& state) {
  runPeer(state, "bib2xml", bibFile(), "bib2xml");
}

// UseManualTime makes the library report the values given to SetIterationTime. Without it the
// creation of libraries, the idle merging and the deletions would count too.
BENCHMARK(BM_ImportRis)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ProgramRis)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Ris2Xml)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ImportBibTeX)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ProgramBibTeX)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_Bib2Xml)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// Looks at the first character only: "1" and "10" turn the large runs on, "0", "yes" and an empty
// value do not.
bool million() {
  const char* text = std::getenv("REFLOOM_BENCH_IMPORT_MILLION");
  return text && *text == '1';
}

// With 4 s here and 10 s there it prints 25,000 references/s, a ratio of 0.40 and 2.5x as fast.
// The rate assumes kReferences, so the million-reference names do not belong here.
void printRatio(const char* what, const std::string& ours, const std::string& theirs) {
  const auto& s = seconds();
  // Both names are tested first because at() throws for a missing one; a pair with one side
  // filtered out or skipped is left out of the report.
  if (!s.count(ours) || !s.count(theirs)) return;
  std::printf(
      "%s: %.2f s here (%.0f references/s, word index included), %.2f s for %s; "
      "ours over theirs %.2f, %.1fx as fast\n",
      what, s.at(ours), kReferences / s.at(ours), s.at(theirs), theirs.c_str(),
      s.at(ours) / s.at(theirs), s.at(theirs) / s.at(ours));
}

void printPeaks() {
  for (const auto& [name, peak] : peaks()) {
    // The size is read from the name, so a benchmark over a million references must have "1M" in
    // its name or its rate comes out ten times too low.
    const std::size_t count = name.find("1M") != std::string::npos ? kMillion : kReferences;
    std::printf(
        "%s: %zu references in %.2f s (%.0f references/s), peak memory %.0f MB "
        "(goal: under 400 MB)\n",
        name.c_str(), count, seconds()[name], count / seconds()[name], peak);
  }
}

// What else runs on the machine, said beside the figures.
void printLoad() {
  double load[3] = {0, 0, 0};
  // getloadavg returns how many averages it filled in, so the line is printed only when all three
  // are there.
  if (::getloadavg(load, 3) == 3)
    std::printf("machine load: %.1f %.1f %.1f (1, 5, 15 minutes), %ld cores\n", load[0], load[1],
                load[2], ::sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

int main(int argc, char** argv) {
  // Registered before Initialize and the run, so that command-line filters apply to these two as
  // well. They come after the benchmarks registered during static initialization.
  if (million()) {
    benchmark::RegisterBenchmark("BM_ProgramRisMillion", BM_ProgramRisMillion)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseManualTime();
    benchmark::RegisterBenchmark("BM_ProgramBibTeXMillion", BM_ProgramBibTeXMillion)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows, so what remains is a mistake. Returning here
  // leaves nothing to clean up, as no benchmark has yet made the folder.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The summary comes after all runs because it compares results stored by different benchmarks.
  printLoad();
  printRatio("RIS in process", "ris", "ris2xml");
  printRatio("RIS, refloom --import", "program ris", "ris2xml");
  printRatio("BibTeX in process", "bib", "bib2xml");
  printRatio("BibTeX, refloom --import", "program bib", "bib2xml");
  printPeaks();
  // REFLOOM_BENCH_KEEP keeps the generated files, to run or profile the program on them.
  if (std::getenv("REFLOOM_BENCH_KEEP") != nullptr) {
    std::printf("files kept in %s\n", folder().c_str());
    return 0;
  }
  std::error_code ec;
  // If no benchmark used the folder, this call creates it and removes it again. A failure is
  // ignored and does not change the exit status.
  fs::remove_all(folder(), ec);
  return 0;
}
