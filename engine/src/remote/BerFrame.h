#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace OZ::Remote {

// Where one BER element (a catalogue target's answer) ends in bytes that arrive in pieces,
// found before anything decodes it. The outer header tells the element's tag, and its length,
// or (the indefinite form) that its end is found by walking the nested elements to the
// end-of-contents marker. Each byte is looked at once at most; contents of known length are
// skipped. The size limit acts as the bytes come: an element that says it is longer, or an
// indefinite one that has not ended within the limit, is refused without reading on.
class BerFrame {
 public:
  enum class State { kMore, kComplete, kBad, kTooLarge };

  explicit BerFrame(std::size_t limit) : m_limit(limit) {}

  // Scans the bytes received so far (the same bytes each time, grown at the end).
  State scan(std::string_view bytes) {
    while (m_state == State::kMore) {
      if (m_at > bytes.size()) break;  // inside contents still to come
      if (m_started && m_depth == 0) {
        m_state = State::kComplete;
        break;
      }
      if (m_depth > 0) {
        // An end-of-contents marker closes the innermost indefinite element.
        if (bytes.size() < m_at + 2) break;
        if (bytes[m_at] == 0 && bytes[m_at + 1] == 0) {
          m_at += 2;
          --m_depth;
          continue;
        }
      }
      Header h;
      const int got = header(bytes, h);
      if (got == 0) break;
      if (got < 0) {
        m_state = State::kBad;
        break;
      }
      if (!m_started) {
        m_started = true;
        m_class = h.cls;
        m_constructed = h.constructed;
        m_number = h.number;
      }
      m_at += static_cast<std::size_t>(got);
      if (h.indefinite) {
        if (!h.constructed || m_depth >= kMaxDepth) {
          m_state = State::kBad;
          break;
        }
        ++m_depth;
      } else {
        if (h.length > m_limit || m_at + h.length > m_limit) {
          m_state = State::kTooLarge;
          break;
        }
        // Contents of known length are skipped, the outer element's among them: it is
        // complete once the bytes reach its end.
        m_at += static_cast<std::size_t>(h.length);
      }
    }
    if (m_state == State::kMore && (bytes.size() > m_limit || m_at > m_limit))
      m_state = State::kTooLarge;
    return m_state;
  }

  // Once the outer header has been read.
  bool started() const { return m_started; }
  int tagClass() const { return m_class; }
  bool constructed() const { return m_constructed; }
  std::uint32_t tagNumber() const { return m_number; }
  // The whole element's size once complete.
  std::size_t size() const { return m_state == State::kComplete ? m_at : 0; }

 private:
  static constexpr std::size_t kMaxDepth = 64;

  struct Header {
    int cls = 0;
    bool constructed = false;
    std::uint32_t number = 0;
    bool indefinite = false;
    std::uint64_t length = 0;
  };

  // The header at m_at: its size, 0 when more bytes are needed, -1 when it cannot be one.
  int header(std::string_view bytes, Header& h) const {
    std::size_t i = m_at;
    if (i >= bytes.size()) return 0;
    const auto first = static_cast<unsigned char>(bytes[i++]);
    h.cls = first >> 6;
    h.constructed = (first & 0x20) != 0;
    h.number = first & 0x1Fu;
    if (h.number == 0x1F) {
      h.number = 0;
      for (int n = 0;; ++n) {
        if (n == 4) return -1;
        if (i >= bytes.size()) return 0;
        const auto b = static_cast<unsigned char>(bytes[i++]);
        h.number = (h.number << 7) | (b & 0x7Fu);
        if (!(b & 0x80)) break;
      }
    }
    if (i >= bytes.size()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[i++]);
    if (lead == 0x80) {
      h.indefinite = true;
    } else if (lead & 0x80) {
      const std::size_t n = lead & 0x7Fu;
      if (n > 8) return -1;
      if (bytes.size() < i + n) return 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (h.length >> 56) return -1;
        h.length = (h.length << 8) | static_cast<unsigned char>(bytes[i++]);
      }
    } else {
      h.length = lead;
    }
    return static_cast<int>(i - m_at);
  }

  std::size_t m_limit;
  State m_state = State::kMore;
  std::size_t m_at = 0;
  bool m_started = false;
  int m_class = 0;
  bool m_constructed = false;
  std::uint32_t m_number = 0;
  // How many indefinite elements are open around m_at.
  std::size_t m_depth = 0;
};

}  // namespace OZ::Remote
