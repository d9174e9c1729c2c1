#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/CProxyAgent.h"

namespace Common {

// An agent that depends on other agents (its providers) and knows the agents
// that depend on it (its dependents). A dependency that would close a cycle is
// refused. With ranking on, both sides remember the order of addition.
class CDependencyAgent : public CProxyAgent {
 public:
  static constexpr std::int64_t kAddDependent = 1950;
  static constexpr std::int64_t kRemoveDependent = 1951;
  static constexpr std::int64_t kCycleTest = 1952;

  CDependencyAgent(std::string name, bool ranking);

  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             MessageCells* cells) override;

  // Hand out the next rank (shared by both sides) and enter it for the name.
  virtual std::int32_t get_dependent_rank(const std::string& name);
  virtual std::int32_t get_provider_rank(const std::string& name);

  // Makes the named member a provider of this agent; false when it is not a
  // member, refuses, or the dependency would close a cycle.
  bool AddProvider(const std::string& name);
  // Undoes a dependency on both sides, or only on this side when silent.
  bool RemoveProvider(const std::string& name, bool silent);
  bool RemoveAllProviders();
  // Provider names in rank order (name order without ranking); the count.
  std::int32_t GetProviders(std::vector<std::string>& names) const;

  std::size_t GetProviderCount() const { return m_providers.size(); }
  std::size_t GetDependentCount() const { return m_dependents.size(); }
  bool IsDependent(const std::string& name) const { return m_dependents.count(name) != 0; }

 protected:
  ~CDependencyAgent() override;

  // Sends through the community to each provider, in rank order with ranking
  // on; stops once the answers add up to `limit` (-1: never).
  std::int64_t _send_to_providers(std::int64_t code, MessageCells* cells, std::int64_t limit);
  std::int64_t _send_to(const std::string& target, std::int64_t code, MessageCells* cells);
  // The provider names to walk: by rank when ranking is on, else by name.
  std::vector<std::string> _provider_order() const;

  std::int64_t _add_dependent(const std::string& sender, MessageCells* cells);
  std::int64_t _cycle_test(MessageCells* cells);

  std::int32_t m_rankCounter = 0;
  std::map<std::string, Ovalith::CBasePtr<CProxyAgent>> m_providers;
  std::map<std::string, Ovalith::CBasePtr<CProxyAgent>> m_dependents;  // names only
  std::unique_ptr<std::map<std::int32_t, std::string>> m_providersByRank;
  std::unique_ptr<std::map<std::int32_t, std::string>> m_dependentsByRank;
};

}  // namespace Common
