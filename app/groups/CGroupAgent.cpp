/*
 * Decides when the tasks behind groups run, by exchanging coded messages between agents. A trigger
 * or a change in a provider sets the task idling, a completion message calls its Go, and an
 * outsider's change report is passed to the dependents. The derived agents do their own part first
 * and then hand the message to CGroupAgent. CSetSearchAgent also keeps its providers in step with
 * the groups its task is built from.
 */
#include "app/groups/CGroupAgent.h"

#include "app/core/Common/Agents/AgentCells.h"
#include "app/groups/CSetSearchGroupTask.h"

namespace {

const char* hintOf(Common::MessageCells* cells) {
  return cells && !cells->empty() ? Common::FromCell<const char>((*cells)[0]) : nullptr;
}

bool changeCode(Common::MessageCells* cells, std::int64_t& code) {
  if (!cells || cells->empty()) return false;
  code = (*cells)[0];
  return true;
}

}  // namespace

CGroupAgent::CGroupAgent(std::string name) : Common::CDependencyAgent(std::move(name), false) {}

CGroupAgent::~CGroupAgent() = default;

std::int64_t CGroupAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                        Common::MessageCells* cells) {
  switch (code) {
    case kTrigger:
      // Groups built from other groups follow their providers' reports instead.
      if (m_providers.empty() && m_task) m_task->StartIdling();
      return 0;
    case kTaskCompleted:
      if (m_task) m_task->Go();
      return 1;
    case kChangeReport: {
      std::int64_t change = 0;
      // These two changes stop here: they neither restart the task nor reach the dependents.
      // Derived agents that react to them have done so before calling this method.
      if (!changeCode(cells, change) || change == kRegistered || change == kDefinitionChanged)
        return 0;
      if (m_providers.contains(sender)) {
        if (m_task) m_task->StartIdling();
      } else if (sender == kOutsider && !m_dependents.empty()) {
        // Copied: a dependent may leave while it is told.
        std::vector<std::string> dependents;
        for (const auto& [name, unused] : m_dependents)
          dependents.push_back(name);
        for (const std::string& name : dependents)
          (void)_send_to(name, code, cells);
      }
      return 0;
    }
    case kDependsOn:
      return 1;
    default:
      return Common::CDependencyAgent::AcceptMessage(sender, code, cells);
  }
}

bool CGroupAgent::AskDependents(std::int64_t code) {
  std::vector<std::string> dependents;
  for (const auto& [name, unused] : m_dependents)
    dependents.push_back(name);
  // Stops at the first dependent that answers 1, so the rest are not asked. The names were copied
  // because a dependent may leave while it is being asked.
  for (const std::string& name : dependents)
    if (_send_to(name, code, nullptr) == 1) return true;
  return false;
}

std::int64_t CSmartGroupAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                             Common::MessageCells* cells) {
  std::int64_t change = 0;
  if (code == kChangeReport && sender == kOutsider && changeCode(cells, change) &&
      change == kDefinitionChanged && Task()) {
    // The hint is given before the task is started again, so it is in place for the new run. The
    // base class returns 0 for this change and does not start the task a second time.
    Task()->HintForRuleChanged();
    if (Task()->IsStopped())
      Task()->Revive();
    else
      Task()->StartIdling();
  } else if (code == kTrigger && Task()) {
    Task()->HintForExecute(hintOf(cells));
  }
  return CGroupAgent::AcceptMessage(sender, code, cells);
}

std::int64_t CGroupRuleAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                            Common::MessageCells* cells) {
  // Given before the base class handles the trigger, which is where the task may be set idling.
  if (code == kTrigger && Task()) Task()->HintForExecute(hintOf(cells));
  return CGroupAgent::AcceptMessage(sender, code, cells);
}

// May kill the task, when its dependencies cannot be read or a provider is refused, so both
// callers test IsStopped before they start it.
void CSetSearchAgent::determine_providers() {
  auto* task = dynamic_cast<CSetSearchGroupTask*>(Task());
  if (!task) return;
  std::vector<std::string> ids;
  if (!task->GetDependencies(ids)) {
    task->Kill();
    return;
  }
  for (const std::string& id : ids) {
    // A group built from itself would queue itself after every run.
    if (id == GetName() || !AddProvider(id)) {
      task->Kill();
      return;
    }
  }
}

void CSetSearchAgent::recalculate_dependencies() {
  // The task is halted before its providers are replaced. One that is already stopped, perhaps by
  // an earlier definition that could not be used, is brought back so that the new definition gets
  // a chance.
  if (CGroupIdleTask* task = Task()) {
    if (task->IsStopped())
      task->Undead();
    else
      task->StopIdling();
  }
  (void)RemoveAllProviders();
  // Runs after the old providers are dropped; otherwise groups that the new definition no longer
  // names would go on restarting the task.
  determine_providers();
  if (Task() && !Task()->IsStopped()) Task()->StartIdling();
}

std::int64_t CSetSearchAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                            Common::MessageCells* cells) {
  std::int64_t change = 0;
  if (code == kChangeReport && changeCode(cells, change)) {
    if (sender == kOutsider && change == kRegistered) {
      determine_providers();
      if (Task() && !Task()->IsStopped()) Task()->StartIdling();
    } else if (sender == kOutsider && change == kDefinitionChanged) {
      recalculate_dependencies();
    } else if (sender != kOutsider && change == kDeleted && HasProvider(sender)) {
      (void)RemoveProvider(sender, true);
      // Started here because the deleted provider is no longer on the list when the base class
      // looks for the sender, so it would not restart the task.
      if (Task() && !Task()->IsStopped()) Task()->StartIdling();
    }
  }
  return CGroupAgent::AcceptMessage(sender, code, cells);
}
