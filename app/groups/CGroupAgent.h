#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/core/Common/Agents/CDependencyAgent.h"
#include "app/groups/CGroupIdleTask.h"

// The agent of one group in the library's agent community: it owns the idle
// task that recomputes the group and passes triggers and change reports on.
// The kinds (smart, set-search, rule) add their own handling first.
class CGroupAgent : public Common::CDependencyAgent {
 public:
  // Messages of the groups' community; the values are shared with the agents' layer.
  static constexpr std::int64_t kTrigger = 2001;
  static constexpr std::int64_t kTaskCompleted = 2002;
  static constexpr std::int64_t kChangeReport = 2003;
  static constexpr std::int64_t kDependsOn = 2004;
  // Change codes of kChangeReport.
  static constexpr std::int64_t kRegistered = 0;
  static constexpr std::int64_t kDeleted = 2;
  static constexpr std::int64_t kRecordsAdded = 4;
  static constexpr std::int64_t kRecordsRemoved = 5;
  static constexpr std::int64_t kRecomputed = 6;
  static constexpr std::int64_t kDefinitionChanged = 7;
  static constexpr const char* kOutsider = "outsider";

  explicit CGroupAgent(std::string name);

  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             Common::MessageCells* cells) override;

  void set_task(std::unique_ptr<CGroupIdleTask> task) {
    if (!m_task) m_task = std::move(task);
  }
  CGroupIdleTask* Task() const { return m_task.get(); }
  bool HasProvider(const std::string& name) const { return m_providers.contains(name); }
  // Sends the code to each dependent in name order under this agent's name;
  // true at the first that answers 1.
  bool AskDependents(std::int64_t code);

 protected:
  ~CGroupAgent() override;

 private:
  std::unique_ptr<CGroupIdleTask> m_task;
};

class CSmartGroupAgent : public CGroupAgent {
 public:
  using CGroupAgent::CGroupAgent;
  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             Common::MessageCells* cells) override;
};

class CGroupRuleAgent : public CGroupAgent {
 public:
  using CGroupAgent::CGroupAgent;
  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             Common::MessageCells* cells) override;
};

class CSetSearchAgent : public CGroupAgent {
 public:
  using CGroupAgent::CGroupAgent;
  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             Common::MessageCells* cells) override;
  void determine_providers();
  void recalculate_dependencies();
};
