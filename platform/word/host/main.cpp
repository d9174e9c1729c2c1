// wordhost: the word processor stand-in. It opens documents, loads an add-in bundle, runs
// ribbon commands given on its command line or in a script, answers the add-in's dialogs
// from a script, and with --serve runs the event loop as the application with the word
// processor's signature until it is asked to quit. With no commands and nothing to save
// (started with a document, as a desktop opens one) it serves too.
//
//   wordhost [FILE.docx]... [--addin BUNDLE] [--run CONTROL[:TEXT]]... [--call "ENTRY ARGUMENT"]...
//            [--caret-after TEXT] [--script FILE] [--answers FILE] [--serve] [--save OUT.docx]
//            [--host-version VERSION]
//   wordhost --help [--addin BUNDLE]
//
// A control is named by its id or its label; TEXT is what the user types for the command (a
// search, a note). A script holds one command a line: "run CONTROL", "caret after TEXT",
// "select INDEX CONTROL" (a drop-down
// item), "call ENTRY ARGUMENT" (an entry point the add-in exports, run by name), "open
// FILE", "save FILE", and the typing commands of Typing.h ("caret at N", "type TEXT",
// "backspace N", "pause SECONDS", "keystroke SECONDS"). A serving host is reachable on the event
// link from its start, so that answers to what the add-in asked while loading reach it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Find.h"
#include "pf/word/Host.h"
#include "pf/word/Range.h"
#include "pf/word/Selection.h"
#include "platform/word/host/ScriptedAnswers.h"
#include "platform/word/host/Typing.h"
#include "platform/word/host/WordScript.h"

namespace ae = pf::ae;

namespace {

int gStopPipe[2] = {-1, -1};

void onTerm(int) {
  char b = 1;
  ssize_t n = ::write(gStopPipe[1], &b, 1);
  (void)n;
}

std::deque<std::string> readLines(const std::string& path, bool* ok) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  *ok = static_cast<bool>(in);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  }
  return lines;
}

const char kUsage[] =
    "usage: wordhost [FILE.docx]... [--addin BUNDLE] [--run CONTROL[:TEXT]]... "
    "[--call \"ENTRY ARGUMENT\"]...\n"
    "                [--caret-after TEXT] [--script FILE] [--answers FILE] [--serve] "
    "[--save OUT.docx]\n"
    "                [--host-version VERSION] [--startup-folder FOLDER]\n"
    "       wordhost --help [--addin BUNDLE]\n"
    "       wordhost --version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The help: the options, the forms of a script and of the answers, and with an add-in, its
// commands by the labels of their buttons (those of the reference source in use).
int help(pf::word::Host* host) {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "  FILE.docx            open the document (the last one opened is active)\n"
      "  --addin BUNDLE       load the add-in bundle (a folder with NAME.so and Resources);\n"
      "                       without it, the add-in of the startup folder\n"
      "  --startup-folder F   the startup folder (else ~/.local/share/wordhost/Startup),\n"
      "                       whose first NAME.bundle, by name, is the add-in at start\n"
      "  --run CONTROL[:TEXT] press a ribbon control, named by its label or id; TEXT is what\n"
      "                       the user types into the command's dialog (a search, a note)\n"
      "  --call \"ENTRY ARG\"   run an entry point the add-in exports, by name\n"
      "  --caret-after TEXT   put the insertion point after the first TEXT of the main text\n"
      "  --script FILE        run the commands of FILE, one a line: run CONTROL[:TEXT],\n"
      "                       caret after TEXT, select INDEX CONTROL, call ENTRY ARG,\n"
      "                       open FILE, save FILE, caret at N, type TEXT, backspace N,\n"
      "                       pause SECONDS, keystroke SECONDS\n"
      "  --answers FILE       answer the add-in's questions from FILE, one answer a line:\n"
      "                         a response code: 1001 OK, 1002 Cancel, 2000+N the Nth row\n"
      "                         of a search's list, 3000+N selects that row (the dialog\n"
      "                         shows its preview and asks again); an alert's buttons\n"
      "                         1000, 1001, 1002 from the first\n"
      "                         button TITLE: the button with that title (\"button No\")\n"
      "                         file PATH, cancel: an open or save panel's answer\n"
      "                         what the person does in a dialog, a step a line:\n"
      "                           click NAME, check NAME, uncheck NAME, type NAME TEXT,\n"
      "                           set NAME TEXT, select NAME ROWS, double-click NAME ROW,\n"
      "                           choose NAME ITEM, tab TITLE, menu NAME ROW ITEM,\n"
      "                           header NAME COLUMN, drag NAME ROWS to NAME ROW [above],\n"
      "                           recent N, key KEYS, show NAME, screenshot PATH\n"
      "                         (a control by its name or title, rows from 1); a line\n"
      "                         \"dialog NAME\" begins the steps of the dialog of that\n"
      "                         name, which come before those of the dialogs it opens\n"
      "                         no line left: the question's default\n"
      "                       lines beginning with # are skipped; each question and its\n"
      "                       answer is printed as \"asked ... -> ANSWER\", each step as\n"
      "                       \"step ...\"; a step that fails closes its dialog and makes\n"
      "                       wordhost end with status 1. With a display (DISPLAY set) the\n"
      "                       add-in's dialogs are drawn there, and the steps' clicks and\n"
      "                       typing go through it; without --answers the person answers\n"
      "  --serve              run as the word processor until asked to quit (the default\n"
      "                       with documents and nothing to run or save)\n"
      "  --save OUT.docx      save the active document when the commands have run\n"
      "  --host-version V     the version the host reports to the add-in (its bundle\n"
      "                       version; 16.0 unless given, none when empty)\n"
      "  --version            print the word processor's version and exit\n",
      stdout);
  if (host == nullptr) {
    std::fputs("\nWith --addin BUNDLE the add-in's commands are listed too.\n", stdout);
    return 0;
  }
  // The label of the definition is the one --run finds.
  std::fputs("\nThe add-in's commands (--run LABEL, or its id):\n", stdout);
  for (const pf::word::Host::Control& c : host->controls()) {
    if (c.callbacks.count("onAction") == 0 || !host->visible(c.id)) continue;
    const std::string label =
        c.label.empty() ? pf::String(host->label(c.id)).utf8().value_or("") : c.label;
    std::printf("  %-34s %s\n", label.c_str(), c.id.c_str());
  }
  return 0;
}

struct Options {
  std::vector<std::string> files;
  std::string addin;
  std::vector<std::string> commands;  // script lines, --run ones first
  std::string answers;
  std::string save;
  bool serve = false;
  bool help = false;
  std::optional<std::string> hostVersion;  // as given; empty for none
  std::string startupFolder;               // empty: the user's
  bool version = false;
};

// The options of the command line, with the script's lines after the --run and --call ones;
// 0 when they are good, else the exit status.
int parseOptions(int argc, char** argv, Options& o) {
  std::vector<std::string> runs;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--addin" || a == "--run" || a == "--call" || a == "--script" || a == "--answers" ||
        a == "--save" || a == "--caret-after" || a == "--host-version" || a == "--startup-folder") {
      const char* v = value();
      if (!v) return usage();
      if (a == "--addin")
        o.addin = v;
      else if (a == "--run")
        runs.push_back(std::string("run ") + v);
      else if (a == "--caret-after")
        runs.push_back(std::string("caret after ") + v);
      else if (a == "--call")
        runs.push_back(std::string("call ") + v);
      else if (a == "--script")
        script = v;
      else if (a == "--answers")
        o.answers = v;
      else if (a == "--host-version")
        o.hostVersion = v;
      else if (a == "--startup-folder")
        o.startupFolder = v;
      else
        o.save = v;
    } else if (a == "--serve") {
      o.serve = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      o.files.push_back(a);
    }
  }
  o.commands.assign(runs.begin(), runs.end());
  if (runs.empty() && script.empty() && o.save.empty()) o.serve = true;
  if (!script.empty()) {
    bool ok = false;
    auto lines = readLines(script, &ok);
    if (!ok) {
      std::fprintf(stderr, "wordhost: cannot read %s\n", script.c_str());
      return 1;
    }
    o.commands.insert(o.commands.end(), lines.begin(), lines.end());
  }
  return 0;
}

// One line of a script; the reason when it failed, empty when it ran.
std::string runCommand(pf::word::Application& app, pf::word::Host& host, TypingPlayer& typing,
                       const std::string& line) {
  if (TypingPlayer::handles(line)) {
    std::string error;
    const auto step = TypingPlayer::parse(line, &error);
    return step ? typing.play(*step) : error;
  }
  std::istringstream words(line);
  std::string verb, arg;
  words >> verb;
  std::getline(words >> std::ws, arg);
  std::string error;
  try {
    if (verb == "run") {
      // "CONTROL:TEXT" gives the command the text the user would type into its dialog.
      std::string control = arg, text;
      if (host.control(arg) == nullptr) {
        if (const std::size_t colon = arg.find(':'); colon != std::string::npos) {
          control = arg.substr(0, colon);
          text = arg.substr(colon + 1);
        }
      }
      if (!host.press(control, text, &error)) return error;
      // The typed text is not echoed: it may be a password typed into a sign-in dialog.
      std::printf("ran %s\n", control.c_str());
    } else if (verb == "select") {
      std::istringstream parts(arg);
      int index = 0;
      std::string control;
      parts >> index >> control;
      if (!host.press(control, &error, static_cast<short>(index))) return error;
      std::printf("selected %d of %s\n", index, control.c_str());
    } else if (verb == "call") {
      const std::size_t space = arg.find(' ');
      const std::string entry = arg.substr(0, space);
      const std::string argument = space == std::string::npos ? "" : arg.substr(space + 1);
      if (!host.runEntryPoint(entry, argument, &error)) return error;
      std::printf("called %s\n", entry.c_str());
    } else if (verb == "caret") {
      // "caret after TEXT" puts the insertion point after the first TEXT of the main text.
      auto doc = app.activeDocument();
      auto selection = app.selection();
      auto range = doc->content();
      if (arg.rfind("after ", 0) != 0) return "caret takes: after TEXT";
      auto text = pf::String::fromUtf8(arg.substr(6));
      auto find = range->find();
      find->setText(text ? text->units() : std::u16string());
      find->setMatchCase(true);
      if (!find->execute()) return "no " + arg.substr(6) + " in the document";
      selection->setRange(range->end(), range->end());
      std::printf("caret at %d\n", static_cast<int>(range->end()));
    } else if (verb == "open") {
      app.open(arg);
      std::printf("opened %s\n", arg.c_str());
    } else if (verb == "save") {
      app.activeDocument()->saveAs(arg);
      std::printf("saved %s\n", arg.c_str());
    } else {
      return "unknown script command: " + line;
    }
  } catch (const pf::word::com::Error& e) {
    return e.what();
  }
  return {};
}

std::string ascii(const std::u16string& s) {
  std::string out;
  for (char16_t c : s)
    out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// Runs the event loop as the word processor until a quit event or SIGTERM.
int serve(pf::Runtime& rt, pf::word::Application& app) {
  auto& manager = ae::Manager::shared();
  auto& loop = rt.mainRunLoop();
  if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = onTerm;
  ::sigaction(SIGTERM, &sa, nullptr);
  loop.addDescriptor(gStopPipe[0], POLLIN, [&loop](short) { loop.stop(); });
  WordScript vb(app);
  // The word processor's do-script event: the direct parameter is the script's text.
  manager.installHandler(pf::fourcc("MSWD"), pf::fourcc("dovb"),
                         [&vb](const ae::Event& event, ae::Event& reply) -> ae::Status {
                           const ae::Descriptor* d = event.param(ae::kKeyDirectObject);
                           auto text = d ? d->toText() : std::nullopt;
                           if (!text) return ae::kErrDescNotFound;
                           const std::string why = vb.run(*text);
                           std::printf("script %s\n", why.empty() ? "ran" : why.c_str());
                           std::printf("documents %s\n", vb.documentNames().c_str());
                           std::fflush(stdout);
                           if (!why.empty()) {
                             reply.putParam(ae::kKeyErrorString, ae::Descriptor::fromText(why));
                             return ae::kErrEventNotHandled;
                           }
                           return ae::kNoErr;
                         });
  // For tests and diagnostics: the open documents with their templates, one a line, and
  // how often the program was brought to the front.
  int activations = 0;
  manager.installHandler(pf::fourcc("misc"), pf::fourcc("actv"),
                         [&activations](const ae::Event&, ae::Event&) -> ae::Status {
                           ++activations;
                           return ae::kNoErr;
                         });
  manager.installHandler(pf::fourcc("WDHS"), pf::fourcc("DOCS"),
                         [&app, &activations](const ae::Event&, ae::Event& reply) -> ae::Status {
                           std::string list;
                           for (int i = 1; i <= app.documentCount(); ++i) {
                             auto d = app.document(i);
                             list += ascii(d->name()) + "\t" + ascii(d->attachedTemplateName()) +
                                     "\t" + ascii(d->content()->text()) + "\n";
                           }
                           reply.putParam(ae::kKeyDirectObject, ae::Descriptor::fromText(list));
                           reply.putParam(pf::fourcc("actv"),
                                          ae::Descriptor::fromLong(activations));
                           return ae::kNoErr;
                         });
  manager.installHandler(ae::kClassCore, ae::kEventQuit, [&loop](const ae::Event&, ae::Event&) {
    loop.stop();
    return ae::kNoErr;
  });
  std::printf("ready %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  loop.run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int bad = parseOptions(argc, argv, o)) return bad;
  if (o.version) {
    std::printf("%s\n", ascii(pf::word::Application::kVersion).c_str());
    return 0;
  }
  // As the word processor does at its start: the add-in installed in its startup folder.
  if (o.addin.empty()) {
    const auto folder = o.startupFolder.empty() ? pf::word::Host::startupFolder()
                                                : std::filesystem::path(o.startupFolder);
    if (const auto found = pf::word::Host::startupAddin(folder)) o.addin = found->string();
  }
  if (o.help && o.addin.empty()) return help(nullptr);

  pf::Runtime rt;
  std::deque<std::string> answerLines;
  if (!o.answers.empty()) {
    bool ok = false;
    answerLines = readLines(o.answers, &ok);
    if (!ok) {
      std::fprintf(stderr, "wordhost: cannot read %s\n", o.answers.c_str());
      return 1;
    }
  }
  auto answers = std::make_shared<ScriptedAnswers>(std::move(answerLines), !o.answers.empty());
  (void)rt.setService<pf::UserAgent>(answers);

  // A host with an add-in is reachable too: the application answers some of its calls with
  // events of their own.
  if (!o.help && (o.serve || !o.addin.empty()) &&
      ae::Manager::shared().registerApplication("com.microsoft.Word", pf::fourcc("MSWD")) !=
          ae::kNoErr) {
    std::fprintf(stderr, "wordhost: cannot register with the event link\n");
    return 1;
  }

  pf::word::Application app;
  pf::word::Host host(rt, app);
  if (o.hostVersion) host.setBundleVersion(o.hostVersion->empty() ? std::nullopt : o.hostVersion);
  int status = 0;
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "wordhost: %s\n", why.c_str());
    status = 1;
  };
  for (const auto& f : o.files) {
    try {
      app.open(f);
      std::printf("opened %s\n", f.c_str());
    } catch (const pf::word::com::Error& e) {
      fail(e.what());
      return status;
    }
  }
  if (!o.addin.empty()) {
    std::string error;
    if (!host.loadAddin(o.addin, 0, &error)) {
      fail("cannot load " + o.addin + ": " + error);
      return status;
    }
    if (o.help) {
      const int shown = help(&host);
      host.unloadAddin();
      return shown;
    }
    std::printf("loaded %s\n", o.addin.c_str());
  }
  TypingPlayer typing(rt, app);
  for (const auto& line : o.commands) {
    const std::string why = runCommand(app, host, typing, line);
    if (!why.empty()) {
      fail(why);
      break;
    }
  }
  if (o.serve && status == 0) status = serve(rt, app);

  if (!o.save.empty() && status == 0) {
    try {
      app.activeDocument()->saveAs(o.save);
      std::printf("saved %s\n", o.save.c_str());
    } catch (const pf::word::com::Error& e) {
      fail(e.what());
    }
  }
  host.unloadAddin();
  if (answers->failures() > 0 && status == 0) {
    std::fprintf(stderr, "wordhost: %d of the script's steps or dialogs went wrong\n",
                 answers->failures());
    status = 1;
  }
  std::fflush(stdout);
  return status;
}
