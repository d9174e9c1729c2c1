#include "app/program/RefloomProgram.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/core/Services/LoadEngine.h"
#include "app/core/Window/OZApplication.h"
#include "app/core/Window/OZApplicationDelegate.h"
#include "app/library/CompressedLibrary.h"
#include "app/library/CompressedLibraryMaking.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/program/ApplicationAssembly.h"
#include "app/program/CommandLineImport.h"
#include "app/program/ReferenceTypeTableBackup.h"
#include "app/program/SampleLibrary.h"
#include "app/services/Spotlight/SpotlightSupport.h"
#include "app/styles/BibliographyWriter.h"
#include "foundation/Common/WorkingItems.h"
#include "pf/FourCC.h"
#include "pf/HeapPages.h"
#include "pf/NotificationCenter.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/Timer.h"
#include "pf/UserDefaults.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/ViewTreeDump.h"
#include "pf/ui/Window.h"

namespace Refloom {

namespace {

bool parseSeconds(const char* text, double& seconds) {
  if (!text || !*text) return false;
  char* end = nullptr;
  seconds = std::strtod(text, &end);
  return end && *end == '\0' && seconds >= 0 && seconds < 1e7;
}

// Loads the engine for a command that needs no application.
bool loadEngineAlone(std::ostream& out) {
  EngineRegistrations registrations;
  Ovalith::CBasePtr<IUIServicesCallback> callback(IUIServicesCallbackImp::CreateInstance(0));
  Ovalith::CBasePtr<IPrefsService> prefs(IPrefsServiceImp::CreateInstance());
  registrations.uiServicesCallback = callback.get();
  registrations.prefsService = prefs.get();
  registrations.parsePDFTaskFactory = &IParsePDFTaskImp::CreateObject;
  EngineLoadResult result = LoadEngine(registrations);
  if (result == EngineLoadResult::kLoaded || result == EngineLoadResult::kAlreadyLoaded)
    return true;
  out << "engine: unable to load (" << LastEngineLoadError() << ")\n";
  return false;
}

void reportOpenLibraries(std::ostream& out) {
  int libraries = 0;
  for (const auto& document : pf::DocumentController::shared().documents()) {
    auto* library = dynamic_cast<LibraryDocument*>(document.get());
    if (!library) continue;
    ++libraries;
    out << "  open: " << library->fileName().displayUtf8() << " (" << library->recordCount()
        << " references)\n";
  }
  out << "  libraries open after launch: " << libraries << std::endl;
}

// The rows of each library window's groups pane: set, group and count.
void dumpGroupsPanes(std::ostream& out) {
  for (const auto& document : pf::DocumentController::shared().documents()) {
    auto* library = dynamic_cast<LibraryDocument*>(document.get());
    if (!library || !library->groupsViewController()) continue;
    out << "groups pane of " << library->fileName().displayUtf8() << ":\n"
        << library->groupsViewController()->dumpRows();
  }
}

constexpr pf::FourCC kEventOpenDocuments = pf::fourcc("odoc");
constexpr pf::FourCC kSignature = pf::fourcc("RFLM");

// Another Refloom of this user runs already (it holds the signature): it opens
// the files, so that one program, not two, writes the user's libraries.
bool handFilesToRunningCopy(pf::ae::Manager& events, const std::vector<pf::String>& files) {
  pf::ae::Event open(pf::ae::kClassCore, kEventOpenDocuments,
                     pf::ae::Descriptor::fromSignature(kSignature));
  pf::ae::Descriptor list = pf::ae::Descriptor::list();
  for (const pf::String& file : files)
    if (const std::optional<std::string> utf8 = file.utf8())
      list.append(pf::ae::Descriptor::fromText(*utf8));
  open.putParam(pf::ae::kKeyDirectObject, std::move(list));
  pf::ae::Event reply;
  const pf::ae::Status sent = events.send(open, &reply, pf::ae::SendMode::WaitReply, 30);
  return sent == pf::ae::kNoErr && reply.errorNumber() == pf::ae::kNoErr;
}

// Opens what a second copy handed over, and says what is open then.
void acceptFilesFromOtherCopies(pf::ae::Manager& events, OZApplication& app, std::ostream& out) {
  events.installHandler(
      pf::ae::kClassCore, kEventOpenDocuments,
      [&app, &out](const pf::ae::Event& event, pf::ae::Event&) -> pf::ae::Status {
        std::vector<pf::String> files;
        if (const pf::ae::Descriptor* list = event.param(pf::ae::kKeyDirectObject)) {
          for (const pf::ae::Descriptor& item : list->items())
            if (auto text = item.toText())
              if (auto path = pf::String::fromUtf8(*text)) files.push_back(*path);
        }
        out << "  handed over by another copy: " << files.size() << " file(s)" << std::endl;
        if (!files.empty()) app.openFiles(files);
        pf::Runtime::current().mainRunLoop().perform([&out] { reportOpenLibraries(out); });
        return pf::ae::kNoErr;
      });
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  // The bibliography's options may come in any order; they are put together at the end.
  BibliographyOptions bibliography;
  std::optional<std::string> bibliographyLibrary;
  bool bibliographyOption = false;
  auto value = [&](int& i, const std::string& arg) -> const char* {
    if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
      cl.error = arg + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
    } else if (arg == "--quit-after-launch") {
      cl.quitAfterLaunch = true;
    } else if (arg == "--dump-windows") {
      cl.dumpWindows = true;
    } else if (arg == "--verbose") {
      cl.verbose = true;
    } else if (arg == "--updated") {
      // Said by the update that installed this copy and started it; the copy it replaced
      // is removed at launch either way.
    } else if (arg == "--headless") {
      cl.headless = true;
    } else if (arg == "--run-for") {
      double seconds = 0;
      if (i + 1 >= argc || !parseSeconds(argv[i + 1], seconds)) {
        cl.error = "--run-for needs a number of seconds";
        return cl;
      }
      cl.runFor = seconds;
      ++i;
    } else if (arg == "--make-sample-library") {
      if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
        cl.error = "--make-sample-library needs a path";
        return cl;
      }
      cl.makeSampleLibrary = argv[++i];
    } else if (arg == "--bibliography") {
      const char* v = value(i, arg);
      if (!v) return cl;
      bibliographyLibrary = v;
    } else if (arg == "--style" || arg == "--format" || arg == "--out" || arg == "--group") {
      const char* v = value(i, arg);
      if (!v) return cl;
      bibliographyOption = true;
      if (arg == "--style")
        bibliography.style = v;
      else if (arg == "--format")
        bibliography.format = v;
      else if (arg == "--out")
        bibliography.out = v;
      else
        bibliography.group = v;
    } else if (arg == "--import" || arg == "--filter") {
      if (i + 1 >= argc || !argv[i + 1] || !*argv[i + 1]) {
        cl.error = arg == "--import" ? "--import needs a file" : "--filter needs a filter's name";
        return cl;
      }
      (arg == "--import" ? cl.importFile.emplace() : cl.importFilter) = argv[++i];
    } else if (arg == "--desktop-search") {
      const std::string choice = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
      if (choice != "always" && choice != "ask" && choice != "never") {
        cl.error = "--desktop-search needs always, ask or never";
        return cl;
      }
      cl.desktopSearch = choice == "always" ? "0" : choice == "ask" ? "2" : "1";
      ++i;
    } else if (arg == "--duplicates") {
      const std::string choice = i + 1 < argc && argv[i + 1] ? argv[i + 1] : "";
      if (choice != "0" && choice != "1" && choice != "2") {
        cl.error = "--duplicates needs 0 (import), 1 (leave out) or 2 (into a second library)";
        return cl;
      }
      cl.importDuplicates = choice[0] - '0';
      ++i;
    } else if (arg.rfind("--", 0) == 0) {
      cl.error = "unknown option " + arg;
      return cl;
    } else {
      cl.files.push_back(arg);
    }
  }
  if (bibliographyLibrary) {
    bibliography.library = *bibliographyLibrary;
    cl.bibliography = bibliography;
    if (!BibliographyWriter::FormatNamed(bibliography.format) &&
        !RecordExportFormatNamed(bibliography.format))
      cl.error = "--format takes text, rtf, html, ris or bibtex";
    else if (!cl.files.empty())
      cl.error = "--bibliography takes one library";
  } else if (bibliographyOption) {
    cl.error = "--style, --format, --out and --group go with --bibliography";
  }
  if (!cl.importFile && (!cl.importFilter.empty() || cl.importDuplicates != 0 || cl.verbose))
    cl.error = "--filter, --duplicates and --verbose go with --import";
  else if (cl.importFile && cl.files.size() != 1)
    cl.error = "--import needs the library to import into";
  return cl;
}

void PrintUsage(std::ostream& out) {
  out << "usage: refloom [--headless] [--quit-after-launch] [--run-for SECONDS] [--dump-windows]\n"
         "               [FILE...]\n"
         "       refloom --make-sample-library PATH\n"
         "       refloom --bibliography LIBRARY [--style NAME]\n"
         "               [--format text|rtf|html|ris|bibtex]\n"
         "               [--out FILE] [--group NAME]\n"
         "       refloom --import FILE [--filter NAME] [--duplicates 0|1|2] [--verbose] LIBRARY\n"
         "       refloom --desktop-search always|ask|never\n"
         "With a display (DISPLAY or WAYLAND_DISPLAY) the windows are shown; --headless or no\n"
         "display runs without one: alerts take their default button, panels are cancelled.\n"
         "SIGTERM quits as the Quit command does.\n"
         "--dump-windows prints each window's views with their frames once launch is done.\n"
         "--bibliography writes every reference of the library (or of the first group of\n"
         "that name) formatted in the style (else the current one), sorted as the style\n"
         "sorts its bibliography, to the file (else the standard output); ris and bibtex\n"
         "write the references' fields for other programs instead.\n"
         "--verbose says where an import's time went: reading, parsing, storing, indexing.\n"
         "--desktop-search chooses whether the libraries you open keep a file per reference\n"
         "where the desktop's search finds them: always, after asking, or never (the default).\n"
         "--updated says that an update installed this copy and started it.\n";
}

namespace {

// The process's memory and defaults for what the command line asks: a command-line job
// needs the user defaults and the engine, not the windows' parts.
void prepareProcess(const CommandLine& commandLine, bool job) {
  if (job) {
    // A bibliography fills its memory once, mostly with small blocks: in large pages where
    // the system gives them, 10,000 references take 2,000 page faults, not 19,000.
    if (commandLine.bibliography) (void)pf::preferLargeHeapPages(std::size_t{256} << 20);
    // An import parses, encodes and indexes part after part on short-lived threads: with
    // their freed blocks given back and a heap per thread, half its page faults were the
    // same memory taken again (140,000 for 100,000 RIS records; 55,000 kept). It reads
    // the next part while it stores one and word-indexes beside, so some thirty threads
    // allocate at once on fifteen cores. On four heaps for eight cores they waited for
    // each other's locks long enough to lose what reading beside storing gains (5.3 s
    // against 4.2 s for 100,000 RIS records); on eight for fifteen the storing thread
    // still queued behind them (48,000 switches against 12,000 on sixteen, 0.3 to 0.5 s
    // longer). Two heaps a core, then, but no more than sixteen: each keeps free room.
    if (commandLine.importFile)
      pf::keepFreedHeap(
          static_cast<int>(std::clamp(2 * std::thread::hardware_concurrency(), 2u, 16u)));
    (void)ApplicationUserDefaults();
  } else {
    AssembleApplication();
  }
  (void)RegisterApplicationDefaults();
  if (!job) InitRecordListHelpers();
}

int makeSampleLibraryAt(const std::filesystem::path& path, std::ostream& out) {
  if (!loadEngineAlone(out)) return 1;
  std::string error;
  // The engine reads a name that is not UTF-8 as another: it would make another file.
  if (!pf::String::fromUtf8(path.native())) {
    out << "sample library: the path \"" << pf::utf8Replacing(path.native())
        << "\" is not valid UTF-8\n";
    return 1;
  }
  const int stored = MakeSampleLibrary(std::filesystem::absolute(path), error);
  if (stored < 0) {
    out << "sample library: " << error << "\n";
    return 1;
  }
  out << "sample library: " << std::filesystem::absolute(path).string() << " with " << stored
      << " references\n";
  return 0;
}

// The choice of the desktop's search, kept where the Preferences keep it; a running Refloom
// reads it at the next library it opens.
int setDesktopSearch(const std::string& choice, std::ostream& out) {
  pf::UserDefaults& defaults = ApplicationUserDefaults();
  const auto stored = defaults.setString(kSupportSpotlightPreference, choice);
  const auto saved = stored ? defaults.synchronize() : stored;
  if (!saved) {
    out << "refloom: the choice is not kept: " << saved.message << "\n";
    return 1;
  }
  out << (choice == "0" ? "desktop search: every library you open takes part and is kept current\n"
          : choice == "2" ? "desktop search: each library you open asks whether it takes part\n"
                          : "desktop search: libraries you open do not take part\n");
  return 0;
}

// A command-line job: a bibliography, a sample library, an import or a setting.
int runJob(const CommandLine& commandLine, std::ostream& out, std::ostream& errors) {
  if (commandLine.desktopSearch) return setDesktopSearch(*commandLine.desktopSearch, out);
  if (commandLine.bibliography) {
    if (!loadEngineAlone(errors)) return 1;
    return WriteLibraryBibliography(*commandLine.bibliography, out, errors);
  }
  if (commandLine.makeSampleLibrary)
    return makeSampleLibraryAt(std::filesystem::path(*commandLine.makeSampleLibrary), out);
  if (!loadEngineAlone(out)) return 1;
  return ImportIntoLibrary(std::filesystem::absolute(*commandLine.importFile),
                           commandLine.importFilter, commandLine.importDuplicates,
                           std::filesystem::absolute(commandLine.files.front()), out,
                           commandLine.verbose);
}

// The files named on the command line, as the application opens them.
std::vector<pf::String> filesToOpen(const CommandLine& commandLine, std::ostream& errors) {
  std::vector<pf::String> files;
  for (const std::string& f : commandLine.files) {
    if (auto s = pf::String::fromUtf8(std::filesystem::absolute(f).string())) {
      files.push_back(*s);
    } else {
      // Said, not passed over: the name cannot be shown or opened as it is.
      errors << "refloom: the file name \"" << pf::utf8Replacing(f)
             << "\" is not valid UTF-8; the file is not opened" << std::endl;
    }
  }
  return files;
}

// Makes this process the user's one running copy; true when another copy answers and has
// taken the files instead.
bool handedToRunningCopy(pf::ae::Manager& events, const std::vector<pf::String>& files,
                         std::ostream& out) {
  const pf::ae::Status registered = events.registerApplication(kApplicationDomain, kSignature);
  if (registered != 0)
    out << "  events: this process is not reachable by other programs (" << registered << ")\n";
  if (registered == 0 && !events.holdsSignature()) {
    if (handFilesToRunningCopy(events, files)) {
      out << "Refloom is running already: " << files.size() << " file(s) handed to it" << std::endl;
      return true;
    }
    out << "  events: the running Refloom does not answer; this one goes on" << std::endl;
  } else if (registered == 0) {
    // What runs killed part way left in this user's temporary folder: the one
    // running copy clears it at its launch, unless another process works there.
    (void)RemoveLeftTemporaryItems();
  }
  return false;
}

// The first turn after launch: say what is open; a quit waits one more turn, so that
// what launch queued (failure alerts) is shown first. A run of some seconds counts
// them from here: a slow launch must not use them up before anything is said.
void afterLaunch(const CommandLine& commandLine, pf::RunLoop& loop, OZApplication& app,
                 pf::Ref<pf::Timer>& timer, std::ostream& out) {
  const bool quitAfterLaunch = commandLine.quitAfterLaunch;
  const bool dumpWindows = commandLine.dumpWindows;
  const std::optional<double> runFor = commandLine.runFor;
  loop.perform([&out, &loop, &app, &timer, quitAfterLaunch, dumpWindows, runFor] {
    if (app.isTerminated()) return;
    reportOpenLibraries(out);
    if (dumpWindows) {
      for (pf::Window* window : app.orderedWindows())
        out << pf::dumpWindow(*window);
      dumpGroupsPanes(out);
    }
    if (quitAfterLaunch) loop.perform([&app] { app.terminate(nullptr); });
    if (runFor)
      timer = pf::Timer::scheduled(*runFor, false, [&app](pf::Timer&) { app.terminate(nullptr); });
  });
}

// The application with its windows, until it quits.
int runApplication(const CommandLine& commandLine, pf::Runtime& runtime, std::ostream& out,
                   std::ostream& errors, const DisplayOpener& openDisplay) {
  // Opened before the application is made, so that every window and question of the
  // launch is on the screen; closed after the application has quit.
  const std::shared_ptr<void> display = openDisplay ? openDisplay(runtime) : nullptr;
  ApplicationSetup setup = MakeApplication();
  OZApplication& app = *setup.application;
  setup.delegate->setReporter(
      [&out](const std::string& line) { out << "  " << line << std::endl; });

  // One line for each library window as it opens: its heading and what it shows.
  auto windowReporter = pf::make<pf::Object>();
  pf::NotificationCenter::defaultCenter().addObserver(
      windowReporter.get(), LibraryDocument::kWindowDidOpenNotification, pf::Value(),
      [&out](const pf::Notification& n) {
        auto document = n.object().objectValue();
        auto* library = dynamic_cast<LibraryDocument*>(document.get());
        if (!library) return;
        out << "  window: " << library->libraryTitle().displayUtf8() << " ("
            << library->shownRecordCount() << " references shown)" << std::endl;
      });

  const std::vector<pf::String> files = filesToOpen(commandLine, errors);
  pf::ae::Manager& events = pf::ae::Manager::shared();
  if (handedToRunningCopy(events, files, out)) {
    app.setDelegate(nullptr);
    return 0;
  }
  acceptFilesFromOtherCopies(events, app, out);
  app.openFiles(files);
  app.handleTerminationSignals();

  pf::Ref<pf::Timer> timer;
  afterLaunch(commandLine, runtime.mainRunLoop(), app, timer, out);

  out << "Refloom 20" << std::endl;
  (void)app.run();
  if (timer) timer->invalidate();
  (void)events.removeHandler(pf::ae::kClassCore, kEventOpenDocuments);
  const int status = setup.delegate->engineFailed() ? 1 : 0;
  out << (app.isTerminated() ? "Refloom quit\n" : "Refloom stopped: nothing left to do\n");
  app.setDelegate(nullptr);
  pf::NotificationCenter::defaultCenter().removeObserver(windowReporter.get());
  return status;
}

}  // namespace

int RunRefloom(const CommandLine& commandLine, std::ostream& out, std::ostream& errors,
               const DisplayOpener& openDisplay) {
  if (!commandLine.error.empty()) {
    out << "refloom: " << commandLine.error << "\n";
    PrintUsage(out);
    return 2;
  }
  if (commandLine.help) {
    PrintUsage(out);
    return 0;
  }

  pf::Runtime runtime;
  (void)BackUpReferenceTypeTable();
  const bool job = commandLine.bibliography || commandLine.makeSampleLibrary ||
                   commandLine.importFile || commandLine.desktopSearch;
  prepareProcess(commandLine, job);
  if (job) return runJob(commandLine, out, errors);
  return runApplication(commandLine, runtime, out, errors, openDisplay);
}

}  // namespace Refloom
