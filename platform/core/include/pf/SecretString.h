#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace pf {

// Bytes of a password or other secret (UTF-8 by convention). The buffer is
// wiped before it is freed or overwritten, and the value cannot be streamed:
// printing one shows only a placeholder, so secrets don't reach logs by accident.
class SecretString {
 public:
  SecretString() noexcept = default;
  explicit SecretString(std::string_view bytes);
  SecretString(const SecretString& other);
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString();

  void assign(std::string_view bytes);
  void clear() noexcept;

  std::string_view view() const noexcept { return {data_ ? data_ : "", size_}; }
  const char* data() const noexcept { return data_ ? data_ : ""; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  // Compares without an early exit, so timing says nothing about the content.
  bool operator==(const SecretString& other) const noexcept;

  // Test frameworks print values through this; the content never shows.
  friend void PrintTo(const SecretString& s, std::ostream* os);

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

std::ostream& operator<<(std::ostream&, const SecretString&) = delete;

// Overwrites memory in a way the compiler may not drop.
void wipeMemory(void* p, std::size_t n) noexcept;

}  // namespace pf
