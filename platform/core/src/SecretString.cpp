/*
 * Holds secret bytes in a heap buffer of its own and overwrites them before the memory is freed.
 * Copying goes through assign(), replacing or destroying a value through clear(), and a move hands
 * the buffer over and leaves the source empty.
 */
#include "pf/SecretString.h"

#include <string.h>

#include <ostream>

namespace pf {

// A plain memset of memory about to be freed may be dropped by the compiler; explicit_bzero is
// not.
void wipeMemory(void* p, std::size_t n) noexcept {
  if (p && n) ::explicit_bzero(p, n);
}

SecretString::SecretString(std::string_view bytes) {
  assign(bytes);
}

SecretString::SecretString(const SecretString& other) {
  assign(other.view());
}

SecretString::SecretString(SecretString&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) assign(other.view());
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

SecretString::~SecretString() {
  clear();
}

void SecretString::assign(std::string_view bytes) {
  // Copy first: bytes may point into our own buffer.
  char* fresh = nullptr;
  if (!bytes.empty()) {
    // The extra byte holds a terminating NUL that size_ does not count, which is why clear() wipes
    // size_ + 1 bytes.
    fresh = new char[bytes.size() + 1];
    ::memcpy(fresh, bytes.data(), bytes.size());
    fresh[bytes.size()] = '\0';
  }
  clear();
  data_ = fresh;
  size_ = bytes.size();
}

void SecretString::clear() noexcept {
  if (data_) {
    wipeMemory(data_, size_ + 1);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
}

bool SecretString::operator==(const SecretString& other) const noexcept {
  if (size_ != other.size_) return false;
  // Collects differences over the full length, so the time taken does not show where the first
  // mismatch lies.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < size_; ++i)
    diff |= static_cast<unsigned char>(data_[i] ^ other.data_[i]);
  return diff == 0;
}

void PrintTo(const SecretString& s, std::ostream* os) {
  *os << "SecretString(<hidden>)";
}

}  // namespace pf
