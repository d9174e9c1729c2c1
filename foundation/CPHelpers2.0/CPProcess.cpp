/*
 * Reports the process number and makes, prints, parses and compares UUIDs. The printer and the
 * parser share the hyphen table, so what one writes the other reads back. Results are built in a
 * local value and copied out last, which leaves the caller's UUID untouched on failure.
 */
#include "foundation/CPHelpers2.0/CPProcess.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool cpprocess_id(int32_t* pid) {
  if (!pid) return false;
  *pid = static_cast<int32_t>(::getpid());
  return true;
}

bool cpprocess_uuid(CPUUID* out) {
  if (!out) return false;
  CPUUID u;
  for (size_t done = 0; done < sizeof u.bytes;) {
    // May deliver fewer bytes than asked, so the loop continues from `done`; an interrupted call
    // is simply repeated.
    const ssize_t n = ::getrandom(u.bytes + done, sizeof u.bytes - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Replaces the high four bits only: 0xAB becomes 0x4B. The next line sets the top two bits, so
  // 0xFF becomes 0xBF.
  u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  *out = u;
  return true;
}

namespace {

// Indexed by byte: hyphens follow bytes 3, 5, 7 and 9, giving groups of 8, 4, 4, 4 and 12 digits.
constexpr bool kHyphenAfter[16] = {false, false, false, true,  false, true,  false, true,
                                   false, true,  false, false, false, false, false, false};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool cpprocess_uuid_to_string(CPUUID uuid, char* buffer, int size) {
  // 32 digits, 4 hyphens and the terminator make 37.
  if (!buffer || size < 37) return false;
  static const char* digits = "0123456789abcdef";
  char* p = buffer;
  for (int i = 0; i < 16; ++i) {
    *p++ = digits[uuid.bytes[i] >> 4];
    *p++ = digits[uuid.bytes[i] & 0xF];
    if (kHyphenAfter[i]) *p++ = '-';
  }
  *p = '\0';
  return true;
}

bool cpprocess_uuid_from_string(const char* text, CPUUID* out) {
  // The exact length is checked first, so the reads below, 32 digits and 4 hyphens, stay inside
  // the text.
  if (!text || !out || std::strlen(text) != 36) return false;
  CPUUID u;
  const char* p = text;
  for (int i = 0; i < 16; ++i) {
    const int hi = hexValue(p[0]), lo = hexValue(p[1]);
    if (hi < 0 || lo < 0) return false;
    // "7f" gives 7 * 16 + 15 = 127.
    u.bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
    p += 2;
    if (kHyphenAfter[i] && *p++ != '-') return false;
  }
  *out = u;
  return true;
}

bool cpprocess_uuid_compare(CPUUID a, CPUUID b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}
