// A bibliography of 10,000 generated references written as RTF (and, for comparison, as
// HTML and UTF-8 text): the formatted entries are handed to the formatter callback the way
// the engine hands them over, and the stream writes the whole file into memory. The engine's
// own formatting is timed by bench_format; this is the writing alone. Goal: the RTF in
// under a second.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "Ovalith/CBasePtr.h"
#include "app/styles/Output/CFormatterCallback.h"
#include "app/styles/Output/CStreamWrapper.h"
#include "app/styles/Output/FormatStreamFactory.h"
#include "app/styles/Output/PrintStream.h"
#include "bench/common/ReferenceGenerator.h"

namespace {

using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;
using Attributes = HVServices::IFormatServiceCallback::TextAttributes;

const std::vector<GeneratedReference>& References() {
  static const std::vector<GeneratedReference> references =
      ReferenceGenerator(20, ReferenceGenerator::Names::Many).make(0, 10000);
  return references;
}

// One entry as an author-date style gives it: a hanging paragraph of plain, italic and bold
// runs.
class GeneratedBibliography : public PrintStream::IDataSource {
 public:
  bool Begin(PrintStream::IStream& stream) override {
    PrintStream::PageLayout layout;
    layout.marginTop = layout.marginLeft = layout.marginBottom = layout.marginRight = 1440;
    std::wcsncpy(layout.fontName, L"Helvetica Neue", 255);
    layout.fontSize = 12;
    layout.paragraph.spaceAfter = 1;
    stream.Open(layout);
    return true;
  }
  bool DoNext(PrintStream::IStream& stream) override {
    Ovalith::CBasePtr<HVServices::IFormatServiceCallback> callback = MakeFormatterCallback(&stream);
    Attributes plain, italic, bold;
    italic.style = 0x02;
    bold.style = 0x01;
    std::wstring authors;
    for (const GeneratedReference& r : References()) {
      authors = r.authors;
      for (wchar_t& c : authors)
        if (c == L'\r') c = L';';
      (void)callback->OnBeginRecord();
      (void)callback->OnFormatText(
          (L"\v" + authors + L" (" + r.year + L"). " + r.title + L". ").c_str(), plain);
      (void)callback->OnFormatText(r.journal.c_str(), italic);
      (void)callback->OnFormatText(L", ", plain);
      (void)callback->OnFormatText(r.volume.c_str(), bold);
      (void)callback->OnFormatText((L"(" + r.issue + L"), " + r.pages + L". " + r.doi).c_str(),
                                   plain);
      (void)callback->OnEndRecord();
    }
    stream.Close();
    return false;
  }
};

void WriteBibliography(benchmark::State& state, int format) {
  References();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    std::unique_ptr<CFileBasedStream> stream = CreateFormatStream(format);
    stream->AssignFile(out);
    GeneratedBibliography source;
    DoFileStream(source, *stream);
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["references"] = 10000;
}

void BM_Rtf10000(benchmark::State& state) {
  WriteBibliography(state, PrintStream::kRtf);
}
void BM_Html10000(benchmark::State& state) {
  WriteBibliography(state, PrintStream::kHtml);
}
void BM_Utf8Text10000(benchmark::State& state) {
  WriteBibliography(state, PrintStream::kUtf8Text);
}

BENCHMARK(BM_Rtf10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Html10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8Text10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
