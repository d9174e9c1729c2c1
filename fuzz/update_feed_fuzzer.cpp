// Reads the input as the update feed, as the update check does, and chooses the builds it
// offers for the running version and for "*", at start and on request. An address the
// feed gives is made absolute against the server's base: whatever the feed says, it must
// stay an address of that server or of another web server, never a local file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/services/Update/UpdateFeed.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::wstring& value) {
  std::fprintf(stderr, "update feed: %s: %ls\n", what, value.c_str());
  std::abort();
}

const std::wstring kBase = L"https://updates.example.org/refloom/";

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void CheckAddress(const std::wstring& address) {
  if (address.empty()) return;
  if (!StartsWith(address, L"http://") && !StartsWith(address, L"https://") &&
      !StartsWith(address, kBase))
    Fail("an address that is no web address", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto feed = ReadUpdateFeed(bytes);
  if (!feed) return 0;
  for (const UpdateFeedBuild& build : *feed) {
    (void)ParseOSVersion(build.info.minimumOS);
    CheckAddress(AbsoluteUpdateAddress(build.info.url, kBase));
  }
  for (int mode : {0, 1}) {
    UpdateChoice choice;
    choice.mode = mode;
    choice.serverBase = kBase;
    choice.systemVersion = {12, 4, 0};
    choice.skipped = {L"20.4.0.18004"};
    for (const wchar_t* version : {L"20.4.0.18004", L"*"}) {
      std::vector<CAppUpdateInfo> offered;
      (void)CollectUpdateBuilds(*feed, version, choice, offered);
      for (const CAppUpdateInfo& info : offered) {
        if (info.name.empty() || info.updateTo.empty())
          Fail("a build offered without a name", info.name);
        CheckAddress(info.webPage);
        CheckAddress(info.readme);
        CheckAddress(info.url);
      }
    }
  }
  return 0;
}
