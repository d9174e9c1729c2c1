/*
 * Finds an object's help topic by looking up a selector in its method table, so window classes
 * need no common interface for it. An object without the method can pass the question on through
 * its forwarding target.
 */
#include "Coreshelf/OZHelpWindowAccess.h"

#include <any>
#include <functional>

#include "pf/MethodTable.h"
#include "pf/String.h"

std::optional<std::string> OZHelpWindowAccess::secretIdentity(pf::Object& object) {
  // Windows answer with a platform string, older objects with a narrow one.
  static const pf::Selector identity("secretIdentity");
  pf::Object* target = &object;
  // Asks at most eight objects, the first included, so a forwarding cycle ends with no topic.
  for (int hops = 0; target && hops < 8; ++hops) {
    if (const pf::MethodTable::Entry* entry = target->methods().find(identity)) {
      // The pointer form of any_cast gives null on another signature instead of throwing, which
      // lets the two be tried in turn.
      if (auto* narrow = std::any_cast<std::function<std::string(pf::Object&)>>(&entry->method))
        return (*narrow)(*target);
      if (auto* text = std::any_cast<std::function<pf::String(pf::Object&)>>(&entry->method))
        return (*text)(*target).utf8();
      return std::nullopt;
    }
    target = target->forwardingTarget(identity);
  }
  return std::nullopt;
}
