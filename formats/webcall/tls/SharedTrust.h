#pragma once

namespace WebCall {

// The module's calls (tls/SharedTrust.cpp), loaded once by CConnectionState.
struct SharedTrustCalls {
  // Gives the TLS context (an OpenSSL SSL_CTX) the store of the certificates in `caFile` (the
  // system's when empty), read once for the process; 0 when they cannot be read.
  int (*trust)(void* context, const char* caFile);
};
using SharedTrustEntry = const SharedTrustCalls* (*)();
inline constexpr const char* kSharedTrustEntry = "WebCall_SharedTrust";

}  // namespace WebCall
