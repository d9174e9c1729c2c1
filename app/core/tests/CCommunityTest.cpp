// The agent community: joining, leaving, messages and broadcasts, and the
// dependency agents' cycle refusal and ranking.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Common/Agents/AgentCells.h"
#include "app/core/Common/Agents/CCommunity.h"
#include "app/core/Common/Agents/CDependencyAgent.h"

namespace {

using Common::CCommunity;
using Common::CDependencyAgent;
using Common::CProxyAgent;
using Common::MessageCells;

// Answers a fixed number to message 7 and records who sent what.
class Echo : public CProxyAgent {
 public:
  Echo(std::string name, std::int64_t answer, std::vector<std::string>* log)
      : CProxyAgent(std::move(name)), m_answer(answer), m_log(log) {}
  std::int64_t AcceptMessage(const std::string& sender, std::int64_t code,
                             MessageCells* cells) override {
    if (code != 7) return CProxyAgent::AcceptMessage(sender, code, cells);
    if (m_log) m_log->push_back(GetName() + "<" + sender);
    return m_answer;
  }

 private:
  std::int64_t m_answer;
  std::vector<std::string>* m_log;
};

struct Community {
  Community() : community(new Ovalith::CBaseObject<CCommunity>()) {}
  ~Community() { community->ClearMembers(); }
  Ovalith::CBasePtr<CCommunity> community;
};

template <class T, class... Args>
Ovalith::CBasePtr<T> make(Args&&... args) {
  return Ovalith::CBasePtr<T>(new T(std::forward<Args>(args)...));
}

TEST(CCommunity, JoiningAndLeaving) {
  Community c;
  auto unnamed = make<CProxyAgent>("");
  EXPECT_FALSE(c.community->AddAgent(unnamed.get()));
  EXPECT_FALSE(c.community->AddAgent(nullptr));

  auto a = make<CProxyAgent>("a");
  EXPECT_TRUE(c.community->AddAgent(a.get()));
  EXPECT_EQ(a->GetForum(), c.community.get());
  auto twin = make<CProxyAgent>("a");
  EXPECT_FALSE(c.community->AddAgent(twin.get()));  // joined, not entered
  EXPECT_EQ(c.community->GetMember("a"), a.get());

  EXPECT_TRUE(c.community->RemoveMember("nobody"));
  EXPECT_TRUE(c.community->RemoveMember("a"));
  EXPECT_EQ(a->GetForum(), nullptr);
  EXPECT_EQ(c.community->GetMemberCount(), 0u);
  twin->AcceptMessage("community", CProxyAgent::kLeave, nullptr);
}

TEST(CCommunity, MessagesAndBroadcasts) {
  Community c;
  std::vector<std::string> log;
  for (const char* name : {"d", "b", "a", "c"})
    ASSERT_TRUE(c.community->AddAgent(make<Echo>(name, 1, &log).get()));

  EXPECT_EQ(c.community->MessageCallback("x", "c", 7, nullptr), 1);
  EXPECT_EQ(c.community->MessageCallback("x", "zz", 7, nullptr), 0);
  EXPECT_EQ(c.community->MessageCallback("", "a", 7, nullptr), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"c<x", "a<outsider"}));

  log.clear();
  EXPECT_EQ(c.community->BroadcastCallback("b", 7, nullptr, 2, false), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a<b", "b<b"}));  // stops at the limit, in name order

  log.clear();
  EXPECT_EQ(c.community->BroadcastCallback("b", 7, nullptr, -1, true), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"a<b", "c<b", "d<b"}));
  log.clear();
  // An empty sender becomes "outsider" and nobody is left out.
  EXPECT_EQ(c.community->BroadcastCallback("", 7, nullptr, -1, true), 4);
  // An empty target reaches everybody.
  EXPECT_EQ(c.community->MessageCallback("x", "", 7, nullptr), 4);
}

TEST(CDependencyAgent, CyclesAreRefused) {
  Community c;
  std::vector<Ovalith::CBasePtr<CDependencyAgent>> agents;
  for (const char* name : {"A", "B", "C"}) {
    agents.push_back(make<CDependencyAgent>(name, false));
    ASSERT_TRUE(c.community->AddAgent(agents.back().get()));
  }
  auto& a = agents[0];
  auto& b = agents[1];
  auto& cc = agents[2];
  EXPECT_TRUE(b->AddProvider("A"));   // B depends on A
  EXPECT_FALSE(a->AddProvider("B"));  // A on B would close the circle
  EXPECT_FALSE(a->AddProvider("A"));  // nor may an agent depend on itself
  EXPECT_TRUE(cc->AddProvider("B"));  // C -> B -> A
  EXPECT_FALSE(a->AddProvider("C"));
  EXPECT_FALSE(a->AddProvider("nobody"));
  EXPECT_FALSE(a->AddProvider(""));
  EXPECT_EQ(a->GetDependentCount(), 1u);

  EXPECT_TRUE(cc->RemoveProvider("B", false));
  EXPECT_EQ(b->GetDependentCount(), 0u);
  EXPECT_TRUE(a->AddProvider("C"));  // no longer a cycle
  EXPECT_TRUE(b->RemoveAllProviders());
  EXPECT_EQ(a->GetDependentCount(), 0u);
  EXPECT_EQ(b->GetProviderCount(), 0u);
}

TEST(CDependencyAgent, RankingKeepsTheOrderOfAddition) {
  Community c;
  auto root = make<CDependencyAgent>("root-node", true);
  ASSERT_TRUE(c.community->AddAgent(root.get()));
  for (const char* name : {"z", "m", "a"})
    ASSERT_TRUE(c.community->AddAgent(make<CDependencyAgent>(name, true).get()));
  EXPECT_TRUE(root->AddProvider("z"));
  EXPECT_TRUE(root->AddProvider("m"));
  EXPECT_TRUE(root->AddProvider("z"));  // again: one provider, two ranks
  std::vector<std::string> names;
  EXPECT_EQ(root->GetProviders(names), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"z", "m", "z"}));
  EXPECT_EQ(root->GetProviderCount(), 2u);
  // Removal takes the first rank of the name only; silent leaves z's side alone.
  root->RemoveProvider("z", true);
  EXPECT_EQ(root->GetProviders(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"m", "z"}));
  EXPECT_EQ(root->GetProviderCount(), 1u);
  EXPECT_EQ(static_cast<CDependencyAgent*>(c.community->GetMember("z"))->GetDependentCount(), 1u);

  // Without ranking the names come in name order.
  auto plain = make<CDependencyAgent>("plain", false);
  ASSERT_TRUE(c.community->AddAgent(plain.get()));
  EXPECT_TRUE(plain->AddProvider("z"));
  EXPECT_TRUE(plain->AddProvider("a"));
  EXPECT_EQ(plain->GetProviders(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "z"}));
}

}  // namespace
