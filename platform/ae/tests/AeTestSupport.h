#pragma once

#include <sys/types.h>

#include <csignal>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/ae/test/PeerProcess.h"
#include "pf/ae/test/ScopedRuntimeDir.h"

namespace pf::ae::test::raw {

// The wire's pieces written by hand, for messages the codec would never make.
std::string u32(std::uint32_t v);
std::string bytesDesc(std::uint32_t type, const std::string& data);
std::string listHead(std::uint32_t count);
std::string recordHead(std::uint32_t type, std::uint32_t count);
// An event payload ('PNWS'/id, return id 1, reply wanted) whose 'prms' record holds count
// items already encoded (keyword and descriptor each) in items.
std::string eventPayload(std::uint32_t id, std::uint32_t count, const std::string& items);
std::string frame(const std::string& payload, std::uint16_t version = 1);

// What came back on a raw connection: the bytes, and whether the other side closed it.
struct Exchange {
  std::string received;
  bool closed = false;
};
// Connects to path, writes bytes, half-closes when asked, then reads until the other side
// closes, or 20 s pass, or (when asked) a whole reply frame came.
Exchange exchange(const std::filesystem::path& path, const std::string& bytes, bool shutdownWrite,
                  bool untilReply = false);
// The 'errn' of the first reply frame in bytes; nullopt when there is none.
std::optional<int> replyError(const std::string& bytes);

}  // namespace pf::ae::test::raw
