/*
 * Registers small recording clients with the shared notification manager and checks which of them
 * are called, then checks the sort keys made from titles and names. The registrations live in one
 * shared manager, so a client left in it would still be there for later calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/wt/NotificationManager.h"

namespace {

class Client : public INotificationClient {
 public:
  void OnNotification(NotificationMessage message) override {
    received.push_back(message);
    // This removal runs while NotifyClients is still going through its clients.
    if (removeOther != nullptr) NotificationManager::RemoveClient(removeOther);
  }
  std::vector<NotificationMessage> received;
  INotificationClient* removeOther = nullptr;
};

TEST(NotificationManagerTest, RegistrationsAndCalls) {
  Client a, b;
  NotificationManager::AddClient(&a, 0);
  NotificationManager::AddClient(&a, 0);
  NotificationManager::AddClient(&a, 1);
  NotificationManager::NotifyClients(0);
  EXPECT_EQ(a.received, std::vector<NotificationMessage>{0});
  NotificationManager::RemoveClient(&a);
  NotificationManager::NotifyClients(1);
  // The two equal registrations for 0 gave one call, and RemoveClient, which names no message, has
  // dropped the registration for 1 as well.
  EXPECT_EQ(a.received.size(), 1u);

  // A client removed by another during the call is not called.
  NotificationManager::AddClient(&a, 0);
  NotificationManager::AddClient(&b, 0);
  a.removeOther = &b;
  NotificationManager::NotifyClients(0);
  EXPECT_TRUE(b.received.empty());
  {
    Client gone;
    NotificationManager::AddClient(&gone, 5);
  }
  EXPECT_FALSE(CNotificationManager::shared().FindClient(&a, 5));
  NotificationManager::NotifyClients(5);  // the destroyed client is not called
  NotificationManager::RemoveClient(&a);
}

TEST(SortKeyTest, Table) {
  struct Case {
    const wchar_t* text;
    const wchar_t* key;
  };
  // A leading article goes together with just one space, so "A  Study" keeps the other; a lone
  // "the" stays.
  for (const Case& c :
       {Case{L"  The Lancet", L"lancet"}, Case{L"Anatomy", L"anatomy"},
        Case{L"L'Ann\u00e9e", L"ann\u00e9e"}, Case{L"the", L"the"}, Case{L"A  Study", L" study"}}) {
    EXPECT_EQ(MakeSortKey(c.text), c.key) << c.text;
  }
  EXPECT_EQ(MakeSortKey(L"Smith", L"2020", L"A Study"), L"smith\n2020\nstudy");
}

}  // namespace
