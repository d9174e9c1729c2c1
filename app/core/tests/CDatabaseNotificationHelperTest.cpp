/*
 * Follows a write in a library to the clients that listen to it: the store reaches the one helper
 * kept for that library's id, and the helper calls its clients in the order they registered.
 * Recorder turns the callbacks into lines of a log that all clients of a test share, so one vector
 * shows who was called and in what order. Registration needs an open library, because the helper
 * is looked up by an id read from it.
 */
#include "HVServices/FieldIds.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationHelper.h"

#include <gtest/gtest.h>

#include <memory>

#include "HVServices/IString.h"
#include "app/core/DatabaseNotify/CDatabaseNotificationClient.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/tests/StorageEngineFixture.h"

namespace {

using F = HVServices::Fields;

using Common::CDatabaseNotificationHelper;

class Recorder : public Common::CDatabaseNotificationClient {
 public:
  // The log is held by reference and must outlive the client; here it belongs to the fixture,
  // which is destroyed after the test's locals.
  Recorder(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnDatabaseClosed(bool) override { log_.push_back(name_ + " closed"); }
  void OnRecordCreated(const char* id, bool) override { log_.push_back(name_ + " created " + id); }
  void OnRecordChanged(const char* id, bool, const HVServices::RecordChangedHint& hint) override {
    log_.push_back(name_ + " changed " + id + " field " + std::to_string(hint.field));
  }
  void OnRecordDeleted(const char* id, bool) override { log_.push_back(name_ + " deleted " + id); }
  void OnGroupChanged(const char*, bool) override {}
  void OnGroupDeleted(const char*, bool) override {}
  void OnRecordPutInTrash(const char* id, bool) override {
    log_.push_back(name_ + " trashed " + id);
  }
  void OnRecordSalvagedFromTrash(const char*, bool) override {}

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

class NotificationHelper : public StorageEngineFixture {
 protected:
  std::string key() {
    Ovalith::CBasePtr<HVServices::IString> id;
    EXPECT_EQ(db->GetProperty(1001, id.Out()), 0);
    return id->c_str();
  }
  std::vector<std::string> log;
};

TEST_F(NotificationHelper, ClientsOfOneLibraryShareOneHelperInRegistrationOrder) {
  Recorder first(log, "first"), second(log, "second");
  CDatabaseNotificationHelper::RegisterClient(db.get(), &first);
  CDatabaseNotificationHelper::RegisterClient(db.get(), &second);
  CDatabaseNotificationHelper* helper = CDatabaseNotificationHelper::Find(key());
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->Clients().size(), 2u);

  OZRecord r;
  r.SetField(F::kTitle, L"Title");
  // A null id creates a record and returns its new id; storing under that id again is reported as
  // a change.
  const std::string id = StoreXML(db.get(), nullptr, r, false);
  r.SetField(F::kTitle, L"Changed");
  StoreXML(db.get(), id.c_str(), r, false);
  EXPECT_EQ(log, (std::vector<std::string>{"first created " + id, "second created " + id,
                                           "first changed " + id + " field 3",
                                           "second changed " + id + " field 3"}));
  // A report without a hint reaches no one.
  log.clear();
  helper->OnRecordChanged(id.c_str(), false);
  EXPECT_TRUE(log.empty());
  CDatabaseNotificationHelper::UnregisterClient(&first);
  CDatabaseNotificationHelper::UnregisterClient(&second);
}

TEST_F(NotificationHelper, TwiceRegisteredHearsTwiceAndDestroyedClientsAreNeverCalled) {
  auto twice = std::make_unique<Recorder>(log, "twice");
  Recorder stays(log, "stays");
  CDatabaseNotificationHelper::RegisterClient(db.get(), twice.get());
  CDatabaseNotificationHelper::RegisterClient(db.get(), twice.get());
  CDatabaseNotificationHelper::RegisterClient(db.get(), &stays);
  const std::string id = StoreXML(db.get(), nullptr, OZRecord(), false);
  // Two lines for the client registered twice and one for the other.
  EXPECT_EQ(log.size(), 3u);
  log.clear();
  // Takes back one of the two registrations, so the next write gives 1 + 1 = 2 lines.
  CDatabaseNotificationHelper::UnregisterClient(twice.get());
  StoreXML(db.get(), nullptr, OZRecord(), false);
  EXPECT_EQ(log.size(), 2u);
  log.clear();
  // Destroyed while still registered (once): nothing reaches the dead client.
  twice.reset();
  StoreXML(db.get(), nullptr, OZRecord(), false);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("stays created", 0), 0u);
  // Closing the library says goodbye and lets the helper go.
  log.clear();
  // Read before Close, since the id cannot be read from a closed library.
  const std::string libraryKey = key();
  ASSERT_EQ(db->Close(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"stays closed"});
  EXPECT_EQ(CDatabaseNotificationHelper::Find(libraryKey), nullptr);
  // The helper has already gone with the library, so this call has to cope with finding none.
  CDatabaseNotificationHelper::UnregisterClient(&stays);
}

TEST_F(NotificationHelper, ALibraryWithoutReadableIdRegistersNothing) {
  Recorder client(log, "client");
  ASSERT_EQ(db->Close(), 0);  // a closed library answers no property
  CDatabaseNotificationHelper::RegisterClient(db.get(), &client);
  CDatabaseNotificationHelper::RegisterClient(nullptr, &client);
  // Opens the same path again so that the id can be read; the lookup then shows that neither call
  // above left a helper behind.
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
  EXPECT_EQ(CDatabaseNotificationHelper::Find(key()), nullptr);
  StoreXML(db.get(), nullptr, OZRecord(), false);
  EXPECT_TRUE(log.empty());
}

}  // namespace
