/*
 * Keeps agents by name and passes messages to one of them or to all, adding up the answers of a
 * broadcast. Agents come in through AddAgent and go through RemoveMember, each of which first
 * sends the agent a join or leave message that it can refuse by answering 0. MessageCallback and
 * BroadcastCallback both end in _send, where an empty target means a broadcast.
 */
#include "app/core/Common/Agents/CCommunity.h"

#include <vector>

#include "app/core/Common/Agents/AgentCells.h"
#include "foundation/Common/CaughtFailure.h"

namespace Common {

CCommunity::CCommunity() : m_defaultSender("outsider"), m_ownName("community") {}

CCommunity::~CCommunity() = default;

bool CCommunity::AddAgent(CProxyAgent* agent) {
  if (!agent) return false;
  // Hold the agent while it joins: its count may still be 0.
  Ovalith::CBasePtr<CProxyAgent> held(agent);
  // Converted to CForum first, so the number is the address of that base and must be read back as
  // a CForum pointer.
  MessageCells cells{ToCell<CForum>(this)};
  if (agent->AcceptMessage(m_ownName, CProxyAgent::kJoin, &cells) == 0) return false;
  // A name already taken keeps its present member, and the answer is false.
  auto [it, added] = m_agents.try_emplace(agent->GetName(), held);
  return added;
}

bool CCommunity::RemoveMember(const std::string& name) {
  auto it = m_agents.find(name);
  if (it == m_agents.end()) return true;
  // This reference keeps the agent alive while it handles kLeave, even if its map entry goes
  // meanwhile.
  Ovalith::CBasePtr<CProxyAgent> member = it->second;
  if (member && member->AcceptMessage(m_ownName, CProxyAgent::kLeave, nullptr) == 0) return false;
  // The member may have been removed meanwhile by its own leaving.
  it = m_agents.find(name);
  if (it != m_agents.end()) m_agents.erase(it);
  return true;
}

void CCommunity::ClearMembers() {
  // Moved out first: releasing a member may reach back into the map.
  auto members = std::move(m_agents);
  m_agents.clear();
  members.clear();
}

CProxyAgent* CCommunity::GetMember(const std::string& name) const {
  auto it = m_agents.find(name);
  return it == m_agents.end() ? nullptr : it->second.get();
}

std::int64_t CCommunity::BroadcastCallback(const std::string& sender, std::int64_t code,
                                           MessageCells* cells, std::int64_t limit,
                                           bool excludeSender) {
  // With no sender given there is nobody to leave out, so excludeSender is dropped.
  if (sender.empty()) return _send(m_defaultSender, m_broadcastTarget, code, cells, limit, false);
  return _send(sender, m_broadcastTarget, code, cells, limit, excludeSender);
}

std::int64_t CCommunity::MessageCallback(const std::string& sender, const std::string& target,
                                         std::int64_t code, MessageCells* cells) {
  return _send(sender.empty() ? m_defaultSender : sender, target, code, cells, -1, false);
}

std::int64_t CCommunity::_send(const std::string& sender, const std::string& target,
                               std::int64_t code, MessageCells* cells, std::int64_t limit,
                               bool excludeSender) {
  try {
    if (!target.empty()) {
      auto it = m_agents.find(target);
      // An absent target gives 0, the same as a member that answers 0.
      if (it == m_agents.end() || !it->second) return 0;
      Ovalith::CBasePtr<CProxyAgent> member = it->second;
      return member->AcceptMessage(sender, code, cells);
    }
    // A receiver may join or leave while the broadcast runs: walk a snapshot.
    std::vector<std::pair<std::string, Ovalith::CBasePtr<CProxyAgent>>> members(m_agents.begin(),
                                                                                m_agents.end());
    std::int64_t sum = 0;
    for (auto& [name, member] : members) {
      if (excludeSender && name == sender) continue;
      if (member) sum += member->AcceptMessage(sender, code, cells);
      // The limit is compared with the sum of the answers, not the number of receivers: with limit
      // 2 and answers 1, 0, 1 the loop stops after the third.
      if (limit != -1 && sum == limit) break;
    }
    return sum;
  } catch (...) {
    // An exception from one receiver ends the whole send with -1, and the sum gathered so far is
    // lost.
    Common::LogCaughtOnce();
    return -1;
  }
}

}  // namespace Common
