// Input built to make the importer or the search for a PDF's DOIs take time or memory
// without end: each must take time in proportion to what it reads. Prints, per case,
// the time and the peak memory of the process.
//   the DOI search over 2 MB of text: a chain of "10.1000." with no "/", a DOI followed
//     by a million ")", and 150,000 distinct DOIs (the search reads its first 256 KB);
//   100,000 to 2,000,000 empty RIS records, read by the importer;
//   the BibTeX file of 1,600 bytes whose macros double sixty-three times.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HVServices/IString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IImportTranslation.h"
#include "Refloom/IImporter.h"
#include "engine/src/attachments/PdfDois.h"
#include "engine/src/services/core/CRequest.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() /
                           ("refloom-bench-limits-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

void reportPeak(benchmark::State& state) {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string doiText(int kind) {
  constexpr std::size_t kSize = std::size_t{2} << 20;
  std::string text;
  if (kind == 0) {
    text = "10.1000";
    while (text.size() < kSize)
      text += ".10.1000";
  } else if (kind == 1) {
    text = "10.1234/a" + std::string(kSize, ')');
  } else {
    for (int i = 0; text.size() < kSize; ++i)
      text += "10." + std::to_string(1000 + i % 9000) + "/x" + std::to_string(i) + " ";
  }
  return text;
}

void BM_PdfDoiSearch(benchmark::State& state) {
  const std::string text = doiText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<std::string> dois;
    ozcore::PdfDois::Find(text, dois);
    benchmark::DoNotOptimize(dois.data());
  }
  state.SetLabel(state.range(0) == 0 ? "chain" : state.range(0) == 1 ? "parens" : "many DOIs");
  reportPeak(state);
}

ozcore::CRequest& engine() {
  static auto* request = new ozcore::CRequest();
  return *request;
}

// Reads a file through the importer as the program does; the message it gave.
std::string importFile(const fs::path& path) {
  auto* importer =
      dynamic_cast<Refloom::IImporter*>(engine().GetExtension(HVServices::ExtensionID::kImporter));
  auto* translation = dynamic_cast<Refloom::IImportTranslation*>(
      engine().GetService(HVServices::ServiceID::kImportTranslation));
  Ovalith::CBasePtr<HVServices::IString> result;
  const std::wstring wide = path.wstring();
  (void)importer->ImportFile(translation, 8, wide.c_str(), L"", L"No Translation", nullptr, nullptr,
                             nullptr, result.Out());
  return result ? std::string(result->c_str()).substr(0, 1 << 20) : std::string();
}

void BM_EmptyRisRecords(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const fs::path path = folder() / ("empty-" + std::to_string(count) + ".ris");
  {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i)
      out << "TY  - JOUR\nER  - \n";
  }
  std::string said;
  for (auto _ : state)
    said = importFile(path);
  if (said.find("holds nothing the filter imports") == std::string::npos)
    state.SkipWithError(said.c_str());
  state.counters["message_bytes"] = static_cast<double>(said.size());
  reportPeak(state);
}

void BM_BibTexMacroBomb(benchmark::State& state) {
  const fs::path path = folder() / "bomb.bib";
  {
    std::ofstream out(path, std::ios::binary);
    out << "@string{s0 = \"lol\"}\n";
    for (int n = 1; n <= 63; ++n)
      out << "@string{s" << n << " = s" << n - 1 << " # s" << n - 1 << "}\n";
    out << "@article{k, title = s63}\n";
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(importFile(path));
  reportPeak(state);
}

BENCHMARK(BM_PdfDoiSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyRisRecords)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_BibTexMacroBomb)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // The importer reads RIS through the filter that comes with the program.
  setenv("REFLOOM_RESOURCE_DIR", REFLOOM_RESOURCE_DIR, 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
