#include "app/sync/Sync/SyncTransportOptions.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/core/OZWeb/CSitePrefs.h"
#include "pf/Bundle.h"
#include "pf/KnownFolder.h"
#include "pf/Runtime.h"

namespace {

struct InstalledOptions {
  std::mutex lock;
  SyncTransportOptions options;
};

InstalledOptions& installed() {
  return pf::Runtime::current().obtain<InstalledOptions>(
      [] { return std::make_shared<InstalledOptions>(); });
}

constexpr char kCertificateFile[] = "cacerts";
constexpr char kCertificateExtension[] = "pem";

}  // namespace

std::string SyncTransportOptions::CertificateFile() const {
  if (!caFile.empty()) return caFile;
  pf::Ref<pf::Bundle> bundle = pf::Bundle::mainBundle();
  if (!bundle) return {};
  const std::optional<std::filesystem::path> path =
      bundle->pathForResource(kCertificateFile, kCertificateExtension);
  // The library takes the path in a buffer of 1024 bytes.
  if (!path || path->native().size() >= 1024) return {};
  return path->native();
}

std::filesystem::path SyncTransportOptions::DownloadFolder() const {
  if (!downloadFolder.empty()) return downloadFolder;
  const std::optional<std::string> temp =
      pf::KnownFolder::path(pf::KnownFolder::Kind::Temporary, true);
  if (!temp) return {};
  const std::filesystem::path folder =
      std::filesystem::path(*temp) / ("Refloom Sync " + std::to_string(::getuid()));
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  // Only a real folder of ours that nobody else may write into: the temporary folder is
  // shared.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 0077) != 0) {
    return {};
  }
  return folder;
}

std::uint64_t SyncTransportOptions::MaxReplyBytes() const {
  if (maxReplyBytes) return *maxReplyBytes;
  long megabytes = 0;
  if (CSitePrefs().GetSetting(CSitePrefs::eSyncMaxReplyMB, megabytes) && megabytes > 0)
    return static_cast<std::uint64_t>(megabytes) << 20;
  return kDefaultMaxReplyBytes;
}

SyncTransportOptions SyncTransportOptions::Current() {
  InstalledOptions& slot = installed();
  std::lock_guard guard(slot.lock);
  return slot.options;
}

void SyncTransportOptions::Install(const SyncTransportOptions& options) {
  InstalledOptions& slot = installed();
  std::lock_guard guard(slot.lock);
  slot.options = options;
}
