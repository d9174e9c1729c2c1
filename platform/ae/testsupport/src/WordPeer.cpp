/*
 * Starts the peer in serve mode and later asks it, by an event addressed to its process ID, which
 * event ids it has recorded.
 */
#include "pf/ae/test/WordPeer.h"

#include <filesystem>
#include <string>

#include "pf/ae/Constants.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"

namespace pf::ae::test {

namespace {

std::vector<std::string> serveArgs(bool online) {
  std::vector<std::string> args{"serve", "--bundle", "com.microsoft.Word"};
  if (online) args.push_back("--online");
  return args;
}

}  // namespace

WordPeer::WordPeer(bool online) : peer_(serveArgs(online)) {}

bool WordPeer::available() {
  return std::filesystem::exists(peerProgram());
}

// A failed send gives nullopt, while a reply without a direct object gives an empty list. An item
// that is no type code becomes 0, so the other ids keep their positions.
std::optional<std::vector<FourCC>> WordPeer::received() const {
  Event ask(fourcc("PNWS"), fourcc("RCVD"), Descriptor::fromProcessID(pid()));
  Event reply;
  if (Manager::shared().send(ask, &reply, SendMode::WaitReply) != kNoErr) return std::nullopt;
  std::vector<FourCC> ids;
  if (const auto* list = reply.param(kKeyDirectObject))
    for (const auto& item : list->items())
      ids.push_back(item.toType().value_or(0));
  return ids;
}

}  // namespace pf::ae::test
