// The word-processor model on a long manuscript: a 300-page document (about 150,000 words)
// with 2,000 citation fields, each an ADDIN field whose code holds its citation XML. Open,
// scan every field as the add-in's citation walk does, and save after an edit.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"

namespace {

namespace fs = std::filesystem;
using namespace pf::word;

constexpr int kParagraphs = 3000;  // ten a page
constexpr int kCitations = 2000;

fs::path manuscript() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / "refloom-bench-manuscript.docx";
    Application app;
    auto doc = app.add();
    // One undo step for the whole build, and every edit at the end of the text.
    app.undoRecord().startCustomRecord(u"build");
    const std::u16string sentence =
        u"The results of the trial were consistent with earlier reports on the same cohort. ";
    auto atEnd = [&] {
      auto r = doc->content();
      r->collapse(Collapse::End);
      return r;
    };
    int cited = 0;
    for (int i = 0; i < kParagraphs; ++i) {
      atEnd()->insertAfter(sentence);
      if (cited < kCitations && i % 3 != 2) {
        std::u16string xml =
            u"OZ.CITE <Refloom><Cite><Author>Author</Author><Year>2001</Year><RecNum>";
        for (char ch : std::to_string(cited))
          xml.push_back(static_cast<char16_t>(ch));
        xml +=
            u"</RecNum><record><titles><title>A study of something in particular</title>"
            u"</titles><pages>1-10</pages></record></Cite></Refloom>";
        auto f = atEnd()->addField(FieldType::AddIn, xml);
        f->result()->setText(u"(Author, 2001)");
        ++cited;
      }
      atEnd()->insertAfter(sentence + sentence + u"\r");
    }
    app.undoRecord().endCustomRecord();
    doc->saveAs(p);
    return p;
  }();
  return path;
}

void BM_Open(benchmark::State& state) {
  const fs::path p = manuscript();
  for (auto _ : state) {
    Application app;
    auto doc = app.open(p);
    benchmark::DoNotOptimize(doc.get());
  }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

// The add-in's walk: from the first field, Next to the last, reading each code's start.
void BM_ScanFields(benchmark::State& state) {
  Application app;
  auto doc = app.open(manuscript());
  const std::u16string tag = u" ADDIN OZ.CITE ";
  for (auto _ : state) {
    int citations = 0;
    auto fields = doc->content()->fields();
    for (FieldPtr f = fields.empty() ? nullptr : fields.front(); f; f = f->next()) {
      if (f->type() != FieldType::AddIn) continue;
      auto code = f->code();
      code->setEnd(code->start() + static_cast<std::int32_t>(tag.size()));
      if (code->text() == tag) ++citations;
    }
    if (citations != kCitations) state.SkipWithError("wrong number of citations");
  }
}
BENCHMARK(BM_ScanFields)->Unit(benchmark::kMillisecond);

// Saving after an edit writes the whole main text anew.
void BM_Save(benchmark::State& state) {
  Application app;
  auto doc = app.open(manuscript());
  const fs::path out = fs::temp_directory_path() / "refloom-bench-saved.docx";
  for (auto _ : state) {
    state.PauseTiming();
    doc->range(0, 0)->insertBefore(u"x");
    state.ResumeTiming();
    doc->saveAs(out);
  }
  fs::remove(out);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
