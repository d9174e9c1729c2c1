#pragma once

// What the update tests share: a release key pair made for the test, signed archives of a
// throwaway install, and the feed a loopback server serves.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/testsupport/ScopedHome.h"

extern char** environ;

namespace apptest {

// Runs a tool with its arguments, no shell; its exit status (-1 when it did not run).
inline int RunUpdateTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadUpdateFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Waits, in real time, for a file another process writes; false after 30 seconds.
inline bool WaitForUpdateFile(const std::filesystem::path& path) {
  for (int i = 0; i < 3000; ++i) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) > 0 && !ec) return true;
    ::usleep(10000);
  }
  return false;
}

// A key pair made with the openssl tool: the private half stays in the test's folder.
struct UpdateKeys {
  explicit UpdateKeys(const std::filesystem::path& folder)
      : privateKey(folder / "release-private.pem"), publicKey(folder / "release-public.pem") {
    std::filesystem::create_directories(folder);
    ok = RunUpdateTool(
             {"openssl", "genpkey", "-algorithm", "ed25519", "-out", privateKey.string()}) == 0 &&
         RunUpdateTool({"openssl", "pkey", "-in", privateKey.string(), "-pubout", "-out",
                        publicKey.string()}) == 0;
  }
  // Writes file + ".sig", the raw signature as a release carries it.
  bool Sign(const std::filesystem::path& file) const {
    return RunUpdateTool({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", privateKey.string(),
                          "-in", file.string(), "-out", file.string() + ".sig"}) == 0;
  }
  std::filesystem::path privateKey, publicKey;
  bool ok = false;
};

// A ZIP archive with the entries given as (name in the archive, content), written by
// Python's zipfile, which writes any name it is given (one that leaves the folder too).
inline bool MakeUpdateArchive(const std::filesystem::path& archive,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::string> args{
      "python3", "-c",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for i in range(2, len(sys.argv), 2):\n"
      "        z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n",
      archive.string()};
  int n = 0;
  for (const auto& [name, content] : entries) {
    const std::filesystem::path source = archive.parent_path() / (".entry" + std::to_string(n++));
    std::ofstream(source, std::ios::binary) << content;
    args.push_back(name);
    args.push_back(source.string());
  }
  return RunUpdateTool(args) == 0;
}

// The program of a throwaway install: a script that says it started, and with what.
inline std::string UpdateStandInProgram(const std::string& version,
                                        const std::filesystem::path& marker) {
  return "#!/bin/sh\necho \"" + version + " started $1\" > '" + marker.string() + "'\n";
}

// A feed offering one build to every version, with its notes and archive on the server.
inline std::string UpdateFeed(const std::string& updateTo, const std::string& type,
                              const std::string& url) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n"
         "  <build version=\"*\">\n"
         "    <name>Refloom " +
         updateTo +
         "</name>\n"
         "    <message></message>\n"
         "    <updateTo>" +
         updateTo +
         "</updateTo>\n"
         "    <readme>/notes/" +
         updateTo +
         ".txt</readme>\n"
         "    <type>" +
         type +
         "</type>\n"
         "    <url>" +
         url +
         "</url>\n"
         "  </build>\n</updates>\n";
}

// The site settings file that names the update server (read once per process).
inline void SetUpdateServer(const ScopedHome& home, const std::string& base) {
  home.write(".local/share/Refloom/Settings.xml",
             "<settings><update><server>" + base + "</server></update></settings>\n");
}

}  // namespace apptest
