// Feeds arbitrary replies to the links service's readers: the reply envelope, the links of a
// reply (escaped or not), the service description and the signatures reply; and writes a
// request from the input as record data, which must stay one element of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/references/FindFullText/FullTextLinksService.h"

namespace {

namespace Links = FullTextLinksService;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 15) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  Links::Reply reply;
  if (Links::ReadEnvelope(input, reply)) {
    for (const auto& [name, xml] : reply.xml) {
      std::string text = xml;
      Links::UnescapeReply(text);
      std::vector<Links::Link> links;
      bool hasLinks = false;
      Links::ReadLinksReply(text, links, hasLinks);
      check(links.empty() || hasLinks);
    }
  }
  std::string unescaped = input;
  std::vector<Links::Link> links;
  bool hasLinks = false;
  Links::UnescapeReply(unescaped);
  Links::ReadLinksReply(unescaped, links, hasLinks);
  Links::EndpointFromDescription(input);
  Links::SignaturesFromReply(input);
  std::string record = input, envelope;
  if (Links::AddHvxmlRoot(record) &&
      Links::MakeEnvelope("GetFullText", {{"RecordData", record, true}}, envelope)) {
    // Whatever the record held, the request reads back with its one part.
    Links::Reply request;
    check(Links::ReadEnvelope(envelope, request));
    check(request.xml.size() == 1 && request.xml.count("RecordData") == 1);
  }
  return 0;
}
