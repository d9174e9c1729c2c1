// refloom-service: the Services of the desktop, for a keyboard shortcut or a terminal. It
// finds references for a text and adds the chosen one's citation after the text, gives the
// citations of the references selected in the front library, or has Refloom scan an RTF
// paper; the text comes from the command line, the clipboard or the standard input, and the
// answer goes to the standard output or the clipboard.

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/papers/RtfReader.h"
#include "formats/requests/ProgramLink.h"
#include "formats/requests/RequestCodes.h"
#include "formats/requests/ServiceValues.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"
#include "pf/ae/Manager.h"

namespace {

namespace fs = std::filesystem;
namespace S = Requests::Services;
using pf::ae::Descriptor;
using pf::ae::Event;

constexpr const char* kServiceBundleIdentifier = "com.PellhamOvalith.RefloomService";
constexpr double kLaunchWait = 60;

// The clipboard through the desktop's own tools: wl-clipboard under Wayland, xclip under X.
std::optional<std::string> ReadClipboard(const char* type) {
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  const std::string command = wayland ? std::string("wl-paste --no-newline --type ") + type
                                      : std::string("xclip -o -selection clipboard -t ") + type;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    text.append(chunk, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return text;
}

bool WriteClipboard(const std::string& text) {
  const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
  FILE* pipe =
      ::popen(wayland ? "wl-copy 2>/dev/null" : "xclip -i -selection clipboard 2>/dev/null", "w");
  if (!pipe) return false;
  std::fwrite(text.data(), 1, text.size(), pipe);
  return ::pclose(pipe) == 0;
}

// With no terminal to ask on (a keyboard shortcut runs the program), the desktop's dialogs
// through zenity, when there is a display and zenity.
bool DialogsAvailable() {
  if (::isatty(2) || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) return false;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t from = 0; from <= folders.size();) {
    const std::size_t to = std::min(folders.find(':', from), folders.size());
    const fs::path candidate = fs::path(folders.substr(from, to - from)) / "zenity";
    if (to > from && ::access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// Runs zenity with the arguments (no shell between) and answers its standard output, or
// nothing when it was cancelled or could not run.
std::optional<std::string> RunDialog(const std::vector<std::string>& arguments) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  std::vector<std::string> all{"zenity"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  for (std::string& a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char chunk[1024];
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// The Services provider: its requests to Refloom and its answers to the user.
class OZService {
 public:
  explicit OZService(bool clipboard) : m_clipboard(clipboard) {}

  // Sends a request with a text (its NUL included) under the keyword; true when it was sent
  // and, with a reply asked for, answered.
  bool doMessageToOZ_class_ID_reply_keyWord(const std::optional<std::string>& text,
                                            pf::FourCC eventClass, pf::FourCC eventID, Event* reply,
                                            pf::FourCC keyword) {
    Event event(eventClass, eventID, Descriptor::fromSignature(Requests::kApplicationSignature));
    if (text) event.putParam(keyword, Requests::ServiceText(*text, true));
    const pf::ae::Status sent =
        reply ? Requests::SendToRefloom(events(), event, *reply, pf::ae::kDefaultTimeout)
              : events().send(event, nullptr, pf::ae::SendMode::NoReply);
    return sent == pf::ae::kNoErr;
  }

  bool isRefloomRunning() const { return Requests::IsRefloomRunning(); }

  // Starts Refloom when it is not running (or, with bringForward, with its windows).
  bool launchOZ(bool bringForward) {
    if (!bringForward && isRefloomRunning()) return true;
    std::string why;
    return Requests::LaunchRefloom(false, kLaunchWait, why);
  }

  // Whether Refloom serves requests now: a library open, no question waiting for the user.
  bool getOZStatus() {
    Event reply;
    if (!doMessageToOZ_class_ID_reply_keyWord(std::nullopt, Requests::kServicesClass, S::kStatus,
                                              &reply, 0)) {
      showError("Can't determine Refloom status.");
      return false;
    }
    const std::optional<bool> status = Requests::ReadServiceBool(reply.param(S::kKeyStatus));
    if (status && *status) return true;
    const std::optional<std::string> why = Requests::ReadServiceText(reply.param(S::kKeyMessage));
    showError(status && why ? *why : "Can't determine Refloom status.");
    return false;
  }

  void showError(const std::string& message) { showError_justOK(message, false); }
  // On a terminal the message; without one, an alert, whose "Launch Refloom" button (unless
  // OK only) brings Refloom forward.
  void showError_justOK(const std::string& message, bool justOK) {
    std::cerr << "refloom-service: " << message << "\n";
    m_failed = true;
    if (!DialogsAvailable()) return;
    if (justOK) {
      (void)RunDialog({"--error", "--title=Refloom", "--text=" + message});
    } else if (RunDialog({"--question", "--title=Refloom", "--text=" + message,
                          "--ok-label=Launch Refloom", "--cancel-label=OK"})) {
      (void)launchOZ(true);
    }
  }

  // The found records, one a line; the chosen one's citation, or nothing. On a terminal
  // "?N" shows a record's description first, as the results window's details do.
  std::optional<std::string> doResultWindow(std::int64_t count,
                                            std::optional<std::int64_t> choice) {
    OZResultsController results(*this);
    results.setInitialData(count);
    std::vector<std::string> rows;
    for (std::int64_t row = 0; row < count; ++row)
      rows.push_back(results.rowText(row));
    for (std::size_t row = 0; row < rows.size(); ++row)
      std::cerr << row + 1 << ". " << rows[row] << "\n";
    if (!choice && !::isatty(0) && DialogsAvailable()) {
      std::vector<std::string> list{
          "--list",           "--title=Refloom",    "--text=Choose a reference",
          "--column=#",       "--column=Reference", "--hide-column=1",
          "--print-column=1", "--width=720",        "--height=420"};
      for (std::size_t row = 0; row < rows.size(); ++row) {
        list.push_back(std::to_string(row + 1));
        list.push_back(rows[row]);
      }
      if (const std::optional<std::string> picked = RunDialog(list); picked && !picked->empty())
        choice = std::atoll(picked->c_str()) - 1;
    } else if (!choice && ::isatty(0)) {
      for (std::string line;;) {
        std::cerr << "Reference number, ?number for its details (Enter to cancel): " << std::flush;
        if (!std::getline(std::cin, line) || line.empty()) break;
        if (line[0] == '?') {
          const std::int64_t row = std::atoll(line.c_str() + 1) - 1;
          if (row >= 0 && row < count)
            std::cerr << results.geRecDict(row)["LIBRARY_NAME"] << "\n"
                      << results.geRecDescription(row) << "\n";
          continue;
        }
        choice = std::atoll(line.c_str()) - 1;
        break;
      }
    }
    if (!choice || *choice < 0 || *choice >= count) return std::nullopt;
    results.selectedRow = *choice;
    return results.geResult();
  }

  // Find: the text, then the chosen record's temporary citation right after it.
  int doFindService_userData_error(const std::optional<std::string>& text,
                                   std::optional<std::int64_t> choice) {
    if (!text || text->empty()) {
      showError("Pasteboard does not contain a string.");
      return 1;
    }
    if (!launchOZ(false)) {
      showError("Could Not Launch Refloom.");
      return 1;
    }
    if (!getOZStatus()) return 1;  // "Could Not Establish Communications with Refloom."
    Event reply;
    if (!doMessageToOZ_class_ID_reply_keyWord(*text, Requests::kServicesClass, S::kFind, &reply,
                                              S::kKeyText)) {
      showError("Could not connect to Refloom");
      return 1;
    }
    const std::optional<std::int64_t> count = Requests::ReadServiceLong(reply.param(S::kKeyCite));
    if (!count || *count <= 0) {
      showError_justOK("No matching records were found.", true);
      return 1;
    }
    const std::optional<std::string> cite = doResultWindow(*count, choice);
    if (!cite) return 0;  // cancelled: nothing changes
    return answer(*text + *cite);
  }

  // Insert: the citations of the references selected in the front library.
  int doInsertService_userData_error() {
    if (!getOZStatus()) return 1;
    Event reply;
    if (!doMessageToOZ_class_ID_reply_keyWord(std::nullopt, Requests::kServicesClass,
                                              S::kCiteSelected, &reply, 0))
      return 1;
    const Descriptor* cite = reply.param(S::kKeyCite);
    if (!cite || cite->bytes().size() <= 2) {
      showError("There are no references selected in the frontmost Refloom library.");
      return 1;
    }
    const std::optional<std::string> text = Requests::ReadServiceText(cite);
    if (!text) {
      showError("Could not get citation data.");
      return 1;
    }
    return answer(*text);
  }

  // Scan: the RTF into a file of this user's alone, Refloom's scan window on it; the file
  // goes once the window has closed.
  int doScanService_userData_error(const std::optional<std::string>& rtf) {
    if (!rtf || rtf->rfind("{\\rtf", 0) != 0) {
      showError("Pasteboard doesn't contain RTF.");
      return 1;
    }
    const std::optional<fs::path> file = scanFile();
    if (!file) return 1;
    {
      std::ofstream out(*file, std::ios::binary | std::ios::trunc);
      out << *rtf;
      if (!out.flush()) return 1;
    }
    ::chmod(file->c_str(), 0600);
    if (!launchOZ(false) || !getOZStatus()) {
      handleScanComplete(*file);
      return 1;
    }
    // Reachable, so that Refloom can say when the scan is over.
    if (events().registerApplication(kServiceBundleIdentifier, 0) != 0) return 1;
    bool complete = false;
    events().installHandler(Requests::kServicesClass, S::kScanComplete,
                            [&complete](const Event&, Event&) {
                              complete = true;
                              return pf::ae::kNoErr;
                            });
    Event reply;
    if (!doMessageToOZ_class_ID_reply_keyWord(file->string(), Requests::kServicesClass, S::kScan,
                                              &reply, S::kKeyPath) ||
        reply.errorNumber() != 0) {
      handleScanComplete(*file);
      showError("Refloom could not scan the paper.");
      return 1;
    }
    std::cerr << "refloom-service: the paper is open in Refloom's scan window\n";
    pf::RunLoop& loop = pf::Runtime::current().mainRunLoop();
    while (!complete && Requests::IsRefloomRunning())
      (void)loop.runOnce(pf::RunLoop::Default, 1.0, true);
    handleScanComplete(*file);
    return 0;
  }

  void handleScanComplete(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
  }

  // Replaces an XML entity the pasteboard's text may carry.
  static void preProcessXML(std::string& text) {
    for (std::size_t at = text.find("&apos;"); at != std::string::npos;
         at = text.find("&apos;", at))
      text.replace(at, 6, "'");
  }

  bool failed() const { return m_failed; }

 private:
  // The rows of the found records, each fetched once, as the results window fetches them.
  class OZResultsController {
   public:
    explicit OZResultsController(OZService& service) : m_service(service) {}
    void setInitialData(std::int64_t count) {
      masterCount = count;
      references.clear();
      selectedRow.reset();
    }

    // A row's "AUTHOR", "YEAR", "TITLE" and "LIBRARY_NAME"; a key the reply lacks is left out.
    std::map<std::string, std::string> geRecDict(std::int64_t row) {
      if (auto kept = references.find(row); kept != references.end()) return kept->second;
      std::map<std::string, std::string> dictionary;
      Event reply;
      if (row < 0 || !send(S::kRowOfFound, row, reply)) return dictionary;
      for (const auto& [key, name] : {std::pair{S::kKeyAuthor, "AUTHOR"},
                                      {S::kKeyYear, "YEAR"},
                                      {S::kKeyTitle, "TITLE"},
                                      {S::kKeyLibrary, "LIBRARY_NAME"}})
        if (const Descriptor* value = reply.param(key)) {
          const std::optional<std::string> text = Requests::ReadServiceText(value);
          dictionary[name] = text && pf::utf8ToWide(*text).has_value() ? *text : std::string();
        }
      return references[row] = dictionary;
    }

    // The record's description (RecF's RTF) as text.
    std::string geRecDescription(std::int64_t row) {
      Event reply;
      if (!send(S::kRecordOfFound, row, reply)) return {};
      const std::optional<std::string> rtf = Requests::ReadServiceText(reply.param(S::kKeyCite));
      const std::optional<CStyledString> styled = rtf ? ReadRtf(*rtf) : std::nullopt;
      if (!styled) return {};
      std::wstring text = styled->text;
      std::replace(text.begin(), text.end(), L'\r', L'\n');
      return pf::wideToUtf8Replacing(text);
    }

    // The chosen row's temporary citation; nothing without a choice or an answer.
    std::optional<std::string> geResult() {
      Event reply;
      if (!selectedRow || !send(S::kCiteFound, *selectedRow, reply)) return std::nullopt;
      const std::optional<std::string> cite = Requests::ReadServiceText(reply.param(S::kKeyCite));
      if (!cite || !pf::utf8ToWide(*cite).has_value()) return std::nullopt;
      return cite;
    }

    std::string rowText(std::int64_t row) {
      std::map<std::string, std::string> dictionary = geRecDict(row);
      return dictionary["AUTHOR"] + " (" + dictionary["YEAR"] + ") " + dictionary["TITLE"] +
             " \u2014 " + dictionary["LIBRARY_NAME"];
    }

    std::int64_t masterCount = 0;
    std::map<std::int64_t, std::map<std::string, std::string>> references;
    std::optional<std::int64_t> selectedRow;

   private:
    bool send(pf::FourCC id, std::int64_t row, Event& reply) {
      Event request(Requests::kServicesClass, id,
                    Descriptor::fromSignature(Requests::kApplicationSignature));
      request.putParam(S::kKeyIndex, Requests::ServiceLong(row));
      return Requests::SendToRefloom(m_service.events(), request, reply, pf::ae::kDefaultTimeout) ==
                 pf::ae::kNoErr &&
             reply.errorNumber() == 0;
    }

    OZService& m_service;
  };

  std::optional<fs::path> scanFile() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const fs::path base = runtime && *runtime ? fs::path(runtime) : fs::temp_directory_path();
    const fs::path folder = base / "RTFScanService";
    std::error_code ec;
    if (!fs::is_directory(folder, ec) && ::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      return std::nullopt;
    ::chmod(folder.c_str(), 0700);
    return folder / "RTFScanData.rtf";
  }

  int answer(const std::string& text) {
    if (m_clipboard) return WriteClipboard(text) ? 0 : 1;
    std::cout << text << std::flush;
    return 0;
  }

  pf::ae::Manager& events() { return pf::ae::Manager::shared(); }

  bool m_clipboard;
  bool m_failed = false;
};

void Usage(std::ostream& out) {
  out << "usage: refloom-service find [TEXT] [--choose N] [--clipboard]\n"
         "       refloom-service insert [--clipboard]\n"
         "       refloom-service scan [RTF-FILE] [--clipboard]\n"
         "find: the references of the open libraries that hold the text, one a line; the\n"
         "  one chosen (N, from 1, or asked for on a terminal) gives the text followed by its\n"
         "  temporary citation. insert: the citations of the references selected in Refloom's\n"
         "  front library. scan: Refloom's scan window on the RTF paper, until it closes.\n"
         "The text comes from the command line, else the clipboard with --clipboard, else the\n"
         "standard input; with --clipboard the answer goes onto the clipboard.\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool clipboard = false;
  std::optional<std::int64_t> choice;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--clipboard") {
      clipboard = true;
    } else if (args[i] == "--choose" && i + 1 < args.size()) {
      choice = std::atoll(args[++i].c_str()) - 1;
    } else if (args[i] == "--help" || args[i] == "-h") {
      Usage(std::cout);
      return 0;
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.empty()) {
    Usage(std::cerr);
    return 2;
  }
  const std::string verb = rest.front();
  auto input = [&](const char* type) -> std::optional<std::string> {
    if (rest.size() > 1) {
      if (verb != "scan") return rest[1];
      std::ifstream in(rest[1], std::ios::binary);
      if (!in) return std::nullopt;
      return std::string(std::istreambuf_iterator<char>(in), {});
    }
    if (clipboard) return ReadClipboard(type);
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
  };
  pf::Runtime runtime;
  OZService service(clipboard);
  if (verb == "find") {
    std::optional<std::string> text = input("UTF8_STRING");
    if (text) OZService::preProcessXML(*text);
    return service.doFindService_userData_error(text, choice);
  }
  if (verb == "insert") return service.doInsertService_userData_error();
  if (verb == "scan") return service.doScanService_userData_error(input("text/rtf"));
  Usage(std::cerr);
  return 2;
}
