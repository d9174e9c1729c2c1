#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/CForum.h"
#include "app/core/Common/Agents/CProxyAgent.h"

namespace Common {

// A set of named agents that talk to each other by name. Used as
// Ovalith::CBaseObject<CCommunity>, which supplies the counting. Members hold
// the community while they are in it, so its owner empties it with
// ClearMembers before letting it go.
class CCommunity : public CForum {
 public:
  CCommunity();

  // Lets the agent join (message 1) and enters it under its name; false for no
  // agent, a refusal, or a name already taken (the agent has then joined but
  // is not entered).
  bool AddAgent(CProxyAgent* agent);
  // True when no member has that name; otherwise asks the member to leave
  // (message 2) and removes it when it accepts.
  bool RemoveMember(const std::string& name);
  // Drops every member without asking, which breaks the members' hold on the
  // community.
  void ClearMembers();

  // The member of that name, or null.
  CProxyAgent* GetMember(const std::string& name) const;
  std::size_t GetMemberCount() const { return m_agents.size(); }

  std::int64_t BroadcastCallback(const std::string& sender, std::int64_t code, MessageCells* cells,
                                 std::int64_t limit, bool excludeSender) override;
  std::int64_t MessageCallback(const std::string& sender, const std::string& target,
                               std::int64_t code, MessageCells* cells) override;

 protected:
  ~CCommunity() override;

  // One routine behind both callbacks; -1 when a receiver throws.
  std::int64_t _send(const std::string& sender, const std::string& target, std::int64_t code,
                     MessageCells* cells, std::int64_t limit, bool excludeSender);

  std::string m_defaultSender;
  std::string m_ownName;
  std::string m_broadcastTarget;
  std::map<std::string, Ovalith::CBasePtr<CProxyAgent>> m_agents;
};

}  // namespace Common
