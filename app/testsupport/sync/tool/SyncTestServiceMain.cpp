// refloom-sync-test-service: the test sync service on its own, for manual trials. It
// listens on loopback until interrupted; point "settings.sync.server" at the address it
// prints (docs/sync-service.md).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

#include "app/testsupport/sync/SyncTestService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gWriteState = 0;

void onSignal(int) {
  gStop = 1;
}

void onStateSignal(int) {
  gWriteState = 1;
}

// A value of a reference's bibliographic map, by its wire name.
std::string biblioValue(const SyncTestService::XValue& biblio, const std::string& name) {
  for (const auto& value : biblio.children)
    if (value.kind == SyncTestService::XValue::Kind::val && value.name == name) return value.text;
  return {};
}

// What the libraries hold, one line an item, sorted within each kind, for scripts to
// compare with the clients' libraries.
void writeState(SyncTestService::Service& service, const std::string& path) {
  std::ofstream out(path + ".part", std::ios::trunc);
  service.WithAccount([&](SyncTestService::SyncTestAccount& account) {
    for (const auto& [id, library] : account.Libraries()) {
      out << "library\t" << id << "\t" << library.usn << "\n";
      for (const auto& [guid, group] : library.groups)
        out << "group\t" << guid << "\t" << group.name << "\n";
      for (const auto& [guid, set] : library.groupSets)
        out << "groupset\t" << guid << "\t" << set.name << "\n";
      for (const auto& [guid, ref] : library.references) {
        std::string groups;
        for (const std::string& g : ref.groupGuids) {
          auto found = library.groups.find(g);
          groups += (groups.empty() ? "" : ",") + (found == library.groups.end() ? g : found->second.name);
        }
        out << "reference\t" << guid << "\t" << ref.deleted << "\t"
            << biblioValue(ref.biblio, "title") << "\t" << biblioValue(ref.biblio, "notes")
            << "\t" << groups << "\n";
      }
    }
  });
  out.close();
  std::rename((path + ".part").c_str(), path.c_str());
}

void usage() {
  std::puts(
      "usage: refloom-sync-test-service [--port N] [--cert FILE --key FILE]\n"
      "                                 [--user EMAIL --password TEXT] [--state FILE]\n"
      "Serves the sync protocol on 127.0.0.1 (HTTPS with --cert and --key) until\n"
      "interrupted. The account \"quill@example.org\" exists from the start.\n"
      "--state writes what the libraries hold to FILE on SIGUSR1 and at the end.");
}

}  // namespace

int main(int argc, char** argv) {
  SyncTestService::Service::Options options;
  std::string user;
  std::string password;
  std::string statePath;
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
    } else if (argument == "--state" && hasValue) {
      statePath = argv[++i];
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
    std::signal(SIGUSR1, onStateSignal);
    std::printf("%s\n", service.Url().c_str());
    std::fflush(stdout);
    while (!gStop) {
      ::pause();
      if (gWriteState && !statePath.empty()) writeState(service, statePath);
      gWriteState = 0;
    }
    if (!statePath.empty()) writeState(service, statePath);
    std::printf("%zu requests served\n", service.Journal().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refloom-sync-test-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
