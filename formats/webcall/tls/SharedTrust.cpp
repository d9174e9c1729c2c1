// The certificates a secure web call trusts, read once for the process and shared by every
// call's TLS context: reading the system's store takes tens of milliseconds, which a sync of
// a thousand calls would otherwise pay a thousand times. OpenSSL is reached only from this
// module, which is loaded at the first secure connection.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "formats/webcall/tls/SharedTrust.h"

namespace {

// A store as read from its file, known by the file's path and state: a file changed since is
// read again.
using StoreKey = std::tuple<std::string, long long, long long>;

StoreKey keyOf(const std::string& caFile) {
  struct stat info {};
  if (!caFile.empty() && ::stat(caFile.c_str(), &info) == 0)
    return {caFile, static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtime)};
  return {caFile, -1, -1};
}

X509_STORE* readStore(const std::string& caFile) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  const bool read = caFile.empty() ? X509_STORE_set_default_paths(store) == 1
                                   : X509_STORE_load_file(store, caFile.c_str()) == 1;
  if (read) return store;
  X509_STORE_free(store);
  return nullptr;
}

int trustShared(void* context, const char* caFile) {
  auto* ctx = static_cast<SSL_CTX*>(context);
  if (!ctx) return 0;
  static std::mutex lock;
  // Never destroyed: the stores stay for the process, and a map torn down at exit would
  // leave them unreachable (a leak to the sanitizer) while a late call could still want one.
  static auto* const stores = new std::map<StoreKey, X509_STORE*>();
  const std::string file = caFile ? caFile : "";
  const StoreKey key = keyOf(file);
  X509_STORE* store = nullptr;
  {
    std::lock_guard guard(lock);
    auto found = stores->find(key);
    if (found == stores->end()) {
      store = readStore(file);
      if (!store) {
        ERR_clear_error();
        return 0;
      }
      found = stores->emplace(key, store).first;
    }
    store = found->second;
  }
  // The context takes a reference of its own; the store itself stays for the process.
  SSL_CTX_set1_cert_store(ctx, store);
  return 1;
}

constexpr WebCall::SharedTrustCalls kCalls{trustShared};

}  // namespace

extern "C" __attribute__((visibility("default"))) const WebCall::SharedTrustCalls*
WebCall_SharedTrust() {
  return &kCalls;
}
