/*
 * Does TLS and Ed25519 signature checks with OpenSSL behind a table of function pointers. The
 * loader calls the exported entry once for the table; open then yields a session that write, read
 * and close take back as an opaque pointer, while signature checks need no session. Results leave
 * as plain codes, and OpenSSL's per-thread error queue is emptied after failed handshakes and
 * signature checks, so old entries cannot mislead later calls.
 */
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <type_traits>

#include "app/core/Http/TlsModule.h"

namespace {

struct Session {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
};

Http::TlsCalls::Opened openSession(int fd, const char* host, const char* caFile, void** made) {
  // Handed out before anything can fail, so that the caller can close a half-built session;
  // members not reached yet stay null.
  auto* session = new Session;
  *made = session;
  session->context = SSL_CTX_new(TLS_client_method());
  if (!session->context) return Http::TlsCalls::kUnavailable;
  SSL_CTX_set_verify(session->context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_min_proto_version(session->context, TLS1_2_VERSION);
  // A caFile that cannot be loaded gives kUnavailable; it does not fall back on the system's
  // authorities.
  const bool trusted = !caFile || !*caFile
                           ? SSL_CTX_set_default_verify_paths(session->context) == 1
                           : SSL_CTX_load_verify_locations(session->context, caFile, nullptr) == 1;
  session->ssl = trusted ? SSL_new(session->context) : nullptr;
  if (!session->ssl) {
    ERR_clear_error();
    return Http::TlsCalls::kUnavailable;
  }
  SSL_set_tlsext_host_name(session->ssl, host);
  // The certificate must name the host we asked for.
  SSL_set_hostflags(session->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  SSL_set1_host(session->ssl, host);
  SSL_set_fd(session->ssl, fd);
  // kUntrusted covers every failed handshake, a dropped connection as well as a bad certificate.
  if (SSL_connect(session->ssl) != 1 || SSL_get_verify_result(session->ssl) != X509_V_OK) {
    ERR_clear_error();
    return Http::TlsCalls::kUntrusted;
  }
  return Http::TlsCalls::kOpened;
}

// OpenSSL takes lengths as int: a 3 GiB request is cut to 2147483647 bytes, so callers must go by
// the count returned.
int chunk(std::size_t size) {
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
  if (s->ssl) {
    SSL_shutdown(s->ssl);
    SSL_free(s->ssl);
  }
  if (s->context) SSL_CTX_free(s->context);
  delete s;
}

Http::TlsCalls::Verified verifyEd25519(const char* keyPem, std::size_t keySize,
                                       const unsigned char* message, std::size_t messageSize,
                                       const unsigned char* signature, std::size_t signatureSize) {
  // The BIO reads the caller's bytes in place, so keyPem needs no terminating zero.
  BIO* bio = BIO_new_mem_buf(keyPem, static_cast<int>(std::min<std::size_t>(keySize, INT_MAX)));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  if (bio) BIO_free(bio);
  // Only an Ed25519 key is taken, so a key of another kind cannot pass for the shipped one.
  if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
    if (key) EVP_PKEY_free(key);
    ERR_clear_error();
    return Http::TlsCalls::kBadKey;
  }
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, hence the null digest and the one-shot call. Only 1 means
  // genuine; 0, negative errors and a failed setup all end as kForged.
  const bool genuine =
      context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
      EVP_DigestVerify(context, signature, signatureSize, message, messageSize) == 1;
  if (context) EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  ERR_clear_error();
  return genuine ? Http::TlsCalls::kGenuine : Http::TlsCalls::kForged;
}

}  // namespace

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) const Http::TlsCalls* Http_TlsCalls() {
  static const Http::TlsCalls calls = [] {
    OPENSSL_init_ssl(0, nullptr);
    return Http::TlsCalls{openSession, writeSession, readSession, closeSession, verifyEd25519};
  }();
  return &calls;
}
static_assert(std::is_same_v<decltype(&Http_TlsCalls), Http::TlsEntry>);
