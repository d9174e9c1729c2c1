// A subject bibliography of a library of 100,000 generated references by their keywords, as
// the subject bibliography window's Save writes it: the terms gathered from every reference's
// keywords (each keyword a term), then every term with its references formatted in a style
// and written as an RTF file through PrintToStream. Goal: the file written in under 10 s, in
// memory bounded by the terms, not by the file. Prints the peak growth of resident memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "Ovalith/CBasePtr.h"
#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/content/SubjectBib/SubjectBibDataSource.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/PrintServices.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "bench/common/RunFolder.h"
#include "bench/common/WindowBench.h"
#include "pf/Runtime.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

constexpr std::size_t kReferences = 100000;

// A line of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); 0 when there is none.
long statusKB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

// Starts the high-water mark of resident memory anew from what the process holds now.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct SubjectBench {
  CBasePtr<HVServices::IDatabase> db;
  CBasePtr<HVServices::IRecordList> all;
};

SubjectBench& subjectBench() {
  static SubjectBench bench = [] {
    refloom::bench::startEngineWithAppServices();
    const fs::path path =
        refloom::bench::makeListLibrary("subject-bibliography", "Subjects.ozk", kReferences);
    SubjectBench b;
    if (GetDatabaseService()->OpenDatabase(path.c_str(), 0, b.db.Out()) != 0) std::abort();
    if (b.db->GetAllRecords(b.all.Out()) != 0) std::abort();
    Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(L"Author-Date");
    SubjectBibController& c = SubjectBibController::GetInstance();
    c.ResetDefaults();
    c.m_fields = {HVServices::Fields::kKeywords};
    c.m_othersSeparate = true;
    c.m_recordList = b.all;
    c.m_useRecordList = true;
    return b;
  }();
  return bench;
}

void selectEveryTerm() {
  SubjectBibController& c = SubjectBibController::GetInstance();
  std::vector<std::int64_t> all;
  for (std::size_t i = 0; i < c.m_terms->size(); ++i)
    all.push_back(static_cast<std::int64_t>(i));
  c.SelectTerms(all);
}

void BM_GatherKeywordTerms(benchmark::State& state) {
  SubjectBench& bench = subjectBench();
  SubjectBibController& c = SubjectBibController::GetInstance();
  for (auto _ : state) {
    c.GatherTerms(nullptr);
    state.counters["terms"] = static_cast<double>(c.m_terms->size());
  }
  state.counters["references"] = static_cast<double>(bench.all->GetCount());
}
BENCHMARK(BM_GatherKeywordTerms)->Unit(benchmark::kMillisecond)->Iterations(2);

// state.range(0): 1 each keyword a term (the fields dialog's "each term of other fields
// separately"), 0 each reference's keywords one term together (its default).
void BM_WriteRtf(benchmark::State& state) {
  subjectBench();
  SubjectBibController& c = SubjectBibController::GetInstance();
  c.m_othersSeparate = state.range(0) != 0;
  c.GatherTerms(nullptr);
  selectEveryTerm();
  const fs::path file = refloom::bench::runFolder("subject-bibliography") /
                        ("Subjects-" + std::to_string(state.range(0)) + ".rtf");
  std::size_t entries = 0;
  for (const auto& term : *c.m_terms)
    entries += term->recordKeys.size();
  resetPeak();
  const long before = statusKB("VmRSS:");
  for (auto _ : state) {
    CDataSource source;
    if (!PrintToStream(source, PrintStream::kRtf, file.wstring()) || source.failed())
      return state.SkipWithError("the file was not written");
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["terms"] = static_cast<double>(c.m_terms->size());
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
  state.counters["rss_before_MB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_growth_MB"] = static_cast<double>(statusKB("VmHWM:") - before) / 1024.0;
  state.SetLabel("goal: under 10 s");
}
BENCHMARK(BM_WriteRtf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const fs::path home = refloom::bench::runFolder("subject-bibliography") / "home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  pf::Runtime runtime;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
