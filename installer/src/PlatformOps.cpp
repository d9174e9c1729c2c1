/*
 * Runs the installer's tools and finds the folders and programs it works with. A run as the user
 * is spawned directly and waited for; a run as administrator is written as a frame to a helper
 * process, which spawns it with the same code and writes back its status and output. The two sides
 * share one pair of pipes and take strict turns, one request and then one answer, so an exchange
 * that breaks ends the session. The folder and application lookups read the environment at each
 * call, and system paths are moved under the chosen root.
 */
#include "installer/src/PlatformOps.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "pf/KnownFolder.h"
#include "pf/ae/ProcessRegistry.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that tools get the
// installer's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The folder an environment variable names when it holds a full path, else home/fallback.
fs::path xdgFolder(const char* variable, const fs::path& home, const char* fallback) {
  // A relative or empty value counts as unset: XDG_DATA_HOME=data with the home /home/u still
  // gives /home/u/.local/share.
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return home / fallback;
}

// A pipe may take fewer bytes than offered, so the rest is offered again. An interrupted write is
// repeated; any other error, or a write of nothing, is a failure.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly n bytes; false at an early end.
bool readExactly(int fd, std::string& out, std::size_t n) {
  // Sized beforehand and not cut back, so after false the string still has n bytes and its content
  // must not be used.
  out.resize(n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd, out.data() + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// Reads up to and without a line feed; false at the end of the input.
bool readLine(int fd, std::string& line) {
  line.clear();
  for (;;) {
    // One byte at a time, because what follows the line feed belongs to the next readExactly and
    // would be lost in a buffer here.
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') return true;
    line.push_back(c);
    // The headers are one or two numbers, so the limit of 64 characters is ample and keeps a
    // stream without line feeds from growing the string on and on.
    if (line.size() > 64) return false;
  }
}

// A read error counts as the end, and what came before it is kept. The end comes when the last
// copy of the pipe's writing end is closed, so a child the tool leaves behind with its output open
// delays it.
std::string readToEnd(int fd) {
  std::string all;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    all.append(buffer, static_cast<std::size_t>(got));
  }
  return all;
}

// Follows the shell's convention: a tool ended by signal 9 gives 128 + 9 = 137.
int exitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return 127;
}

// Blocks until the child ends and reaps it, so a pid may be waited for once. 127 also stands for a
// wait that failed.
int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  return exitStatusOf(status);
}

// Starts argv[0] with the given descriptors for input and output (-1 leaves the
// installer's own); the child's pid, or -1 with errno's text in failure.
pid_t spawn(const std::vector<std::string>& argv, int in, int out, int err, std::string& failure) {
  // The pointers lead into argv's own strings, which must stay unchanged until posix_spawn
  // returns. The list has to end with a null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipes are made close-on-exec, but a descriptor copied by dup2 is not, so the child keeps
  // its standard streams and loses the pipes' original ends.
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  pid_t pid = -1;
  // Takes args[0] as a path without searching PATH, and returns the error number instead of
  // setting errno, hence strerror(rc).
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    failure = std::string(argv[0]) + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

// Runs a command with the output it asks for, and waits.
PlatformOps::Outcome runCommand(const PlatformOps::Command& command) {
  PlatformOps::Outcome outcome;
  // An early return leaves the status at its initial 127 and fills failure, which is what
  // started() looks at.
  if (!command.program.is_absolute()) {
    outcome.failure = command.program.string() + ": not a full path";
    return outcome;
  }
  std::vector<std::string> argv{command.program.string()};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  int pipe[2] = {-1, -1};
  const bool capture = command.output != PlatformOps::Command::Output::kInherit;
  if (capture && ::pipe2(pipe, O_CLOEXEC) != 0) {
    outcome.failure = std::string("no pipe: ") + std::strerror(errno);
    return outcome;
  }
  const bool both = command.output == PlatformOps::Command::Output::kBoth;
  // With kBoth the two outputs share one writing end and arrive in the order written; with
  // kStandard the errors still go to the installer's own stream.
  const pid_t pid = spawn(argv, -1, capture ? pipe[1] : -1, both ? pipe[1] : -1, outcome.failure);
  // Must be closed before the reading starts: while the installer holds a writing end itself,
  // readToEnd would never see the end.
  if (capture) ::close(pipe[1]);
  if (pid < 0) {
    if (capture) ::close(pipe[0]);
    return outcome;
  }
  if (capture) {
    // Reads before it waits. A tool that prints more than the pipe holds would block on its output
    // while the installer waited for it to end.
    outcome.output = readToEnd(pipe[0]);
    ::close(pipe[0]);
  }
  outcome.status = waitFor(pid);
  return outcome;
}

// The error code keeps a missing or unreadable folder from throwing; it is then simply not a
// program folder.
bool isProgramFolder(const fs::path& folder, const char* program) {
  std::error_code ec;
  return fs::is_regular_file(folder / program, ec);
}

}  // namespace

// Joins the arguments alone and quotes nothing, so "a b" and the pair "a", "b" look alike. The
// result is for reading, not for running.
std::string PlatformOps::Command::joinedArguments() const {
  std::string joined;
  for (const std::string& a : arguments) {
    if (!joined.empty()) joined += ' ';
    joined += a;
  }
  return joined;
}

// --- the administrator helper

// The wire between the installer and its helper. A run: "<length>\n" then the mode (one
// digit of Command::Output), the program and each argument, each ended by a NUL. An answer:
// "<status> <length>\n" then that many bytes of output.
class SystemPlatformOps::Session {
 public:
  ~Session() { end(); }

  // Starts the helper and blocks until it reports "ready" or ends, which includes the time the
  // user takes over the password.
  Grant begin(const Options& options, std::string* why) {
    int toHelper[2] = {-1, -1}, fromHelper[2] = {-1, -1};
    // Close-on-exec matters most for the writing end towards the helper: a copy of it inherited by
    // the helper would keep its input from ever ending.
    if (::pipe2(toHelper, O_CLOEXEC) != 0 || ::pipe2(fromHelper, O_CLOEXEC) != 0) {
      if (why) *why = std::string("no pipe: ") + std::strerror(errno);
      return Grant::kRefused;
    }
    // With the default this runs pkexec, the helper's path and --administrator-session; with an
    // empty elevate the helper's path comes first and is started as the user.
    std::vector<std::string> argv = options.elevate;
    argv.push_back(options.helper.string());
    argv.push_back("--administrator-session");
    std::string failure;
    // The child's ends are closed here straight after the spawn, so that a helper that dies shows
    // as the end of input in readLine.
    pid_ = spawn(argv, toHelper[0], fromHelper[1], -1, failure);
    ::close(toHelper[0]);
    ::close(fromHelper[1]);
    // Stored before the pid is tested, so that end() closes them when the spawn failed.
    in_ = toHelper[1];
    out_ = fromHelper[0];
    if (pid_ < 0) {
      if (why) *why = "administrator rights cannot be asked for (" + failure + ")";
      end();
      return Grant::kRefused;
    }
    std::string line;
    if (readLine(out_, line) && line == "ready") return Grant::kGranted;
    // The helper ended before it could serve: the rights were not given.
    const int status = stop();
    // pkexec itself exits with 126 when its prompt is dismissed and with 127 when it cannot obtain
    // the authorization.
    if (why) {
      if (status == 126)
        *why = "the administrator's password was not given";
      else if (status == 127)
        *why = "administrator rights could not be asked for (no authentication agent)";
      else
        *why =
            "the administrator session ended at its start (status " + std::to_string(status) + ")";
    }
    return Grant::kRefused;
  }

  // Sends one frame and reads one answer before it returns, so requests cannot overlap.
  Outcome run(const Command& command) {
    Outcome outcome;
    if (pid_ < 0) {
      outcome.failure = "no administrator session";
      return outcome;
    }
    // The command /bin/ls with -l and kBoth gives "2/bin/ls", a NUL, "-l" and a NUL: 1 + 7 + 1 + 2
    // + 1 = 12 bytes, sent after the line "12".
    std::string frame(1, static_cast<char>('0' + static_cast<int>(command.output)));
    frame += command.program.string();
    frame.push_back('\0');
    for (const std::string& a : command.arguments) {
      frame += a;
      frame.push_back('\0');
    }
    std::string header;
    if (!writeAll(in_, std::to_string(frame.size()) + "\n" + frame) || !readLine(out_, header)) {
      outcome.failure = "the administrator session has ended";
      // Clears pid_, so later runs on this session fail at the first test instead of touching
      // closed pipes.
      stop();
      return outcome;
    }
    std::istringstream fields(header);
    std::size_t length = 0;
    // An output above 64 MiB is refused before any memory is set aside for it.
    if (!(fields >> outcome.status >> length) || length > (64u << 20) ||
        !readExactly(out_, outcome.output, length)) {
      outcome.failure = "the administrator session answered out of turn";
      // The header may already have set a status, so it is put back to 127. The position in the
      // stream is now unknown, which is why the session is ended and not reused.
      outcome.status = 127;
      stop();
      return outcome;
    }
    // The wire has no field for a failure, so the helper marks one by this text. The status alone
    // would not do, since a tool that did start may itself exit with 127.
    if (outcome.status == 127 && outcome.output.rfind("cannot run: ", 0) == 0)
      outcome.failure = outcome.output;
    return outcome;
  }

  void end() { (void)stop(); }

 private:
  // Closing the helper's input is what makes it leave its loop, so this must precede the wait, or
  // both sides would wait for each other. The members return to -1, which makes a second call
  // harmless; without a child it answers 127.
  int stop() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    int status = 127;
    if (pid_ > 0) status = waitFor(pid_);
    pid_ = -1;
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// Serves one frame at a time until the installer closes the pipe. SIGPIPE is ignored so that
// writing to an installer that is gone fails in writeAll and ends the helper with 1, not by a
// signal.
int RunAdministratorSession() {
  // The installer hears the answers on standard output; nothing else may be written there.
  ::signal(SIGPIPE, SIG_IGN);
  if (!writeAll(1, "ready\n")) return 1;
  for (;;) {
    std::string header, frame;
    if (!readLine(0, header)) return 0;
    char* end = nullptr;
    const unsigned long length = std::strtoul(header.c_str(), &end, 10);
    // Testing *end refuses a header such as "12x". A length of 0 must be refused because the first
    // byte is read below, and a frame may be at most 1 MiB.
    if (!end || *end || length == 0 || length > (1u << 20) || !readExactly(0, frame, length))
      return 1;
    PlatformOps::Command command;
    const int mode = frame[0] - '0';
    // The digits follow the order of Command::Output, 0 to 2; a new value there has to be admitted
    // here before the cast.
    if (mode < 0 || mode > 2) return 1;
    command.output = static_cast<PlatformOps::Command::Output>(mode);
    std::vector<std::string> parts;
    std::size_t start = 1;
    // In the 12-byte example the NUL at 8 closes "/bin/ls" from 1 and the NUL at 11 closes "-l"
    // from 9. Empty arguments survive; bytes after the last NUL are dropped.
    for (std::size_t i = 1; i < frame.size(); ++i)
      if (frame[i] == '\0') {
        parts.emplace_back(frame, start, i - start);
        start = i + 1;
      }
    if (parts.empty()) return 1;
    command.program = parts.front();
    command.arguments.assign(parts.begin() + 1, parts.end());
    // What a tool prints is carried back, never written to the wire itself.
    if (command.output == PlatformOps::Command::Output::kInherit)
      command.output = PlatformOps::Command::Output::kBoth;
    PlatformOps::Outcome outcome = runCommand(command);
    // Session::run recognizes this prefix together with the 127 that an unstarted run keeps, so
    // the text must be changed on both sides at once.
    if (!outcome.started()) outcome.output = "cannot run: " + outcome.failure;
    if (!writeAll(1, std::to_string(outcome.status) + " " + std::to_string(outcome.output.size()) +
                         "\n" + outcome.output))
      return 1;
  }
}

// --- the system's operations

SystemPlatformOps::SystemPlatformOps(Options options) : options_(std::move(options)) {
  // A helper given in the options is kept; otherwise this very program serves as its own helper.
  if (options_.helper.empty())
    if (auto exe = pf::KnownFolder::executable()) options_.helper = *exe;
}

SystemPlatformOps::~SystemPlatformOps() {
  // The helper is ended before the private folder goes. The removal takes an error code because a
  // destructor must not throw.
  endAdministratorSession();
  std::error_code ec;
  if (!private_.empty()) fs::remove_all(private_, ec);
}

PlatformOps::Outcome SystemPlatformOps::runAsUser(const Command& command) {
  return runCommand(command);
}

PlatformOps::Grant SystemPlatformOps::beginAdministratorSession(std::string* why) {
  // Ends an earlier session first, so there is at most one helper, and a second call asks for the
  // rights again.
  endAdministratorSession();
  session_ = std::make_unique<Session>();
  const Grant grant = session_->begin(options_, why);
  // A refused session is dropped, so a null session_ means that no rights are held. One that
  // breaks later keeps its object, which then answers its runs with a failure.
  if (grant != Grant::kGranted) session_.reset();
  return grant;
}

PlatformOps::Outcome SystemPlatformOps::runAsAdministrator(const Command& command) {
  if (!session_) {
    Outcome none;
    none.failure = "no administrator session";
    return none;
  }
  return session_->run(command);
}

void SystemPlatformOps::endAdministratorSession() {
  // Destroying the session closes the helper's input and waits for the helper to exit.
  session_.reset();
}

fs::path SystemPlatformOps::home() {
  const char* home = std::getenv("HOME");
  // Without a full path in HOME the user's folders end up under "/".
  return fs::path(home && home[0] == '/' ? home : "/");
}

fs::path SystemPlatformOps::userDataFolder() {
  return xdgFolder("XDG_DATA_HOME", home(), ".local/share");
}

fs::path SystemPlatformOps::userConfigFolder() {
  return xdgFolder("XDG_CONFIG_HOME", home(), ".config");
}

fs::path SystemPlatformOps::userStateFolder() {
  return xdgFolder("XDG_STATE_HOME", home(), ".local/state");
}

fs::path SystemPlatformOps::systemPath(const fs::path& absolute) {
  if (options_.root.empty() || options_.root == "/") return absolute;
  // relative_path takes off the leading slash, without which the join would discard the root:
  // /usr/lib under /tmp/r becomes /tmp/r/usr/lib.
  return options_.root / absolute.relative_path();
}

fs::path SystemPlatformOps::privateFolder() {
  if (!private_.empty()) return private_;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* temp = std::getenv("TMPDIR");
  // A full path in XDG_RUNTIME_DIR is preferred, then one in TMPDIR, then /tmp.
  fs::path base = runtime && runtime[0] == '/' ? runtime : (temp && temp[0] == '/' ? temp : "/tmp");
  std::string pattern = (base / "refloom-installer-XXXXXX").string();
  // mkdtemp puts the final name into pattern itself. If it fails, private_ stays empty, the caller
  // gets an empty path, and the next call tries again.
  if (::mkdtemp(pattern.data())) private_ = pattern;
  return private_;
}

std::vector<fs::path> SystemPlatformOps::applicationCopies(std::string_view bundleId) {
  std::vector<fs::path> copies;
  auto add = [&copies](const fs::path& folder, const char* program) {
    if (!isProgramFolder(folder, program)) return;
    // Paths are compared as written, so a folder reached by two spellings would be listed twice.
    for (const fs::path& c : copies)
      if (c == folder) return;
    copies.push_back(folder);
  };
  if (bundleId == "com.microsoft.Word") {
    // The word processor stand-in of this installation, beside the installer, unless the
    // installer works on another root; then the packaged one.
    if (options_.root.empty() || options_.root == "/")
      if (auto exe = pf::KnownFolder::executable()) add(fs::path(*exe).parent_path(), "wordhost");
    add(systemPath("/usr/lib/refloom/bin"), "wordhost");
  } else if (bundleId == "com.PellhamOvalith.Refloom") {
    add(systemPath("/usr/lib/refloom/bin"), "refloom");
  }
  return copies;
}

bool SystemPlatformOps::isAppWithBundleIDRunning(std::string_view bundleId) {
  return !pf::ae::ProcessRegistry::runningApplicationsWithBundleIdentifier(bundleId).empty();
}

std::vector<fs::path> SystemPlatformOps::programsOpening(std::string_view mimeType) {
  // The user's own folder goes first, because ProgramsOpeningIn lets the first entry of a file
  // name win. It is not moved under the root, unlike the system folders below.
  std::vector<fs::path> folders{userDataFolder() / "applications"};
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::istringstream parts(list);
  for (std::string dir; std::getline(parts, dir, ':');)
    if (!dir.empty() && dir[0] == '/')
      folders.push_back(systemPath(fs::path(dir) / "applications"));
  return ProgramsOpeningIn(folders, mimeType);
}

// True means that the program was started, not that it went on running. It shares the installer's
// standard streams.
bool SystemPlatformOps::launchApplication(const fs::path& program) {
  std::string failure;
  const pid_t pid = spawn({program.string()}, -1, -1, -1, failure);
  if (pid < 0) return false;
  // Reaped when it ends, so that it never lingers as a zombie of the installer.
  std::thread([pid] { (void)waitFor(pid); }).detach();
  return true;
}

std::vector<fs::path> ProgramsOpeningIn(const std::vector<fs::path>& applicationFolders,
                                        std::string_view mimeType) {
  std::vector<fs::path> programs;
  std::set<std::string> seenEntries;
  for (const fs::path& folder : applicationFolders) {
    std::error_code ec;
    // A folder that does not exist gives an empty iteration through ec instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const fs::path& file = entry.path();
      // The name is recorded before the entry is read, so an entry in an earlier folder hides its
      // namesakes later on even if it does not open the type itself.
      if (file.extension() != ".desktop" || !seenEntries.insert(file.filename().string()).second)
        continue;
      std::ifstream in(file);
      bool inEntry = false, opens = false;
      std::string exec;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
          // Other groups, such as those for an entry's actions, can have an Exec of their own,
          // which must not replace the main one.
          inEntry = line == "[Desktop Entry]";
          continue;
        }
        if (!inEntry) continue;
        if (line.rfind("MimeType=", 0) == 0) {
          // The 9 is the length of "MimeType=". Types must match in full, and the usual closing
          // semicolon adds no further type.
          std::istringstream types(line.substr(9));
          for (std::string t; std::getline(types, t, ';');)
            if (t == mimeType) opens = true;
        } else if (line.rfind("Exec=", 0) == 0) {
          exec = line.substr(5);
        }
      }
      if (!opens || exec.empty()) continue;
      // The first word, quoted or not.
      std::string program;
      if (exec[0] == '"') {
        // For "/opt/a b/run" in quotes the closing quote is at 13, so 12 characters are taken from
        // 1. Without a closing quote the rest of the line is taken.
        const std::size_t close = exec.find('"', 1);
        program = exec.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      } else {
        program = exec.substr(0, exec.find(' '));
      }
      fs::path path(program);
      // A bare name takes the first PATH folder that holds a regular file of that name; if there
      // is none, the entry is left out.
      if (!path.is_absolute()) {
        const char* searched = std::getenv("PATH");
        std::istringstream dirs(searched ? searched : "/usr/bin:/bin");
        path.clear();
        for (std::string dir; std::getline(dirs, dir, ':');) {
          std::error_code found;
          if (!dir.empty() && fs::is_regular_file(fs::path(dir) / program, found)) {
            path = fs::path(dir) / program;
            break;
          }
        }
        if (path.empty()) continue;
      }
      // Entries are told apart by file name, not by program, so two entries that start the same
      // program list it twice.
      programs.push_back(path);
    }
  }
  return programs;
}
