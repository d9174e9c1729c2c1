// Bibliographies of 1,000 and 10,000 generated references in APA 7th and in Vancouver,
// formatted by the engine (extension 113, sorted as each style sorts its bibliography,
// written as UTF-8 text) and, on the same references, by pandoc's citeproc with the
// matching styles of the Citation Style Language (apa.csl, vancouver.csl). pandoc runs
// once per case as the program a user would start; ours is timed both on a library that
// is already open, as in the application, and as the program started the same way
// ("refloom --bibliography", process start, engine load and library open included). The
// figures end with ours against theirs; the goal is at least 10 times faster, process
// start included. The program's start alone is timed too: "refloom --bibliography" of a
// library of a few references (goal: under 50 ms) and "refloom --help", each the median of
// many runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/IRecordList.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IFormatRecordListService.h"
#include "bench/common/ProgramRun.h"
#include "bench/common/ReferenceGenerator.h"
#include "bench/common/RunFolder.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "pf/TextConversion.h"
#include "pf/XmlEscaping.h"

namespace fs = std::filesystem;
using namespace OZ;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

struct Case {
  const char* style;  // ours, in resources/Styles
  const char* csl;    // theirs
};
const Case kCases[] = {{"APA 7th", "apa"}, {"Vancouver", "vancouver"}};
const char* const kCslFolder = "/usr/share/citation-style-language/styles";

const fs::path& folder() {
  return refloom::bench::runFolder("format");
}

Store::RecordData toRecord(const GeneratedReference& g) {
  Store::RecordData r;
  r.refType = g.refType;
  r.setField(Store::Fields::kAuthor, Store::StyledText(g.authors));
  r.setField(Store::Fields::kYear, Store::StyledText(g.year));
  r.setField(Store::Fields::kTitle, Store::StyledText(g.title));
  // As in the CSL JSON below: the source, volume, issue and pages only where the type has them.
  const bool article = g.refType == 17;
  const bool inBook = g.refType == 5 || g.refType == 10;
  if (article || inBook) r.setField(Store::Fields::kSecondaryTitle, Store::StyledText(g.journal));
  if (article) r.setField(Store::Fields::kVolume, Store::StyledText(g.volume));
  if (article) r.setField(Store::Fields::kNumber, Store::StyledText(g.issue));
  if (article || inBook) r.setField(Store::Fields::kPages, Store::StyledText(g.pages));
  r.setField(Store::Fields::kDoi, Store::StyledText(g.doi));
  r.setField(Store::Fields::kUrl, Store::StyledText(g.url));
  return r;
}

// --- theirs: the same references as CSL JSON

void appendJsonString(std::string& out, const std::wstring& text) {
  out += '"';
  for (char c : pf::wideToUtf8Replacing(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
      out += code;
    } else {
      out += c;
    }
  }
  out += '"';
}

const char* cslType(std::int32_t refType) {
  switch (refType) {
    case 6:
      return "book";
    case 5:
      return "chapter";
    case 10:
      return "paper-conference";
    case 27:
      return "report";
    default:
      return "article-journal";
  }
}

std::string cslJson(const std::vector<GeneratedReference>& refs) {
  std::string out = "[\n";
  for (std::size_t i = 0; i < refs.size(); ++i) {
    const GeneratedReference& g = refs[i];
    out += i ? ",\n{" : "{";
    out += "\"id\":\"r" + std::to_string(i) + "\",\"type\":\"" + cslType(g.refType) +
           "\",\"author\":[";
    std::size_t at = 0;
    bool first = true;
    while (at <= g.authors.size()) {
      std::size_t end = g.authors.find(L'\r', at);
      if (end == std::wstring::npos) end = g.authors.size();
      const std::wstring name = g.authors.substr(at, end - at);
      const std::size_t comma = name.find(L", ");
      out += first ? "{\"family\":" : ",{\"family\":";
      first = false;
      appendJsonString(out, name.substr(0, comma));
      out += ",\"given\":";
      appendJsonString(out, comma == std::wstring::npos ? L"" : name.substr(comma + 2));
      out += '}';
      at = end + 1;
    }
    out += "],\"issued\":{\"date-parts\":[[" + pf::wideToUtf8Replacing(g.year) + "]]}";
    // The fields each type holds in the library's table: a book and a report have no
    // journal, volume, issue or pages; a chapter and a paper have their book's title and pages.
    const bool article = g.refType == 17;
    const bool inBook = g.refType == 5 || g.refType == 10;
    const std::pair<const char*, const std::wstring*> fields[] = {
        {"title", &g.title},
        {"container-title", article || inBook ? &g.journal : nullptr},
        {"volume", article ? &g.volume : nullptr},
        {"issue", article ? &g.issue : nullptr},
        {"page", article || inBook ? &g.pages : nullptr},
        {"DOI", &g.doi},
        {"URL", &g.url}};
    for (const auto& [name, value] : fields) {
      if (!value) continue;
      out += ",\"" + std::string(name) + "\":";
      appendJsonString(out, *value);
    }
    out += '}';
  }
  return out + "\n]\n";
}

// --- the figures, per case

struct Figures {
  double ours = 0;         // seconds per bibliography
  double oursProcess = 0;  // the same by the program, started for it
  double theirs = 0;       // seconds per run of pandoc
  std::size_t oursEntries = 0;
  std::size_t theirEntries = 0;
  std::string oursFirst;  // the first entry each wrote, to show that they agree
  std::string theirFirst;
};

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}
std::map<std::pair<std::string, std::size_t>, Figures>& figures() {
  static std::map<std::pair<std::string, std::size_t>, Figures> f;
  return f;
}

// One library per size, made once and opened by the engine as the application would.
struct Shared {
  std::vector<GeneratedReference> refs;
  fs::path library;
  fs::path programLibrary;  // a copy: the program does not open a library open elsewhere
  fs::path csl;
  std::unique_ptr<ozcore::CRequest> request;
  Ovalith::CBasePtr<HVServices::IDatabase> database;
  Ovalith::CBasePtr<HVServices::IRecordList> all;
};

Shared& shared(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<Shared>> made;
  std::unique_ptr<Shared>& s = made[count];
  if (s) return *s;
  s = std::make_unique<Shared>();
  s->refs = ReferenceGenerator().make(0, count);
  s->library = folder() / ("Format " + std::to_string(count) + ".ozk");
  {
    std::unique_ptr<Store::Library> lib;
    if (!Store::Library::create(s->library, {}, lib)) std::abort();
    std::vector<Store::RecordData> batch;
    batch.reserve(count);
    for (const GeneratedReference& g : s->refs)
      batch.push_back(toRecord(g));
    if (!lib->records().importRecords(batch, nullptr)) std::abort();
  }
  // The copy goes with its data folder, without which a library does not open.
  s->programLibrary = folder() / ("Format " + std::to_string(count) + " program.ozk");
  fs::copy(s->library, s->programLibrary, fs::copy_options::recursive);
  fs::path data = s->library, programData = s->programLibrary;
  data.replace_extension(".Data");
  programData.replace_extension(".Data");
  if (fs::exists(data)) fs::copy(data, programData, fs::copy_options::recursive);
  s->csl = folder() / ("refs " + std::to_string(count) + ".json");
  std::ofstream(s->csl) << cslJson(s->refs);
  s->request = std::make_unique<ozcore::CRequest>();
  auto* service = dynamic_cast<HVServices::IDatabaseService*>(
      s->request->GetService(HVServices::ServiceID::kDatabase));
  if (!service || service->OpenDatabase(s->library.string().c_str(), 0, s->database.Out()) != 0 ||
      s->database->GetAllRecords(s->all.Out()) != 0)
    std::abort();
  return *s;
}

// Writes the formatter's records as UTF-8 text, a line per paragraph.
class TextCallback : public Ovalith::CBaseObject<HVServices::IFormatServiceCallback> {
 public:
  HVServices::HVResult OnBeginRecord() noexcept override { return 0; }
  HVServices::HVResult OnFormatText(const wchar_t* text,
                                    const TextAttributes& /*attributes*/) noexcept override {
    for (const wchar_t* c = text; *c; ++c) {
      if (*c == L'\v') continue;
      if (*c == L'\r') {
        out += '\n';
        continue;
      }
      pf::appendUtf8Replacing(out, std::wstring_view(c, 1));
    }
    return 0;
  }
  HVServices::HVResult OnEndRecord() noexcept override {
    if (out.empty() || out.back() != '\n') out += '\n';
    ++entries;
    return 0;
  }
  std::string out;
  std::size_t entries = 0;
};

void BM_Ours(benchmark::State& state, const Case& c) {
  const auto count = static_cast<std::size_t>(state.range(0));
  Shared& s = shared(count);
  auto* service = dynamic_cast<Refloom::IFormatRecordListService*>(
      s.request->GetExtension(HVServices::ExtensionID::kFormatRecordList));
  if (!service) return state.SkipWithError("no format-record-list service");
  const fs::path style =
      fs::path(REFLOOM_SOURCE_DIR) / "resources" / "Styles" / (std::string(c.style) + ".ozs");
  const std::string request = "<format_reflist><style>" + pf::xmlEscaped(style.string()) +
                              "</style><order>bibliography</order></format_reflist>";
  double seconds = 0;
  std::size_t entries = 0;
  std::string first;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Ovalith::CBasePtr<TextCallback> callback(new TextCallback);
    if (service->FormatRecordList(s.all.get(), request.c_str(), callback.get(), nullptr) != 0)
      return state.SkipWithError("formatting failed");
    benchmark::DoNotOptimize(callback->out.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    entries = callback->entries;
    first = firstLine(callback->out);
  }
  Figures& f = figures()[{c.style, count}];
  f.ours = seconds / static_cast<double>(state.iterations());
  f.oursEntries = entries;
  f.oursFirst = first;
  state.SetLabel(std::to_string(entries) + " entries");
}

void BM_OursProcess(benchmark::State& state, const Case& c) {
#ifdef REFLOOM_PROGRAM
  const auto count = static_cast<std::size_t>(state.range(0));
  Shared& s = shared(count);
  const fs::path out = folder() / ("ours " + std::string(c.csl) + ".txt");
  const fs::path home = folder() / "home";
  fs::create_directories(home);
  const std::string command = "HOME='" + home.string() + "' '" + std::string(REFLOOM_PROGRAM) +
                              "' --bibliography '" + s.programLibrary.string() + "' --style '" +
                              c.style + "' --out '" + out.string() + "' >/dev/null 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("refloom failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  figures()[{c.style, count}].oursProcess = seconds / static_cast<double>(state.iterations());
#else
  (void)c;
  state.SkipWithError("built without the program");
#endif
}

void BM_Pandoc(benchmark::State& state, const Case& c) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fs::path csl = fs::path(kCslFolder) / (std::string(c.csl) + ".csl");
  if (std::system("pandoc --version >/dev/null 2>&1") != 0 || !fs::exists(csl))
    return state.SkipWithError("pandoc or the CSL styles are missing (scripts/setup)");
  Shared& s = shared(count);
  const fs::path document = folder() / "nocite.md";
  std::ofstream(document) << "---\nnocite: '@*'\n---\n";
  const fs::path out = folder() / ("pandoc " + std::string(c.csl) + ".txt");
  const std::string command = "pandoc --citeproc --csl='" + csl.string() + "' --bibliography='" +
                              s.csl.string() + "' -t plain --wrap=none -o '" + out.string() +
                              "' '" + document.string() + "'";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("pandoc failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::size_t entries = 0;
  std::string first;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (!entries++) first = line;
  }
  Figures& f = figures()[{c.style, count}];
  f.theirs = seconds / static_cast<double>(state.iterations());
  f.theirEntries = entries;
  f.theirFirst = first;
  state.SetLabel(std::to_string(entries) + " entries");
}

// --- the program's start: a whole process, timed from spawn to exit

// Wall seconds of one run of the program with these arguments (output thrown away), or a
// negative figure when it fails.
[[maybe_unused]] double timedRun(const std::vector<std::string>& args, const fs::path& home) {
  const refloom::bench::ProgramRun run = refloom::bench::runProgram(
      args, {"HOME=" + home.string(), "PATH=/usr/bin:/bin"}, /*watchPeak=*/false);
  return run.ok ? run.seconds : -1;
}

struct StartFigure {
  double median = 0;
  double fastest = 0;
  std::size_t runs = 0;
};
std::map<std::string, StartFigure>& startFigures() {
  static std::map<std::string, StartFigure> f;
  return f;
}

// The median of many runs: a loaded machine slows some runs a great deal, few of them.
void timeStart(benchmark::State& state, const std::string& name,
               const std::vector<std::string>& args, const fs::path& home) {
  std::vector<double> times;
  for (auto _ : state) {
    const double seconds = timedRun(args, home);
    if (seconds < 0) return state.SkipWithError((name + " failed").c_str());
    state.SetIterationTime(seconds);
    times.push_back(seconds);
  }
  std::sort(times.begin(), times.end());
  StartFigure& f = startFigures()[name];
  f.median = times[times.size() / 2];
  f.fastest = times.front();
  f.runs = times.size();
  state.counters["median_ms"] = f.median * 1e3;
}

void BM_StartBibliography(benchmark::State& state) {
#ifdef REFLOOM_PROGRAM
  const fs::path home = folder() / "start home";
  const fs::path library = folder() / "start sample.ozk";
  fs::create_directories(home);
  if (!fs::exists(library) &&
      timedRun({REFLOOM_PROGRAM, "--make-sample-library", library.string()}, home) < 0)
    return state.SkipWithError("the sample library cannot be made");
  timeStart(state, "refloom --bibliography (sample library, APA 7th)",
            {REFLOOM_PROGRAM, "--bibliography", library.string(), "--style", "APA 7th"}, home);
#else
  state.SkipWithError("built without the program");
#endif
}

void BM_StartHelp(benchmark::State& state) {
#ifdef REFLOOM_PROGRAM
  const fs::path home = folder() / "start home";
  fs::create_directories(home);
  timeStart(state, "refloom --help", {REFLOOM_PROGRAM, "--help"}, home);
#else
  state.SkipWithError("built without the program");
#endif
}

void printStart() {
  for (const auto& [name, f] : startFigures())
    std::printf("%s: median %.1f ms of %zu runs, fastest %.1f ms%s\n", name.c_str(), f.median * 1e3,
                f.runs, f.fastest * 1e3,
                name.find("bibliography") != std::string::npos ? " (goal: under 50 ms)" : "");
}

void registerAll() {
  benchmark::RegisterBenchmark("Start/bibliography", BM_StartBibliography)
      ->Iterations(41)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("Start/help", BM_StartHelp)
      ->Iterations(41)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  for (const Case& c : kCases) {
    for (long count : {1000L, 10000L}) {
      // Several runs even of the largest case, on a machine that other work shares.
      benchmark::RegisterBenchmark(("Ours/" + std::string(c.style)).c_str(), BM_Ours, c)
          ->Arg(count)
          ->MinTime(3.0)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("OursProcess/" + std::string(c.style)).c_str(), BM_OursProcess,
                                   c)
          ->Arg(count)
          ->MinTime(3.0)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("Pandoc/" + std::string(c.csl)).c_str(), BM_Pandoc, c)
          ->Arg(count)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
    }
  }
}

void printRatios() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3)
    std::printf("\nmachine load: %.1f %.1f %.1f (1, 5, 15 minutes)\n", load[0], load[1], load[2]);
  printStart();
  if (figures().empty()) return;
  std::printf("\n%-10s %7s %10s %14s %11s %9s %13s  (goal: at least 10x with the start)\n", "style",
              "refs", "ours ms", "ours+start ms", "pandoc ms", "theirs/ours", "with start");
  for (const auto& [key, f] : figures()) {
    if (f.ours <= 0 || f.theirs <= 0) continue;
    const double started = f.oursProcess > 0 ? f.theirs / f.oursProcess : 0;
    std::printf("%-10s %7zu %10.1f %14.1f %11.1f %8.1fx %12.1fx  (%zu and %zu entries)\n",
                key.first.c_str(), key.second, f.ours * 1e3, f.oursProcess * 1e3, f.theirs * 1e3,
                f.theirs / f.ours, started, f.oursEntries, f.theirEntries);
  }
  for (const auto& [key, f] : figures())
    std::printf("\n%s, %zu references, the first entry:\n  ours:   %s\n  pandoc: %s\n",
                key.first.c_str(), key.second, f.oursFirst.c_str(), f.theirFirst.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
