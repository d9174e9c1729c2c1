// A script's round trip: find by author in a library of 100,000 references open in a
// running headless Refloom, sent over the per-user socket as refloom-script sends it and
// answered with the identifiers found; and the same through a whole refloom-script
// process, as a shell script pays for it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/ProgramRun.h"
#include "bench/common/ReferenceGenerator.h"
#include "bench/common/RunFolder.h"
#include "formats/requests/ProgramLink.h"
#include "formats/requests/RequestCodes.h"
#include "formats/requests/ScriptCommandLine.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"

// Times one find command against a program that is already running. main prepares the run's
// folders and environment first, because the program inherits them when the first benchmark starts
// it. That start imports the generated library, spawns the program and keeps its process id in a
// static until exit. One benchmark then sends a ready-made event from this process, the other runs
// the client once per iteration.
extern char** environ;

namespace fs = std::filesystem;
using refloom::bench::GeneratedReference;
using refloom::bench::ReferenceGenerator;

namespace {

constexpr std::size_t kReferences = 100000;

std::string utf8(const std::wstring& text) {
  return pf::wideToUtf8Replacing(text);
}

const fs::path& folder() {
  return refloom::bench::runFolder("script");
}

// The library, imported from a generated RIS file by the program itself.
fs::path makeLibrary() {
  const fs::path ris = folder() / "references.ris";
  {
    // The inner block ends before the import starts, so the stream is closed and the file fully
    // written when the program reads it.
    std::ofstream out(ris, std::ios::binary);
    ReferenceGenerator gen(20, ReferenceGenerator::Names::Many);
    for (std::size_t i = 0; i < kReferences; ++i) {
      const GeneratedReference r = gen.make(i);
      out << "TY  - JOUR\n";
      std::size_t start = 0;
      // Names are separated by carriage returns and get an AU line each. For names of 5 and 6
      // characters (size 12), start goes 0, 6, 13 and the loop ends. An empty author text writes
      // no AU line.
      while (start < r.authors.size()) {
        std::size_t end = r.authors.find(L'\r', start);
        if (end == std::wstring::npos) end = r.authors.size();
        out << "AU  - " << utf8(r.authors.substr(start, end - start)) << "\n";
        start = end + 1;
      }
      out << "TI  - " << utf8(r.title) << "\nT2  - " << utf8(r.journal) << "\nPY  - "
          << utf8(r.year) << "\nVL  - " << utf8(r.volume) << "\nER  - \n\n";
    }
  }
  const fs::path library = folder() / "Scripted.ozk";
  const auto run = refloom::bench::runProgram(
      {REFLOOM_PROGRAM, "--import", ris.string(), library.string()},
      {"HOME=" + (folder() / "home").string(), "PATH=/usr/bin:/bin"}, false);
  if (!run.ok) std::fprintf(stderr, "the library could not be made\n");
  return library;
}

// The first author's surname of a reference the library holds.
std::string someSurname() {
  // The seed and name set must stay the same as in makeLibrary, or the surname may not occur in
  // the library. An author text beginning "Smith, Jane" gives "Smith"; a name without a comma is
  // taken whole.
  const GeneratedReference r = ReferenceGenerator(20, ReferenceGenerator::Names::Many).make(4242);
  std::wstring first = r.authors.substr(0, r.authors.find(L'\r'));
  return utf8(first.substr(0, first.find(L',')));
}

struct RunningProgram {
  pid_t pid = 0;
  ~RunningProgram() {
    // Zero means that the spawn failed. The check matters because kill with pid 0 would signal
    // this process's whole group.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    (void)::waitpid(pid, &status, 0);
  }
};

RunningProgram& program() {
  static RunningProgram running = [] {
    RunningProgram p;
    const fs::path library = makeLibrary();
    std::vector<std::string> args{REFLOOM_PROGRAM, "--headless", library.string()};
    // These pointers go into the strings of args, so args must not change until the spawn has
    // returned.
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&p.pid, argv[0], &files, nullptr, argv.data(), environ) != 0) p.pid = 0;
    posix_spawn_file_actions_destroy(&files);
    return p;
  }();
  return running;
}

// The find event as refloom-script makes it.
pf::ae::Event findEvent() {
  std::string why;
  return *Requests::BuildScriptEvent(
      *Requests::FindScriptCommand("find"), {someSurname(), "--field", "Author"},
      pf::ae::Descriptor::fromSignature(Requests::kApplicationSignature), {}, why);
}

// True only when the event was sent, the reply carries no error and its direct object is a list.
// The count is stored before the list check, so callers must test the result as well as found.
bool answered(pf::ae::Manager& events, const pf::ae::Event& event, std::size_t* found) {
  pf::ae::Event reply;
  if (Requests::SendToRefloom(events, event, reply, 60) != 0 || reply.errorNumber() != 0)
    return false;
  const pf::ae::Descriptor* result = reply.param(pf::ae::kKeyDirectObject);
  if (found && result) *found = result->count();
  return result && result->isList();
}

void BM_FindByAuthorRoundTrip(benchmark::State& state) {
  if (program().pid <= 0) {
    state.SkipWithError("the program did not start");
    return;
  }
  pf::Runtime runtime;
  pf::ae::Manager& events = pf::ae::Manager::shared();
  const pf::ae::Event event = findEvent();
  // The program answers once its library is open.
  std::size_t found = 0;
  // Up to 600 tries with 200 ms between them, so 120 s of pauses besides the calls' own time. An
  // empty list counts as not ready.
  for (int i = 0; i < 600 && !(answered(events, event, &found) && found > 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (found == 0) {
    state.SkipWithError("no answer with records");
    return;
  }
  for (auto _ : state) {
    if (!answered(events, event, nullptr)) state.SkipWithError("no answer");
  }
  state.counters["found"] = static_cast<double>(found);
}

void BM_FindByAuthorThroughTheClient(benchmark::State& state) {
  if (program().pid <= 0) {
    state.SkipWithError("the program did not start");
    return;
  }
  // Copied after main has set HOME and XDG_RUNTIME_DIR, so the client looks for the program in the
  // run's own folders.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (auto _ : state) {
    const auto run = refloom::bench::runProgram(
        {REFLOOM_SCRIPT, "--no-launch", "find", someSurname(), "--field", "Author"}, environment,
        false);
    if (!run.ok) state.SkipWithError("refloom-script failed");
    state.SetIterationTime(run.seconds);
  }
}

// Registered first, so its wait for the library is over before the client benchmark, which has no
// wait, begins.
BENCHMARK(BM_FindByAuthorRoundTrip)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FindByAuthorThroughTheClient)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The program and this process meet in a runtime folder and home of the run's own.
  const fs::path run = folder();
  fs::create_directories(run / "home");
  fs::create_directories(run / "runtime");
  // The XDG specification wants the runtime folder open to its owner alone.
  fs::permissions(run / "runtime", fs::perms::owner_all);
  ::setenv("HOME", (run / "home").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (run / "runtime").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
