/*
 * Writes the settings for finding duplicates through the preferences service and reads them back,
 * with the real engine loaded. The service keeps a match flag and an array of strings, one per
 * entry of the engine's field list, in the application's user defaults. The tests look at that
 * stored form, plant arrays of odd lengths, and check defaults and bad input. The engine must load
 * in SetUp before a test body runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HVServices/ResultCodes.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IPrefsServiceImp.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/TestRuntime.h"

namespace {

using Refloom::FindDuplicatesSpec;

// Reads count entries from the start of the array, so count must lie between 0 and the array's
// size. Entries past it are leftovers and are not compared.
std::vector<HVServices::FieldID> Fields(const FindDuplicatesSpec& spec) {
  return std::vector<HVServices::FieldID>(spec.fields, spec.fields + spec.count);
}

// Appends from the count of a new spec without a bounds check, so callers must keep the list
// within kMaxFields.
FindDuplicatesSpec Spec(bool match, std::initializer_list<HVServices::FieldID> fields) {
  FindDuplicatesSpec spec;
  spec.match = match;
  for (auto f : fields)
    spec.fields[spec.count++] = f;
  return spec;
}

// Lets a temporary be passed by address. It lives until the end of the full expression, long
// enough for the call but not for keeping the pointer.
const FindDuplicatesSpec* ptr(const FindDuplicatesSpec& spec) {
  return &spec;
}

class PrefsService : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(apptest::LoadRealEngine()); }

  // Declared first, so the home is set up before the runtime, the service and the defaults, and
  // taken down after them.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  Ovalith::CBasePtr<Refloom::IPrefsServiceImp> service{Refloom::IPrefsServiceImp::CreateInstance()};
  pf::UserDefaults& defaults = Refloom::ApplicationUserDefaults();
};

TEST_F(PrefsService, TheEngineAsksTheApplicationsOwnService) {
  EXPECT_NE(dynamic_cast<Refloom::IPrefsServiceImp*>(GetPrefsService()), nullptr);
}

TEST_F(PrefsService, AFreshUserGetsTheDefaults) {
  FindDuplicatesSpec spec;
  // A count left over from earlier use must be overwritten, not added to: the result has four
  // fields, not seven.
  spec.count = 3;
  ASSERT_EQ(service->raw_GetFindDuplicates(&spec), 0);
  EXPECT_TRUE(spec.match);
  EXPECT_EQ(Fields(spec), (std::vector<HVServices::FieldID>{4, 41, 3, 1}));
  EXPECT_EQ(service->raw_GetFindDuplicates(nullptr), HVServices::kErrNullParameter);
}

TEST_F(PrefsService, StoredSettingsComeBackInTheEnginesListOrder) {
  // The engine's "Find Duplicates Fields" begins 1, 4, 41, 3, 13, ...
  ASSERT_EQ(service->raw_SetFindDuplicates(ptr(Spec(false, {3, 13, 1}))), 0);
  auto stored = defaults.stringArrayForKey("duplicatesSelectedFields");
  ASSERT_TRUE(stored);
  // One slot per field in the engine's list, whether selected or not.
  EXPECT_EQ(stored->size(), 18u);
  // Fields 3, 13 and 1 sit at positions 3, 4 and 0 of the list. The order in which the caller gave
  // them is lost, which is why they read back as 1, 3, 13.
  EXPECT_EQ((std::vector<std::string>(stored->begin(), stored->begin() + 5)),
            (std::vector<std::string>{"1", "0", "0", "1", "1"}));
  EXPECT_EQ(defaults.integerForKey("duplicatesExactIgnore"), 0);

  FindDuplicatesSpec read;
  ASSERT_EQ(service->raw_GetFindDuplicates(&read), 0);
  EXPECT_FALSE(read.match);
  EXPECT_EQ(Fields(read), (std::vector<HVServices::FieldID>{1, 3, 13}));

  // A second store replaces the first: 1, 3 and 13 must be gone.
  ASSERT_EQ(service->raw_SetFindDuplicates(ptr(Spec(true, {41}))), 0);
  ASSERT_EQ(service->raw_GetFindDuplicates(&read), 0);
  EXPECT_TRUE(read.match);
  EXPECT_EQ(Fields(read), (std::vector<HVServices::FieldID>{41}));
}

TEST_F(PrefsService, StoredArraysOfAnyLengthAreWalkedInStep) {
  // Entry n of the values belongs to entry n of the engine's list. {"0", "1"} therefore selects
  // only the second field, 4, and "x" selects nothing.
  struct Case {
    std::vector<std::string> values;
    std::vector<HVServices::FieldID> fields;
  } cases[] = {
      {{"0", "1"}, {4}},
      {{"1", "1", "x", "1"}, {1, 4, 3}},
      // Longer than the list: the extra entries select nothing.
      {std::vector<std::string>(40, "1"), {}},
  };
  // All 18 fields of the list; the other 22 of the 40 entries have no field to select.
  cases[2].fields = {1, 4, 41, 3, 13, 12, 15, 39, 17, 16, 59, 26, 44, 14, 5, 43, 45, 47};
  for (const Case& c : cases) {
    pf::Value::Array array;
    for (const auto& v : c.values)
      array.emplace_back(v);
    ASSERT_TRUE(defaults.setObject("duplicatesSelectedFields", pf::Value(array)));
    ASSERT_TRUE(defaults.setInteger("duplicatesExactIgnore", 1));
    FindDuplicatesSpec read;
    ASSERT_EQ(service->raw_GetFindDuplicates(&read), 0);
    EXPECT_TRUE(read.match);
    EXPECT_EQ(Fields(read), c.fields);
    EXPECT_LE(read.count, FindDuplicatesSpec::kMaxFields);
  }
}

TEST_F(PrefsService, AMissingFieldArrayGivesTheDefaultsInFull) {
  // The stored flag says no match, yet the result is true: without the array the flag is not used
  // either.
  ASSERT_TRUE(defaults.setInteger("duplicatesExactIgnore", 0));
  FindDuplicatesSpec read;
  ASSERT_EQ(service->raw_GetFindDuplicates(&read), 0);
  EXPECT_TRUE(read.match);
  EXPECT_EQ(Fields(read), (std::vector<HVServices::FieldID>{4, 41, 3, 1}));
}

TEST_F(PrefsService, ASpecWithABadCountIsBoundedWhenStored) {
  FindDuplicatesSpec spec = Spec(true, {4});
  spec.count = 500;
  ASSERT_EQ(service->raw_SetFindDuplicates(&spec), 0);
  spec.count = -2;
  ASSERT_EQ(service->raw_SetFindDuplicates(&spec), 0);
  // The last store had count -2, which is kept as an empty selection. It reads back as no fields,
  // not as the defaults, because the array now exists.
  FindDuplicatesSpec read;
  ASSERT_EQ(service->raw_GetFindDuplicates(&read), 0);
  EXPECT_EQ(read.count, 0);
  EXPECT_EQ(service->raw_SetFindDuplicates(nullptr), HVServices::kErrNullParameter);
}

}  // namespace
