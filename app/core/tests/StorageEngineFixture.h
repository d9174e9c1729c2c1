#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/LoadEngine.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

// The real engine bundle with a fresh library in a temporary folder.
class StorageEngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadEngineBundle());
    service = GetDatabaseService();
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(apptest::CreateLibrary(path(), db));
  }
  void TearDown() override {
    if (db) (void)db->Close();
    db = nullptr;
  }
  std::string path(const std::string& name = "Records") const {
    return (dir.path() / (name + ".ozk")).string();
  }

  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"records-test"};
  HVServices::IDatabaseService* service = nullptr;
  Ovalith::CBasePtr<HVServices::IDatabase> db;
};
