#include "pf/test/Ask.h"

namespace pf::test {

bool Ask::matches(const pf::Question& q) const {
  if (kind_ && *kind_ != q.kind) return false;
  if (message_ && *message_ != q.messageText) return false;
  if (informative_ && *informative_ != q.informativeText) return false;
  if (title_ && *title_ != q.windowTitle) return false;
  if (nib_ && *nib_ != q.nibName) return false;
  return true;
}

std::string Ask::describe() const {
  std::string s = kind_ ? pf::kindName(*kind_) : "any question";
  if (nib_) s += " nib=\"" + *nib_ + "\"";
  if (title_) s += " title=\"" + *title_ + "\"";
  if (message_) s += " message=\"" + *message_ + "\"";
  if (informative_) s += " informative=\"" + *informative_ + "\"";
  return s;
}

std::string Ask::utf8(std::u16string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace pf::test
