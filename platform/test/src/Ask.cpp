#include "pf/test/Ask.h"

#include "pf/String.h"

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
  return pf::String(s).displayUtf8();
}

}  // namespace pf::test
