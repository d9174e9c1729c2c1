/*
 * Reads a link's target from the code of its field at every call: the first argument that belongs
 * to no switch is the address, and the one following \l is the sub-address; either is empty when
 * absent.
 */
#include "pf/word/Hyperlink.h"

#include "platform/word/src/FieldRules.h"

namespace pf::word {

namespace {
std::u16string argument(const FieldPtr& f, bool sub) {
  const auto args = detail::fieldArguments(f->code()->text());
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == u"\\l") {
      if (sub && k + 1 < args.size()) return args[k + 1];
      ++k;
      continue;
    }
    if (!args[k].empty() && args[k][0] == u'\\') {
      ++k;
      continue;
    }
    if (!sub) return args[k];
  }
  return {};
}
}  // namespace

std::u16string Hyperlink::address() const {
  return argument(field_, false);
}
std::u16string Hyperlink::subAddress() const {
  return argument(field_, true);
}

}  // namespace pf::word
