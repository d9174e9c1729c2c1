// refloom-sync-test-service: the test sync service on its own, for manual trials. It
// listens on loopback until interrupted; point "settings.sync.server" at the address it
// prints (docs/sync-service.md).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "formats/webcall/testsupport/SyncTestService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gWriteState = 0;
volatile std::sig_atomic_t gArmKill = 0;
// Each arming (or disarming, with a PID of 0) ends the one before.
std::atomic<int> gKillGeneration{0};

void onSignal(int) {
  gStop = 1;
}

void onStateSignal(int) {
  gWriteState = 1;
}

void onKillSignal(int) {
  gArmKill = 1;
}

// Reads "PID COUNT MICROSECONDS" from the file and, once COUNT more requests have come in,
// waits that long and kills the process: a client ended around the moment the service has
// done a call's work, where a lost answer hurts most.
void armKill(SyncTestService::Service& service, const std::string& path) {
  std::ifstream in(path);
  long pid = 0, count = 0, micros = 0;
  const int generation = ++gKillGeneration;
  if (!(in >> pid >> count >> micros) || pid <= 1 || count < 1) return;
  const std::size_t target = service.Journal().size() + static_cast<std::size_t>(count);
  std::thread([&service, pid, target, micros, generation] {
    while (!service.WaitForJournal(target, 0.05))
      if (gKillGeneration != generation) return;
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
    if (gKillGeneration == generation) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }).detach();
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
          groups += (groups.empty() ? "" : ",") +
                    (found == library.groups.end() ? g : found->second.name);
        }
        out << "reference\t" << guid << "\t" << ref.deleted << "\t"
            << biblioValue(ref.biblio, "title") << "\t" << biblioValue(ref.biblio, "notes") << "\t"
            << groups << "\n";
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
      "                                 [--kill-control FILE]\n"
      "Serves the sync protocol on 127.0.0.1 (HTTPS with --cert and --key) until\n"
      "interrupted. The account \"quill@example.org\" exists from the start.\n"
      "--state writes what the libraries hold to FILE on SIGUSR1 and at the end.\n"
      "--kill-control: on SIGUSR2 reads \"PID COUNT MICROSECONDS\" from FILE and kills PID\n"
      "that long after COUNT more requests have come in.");
}

}  // namespace

int main(int argc, char** argv) {
  SyncTestService::Service::Options options;
  std::string user;
  std::string password;
  std::string statePath;
  std::string killPath;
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
    } else if (argument == "--kill-control" && hasValue) {
      killPath = argv[++i];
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
    std::signal(SIGUSR2, onKillSignal);
    std::printf("%s\n", service.Url().c_str());
    std::fflush(stdout);
    // Polled: a signal may land on one of the service's threads, which pause() would miss.
    while (!gStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (gWriteState && !statePath.empty()) writeState(service, statePath);
      gWriteState = 0;
      if (gArmKill && !killPath.empty()) armKill(service, killPath);
      gArmKill = 0;
    }
    if (!statePath.empty()) writeState(service, statePath);
    ++gKillGeneration;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("%zu requests served\n", service.Journal().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refloom-sync-test-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
