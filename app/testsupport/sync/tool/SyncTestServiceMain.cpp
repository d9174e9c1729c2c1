// refloom-sync-test-service: the test sync service on its own, for manual trials. It
// listens on loopback until interrupted; point "settings.sync.server" at the address it
// prints (docs/sync-service.md).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "app/testsupport/sync/SyncTestService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
  gStop = 1;
}

void usage() {
  std::puts(
      "usage: refloom-sync-test-service [--port N] [--cert FILE --key FILE]\n"
      "                                 [--user EMAIL --password TEXT]\n"
      "Serves the sync protocol on 127.0.0.1 (HTTPS with --cert and --key) until\n"
      "interrupted. The account \"quill@example.org\" exists from the start.");
}

}  // namespace

int main(int argc, char** argv) {
  SyncTestService::Service::Options options;
  std::string user;
  std::string password;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--port" && hasValue) {
      options.port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else if (argument == "--cert" && hasValue) {
      options.certificateFile = argv[++i];
    } else if (argument == "--key" && hasValue) {
      options.keyFile = argv[++i];
    } else if (argument == "--user" && hasValue) {
      user = argv[++i];
    } else if (argument == "--password" && hasValue) {
      password = argv[++i];
    } else {
      usage();
      return argument == "--help" ? 0 : 2;
    }
  }
  try {
    SyncTestService::Service service(options);
    if (!user.empty())
      service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
        account.AddUser(user, password, "u-" + std::to_string(2000 + user.size()), user);
      });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", service.Url().c_str());
    std::fflush(stdout);
    while (!gStop)
      ::pause();
    std::printf("%zu requests served\n", service.Journal().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refloom-sync-test-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
