#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pf/ae/Descriptor.h"

// The values of the Services requests as both sides write and read them: integers as 'long'
// descriptors of 8 bytes (a 64-bit value in the machine's order), truth values as 'bool' of
// one byte, text as 'TEXT' in UTF-8, with or without a terminating NUL.
namespace Requests {

pf::ae::Descriptor ServiceLong(std::int64_t value);
// Nothing unless the descriptor is there and holds exactly 8 bytes.
std::optional<std::int64_t> ReadServiceLong(const pf::ae::Descriptor* descriptor);
pf::ae::Descriptor ServiceBool(bool value);
// Nothing unless it holds at least a byte; any byte but 0 is true.
std::optional<bool> ReadServiceBool(const pf::ae::Descriptor* descriptor);
pf::ae::Descriptor ServiceText(std::string_view utf8, bool withNul);
// The text up to its first NUL, or all of it; nothing when there is no descriptor.
std::optional<std::string> ReadServiceText(const pf::ae::Descriptor* descriptor);

}  // namespace Requests
