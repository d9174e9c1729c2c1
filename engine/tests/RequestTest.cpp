/*
 * Exercises the request object, which hands out the engine's extensions and services by number. A
 * request answers some ids itself, and the application adds objects and factories for other ids
 * through the register extension, which is itself looked up by id. A registered object is
 * reference counted and stays until it is replaced or the request goes. Further tests cover the
 * handlers that run at start, in an idle turn and on a preference change, and a service that sums
 * files and runs queued work.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "HVServices/IGeneralService.h"
#include "HVServices/IIdleExtension.h"
#include "HVServices/IRegisterService.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IUIServicesExtension.h"
#include "engine/src/services/core/CIdleExtension.h"
#include "engine/src/services/core/CRequest.h"
#include "engine/src/services/core/CUIServicesExtension.h"
#include "pf/RunLoop.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using HVServices::HVResult;
namespace ExtensionID = HVServices::ExtensionID;

// An application-side preferences service that reports its own destruction.
class ProbePrefs : public Ovalith::CBaseObject<Refloom::IPrefsService> {
 public:
  // The flag is borrowed and written in the destructor, so it must outlive the object. The tests
  // therefore declare it before the request that may hold the object.
  explicit ProbePrefs(bool* destroyed) : m_destroyed(destroyed) {}
  ~ProbePrefs() override { *m_destroyed = true; }
  HVResult raw_GetDefaultFindDuplicates(Refloom::FindDuplicatesSpec*) noexcept override {
    return 0;
  }
  HVResult raw_GetFindDuplicates(Refloom::FindDuplicatesSpec*) noexcept override { return 0; }
  HVResult raw_SetFindDuplicates(const Refloom::FindDuplicatesSpec*) noexcept override { return 0; }

 private:
  bool* m_destroyed;
};

// The cast is unchecked and relies on kRegister being served with this interface. The pointer is
// borrowed and takes no reference for the caller.
HVServices::IRegisterService* RegisterServiceOf(ozcore::CRequest& request) {
  return static_cast<HVServices::IRegisterService*>(request.GetExtension(ExtensionID::kRegister));
}

TEST(Request, CoreExtensionsAnswerAndOtherIdsAreNotAvailable) {
  ozcore::CRequest request;
  EXPECT_NE(request.GetExtension(ExtensionID::kIdle), nullptr);
  EXPECT_NE(request.GetExtension(ExtensionID::kUIServices), nullptr);
  EXPECT_NE(request.GetExtension(ExtensionID::kRegister), nullptr);
  // The two lookups are separate: an extension id is no service.
  EXPECT_EQ(request.GetService(ExtensionID::kRegister), nullptr);
  EXPECT_EQ(request.GetExtension(999), nullptr);
  EXPECT_EQ(request.GetService(57), nullptr);
  EXPECT_EQ(request.GetExtension(ExtensionID::kPrefs), nullptr);  // until the application registers
}

TEST(Request, EngineSingletonsSurviveAnyReleases) {
  ozcore::CRequest request;
  Ovalith::IBase* idle = request.GetExtension(ExtensionID::kIdle);
  // These are more releases than references, and an ordinary object would be destroyed. The
  // AddRef() after the loop gives 2, so five releases have left the count at exactly 1.
  for (int i = 0; i < 5; ++i)
    EXPECT_GE(idle->Release(), 1);
  EXPECT_EQ(idle->AddRef(), 2);
  EXPECT_EQ(idle->Release(), 1);
  EXPECT_EQ(request.GetExtension(ExtensionID::kIdle), idle);
}

TEST(Request, RegisteredServiceAnswersItsIdAndIsReleasedWithTheRequest) {
  bool destroyed = false;
  auto* prefs = new ProbePrefs(&destroyed);  // count 0, handed over without a reference
  {
    ozcore::CRequest request;
    ASSERT_EQ(RegisterServiceOf(request)->RegisterService(ExtensionID::kPrefs, prefs), 0);
    // The count went from 0 to 1, so the request holds the sole reference. The lookup below must
    // not add one for its caller, or the object would outlive the block and destroyed would stay
    // false.
    EXPECT_EQ(prefs->RefCount(), 1);
    EXPECT_EQ(request.GetExtension(ExtensionID::kPrefs), prefs);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST(Request, RegisteringAgainReplacesAndReleasesTheEarlierObject) {
  bool firstGone = false;
  bool secondGone = false;
  ozcore::CRequest request;
  auto* registrar = RegisterServiceOf(request);
  ASSERT_EQ(registrar->RegisterService(ExtensionID::kPrefs, new ProbePrefs(&firstGone)), 0);
  auto* second = new ProbePrefs(&secondGone);
  // Replacing drops the sole reference to the first object, which destroys it at once and not when
  // the request ends.
  ASSERT_EQ(registrar->RegisterService(ExtensionID::kPrefs, second), 0);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(request.GetExtension(ExtensionID::kPrefs), second);
  // The same object twice keeps it alive with one reference.
  ASSERT_EQ(registrar->RegisterService(ExtensionID::kPrefs, second), 0);
  // If the held object were released before the new pointer was counted, the count would pass
  // through 0 and the object would be gone here.
  EXPECT_FALSE(secondGone);
  EXPECT_EQ(second->RefCount(), 1);
}

TEST(Request, RefusedRegistrations) {
  bool destroyed = false;
  ozcore::CRequest request;
  auto* registrar = RegisterServiceOf(request);
  EXPECT_EQ(registrar->RegisterService(ExtensionID::kPrefs, nullptr),
            HVServices::kErrNullParameter);
  auto* prefs = new ProbePrefs(&destroyed);
  // The test's own reference keeps the object alive through the refused call, and the count of 1
  // afterwards shows that the refusal kept none.
  prefs->AddRef();
  // An id that the engine serves itself stays the engine's.
  EXPECT_EQ(registrar->RegisterService(ExtensionID::kIdle, prefs), HVServices::kErrNullParameter);
  EXPECT_EQ(prefs->RefCount(), 1);
  EXPECT_NE(request.GetExtension(ExtensionID::kIdle), prefs);
  prefs->Release();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(registrar->RegisterFactory(ExtensionID::kParsePDFTask, nullptr),
            HVServices::kErrNullParameter);
}

// Serves only as an address to register and compare; the test expects no call to it.
Ovalith::IBase* MakeNothing() {
  return nullptr;
}

TEST(Request, FactoriesAreKeptByIdAndAreNoLookups) {
  ozcore::CRequest request;
  ASSERT_EQ(RegisterServiceOf(request)->RegisterFactory(ExtensionID::kParsePDFTask, &MakeNothing),
            0);
  EXPECT_EQ(request.Factory(ExtensionID::kParsePDFTask), &MakeNothing);
  EXPECT_EQ(request.Factory(999), nullptr);
  EXPECT_EQ(request.GetExtension(ExtensionID::kParsePDFTask), nullptr);
}

TEST(Request, IdleTurnRunsEveryPartEvenWhenOneFails) {
  ozcore::CRequest request;
  std::vector<std::string> calls;
  request.Idle().AddHandler([&] { calls.push_back("first"); });
  // An int is thrown, which a catch for std::exception would miss, so the idle turn has to stop
  // exceptions of other types too.
  request.Idle().AddHandler([&] { throw 7; });
  request.Idle().AddHandler([&] { calls.push_back("third"); });
  auto* idle = static_cast<HVServices::IIdleExtension*>(request.GetExtension(ExtensionID::kIdle));
  // The error is returned only after the whole turn: the third handler still ran although the
  // second one failed.
  EXPECT_EQ(idle->OnIdle(), HVServices::kErrGeneric);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
}

TEST(Request, InitRunsItsHandlersOnce) {
  ozcore::CRequest request;
  int runs = 0;
  request.AddInitHandler([&] { ++runs; });
  request.Init();
  request.Init();
  EXPECT_EQ(runs, 1);
}

TEST(Request, UIServicesExtensionRelaysPreferenceChanges) {
  ozcore::CRequest request;
  int changes = 0;
  request.UIServices().AddPreferencesHandler([&] { ++changes; });
  auto* ui =
      static_cast<Refloom::IUIServicesExtension*>(request.GetExtension(ExtensionID::kUIServices));
  EXPECT_EQ(ui->PreferencesChanged(), 0);
  EXPECT_EQ(changes, 1);
  // No callback has been set, so the relay above works without one; setting null is accepted as
  // well.
  EXPECT_EQ(request.UIServices().Callback(), nullptr);
  EXPECT_EQ(ui->SetUIServicesCallback(nullptr), 0);
}

TEST(Request, SharedRequestIsOneObject) {
  EXPECT_EQ(&ozcore::CRequest::Shared(), &ozcore::CRequest::Shared());
}

}  // namespace

// Service 1: the checksum of a file's bytes (CRC-32), and the main thread's pending work
// for a caller that waits on it.
TEST(Request, GeneralServiceChecksumsFilesAndRunsPendingEvents) {
  pf::test::TestRuntime runtime;
  ozcore::CRequest request;
  auto* general = static_cast<HVServices::IGeneralService*>(
      request.GetService(HVServices::ServiceID::kGeneral));
  ASSERT_NE(general, nullptr);
  pf::test::TempDir dir{"general-service"};
  // 0xCBF43926 is the usual check value of CRC-32 for the digits 1 to 9, and the sum of no bytes
  // is 0.
  const struct {
    const char* name;
    std::string bytes;
    std::uint32_t sum;
  } files[] = {{"check.txt", "123456789", 0xCBF43926u}, {"empty.txt", "", 0u}};
  for (const auto& file : files) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is summed.
    std::ofstream((dir.path() / file.name).string(), std::ios::binary) << file.bytes;
    // Starts at 1 because the empty file's sum is 0: a call that wrote nothing would be noticed.
    std::uint32_t sum = 1;
    EXPECT_EQ(general->GetFileChecksum((dir.path() / file.name).string().c_str(), &sum),
              HVServices::kNoError);
    EXPECT_EQ(sum, file.sum) << file.name;
  }
  // A failed call leaves the output alone, so the 7 must still be there after the missing file.
  std::uint32_t sum = 7;
  EXPECT_EQ(general->GetFileChecksum((dir.path() / "missing.pdf").string().c_str(), &sum),
            HVServices::kErrFileAccessDenied);
  EXPECT_EQ(sum, 7u);
  EXPECT_EQ(general->GetFileChecksum(nullptr, &sum), HVServices::kErrNullParameter);

  bool ran = false;
  // The work is only queued here. HandleEvents() has to run it before returning, since ran is
  // checked straight after.
  pf::RunLoop::main().perform([&] { ran = true; });
  general->HandleEvents();
  EXPECT_TRUE(ran);
}
