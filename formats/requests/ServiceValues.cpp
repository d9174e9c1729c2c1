#include "formats/requests/ServiceValues.h"

#include <cstring>

namespace Requests {

pf::ae::Descriptor ServiceLong(std::int64_t value) {
  return pf::ae::Descriptor::fromBytes(pf::ae::kTypeLong, &value, sizeof value);
}

std::optional<std::int64_t> ReadServiceLong(const pf::ae::Descriptor* descriptor) {
  if (!descriptor || descriptor->form() != pf::ae::Descriptor::Form::Bytes ||
      descriptor->bytes().size() != sizeof(std::int64_t))
    return std::nullopt;
  std::int64_t value = 0;
  std::memcpy(&value, descriptor->bytes().data(), sizeof value);
  return value;
}

pf::ae::Descriptor ServiceBool(bool value) {
  const char byte = value ? 1 : 0;
  return pf::ae::Descriptor::fromBytes(pf::ae::kTypeBool, &byte, 1);
}

std::optional<bool> ReadServiceBool(const pf::ae::Descriptor* descriptor) {
  if (!descriptor || descriptor->form() != pf::ae::Descriptor::Form::Bytes ||
      descriptor->bytes().empty())
    return std::nullopt;
  return descriptor->bytes()[0] != 0;
}

pf::ae::Descriptor ServiceText(std::string_view utf8, bool withNul) {
  std::string bytes(utf8);
  if (withNul) bytes.push_back('\0');
  return pf::ae::Descriptor(pf::ae::kTypeText, std::move(bytes));
}

std::optional<std::string> ReadServiceText(const pf::ae::Descriptor* descriptor) {
  if (!descriptor || descriptor->form() != pf::ae::Descriptor::Form::Bytes) return std::nullopt;
  const std::string& bytes = descriptor->bytes();
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace Requests
