/*
 * Runs TLS client sessions over a connected socket with OpenSSL and offers them to the loader as a
 * table of four functions. Opening builds a context, loads the trusted roots and does the
 * handshake with the host name checked; reading and writing then go through the opaque session
 * pointer until closing frees it.
 */
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <climits>
#include <type_traits>

#include "app/references/FindFullText/TlsModule.h"

namespace {

struct Session {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
};

FullText::TlsCalls::Opened openSession(int fd, const char* host, const char* caFile, void** made) {
  // The session is handed out before the first step that can report failure, so after kUnavailable
  // or kUntrusted the caller still holds one that closeSession must free.
  auto* session = new Session;
  *made = session;
  session->context = SSL_CTX_new(TLS_client_method());
  if (!session->context) return FullText::TlsCalls::kUnavailable;
  SSL_CTX_set_verify(session->context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_min_proto_version(session->context, TLS1_2_VERSION);
  const bool trusted = !caFile || !*caFile
                           ? SSL_CTX_set_default_verify_paths(session->context) == 1
                           : SSL_CTX_load_verify_locations(session->context, caFile, nullptr) == 1;
  // Roots that fail to load leave ssl null, so that case ends in the same branch as a failed
  // SSL_new.
  session->ssl = trusted ? SSL_new(session->context) : nullptr;
  if (!session->ssl) {
    // OpenSSL's error queue belongs to the thread; entries left in it could be taken for errors of
    // a later call.
    ERR_clear_error();
    return FullText::TlsCalls::kUnavailable;
  }
  SSL_set_tlsext_host_name(session->ssl, host);
  // The certificate must name the host we asked for.
  SSL_set_hostflags(session->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  SSL_set1_host(session->ssl, host);
  SSL_set_fd(session->ssl, fd);
  if (SSL_connect(session->ssl) != 1 || SSL_get_verify_result(session->ssl) != X509_V_OK) {
    ERR_clear_error();
    return FullText::TlsCalls::kUntrusted;
  }
  return FullText::TlsCalls::kOpened;
}

int chunk(std::size_t size) {
  // SSL_read and SSL_write take an int length, so a larger request is cut to INT_MAX and the
  // caller goes on from the returned count.
  return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

long writeSession(void* session, const char* data, std::size_t size) {
  return SSL_write(static_cast<Session*>(session)->ssl, data, chunk(size));
}

long readSession(void* session, char* into, std::size_t size) {
  return SSL_read(static_cast<Session*>(session)->ssl, into, chunk(size));
}

void closeSession(void* session) {
  auto* s = static_cast<Session*>(session);
  // Both pointers may be null after an open that failed early.
  if (s->ssl) {
    SSL_shutdown(s->ssl);
    SSL_free(s->ssl);
  }
  if (s->context) SSL_CTX_free(s->context);
  delete s;
}

}  // namespace

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) const FullText::TlsCalls* FullText_TlsCalls() {
  static const FullText::TlsCalls calls = [] {
    OPENSSL_init_ssl(0, nullptr);
    return FullText::TlsCalls{openSession, writeSession, readSession, closeSession};
  }();
  return &calls;
}
static_assert(std::is_same_v<decltype(&FullText_TlsCalls), FullText::TlsEntry>);
