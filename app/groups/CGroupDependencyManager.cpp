/*
 * Turns calls about derived groups into messages to the agents of a community, addressed by group
 * name or broadcast to all. Change reports carry a code, triggers an optional record hint. Agents
 * registered before FinalizeRegistry stay quiet until its single broadcast; those added later
 * report themselves at once.
 */
#include "app/groups/CGroupDependencyManager.h"

#include "app/core/Common/Agents/AgentCells.h"
#include "app/groups/CGroupAgent.h"
#include "foundation/Common/CaughtFailure.h"

CGroupDependencyManager::CGroupDependencyManager(HVServices::IGroups* groups)
    : m_community(new Ovalith::CBaseObject<Common::CCommunity>()), m_factory(groups) {}

CGroupDependencyManager::~CGroupDependencyManager() {
  // Members hold the community: dropping them breaks the cycle and ends the agents and tasks.
  if (m_community) m_community->ClearMembers();
}

// Null also when the member found under that name is not a CGroupAgent.
CGroupAgent* CGroupDependencyManager::Agent(const std::string& name) const {
  return m_community ? dynamic_cast<CGroupAgent*>(m_community->GetMember(name)) : nullptr;
}

// Registering a known name again keeps its agent and task and only points the task at the new
// callback, so work already queued survives.
bool CGroupDependencyManager::RegisterGroup(const std::string& name, CGroupRuleCallback* callback) {
  if (!m_community || name.empty()) return false;
  if (CGroupAgent* existing = Agent(name)) {
    if (existing->Task()) existing->Task()->SetCallback(callback);
    return true;
  }
  Ovalith::CBasePtr<CGroupAgent> agent(m_factory.CreateTaskAgent(name, callback));
  const bool added = m_community->AddAgent(agent.get());
  // Before finalizing, no report is needed, since the broadcast in FinalizeRegistry will cover
  // this agent. The outcome of the report does not affect the return value.
  if (added && m_finalized) (void)ReportChange(name, CGroupAgent::kRegistered);
  return added;
}

// True means that the message went out without an exception, not that an agent acted on it.
bool CGroupDependencyManager::ReportChange(const std::string& name, std::int64_t code) {
  if (!m_community) return false;
  try {
    Common::MessageCells cells{code};
    (void)m_community->MessageCallback("", name, CGroupAgent::kChangeReport, &cells);
    // Removal must come after the message, which is addressed to this very member by name. If the
    // message throws, the member stays.
    if (code == CGroupAgent::kDeleted && !name.empty()) (void)m_community->RemoveMember(name);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

void CGroupDependencyManager::TriggerAllRules(const char* hint) {
  if (!m_community) return;
  Common::MessageCells cells;
  if (hint) cells.push_back(Common::ToCell(hint));
  (void)m_community->BroadcastCallback("", CGroupAgent::kTrigger, hint ? &cells : nullptr, -1,
                                       false);
}

void CGroupDependencyManager::TriggerGroup(const std::string& name) {
  if (!m_community || name.empty()) return;
  try {
    (void)m_community->MessageCallback("", name, CGroupAgent::kTrigger, nullptr);
  } catch (...) {
    Common::LogCaught();
  }
}

void CGroupDependencyManager::TriggerGroup(const std::string& name, const char* hint) {
  if (!m_community || name.empty()) return;
  try {
    Common::MessageCells cells;
    if (hint) cells.push_back(Common::ToCell(hint));
    (void)m_community->MessageCallback("", name, CGroupAgent::kTrigger, hint ? &cells : nullptr);
  } catch (...) {
    Common::LogCaught();
  }
}

void CGroupDependencyManager::FinalizeRegistry() {
  if (m_finalized || !m_community) return;
  try {
    Common::MessageCells cells{CGroupAgent::kRegistered};
    (void)m_community->BroadcastCallback("", CGroupAgent::kChangeReport, &cells, -1, false);
    // Set only after the broadcast has returned, so an exception leaves the registry open and a
    // later call broadcasts again.
    m_finalized = true;
  } catch (...) {
    Common::LogCaught();
  }
}

bool CGroupDependencyManager::HasHardDependencies(const std::string& name) {
  CGroupAgent* agent = Agent(name);
  return agent && agent->AskDependents(CGroupAgent::kDependsOn);
}
