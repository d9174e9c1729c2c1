#pragma once

#include <cstddef>

namespace Http {

// OpenSSL is reached through a module of its own (Http/tls), loaded at the first
// secure connection or signature check, so that the program starts without it. A session
// is the module's object, known here only by its handle.
struct TlsCalls {
  enum Opened { kOpened, kUnavailable, kUntrusted };
  // A TLS session over the connected socket `fd`, whose certificate must name `host` and
  // chain to the roots of `caFile` (the system's when empty). `session` is set whenever
  // one was made, even when the handshake failed; close it.
  Opened (*open)(int fd, const char* host, const char* caFile, void** session);
  // Bytes written or read, 0 or less on failure or at the end.
  long (*write)(void* session, const char* data, std::size_t size);
  long (*read)(void* session, char* into, std::size_t size);
  void (*close)(void* session);
  enum Verified { kGenuine, kForged, kBadKey };
  // Whether `signature` is the Ed25519 signature of `message` by the public key written in
  // `keyPem` (a PEM "PUBLIC KEY"); kBadKey when that is not an Ed25519 key.
  Verified (*verifyEd25519)(const char* keyPem, std::size_t keySize, const unsigned char* message,
                            std::size_t messageSize, const unsigned char* signature,
                            std::size_t signatureSize);
};
using TlsEntry = const TlsCalls* (*)();
inline constexpr const char* kTlsEntry = "Http_TlsCalls";

// The calls, loaded once; null when the module cannot be loaded.
const TlsCalls* tlsCalls();

}  // namespace Http
