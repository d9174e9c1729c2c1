// Format Bibliography end to end through both processes: a 300-page manuscript with 2,000
// temporary citations of 500 references, the word-processor stand-in running the add-in's
// command against the program with the library open. Each run starts wordhost on the
// unformatted file and ends when the formatted one is saved: every temporary citation is
// resolved over the link, the citation list goes to the program, which formats it, and the
// result is written into the document. Goal: under 3 s.
//
// The same with 20,000 temporary citations in 3,000 pages, which must stay linear in time and
// bounded in memory: wordhost's own peak memory is printed beside the time, with what it comes
// to a citation. Goal: a few KB a citation above the empty program's.
//
// And the 2,000-citation manuscript damaged as real files are: 500 field begins that nothing
// closes, each with its code and no separator or end, among the paragraphs. Goal: as quick as
// the whole manuscript, a second or two.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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
#include "platform/word/src/Package.h"

namespace {

namespace fs = std::filesystem;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;
namespace Store = OZ::Store;

constexpr int kReferences = 500;
// Ten paragraphs a page, two of three with a citation.
struct Manuscript {
  const char* file;
  int paragraphs;
  int citations;
  int broken = 0;  // field begins that nothing closes
};
constexpr Manuscript kPaper{"Manuscript.docx", 3000, 2000};
constexpr Manuscript kBook{"Book.docx", 30000, 20000};
constexpr Manuscript kDamaged{"Damaged.docx", 3000, 2000, 500};
// Where a broken begin goes in the text; the saved part is rewritten to put one there.
constexpr char kBrokenMark[] = "BROKENBEGINHERE";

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
  pid_t program = -1;
};

void WriteManuscript(const std::vector<GeneratedReference>& refs, const Manuscript& m) {
  const int broken = m.broken;
  const fs::path path = folder() / m.file;
  std::ofstream(path).close();
  pf::word::Application app;
  auto doc = app.open(path);
  std::u16string text;
  const std::u16string sentence =
      u"The results of the trial were consistent with earlier reports on the same cohort. ";
  int cited = 0;
  for (int i = 0; i < m.paragraphs; ++i) {
    text += sentence;
    if (cited < m.citations && i % 3 != 2) {
      const int n = cited % kReferences;
      const GeneratedReference& g = refs[static_cast<std::size_t>(n)];
      text += Utf16(L"{" + Surname(g) + L", " + g.year + L" #" + std::to_wstring(n + 1) + L"}");
      ++cited;
    }
    if (broken > 0 && i % (m.paragraphs / broken) == 1)
      text += std::u16string(kBrokenMark, kBrokenMark + sizeof kBrokenMark - 1);
    text += sentence + sentence + u"\r";
  }
  doc->content()->setText(text);
  doc->saveAs(path);
  if (broken == 0) return;
  // Each mark becomes a begin with its code, closing the run it was in and opening another
  // for the rest of the text.
  auto pkg = pf::word::detail::Package::read(path, nullptr);
  if (!pkg) std::abort();
  const std::string part = pkg->mainPart();
  std::string xml = *pkg->bytes(part);
  int made = 0;
  for (std::size_t at = xml.find(kBrokenMark); at != std::string::npos;
       at = xml.find(kBrokenMark, at)) {
    const std::string begin =
        "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
        "xml:space=\"preserve\"> REF _Ref" +
        std::to_string(100000 + made) +
        " \\h </w:instrText></w:r><w:r><w:t xml:space=\"preserve\">";
    xml.replace(at, sizeof kBrokenMark - 1, begin);
    at += begin.size();
    ++made;
  }
  if (made != broken) std::abort();
  pkg->setBytes(part, std::move(xml));
  if (!pkg->write(path, nullptr)) std::abort();
}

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
    WriteManuscript(refs, kPaper);
    WriteManuscript(refs, kBook);
    WriteManuscript(refs, kDamaged);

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

struct HostRun {
  double seconds = 0;
  long peakKB = 0;  // wordhost's peak resident memory
  bool ok = false;
};

// A process's own peak resident memory (VmHWM), 0 when it cannot be read.
long PeakOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Waits for a child that asked to be traced, letting its signals through, and reads its peak
// memory as it exits. The rusage of a child would not do: its peak counts the size this
// process had when it forked, which the generated documents make large.
bool WaitTraced(pid_t child, long& peakKB) {
  int status = 0;
  // The stop after exec.
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return false;
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0 ||
      ::ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0)
    return false;
  for (;;) {
    if (::waitpid(child, &status, 0) != child) return false;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
    if (WIFSIGNALED(status)) return false;
    long signal = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
      peakKB = PeakOf(child);  // stopped before its memory goes
    else
      signal = WSTOPSIG(status);
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(signal));
  }
}

// wordhost formats the manuscript and saves it as out; its own time and peak memory.
HostRun RunWordhost(const Setup& s, const fs::path& manuscript, const fs::path& out,
                    const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args = {WORDHOST_PROGRAM, manuscript.string(), "--addin",
                                   PENWISE_BUNDLE};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--save", out.string()});
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("HOME", s.home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (s.home / "run").c_str(), 1);
    const int log =
        ::open((folder() / "wordhost.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(log, 1);
    ::dup2(log, 2);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  HostRun run;
  if (child < 0) return run;
  run.ok = WaitTraced(child, run.peakKB) && run.peakKB > 0;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// Format Bibliography on the manuscript; the check that each run did its work: no temporary
// citation is left.
void FormatBibliography(benchmark::State& state, const Manuscript& m) {
  Setup& s = Prepare();
  const fs::path out = folder() / (std::string("Formatted-") + m.file);
  double seconds = 0;
  long peakKB = 0;
  for (auto _ : state) {
    const HostRun run = RunWordhost(s, folder() / m.file, out, {"--run", "Format Bibliography"});
    if (!run.ok) return state.SkipWithError("wordhost failed");
    seconds += run.seconds;
    peakKB = std::max(peakKB, run.peakKB);
  }
  pf::word::Application app;
  const std::u16string text = app.open(out)->content()->text();
  if (text.find(u'{') != std::u16string::npos) state.SkipWithError("citations left unformatted");
  // The broken begins are kept as they were, and every field the command wrote is whole.
  const auto saved = pf::word::detail::Package::read(out, nullptr);
  const std::string& xml = *saved->bytes(saved->mainPart());
  auto count = [&xml](std::string_view what) {
    std::ptrdiff_t n = 0;
    for (std::size_t at = xml.find(what); at != std::string::npos; at = xml.find(what, at + 1))
      ++n;
    return n;
  };
  if (count("w:fldCharType=\"begin\"") - count("w:fldCharType=\"end\"") != m.broken)
    state.SkipWithError("the saved document's field begins are not the ones it had");
  // What the program takes by itself (wordhost with the add-in and an empty document), for
  // the memory a citation costs.
  static const long idleKB = [&] {
    const fs::path empty = folder() / "Empty.docx";
    std::ofstream(empty).close();
    return RunWordhost(s, empty, folder() / "Empty-saved.docx").peakKB;
  }();
  const double each = seconds / static_cast<double>(state.iterations());
  std::printf(
      "Format Bibliography, %d temporary citations of %d references, %d pages, %d field "
      "begins nothing closes: %.2f s, "
      "wordhost's peak %.0f MB (%.1f KB a citation above the empty program's %.0f MB)\n",
      m.citations, kReferences, m.paragraphs / 10, m.broken, each,
      static_cast<double>(peakKB) / 1024, static_cast<double>(peakKB - idleKB) / m.citations,
      static_cast<double>(idleKB) / 1024);
}

// Goal: under 3 s.
void BM_FormatBibliographyEndToEnd(benchmark::State& state) {
  FormatBibliography(state, kPaper);
}
BENCHMARK(BM_FormatBibliographyEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// Goal: linear, ten times the 2,000 citations' time at most, and a few KB a citation.
void BM_FormatBibliographyTwentyThousand(benchmark::State& state) {
  FormatBibliography(state, kBook);
}
BENCHMARK(BM_FormatBibliographyTwentyThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

// Goal: about the whole manuscript's time, a second or two.
void BM_FormatBibliographyAmongBrokenFieldBegins(benchmark::State& state) {
  FormatBibliography(state, kDamaged);
}
BENCHMARK(BM_FormatBibliographyAmongBrokenFieldBegins)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
