/*
 * Turns the command line into one run of the installer and an exit status. Parsing does not stop
 * the program itself: it leaves a message in the result, and the run looks at that before doing
 * anything else. The run then sets up the runtime, the display or the prepared answers, the
 * windows' nibs, context help and the platform operations, and hands the same controller and
 * operations either to the wizard or to the application installer. What those objects report at
 * the end decides the exit status.
 */
#include "installer/src/InstallerProgram.h"

#include <deque>
#include <fstream>
#include <ostream>

#include "Coreshelf/OZHelpContext.h"
#include "installer/src/InstallerAnswers.h"
#include "installer/src/PlatformOps.h"
#include "installer/src/RefloomInstaller.h"
#include "installer/src/ecController.h"
#include "pf/KnownFolder.h"
#include "pf/Runtime.h"
#include "pf/String.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace {

// Context help reaches the installer's windows through the application.
class InstallerHelpAccess : public OZHelpWindowAccess {
 public:
  pf::Object* keyWindow() override { return pf::Application::shared().keyWindow(); }
  pf::Object* mainWindow() override { return pf::Application::shared().mainWindow(); }
  pf::Object* windowController(pf::Object& window) override {
    // Help hands its windows over as plain objects, so the cast is checked: anything that is not a
    // pf::Window has no controller here and an empty title below.
    auto* w = dynamic_cast<pf::Window*>(&window);
    return w ? w->windowController() : nullptr;
  }
  std::string title(pf::Object& window) override {
    auto* w = dynamic_cast<pf::Window*>(&window);
    return w ? w->title().utf8().value_or("") : std::string();
  }
};

// Appends to lines and is false when the file cannot be opened. Empty lines are kept, because in
// the answers file an empty line is itself an answer, the default one.
bool readInstallerLines(const std::string& path, std::deque<std::string>& lines) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    // A file with CR LF line ends would otherwise leave a carriage return on each step or answer,
    // and an empty line would no longer count as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A comment line has its # in the first column; with a blank before it the line is kept as a
    // step or an answer.
    if (!line.empty() && line[0] == '#') continue;
    lines.push_back(line);
  }
  return true;
}

}  // namespace

// A problem is left as text in error, and a later one replaces an earlier one. A missing value or
// an unknown argument ends the loop; a second mode does not.
InstallerCommandLine ParseInstallerCommandLine(int argc, const char* const* argv) {
  InstallerCommandLine cl;
  // --install is mode 0, so the presence of a mode must be tested on the optional and not on its
  // number.
  const std::pair<const char*, int> modes[] = {{"--install", 0},
                                               {"--auto", ecController::kModeAutomatic},
                                               {"--customize", ecController::kModeCustomize},
                                               {"--addin", ecController::kModeAddinOnly},
                                               {"--patch", ecController::kModePatch}};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i onto the value, so that the loop's own step goes past both: with --root at 1 and its
    // folder at 2, parsing goes on at 3. At the end of the arguments i stays where it is.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    bool known = false;
    for (const auto& [name, mode] : modes)
      if (a == name) {
        // Naming the same mode twice is refused as well.
        if (cl.mode) cl.error = "choose one of --install, --auto, --customize, --addin, --patch";
        cl.mode = mode;
        known = true;
      }
    if (known) continue;
    if (a == "--headless") {
      cl.headless = true;
    } else if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--root" || a == "--resources" || a == "--script" || a == "--answers" ||
               a == "--elevate-with") {
      const std::optional<std::string> v = value();
      if (!v || v->empty()) {
        cl.error = a + " needs a value";
        break;
      }
      // The last branch is --elevate-with. "none" gives an empty list, which starts the helper
      // directly; any other value is one program path, so a blank in it does not separate
      // arguments.
      if (a == "--root")
        cl.root = *v;
      else if (a == "--resources")
        cl.resources = *v;
      else if (a == "--script")
        cl.script = *v;
      else if (a == "--answers")
        cl.answers = *v;
      else
        cl.elevate = *v == "none" ? std::vector<std::string>{} : std::vector<std::string>{*v};
    } else {
      cl.error = "unknown argument: " + a;
      break;
    }
  }
  // Looked at last, so that an earlier message is kept. The default "/" passes.
  if (cl.error.empty() && !cl.root.empty() && cl.root[0] != '/')
    cl.error = "--root needs a full path";
  return cl;
}

// Takes its stream from the caller, since the text goes to out for --help and to errors for a bad
// command line. Its list of exit statuses has to follow what RunInstaller returns.
void PrintInstallerUsage(std::ostream& out) {
  out << "usage: refloom-installer [--install | --auto | --customize | --addin | --patch]\n"
         "                         [--headless] [--root DIR] [--resources DIR]\n"
         "                         [--script FILE] [--answers FILE] [--elevate-with PROGRAM]\n"
         "\n"
         "Without a mode, installs the program from the installer's archive into\n"
         "~/Applications/Refloom 20. The modes open the wizard: --install the initial\n"
         "install, --auto the same without the component page, --customize the change of\n"
         "the installed components, --addin the word processor's add-in alone, --patch the\n"
         "update of installed copies.\n"
         "\n"
         "  --headless         no windows: the pages are turned by the steps of --script (a\n"
         "                     button's title, \"check NAME\", \"uncheck NAME\", \"row N\"),\n"
         "                     else by Next; questions are answered from --answers (a\n"
         "                     response code, \"button TITLE\", \"file PATH\"), else by their\n"
         "                     default button\n"
         "  --root DIR         install the system-wide components under DIR instead of /\n"
         "  --resources DIR    the installer's rules, scripts and patch from DIR\n"
         "  --elevate-with P   the program that grants administrator rights (pkexec; \"none\"\n"
         "                     runs the administrator steps as the user)\n"
         "\n"
         "The log is ~/.local/state/refloom/Refloom 20 Stub Install.log. Exit status: 0 done,\n"
         "1 a step failed, 2 a bad command line, 3 cancelled, 4 no window.\n";
}

int RunInstaller(const InstallerCommandLine& commandLine, std::ostream& out, std::ostream& errors,
                 const InstallerDisplayOpener& opener) {
  // Comes before help: --help together with an unknown argument prints the usage to errors and
  // ends with 2.
  if (!commandLine.error.empty()) {
    errors << "refloom-installer: " << commandLine.error << "\n";
    PrintInstallerUsage(errors);
    return 2;
  }
  if (commandLine.help) {
    PrintInstallerUsage(out);
    return 0;
  }
  std::deque<std::string> steps, answers;
  // Both files are read even if a display is opened later, so an unreadable one ends the run with
  // 2 before anything is set up.
  if (!commandLine.script.empty() && !readInstallerLines(commandLine.script, steps)) {
    errors << "refloom-installer: cannot read " << commandLine.script << "\n";
    return 2;
  }
  if (!commandLine.answers.empty() && !readInstallerLines(commandLine.answers, answers)) {
    errors << "refloom-installer: cannot read " << commandLine.answers << "\n";
    return 2;
  }

  // Made before the display, which the opener builds on it, and so destroyed after it.
  pf::Runtime runtime;
  // Null both for --headless and when the opener gives nothing, which is why the code below tests
  // display and not the flag. The pointer keeps the display alive until this function returns.
  const std::shared_ptr<void> display = opener && !commandLine.headless ? opener(runtime) : nullptr;
  if (!display)
    (void)runtime.setService<pf::UserAgent>(std::make_shared<InstallerAnswers>(answers, out));
  ecController::registerNibs(pf::NibRegistry::shared());
  RefloomInstaller::registerNibs(pf::NibRegistry::shared());
  (void)OZHelpContext::init();
  OZHelpContext::shared().setWindowAccess(std::make_shared<InstallerHelpAccess>());

  SystemPlatformOps::Options options;
  options.root = commandLine.root;
  options.elevate = commandLine.elevate;
  SystemPlatformOps ops(options);
  ecController::Folders folders = ecController::programFolders();
  if (!commandLine.resources.empty()) folders.custResourceDir = commandLine.resources;
  // Copied before folders is moved into the controller. --resources changes the custResourceDir
  // alone, so the application installer still gets the program's own folder.
  const std::filesystem::path appResources = folders.appResourceDir;
  auto controller = pf::make<ecController>(ops, std::move(folders));
  if (!display) {
    controller->setLogEcho([&out](const std::string& line) { out << "  " << line << "\n"; });
    // The callbacks hold out and steps by reference; steps is declared before the controller and
    // therefore outlives this function's hold on it.
    controller->setHeadlessSteps([&steps]() -> std::optional<std::string> {
      // No step left, or no script at all, gives nullopt, and the wizard then goes on by Next.
      if (steps.empty()) return std::nullopt;
      std::string step = steps.front();
      steps.pop_front();
      return step;
    });
  }

  int status = 0;
  // Tests whether a mode was given, so --install with its 0 comes here too.
  if (commandLine.mode) {
    const std::int32_t result = controller->showCustomizerFromMenu(*commandLine.mode);
    // The order ranks the outcomes: a missing window comes first, and a stop message gives 1 even
    // if the wizard also counts as cancelled.
    if (result == ecController::kResultNoWindow) {
      errors << "refloom-installer: the wizard's window cannot be made\n";
      status = 4;
    } else if (controller->stopMessage()) {
      errors << "refloom-installer: " << *controller->stopMessage() << "\n";
      status = 1;
    } else if (controller->cancelled()) {
      status = 3;
    }
    out << "wizard ended: " << result << std::endl;
  } else {
    auto installer = pf::make<RefloomInstaller>(*controller, ops, appResources);
    const long code = installer->run();
    // A failure outranks the code, so a failed run that returned 1 ends with 1 and not with the 3
    // of a cancelled one.
    if (installer->failure()) {
      errors << "refloom-installer: " << *installer->failure() << "\n";
      status = 1;
    } else if (code == 1) {
      status = 3;
    }
    out << "installer ended: " << code
        << (installer->launched() ? " (the program was started)" : "") << std::endl;
  }
  // Reached from both branches once the outcome is printed; the earlier returns happen before
  // there is a controller.
  controller->dethenticate();
  return status;
}
