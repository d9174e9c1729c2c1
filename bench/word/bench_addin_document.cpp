// The add-in's document model on a 300-page manuscript with 2,000 citation fields in the
// form the model writes them: scanning the document for its citation list, and writing 2,000
// formatted citations back into their fields.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "formats/wt/Citation.h"
#include "formats/wt/WTXml.h"
#include "pf/AppPreferences.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/ICitation.h"
#include "wordaddin/document/IDocument.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/ScopeGuards.h"

namespace {

namespace fs = std::filesystem;
using namespace WT;

constexpr int kParagraphs = 3000;  // ten a page
constexpr int kCitations = 2000;

// The word processor with the add-in's hold of it and preferences of the benchmark's own.
struct Session {
  Session() {
    runtime.setService<pf::AppPreferences>(
        std::make_shared<pf::AppPreferences>(fs::temp_directory_path() / "refloom-bench-prefs"));
    gWordApp = &app;
  }
  ~Session() {
    IDocument::OnAppQuit();
    gWordApp = nullptr;
  }
  pf::Runtime runtime;
  pf::word::Application app;
};

Citation cite(int n) {
  Citation c;
  c.Author = L"Quillfeather";
  c.Year = L"2001";
  c.RecNum = std::to_wstring(n + 1).c_str();
  c.Pages = L"1-10";
  return c;
}

// The manuscript is built at the end of the text, each citation written directly as the
// field the model writes: an ADDIN field whose code is the citation tag and its XML inline
// and whose result is the formatted text. Inserting through the model at positions inside
// the text moves every later field, which made the build quadratic; only the measured work
// below goes through the model.
fs::path manuscript() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / "refloom-bench-addin-manuscript.docx";
    pf::word::Application app;
    auto doc = app.add();
    app.undoRecord().startCustomRecord(u"build");
    const std::u16string sentence =
        u"The results of the trial were consistent with earlier reports on the same cohort. ";
    auto atEnd = [&] {
      auto r = doc->content();
      r->collapse(pf::word::Collapse::End);
      return r;
    };
    int cited = 0;
    for (int i = 0; i < kParagraphs; ++i) {
      atEnd()->insertAfter(sentence);
      if (cited < kCitations && i % 3 != 2) {
        const std::u16string code =
            u"OZ.CITE " + pf::utf8ToUtf16Replacing(StoreXML(std::vector<Citation>{cite(cited)}));
        auto f = atEnd()->addField(pf::word::FieldType::AddIn, code);
        f->result()->setText(u"(Quillfeather, 2001)");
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

void BM_ScanCitationList(benchmark::State& state) {
  Session s;
  auto doc = s.app.open(manuscript());
  auto model = IDocument::GetDocument(doc);
  for (auto _ : state) {
    if (model->GetDocState()->BuildCitationList() != 1 ||
        model->GetDocState()->m_citations.size() != kCitations)
      state.SkipWithError("wrong citation list");
  }
}
BENCHMARK(BM_ScanCitationList)->Unit(benchmark::kMillisecond);

// Each field gets a formatted text with an italic run and its data stored again.
void BM_WriteFormattedCitations(benchmark::State& state) {
  Session s;
  auto doc = s.app.open(manuscript());
  auto model = IDocument::GetDocument(doc);
  CStyledString shown(L"(Quillfeather et al., 2001)");
  shown.runs[0].length = 14;
  CStyleRunElement italic;
  italic.length = shown.GetLength() - 14;
  italic.face = kStyleItalic;
  shown.runs.Add(italic);
  for (auto _ : state) {
    // A formatting pass is one undo step, as the add-in's commands record it.
    const stUndoRecord undo(22992);
    int written = 0;
    for (auto c = model->GetFirstCitation(&IDocument::IsOZCitationField); c; c = c->Next()) {
      c->Update(true, shown, true, {cite(written)});
      ++written;
    }
    if (written != kCitations) state.SkipWithError("wrong number of citations");
  }
}
BENCHMARK(BM_WriteFormattedCitations)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
