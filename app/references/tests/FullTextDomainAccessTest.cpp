// Pacing of downloads by domain on a clock the test drives, the held-back statistics, and
// PubMed queries sent in batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/references/FindFullText/CFullTextBatchedQueryHandler.h"
#include "app/references/FindFullText/CFullTextDomainAccessMgr.h"

namespace {

struct DomainAccessFixture : ::testing::Test {
  // The manager reads the time through this lambda, so adding to now moves its clock without
  // waiting. now is declared before mgr and is therefore set before the manager is constructed.
  DomainAccessFixture() : mgr([this] { return now; }) {
    ScrapingRules::DomainAccessRules rules;
    rules.defaultFrequency.genericDelay = 10;
    rules.defaultFrequency.sameTaskDelay = 2;
    rules.defaultFrequency.delayOverride = 60;
    rules.unrestrictedHosts = {L"open.example"};
    ScrapingRules::DomainAccessRules::AccessRule slow;
    slow.domain = L"slow.example";
    slow.frequency.genericDelay = 100;
    slow.frequency.delayOverride = 600;
    rules.restrictedRules = {slow};
    rules.knownDomainKeys = {L"slow.example", L"open.example"};
    mgr.SetRules(rules);
  }
  // Asks for a domain on behalf of a task. The key is handed out even when access is refused or
  // not restricted, and is empty in the latter case.
  bool obtain(const wchar_t* url, long task, std::wstring* key = nullptr) {
    std::wstring domain;
    const bool ok = mgr.ObtainAccess(url, task, domain, false);
    if (key) *key = domain;
    return ok;
  }

  double now = 1000;
  CFullTextDomainAccessMgr mgr;
};

TEST_F(DomainAccessFixture, ADomainIsHeldByOneTaskAndRestsAfterwards) {
  std::wstring key;
  ASSERT_TRUE(obtain(L"https://a.q.r/x.pdf", 1, &key));
  EXPECT_EQ(key, L"q.r");
  // Another host of the same domain waits.
  EXPECT_FALSE(obtain(L"https://b.q.r/y.pdf", 2));
  EXPECT_TRUE(mgr.ReleaseAccess(key, 1));
  EXPECT_TRUE(key.empty());
  // At 1003 the delay of 2 for the same task has passed but the general delay of 10 has not, so
  // task 1 gets in and task 2 does not.
  now += 3;  // past the same task's delay, not the others'
  mgr.Refresh();
  EXPECT_FALSE(obtain(L"https://b.q.r/y.pdf", 2));
  EXPECT_TRUE(obtain(L"https://a.q.r/z.pdf", 1, &key));
  // The first release emptied key, so this one relies on the key filled in by the grant just
  // above.
  ASSERT_TRUE(mgr.ReleaseAccess(key, 1));
  // Eleven units after the second release the general delay is over for other tasks too.
  now += 11;
  mgr.Refresh();
  EXPECT_TRUE(obtain(L"https://b.q.r/y.pdf", 2));
  // A holder that never releases lapses after the override delay without activity.
  now += 59;
  // The renewal at 1073 restarts the 60 units of the override. At 1132 only 59 have passed and the
  // hold stands; at 1134 it is 61 and task 3 gets the domain.
  EXPECT_TRUE(mgr.RenewAccess(L"q.r", 2));
  now += 59;
  mgr.Refresh();
  EXPECT_FALSE(obtain(L"https://c.q.r/", 3));
  now += 2;
  mgr.Refresh();
  EXPECT_TRUE(obtain(L"https://c.q.r/", 3));

  // Unrestricted hosts, with labels after them too, are never held; hosts of a known key
  // share its rule.
  EXPECT_TRUE(obtain(L"https://open.example.mirror.example/a", 4, &key));
  EXPECT_TRUE(key.empty());
  EXPECT_TRUE(obtain(L"https://open.example.mirror.example/b", 5));
  // The host is reduced to the known key, so its own delay of 100 applies and the cdn host below
  // meets the same hold.
  ASSERT_TRUE(obtain(L"https://www.slow.example/a", 6, &key));
  EXPECT_EQ(key, L"slow.example");
  EXPECT_EQ(mgr.Grants().at(L"slow.example").frequency.genericDelay, 100);
  EXPECT_FALSE(obtain(L"https://cdn.slow.example/b", 7));
  // No host, no hold.
  EXPECT_TRUE(obtain(L"not a url", 8));
  // Task 6 is the holder, so task 9 cannot renew. An empty key, as given out for unrestricted
  // hosts, renews for any task because there is no hold to keep.
  EXPECT_FALSE(mgr.RenewAccess(L"slow.example", 9));
  EXPECT_TRUE(mgr.RenewAccess(L"", 9));
}

TEST_F(DomainAccessFixture, HeldBackDownloadsAreCountedOnce) {
  ASSERT_TRUE(obtain(L"https://a.q.r/1", 1));
  EXPECT_FALSE(obtain(L"https://b.q.r/x?a=1&b=2", 2));
  // The two refusals of one address form a single entry. Its wait runs from 1000 to 1004.75 and is
  // reported as 4, the fraction dropped.
  now += 4.75;
  EXPECT_FALSE(obtain(L"https://b.q.r/x?a=1&b=2", 2));
  std::wstring domain, host;
  // This refused query for another address must leave no entry in the statistics.
  EXPECT_FALSE(mgr.CanObtainAccess(L"https://c.q.r/", 3, domain, host, true));
  std::string stats;
  mgr.GenerateLogStats(stats);
  EXPECT_EQ(stats,
            "<blocked-link times-blocked=\"2\" total-ticks=\"4\" domain=\"q.r\">"
            "https://b.q.r/x?a=1&amp;b=2</blocked-link>");
  // Generating the statistics also resets them, so a second call adds nothing.
  stats.clear();
  mgr.GenerateLogStats(stats);
  EXPECT_TRUE(stats.empty());
}

TEST(FullTextDomainAccessTest, DomainKeys) {
  CFullTextDomainAccessMgr mgr;
  const struct {
    const wchar_t* host;
    const wchar_t* domain;
  } cases[] = {{L"p.q.r", L"q.r"}, {L"q.r", L"q.r"}, {L".r", L".r"}, {L"x", L"x"}};
  // The key is the last two labels of a host, and a host too short for that is its own key.
  for (const auto& c : cases)
    EXPECT_EQ(mgr.MakeDomainKey(c.host, false), c.domain) << c.host;
  // A match must start at a label boundary, so "wwwq.r" fails, but further labels may follow the
  // domain, as in "q.r.s".
  EXPECT_TRUE(CFullTextDomainAccessMgr::HostKeyMatchesDomain(L"www.q.r", L"q.r"));
  EXPECT_FALSE(CFullTextDomainAccessMgr::HostKeyMatchesDomain(L"wwwq.r", L"q.r"));
  EXPECT_TRUE(CFullTextDomainAccessMgr::HostKeyMatchesDomain(L"q.r.s", L"q.r"));
}

// A search as the batch handler sees it.
struct FakeEngine : CFullTextBatchedQueryHandler::Client {
  bool CanPerformDownloadForBatchHandler(int) override { return allowed; }
  void PerformDownloadForBatchHandler(const std::vector<std::wstring>& subqueries, int,
                                      int index) override {
    sent.push_back(subqueries);
    // The index identifies the batch, and a test passes it back to DownloadComplete to answer that
    // batch.
    lastIndex = index;
  }
  void ReceiveDownloadFromBatchHandler(const std::string& bytes, const std::wstring&,
                                       const std::wstring&, const std::wstring&) override {
    received.push_back(bytes);
  }
  IFindFullTextRecSink* GetRecSink() const override { return sink; }

  bool allowed = true;
  std::vector<std::vector<std::wstring>> sent;
  std::vector<std::string> received;
  int lastIndex = 0;
  IFindFullTextRecSink* sink = nullptr;
};

TEST(FullTextBatchTest, BatchesTakeDistinctPmidsUpToTheirSize) {
  CFullTextBatchedQueryHandler handler;
  handler.SetMaxTasksPerBatch(3);
  FakeEngine engine;
  // With room for three, the batch takes 1, 2 and 3. The repeated 1, the 4 that no longer fits and
  // the task of the other type stay waiting.
  for (const wchar_t* pmid : {L"1", L"1", L"2", L"3", L"4"})
    handler.AddTask(&engine, 6, pmid, std::wstring(L"q") + pmid);
  handler.AddTask(&engine, 7, L"5", L"other type");
  // A refusal by the engine must keep the tasks queued, since the next check sends them.
  engine.allowed = false;
  handler.CheckTasks();
  EXPECT_TRUE(engine.sent.empty());
  engine.allowed = true;
  handler.CheckTasks();
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0], (std::vector<std::wstring>{L"q1", L"q2", L"q3"}));
  ASSERT_EQ(handler.Waiting().size(), 3u);
  EXPECT_EQ(handler.Waiting()[0].pmid, L"1");
  EXPECT_EQ(handler.Waiting()[1].pmid, L"4");
  handler.DownloadComplete("answer", L"u", L"text/xml", L"", engine.lastIndex);
  // No batch has this index, so the answer is dropped.
  handler.DownloadComplete("ignored", L"u", L"text/xml", L"", 999);
  handler.CheckFinishedTasks();
  // One answer serves the whole batch and is delivered once for each of its three tasks.
  EXPECT_EQ(engine.received, (std::vector<std::string>(3, "answer")));
  EXPECT_TRUE(handler.Batches().empty());

  // With the second argument true the limit becomes 1, whatever size is given.
  handler.SetMaxTasksPerBatch(20, true);
  EXPECT_EQ(handler.MaxTasksPerBatch(), 1);
}

TEST(FullTextBatchTest, TheIndexWrapsAndCancelledSinksLeave) {
  CFullTextBatchedQueryHandler handler;
  handler.SetMaxTasksPerBatch(1);
  FakeEngine mine, other;
  // The sink serves as an identity to compare; the test never calls through it.
  auto* sinkA = reinterpret_cast<IFindFullTextRecSink*>(&mine);
  mine.sink = sinkA;
  for (int i = 0; i < 16383; ++i) {
    handler.AddTask(&other, 6, L"1", L"q");
    handler.CheckNewTasks();
    // The other engine has a null sink, so this clears its batch and leaves the handler empty for
    // the next round. The 16383rd batch then gets index 0.
    handler.RemoveTasksForSink(nullptr);
  }
  EXPECT_EQ(other.lastIndex, 0);
  handler.AddTask(&mine, 6, L"1", L"mine");
  handler.AddTask(&other, 6, L"2", L"other");
  handler.CheckNewTasks();  // mine is in flight
  // Removal by sink reaches the batch already sent, while the other engine's waiting task stays.
  handler.RemoveTasksForSink(sinkA);
  EXPECT_TRUE(handler.Batches().empty());
  ASSERT_EQ(handler.Waiting().size(), 1u);
  EXPECT_EQ(handler.Waiting()[0].engine, &other);
  // The batch of this index is gone, so the late answer must not reach the engine that cancelled.
  handler.DownloadComplete("late", L"", L"", L"", mine.lastIndex);
  handler.CheckFinishedTasks();
  EXPECT_TRUE(mine.received.empty());
}

}  // namespace
