/*
 * Records which agents depend on which by sending messages through the forum, so an agent must
 * have joined one before it can add a provider. AddProvider sends kAddDependent; the receiver runs
 * the cycle test, notes the sender's name and pushes its own address into the cells, and
 * AddProvider then keeps that address as a counted pointer. The side that depends thus holds its
 * provider, while the provider keeps just a name. One counter numbers both optional rank maps.
 */
#include "app/core/Common/Agents/CDependencyAgent.h"

#include <utility>

#include "app/core/Common/Agents/AgentCells.h"
#include "foundation/Common/CaughtFailure.h"

namespace Common {

namespace {

// A null map means ranking is off. The walk goes up in rank, so without `all` the lowest rank
// under that name goes.
void eraseName(std::map<std::int32_t, std::string>* byRank, const std::string& name, bool all) {
  if (!byRank) return;
  for (auto it = byRank->begin(); it != byRank->end();) {
    if (it->second == name) {
      it = byRank->erase(it);
      if (!all) return;
    } else {
      ++it;
    }
  }
}

}  // namespace

CDependencyAgent::CDependencyAgent(std::string name, bool ranking) : CProxyAgent(std::move(name)) {
  if (ranking) {
    m_providersByRank = std::make_unique<std::map<std::int32_t, std::string>>();
    m_dependentsByRank = std::make_unique<std::map<std::int32_t, std::string>>();
  }
}

CDependencyAgent::~CDependencyAgent() = default;

std::int32_t CDependencyAgent::get_dependent_rank(const std::string& name) {
  // The counter runs even with ranking off and serves both maps: provider 0, dependent 1, provider
  // 2 leaves gaps in each map but keeps the order of addition.
  const std::int32_t rank = m_rankCounter++;
  if (m_dependentsByRank) m_dependentsByRank->try_emplace(rank, name);
  return rank;
}

std::int32_t CDependencyAgent::get_provider_rank(const std::string& name) {
  const std::int32_t rank = m_rankCounter++;
  if (m_providersByRank) m_providersByRank->try_emplace(rank, name);
  return rank;
}

std::int64_t CDependencyAgent::AcceptMessage(const std::string& sender, std::int64_t code,
                                             MessageCells* cells) {
  try {
    switch (code) {
      case kAddDependent:
        return _add_dependent(sender, cells);
      case kRemoveDependent:
        m_dependents.erase(sender);
        eraseName(m_dependentsByRank.get(), sender, true);
        return 1;
      case kCycleTest:
        return _cycle_test(cells);
      default:
        return CProxyAgent::AcceptMessage(sender, code, cells);
    }
  } catch (...) {
    Common::LogCaughtOnce();
    return 0;
  }
}

std::int64_t CDependencyAgent::_add_dependent(const std::string& sender, MessageCells* cells) {
  if (!cells) return 0;
  // A repeated request skips the test and the rank but still gets the address and 1.
  if (m_dependents.count(sender) == 0) {
    // The sender would depend on this agent: refuse when this agent already
    // depends on the sender, directly or up its chain, or is the sender itself.
    std::string name = sender;
    MessageCells test{ToCell(&name)};
    if (sender == m_name || _cycle_test(&test) != 0) return 0;
    m_dependents.try_emplace(sender);
    get_dependent_rank(sender);
  }
  cells->push_back(ToCell<CProxyAgent>(this));
  return 1;
}

std::int64_t CDependencyAgent::_cycle_test(MessageCells* cells) {
  if (!cells || cells->empty()) return 0;
  const std::string* name = FromCell<std::string>(cells->front());
  if (!name) return 0;
  if (m_providers.count(*name) != 0 || *name == m_name) return 1;
  if (m_providers.empty()) return 0;
  // The question climbs from provider to provider. With A depending on B and B on C, a request
  // from C makes A ask B, which finds C among its providers and answers 1, so A refuses.
  return _send_to_providers(kCycleTest, cells, 1) >= 1 ? 1 : 0;
}

bool CDependencyAgent::AddProvider(const std::string& name) {
  if (name.empty() || !m_forum) return false;
  MessageCells answer;
  if (_send_to(name, kAddDependent, &answer) == 0) return false;
  // A non-zero result alone is not enough: the provider's address must have come back as the last
  // cell.
  if (answer.empty() || answer.back() == 0) return false;
  // The type must match the one in _add_dependent's ToCell, since the cell carries a bare address.
  auto* provider = FromCell<CProxyAgent>(answer.back());
  m_providers.insert_or_assign(name, Ovalith::CBasePtr<CProxyAgent>(provider));
  get_provider_rank(name);
  return true;
}

bool CDependencyAgent::RemoveProvider(const std::string& name, bool silent) {
  if (!silent) (void)_send_to(name, kRemoveDependent, nullptr);
  auto it = m_providers.find(name);
  if (it != m_providers.end()) {
    eraseName(m_providersByRank.get(), name, false);
    m_providers.erase(it);
  }
  return true;
}

bool CDependencyAgent::RemoveAllProviders() {
  // _provider_order returns a copy, so a message that changes the maps cannot upset this loop.
  for (const std::string& name : _provider_order())
    (void)_send_to(name, kRemoveDependent, nullptr);
  m_providers.clear();
  if (m_providersByRank) m_providersByRank->clear();
  return true;
}

std::int32_t CDependencyAgent::GetProviders(std::vector<std::string>& names) const {
  try {
    names = _provider_order();
  } catch (...) {
    Common::LogCaught();
    names.clear();
  }
  return static_cast<std::int32_t>(names.size());
}

std::vector<std::string> CDependencyAgent::_provider_order() const {
  std::vector<std::string> names;
  if (m_providersByRank) {
    for (const auto& [rank, name] : *m_providersByRank)
      names.push_back(name);
  } else {
    for (const auto& [name, provider] : m_providers)
      names.push_back(name);
  }
  return names;
}

std::int64_t CDependencyAgent::_send_to(const std::string& target, std::int64_t code,
                                        MessageCells* cells) {
  if (!m_forum) return 0;
  // The forum may be dropped by the message itself.
  Ovalith::CBasePtr<CForum> forum = m_forum;
  return forum->MessageCallback(m_name, target, code, cells);
}

std::int64_t CDependencyAgent::_send_to_providers(std::int64_t code, MessageCells* cells,
                                                  std::int64_t limit) {
  std::int64_t sum = 0;
  for (const std::string& name : _provider_order()) {
    sum += _send_to(name, code, cells);
    // Cycle tests answer 0 or 1, so with limit 1 the first hit ends the walk.
    if (limit != -1 && sum == limit) break;
  }
  return sum;
}

}  // namespace Common
