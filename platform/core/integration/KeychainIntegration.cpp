// Stores, reads, replaces and deletes an internet password through the Secret
// Service, and checks with secret-tool that another program sees the same item.
// Runs inside a private session bus with a throwaway keyring (keychain_it.sh).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pf/Keychain.h"
#include "pf/SecretServiceKeychain.h"

// Runs a fixed sequence of keychain calls in which each step relies on the keyring state left by
// the steps before it, so their order matters. Results go through check(), which prints a line and
// counts failures in a shared counter; a failed check does not stop the run, and the counter
// decides the exit status at the end. secretTool() runs the outside program and collects its
// output. When it gives -1 on the first lookup, both cross-checks are left out and the run can
// still pass.
extern char** environ;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

// Runs secret-tool without a shell; returns its exit status and standard output.
int secretTool(const std::vector<std::string>& args, std::string* out) {
  std::vector<char*> argv;
  std::string program = "secret-tool";
  argv.push_back(program.data());
  // argv needs writable, null-terminated strings, so the arguments are copied. The pointers lead
  // into copies, which must not be resized or destroyed before the spawn.
  std::vector<std::string> copies = args;
  for (auto& a : copies)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child writes its standard output into the pipe and does not keep the read end.
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "secret-tool", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  if (rc != 0) {
    ::close(pipefd[0]);
    return -1;
  }
  char buf[256];
  ssize_t n;
  // read reports the end only once every write end is closed, which is why the parent closed its
  // own first. Emptying the pipe before waitpid also keeps a child with much output from blocking
  // on a full pipe.
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
    out->append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, the same as one that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main() {
  pf::SecretServiceKeychain keychain;
  const pf::InternetPasswordItem item{"Preferences", "SyncPassword"};
  const pf::SecretString first("first \xE2\x82\xAC secret");
  const pf::SecretString second("second secret");

  pf::SecretString out;
  check(keychain.findInternetPassword(item, &out) == pf::Keychain::kItemNotFound,
        "a new keyring has no such item");
  check(keychain.addInternetPassword(item, first) == pf::Keychain::kSuccess, "add");
  check(keychain.addInternetPassword(item, second) == pf::Keychain::kDuplicateItem,
        "a second add is refused as a duplicate");
  // Comparing with first also shows that the refused add left the stored secret as it was.
  check(keychain.findInternetPassword(item, &out) == pf::Keychain::kSuccess && out == first,
        "find gives back the stored bytes");

  // Another client of the service finds the item by its attributes.
  std::string seen;
  int rc = secretTool({"lookup", "server", "Preferences", "account", "SyncPassword", "protocol",
                       "http", "port", "0"},
                      &seen);
  if (rc == -1) {
    std::printf("note: secret-tool not available, cross-check skipped\n");
  } else {
    check(rc == 0 && seen == std::string(first.view()), "secret-tool sees the same item");
  }

  check(keychain.updateInternetPassword(item, second) == pf::Keychain::kSuccess, "update");
  check(keychain.findInternetPassword(item, &out) == pf::Keychain::kSuccess && out == second,
        "find gives back the replaced bytes");
  check(keychain.findInternetPassword({"Preferences", "SyncUserName"}, nullptr) ==
            pf::Keychain::kItemNotFound,
        "another account is another item");

  check(keychain.deleteInternetPassword(item) == pf::Keychain::kSuccess, "delete");
  check(keychain.findInternetPassword(item, nullptr) == pf::Keychain::kItemNotFound,
        "the item is gone");
  check(keychain.deleteInternetPassword(item) == pf::Keychain::kItemNotFound,
        "deleting again reports a missing item");
  if (rc != -1) {
    // secretTool appends to seen, so the text of the first lookup has to go or the emptiness check
    // would fail.
    seen.clear();
    int after = secretTool({"lookup", "server", "Preferences", "account", "SyncPassword"}, &seen);
    check(after != 0 && seen.empty(), "secret-tool no longer finds it");
  }

  std::printf("%s\n", failures ? "keychain integration FAILED" : "keychain integration passed");
  return failures ? 1 : 0;
}
