// Format Bibliography end to end through both processes: a 300-page manuscript with 2,000
// temporary citations of 500 references, the word-processor stand-in running the add-in's
// command against the program with the library open. Each run starts wordhost on the
// unformatted file and ends when the formatted one is saved: every temporary citation is
// resolved over the link, the citation list goes to the program, which formats it, and the
// result is written into the document. Goal: under 3 s.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/ReferenceGenerator.h"
#include "bench/common/RunFolder.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "pf/AppPreferences.h"
#include "pf/String.h"
#include "pf/word/Application.h"
#include "pf/word/Document.h"
#include "pf/word/Range.h"

namespace {

namespace fs = std::filesystem;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;
namespace Store = OZ::Store;

constexpr int kReferences = 500;
constexpr int kParagraphs = 3000;  // ten a page
constexpr int kCitations = 2000;

const fs::path& folder() {
  return refloom::bench::runFolder("word-commands");
}

std::u16string Utf16(const std::wstring& s) {
  std::u16string out;
  for (wchar_t c : s)
    out.push_back(static_cast<char16_t>(c));
  return out;
}

std::wstring Surname(const GeneratedReference& g) {
  const std::wstring first = g.authors.substr(0, g.authors.find(L'\r'));
  return first.substr(0, first.find(L','));
}

Store::RecordData ToRecord(const GeneratedReference& g) {
  Store::RecordData r;
  r.refType = g.refType;
  r.setField(Store::Fields::kAuthor, Store::StyledText(g.authors));
  r.setField(Store::Fields::kYear, Store::StyledText(g.year));
  r.setField(Store::Fields::kTitle, Store::StyledText(g.title));
  if (g.refType == 17) {
    r.setField(Store::Fields::kSecondaryTitle, Store::StyledText(g.journal));
    r.setField(Store::Fields::kVolume, Store::StyledText(g.volume));
    r.setField(Store::Fields::kPages, Store::StyledText(g.pages));
  }
  return r;
}

struct Setup {
  fs::path home;
  fs::path manuscript;
  pid_t program = -1;
};

Setup& Prepare() {
  static Setup s = [] {
    Setup made;
    made.home = folder() / "home";
    fs::create_directories(made.home / ".config/Refloom");
    fs::create_directories(made.home / "run");
    const std::vector<GeneratedReference> refs = ReferenceGenerator().make(0, kReferences);
    const fs::path library = made.home / "Manuscript.ozk";
    {
      std::unique_ptr<Store::Library> lib;
      if (!Store::Library::create(library, {}, lib)) std::abort();
      std::vector<Store::RecordData> batch;
      for (const GeneratedReference& g : refs)
        batch.push_back(ToRecord(g));
      if (!lib->records().importRecords(batch, nullptr)) std::abort();
    }
    // The program opens the library at launch.
    pf::AppPreferences prefs(made.home / ".config/Refloom");
    const char* domain = "com.PellhamOvalith.Refloom";
    if (!prefs.writeAppValue("prefLibraryActionSelected", pf::Value(1), domain) ||
        !prefs.writeAppValue("DefaultLibraries",
                             pf::Value(pf::Value::Array{pf::Value(library.string())}), domain))
      std::abort();
    // The manuscript: 2,000 temporary citations spread over 3,000 paragraphs.
    made.manuscript = folder() / "Manuscript.docx";
    std::ofstream(made.manuscript).close();
    pf::word::Application app;
    auto doc = app.open(made.manuscript);
    std::u16string text;
    const std::u16string sentence =
        u"The results of the trial were consistent with earlier reports on the same cohort. ";
    int cited = 0;
    for (int i = 0; i < kParagraphs; ++i) {
      text += sentence;
      if (cited < kCitations && i % 3 != 2) {
        const int n = cited % kReferences;
        const GeneratedReference& g = refs[static_cast<std::size_t>(n)];
        text += Utf16(L"{" + Surname(g) + L", " + g.year + L" #" + std::to_wstring(n + 1) + L"}");
        ++cited;
      }
      text += sentence + sentence + u"\r";
    }
    doc->content()->setText(text);
    doc->saveAs(made.manuscript);

    made.program = ::fork();
    if (made.program == 0) {
      ::setenv("HOME", made.home.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (made.home / "run").c_str(), 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(REFLOOM_PROGRAM, REFLOOM_PROGRAM, "--run-for", "900", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::sleep(3);  // the library opens at launch
    std::atexit([] {
      if (Prepare().program > 0) {
        ::kill(Prepare().program, SIGTERM);
        ::waitpid(Prepare().program, nullptr, 0);
      }
    });
    return made;
  }();
  return s;
}

void BM_FormatBibliographyEndToEnd(benchmark::State& state) {
  Setup& s = Prepare();
  const fs::path out = folder() / "Formatted.docx";
  const std::string command =
      "HOME='" + s.home.string() + "' XDG_RUNTIME_DIR='" + (s.home / "run").string() +
      "' '" WORDHOST_PROGRAM "' '" + s.manuscript.string() +
      "' --addin '" PENWISE_BUNDLE "' --run 'Format Bibliography' --save '" + out.string() +
      "' >'" + (folder() / "wordhost.log").string() + "' 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("wordhost failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The check that the run did its work: no temporary citation is left.
  pf::word::Application app;
  const std::u16string text = app.open(out)->content()->text();
  if (text.find(u'{') != std::u16string::npos) state.SkipWithError("citations left unformatted");
  const double each = seconds / static_cast<double>(state.iterations());
  std::printf(
      "Format Bibliography, %d temporary citations of %d references, 300 pages: %.2f s "
      "(goal < 3 s)\n",
      kCitations, kReferences, each);
}
BENCHMARK(BM_FormatBibliographyEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
