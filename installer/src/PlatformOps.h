#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything the installer asks of the system, in one place: running tools as the user and
// with administrator rights, the folders it installs into, and the applications it looks
// for. The installer touches the file system only through the tools it runs here, except
// for reading (existence, listings, small files) and its own log and saved data.
//
// SystemPlatformOps is the real one. Its root (the --root of refloom-installer) stands for
// "/" in every system folder, so that an install can be made into a folder of its own;
// the user's folders come from HOME and the XDG variables as always.
class PlatformOps {
 public:
  // A tool to run: its full path and its arguments (never through a shell).
  struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // Whether what the tool prints is read: not at all (it goes where the installer's own
    // output goes), its standard output, or both its outputs as one stream.
    enum class Output { kInherit, kStandard, kBoth };
    Output output = Output::kInherit;

    // The program and its arguments joined by blanks, as the log shows a run.
    std::string joinedArguments() const;
  };
  // How a run ended. status is the tool's exit status, 128 + N when signal N ended it, and
  // 127 when it could not be started (failure says why).
  struct Outcome {
    int status = 127;
    std::string output;
    std::string failure;
    bool started() const { return failure.empty(); }
  };
  // What came of asking for administrator rights.
  enum class Grant { kGranted, kRefused };

  virtual ~PlatformOps() = default;

  // Runs a tool as the user and waits for it.
  virtual Outcome runAsUser(const Command& command) = 0;
  // Asks once for administrator rights for the runs that follow (the system asks the user
  // for a password); refused when the user declines, or when the rights cannot be asked
  // for at all (why says which).
  virtual Grant beginAdministratorSession(std::string* why) = 0;
  // Runs a tool with the rights of the session; 127 without one.
  virtual Outcome runAsAdministrator(const Command& command) = 0;
  // Gives the rights up.
  virtual void endAdministratorSession() = 0;

  // The user's home folder, and the user's data, configuration and state folders
  // ($XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_STATE_HOME or their usual places).
  virtual std::filesystem::path home() = 0;
  virtual std::filesystem::path userDataFolder() = 0;
  virtual std::filesystem::path userConfigFolder() = 0;
  virtual std::filesystem::path userStateFolder() = 0;
  // A system folder or file, given as an absolute path, where this installer finds it.
  virtual std::filesystem::path systemPath(const std::filesystem::path& absolute) = 0;
  // A folder of this process's own (mode 0700) for what it writes before moving it into
  // place; made at the first call, removed with the object.
  virtual std::filesystem::path privateFolder() = 0;

  // The folders of the copies of an application the system knows (the word processor by
  // "com.microsoft.Word", the folder that holds its program).
  virtual std::vector<std::filesystem::path> applicationCopies(std::string_view bundleId) = 0;
  // Whether a running program registered itself under the bundle identifier.
  virtual bool isAppWithBundleIDRunning(std::string_view bundleId) = 0;
  // The programs of the desktop entries that open files of the MIME type.
  virtual std::vector<std::filesystem::path> programsOpening(std::string_view mimeType) = 0;
  // Starts a program without waiting for it; false when it could not be started.
  virtual bool launchApplication(const std::filesystem::path& program) = 0;
};

// The operating system's: posix_spawn for runs as the user; for administrator rights one
// helper process (this program with --administrator-session) started through pkexec, which
// asks the user once and then runs every administrator step of the session, so that the
// user is asked once per session as on other systems.
class SystemPlatformOps : public PlatformOps {
 public:
  struct Options {
    // Stands for "/" in system paths.
    std::filesystem::path root = "/";
    // The program that starts the administrator helper with administrator rights, and
    // its arguments before the helper's path; empty starts the helper as it is.
    std::vector<std::string> elevate = {"/usr/bin/pkexec"};
    // The helper: this program, answering --administrator-session.
    std::filesystem::path helper;
  };
  explicit SystemPlatformOps(Options options);
  ~SystemPlatformOps() override;

  Outcome runAsUser(const Command& command) override;
  Grant beginAdministratorSession(std::string* why) override;
  Outcome runAsAdministrator(const Command& command) override;
  void endAdministratorSession() override;
  std::filesystem::path home() override;
  std::filesystem::path userDataFolder() override;
  std::filesystem::path userConfigFolder() override;
  std::filesystem::path userStateFolder() override;
  std::filesystem::path systemPath(const std::filesystem::path& absolute) override;
  std::filesystem::path privateFolder() override;
  std::vector<std::filesystem::path> applicationCopies(std::string_view bundleId) override;
  bool isAppWithBundleIDRunning(std::string_view bundleId) override;
  std::vector<std::filesystem::path> programsOpening(std::string_view mimeType) override;
  bool launchApplication(const std::filesystem::path& program) override;

  const Options& options() const { return options_; }

 private:
  class Session;
  Options options_;
  std::unique_ptr<Session> session_;
  std::filesystem::path private_;
};

// The administrator helper's side: reads the runs the installer sends on standard input
// and answers each on standard output, until its input ends. Answers the exit status.
int RunAdministratorSession();

// The desktop-entry reading of programsOpening, for the folders given (each an
// "applications" folder): the program of each entry whose MimeType names the type, its
// Exec's first word made a full path (a bare name is looked for in PATH).
std::vector<std::filesystem::path> ProgramsOpeningIn(
    const std::vector<std::filesystem::path>& applicationFolders, std::string_view mimeType);
