#include "app/core/Common/Agents/CProxyAgent.h"

#include <utility>

#include "app/core/Common/Agents/AgentCells.h"

namespace Common {

CProxyAgent::CProxyAgent(std::string name) : m_name(std::move(name)) {}

CProxyAgent::~CProxyAgent() = default;

std::int64_t CProxyAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                        MessageCells* cells) {
  (void)sender;
  if (code == kLeave) {
    m_forum = nullptr;
    return 1;
  }
  if (code == kJoin) {
    if (!cells || cells->empty() || m_name.empty()) return 0;
    // Assigning takes a reference to the new forum before the old one goes.
    m_forum = FromCell<CForum>(cells->front());
    return 1;
  }
  return 0;
}

}  // namespace Common
