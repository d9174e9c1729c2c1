#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBaseObject.h"
#include "Refloom/IPrefsService.h"
#include "Refloom/IUIServicesCallback.h"
#include "app/core/Idle/IdleHandler.h"
#include "app/core/Services/CDLL.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/LoadEngine.h"
#include "engine/testsupport/StubUIServices.h"
#include "pf/String.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using Refloom::EngineLoadResult;

class Prefs : public Ovalith::CBaseObject<Refloom::IPrefsService> {
 public:
  HVServices::HVResult raw_GetDefaultFindDuplicates(
      Refloom::FindDuplicatesSpec* s) noexcept override {
    s->match = true;
    return 0;
  }
  HVServices::HVResult raw_GetFindDuplicates(Refloom::FindDuplicatesSpec*) noexcept override {
    return 0;
  }
  HVServices::HVResult raw_SetFindDuplicates(const Refloom::FindDuplicatesSpec*) noexcept override {
    return 0;
  }
};

// A UI-services callback that only counts its references.
using UICallback = engine_test::StubUIServices;

// The build's resource folder, where OZCore.bundle is built; CTest is meant to
// set it, and the runtime's main bundle reads it.
struct ResourceFolder {
  ResourceFolder() { setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0); }
};

class EngineLoading : public ::testing::Test {
 protected:
  ResourceFolder resources;
  pf::test::TestRuntime runtime;
};

TEST_F(EngineLoading, BrokenBundlesFailCleanly) {
  pf::test::TempDir dir;
  // A bundle folder whose executable is no library.
  dir.write("Broken.bundle/Broken.so", "this is not a shared object\n");
  // A real shared object without the export, built beside the tests.
  const std::filesystem::path noExportBundle = REFLOOM_NO_EXPORT_BUNDLE;

  HVServices::IRequest* before = gGetRequestPointer;
  Refloom::EngineRegistrations none;
  if (!before) {
    EXPECT_EQ(Refloom::LoadEngine((dir / "Broken.bundle").wstring(), none),
              EngineLoadResult::kBundleNotLoaded);
    EXPECT_FALSE(Refloom::LastEngineLoadError().empty());
    EXPECT_EQ(Refloom::LoadEngine((dir / "Missing.bundle").wstring(), none),
              EngineLoadResult::kBundleNotLoaded);
    EXPECT_EQ(Refloom::LoadEngine(noExportBundle.wstring(), none), EngineLoadResult::kNoRequest);
    EXPECT_EQ(gGetRequestPointer, nullptr);
  }

  Ovalith::CP::CDLL broken((dir / "Broken.bundle").wstring());
  EXPECT_FALSE(broken.load());
  EXPECT_EQ(broken.get_function("GetRequest"), nullptr);
  Ovalith::CP::CDLL noExport(noExportBundle.wstring());
  ASSERT_TRUE(noExport.load());
  EXPECT_EQ(noExport.get_function("GetRequest"), nullptr);
  EXPECT_EQ(noExport.get_function("Init"), nullptr);
}

TEST(EngineLoadingAlone, BundleWithoutInitLoadsAndNullRequestFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In fresh processes: a successful load sets the process's request for good.
  EXPECT_EXIT(
      {
        pf::test::TestRuntime runtime;
        setenv("REFLOOM_TEST_NULL_REQUEST", "1", 1);
        const auto result = Refloom::LoadEngine(std::wstring(L"" REFLOOM_NO_INIT_BUNDLE), {});
        std::exit(result == EngineLoadResult::kNoRequest && !gGetRequestPointer ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        pf::test::TestRuntime runtime;
        unsetenv("REFLOOM_TEST_NULL_REQUEST");
        const auto result = Refloom::LoadEngine(std::wstring(L"" REFLOOM_NO_INIT_BUNDLE), {});
        const bool ok = result == EngineLoadResult::kLoaded && gGetRequestPointer &&
                        GetDatabaseService() == nullptr && GetRegisterService() == nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(EngineLoading, RealBundleLoadsAndEveryAccessorAnswers) {
  // Held here as well, so that nothing is left over when an earlier test of the same
  // process loaded the engine and this one skips.
  Ovalith::CBasePtr<Prefs> prefs(new Prefs());
  Ovalith::CBasePtr<UICallback> callback(new UICallback());
  Refloom::EngineRegistrations registrations;
  registrations.uiServicesCallback = callback.get();
  registrations.prefsService = prefs.get();
  registrations.parsePDFTaskFactory = &Refloom::IParsePDFTaskImp::CreateObject;

  const EngineLoadResult result = Refloom::LoadEngine(registrations);
  if (result == EngineLoadResult::kAlreadyLoaded) GTEST_SKIP() << "loaded by an earlier test";
  ASSERT_EQ(result, EngineLoadResult::kLoaded) << Refloom::LastEngineLoadError();
  ASSERT_NE(gGetRequestPointer, nullptr);
  EXPECT_EQ(GetRequest(), gGetRequestPointer);

  // The engine keeps one reference of each object it was handed.
  EXPECT_EQ(callback->RefCount(), 2);  // ours and the engine's
  EXPECT_EQ(prefs->RefCount(), 2);
  EXPECT_EQ(GetPrefsService(), prefs.get());
  Refloom::FindDuplicatesSpec spec;
  EXPECT_EQ(GetPrefsService()->raw_GetDefaultFindDuplicates(&spec), 0);
  EXPECT_TRUE(spec.match);

  // The core extensions are there; services that nobody has built answer null.
  EXPECT_NE(GetUIServiceExtension(), nullptr);
  EXPECT_NE(GetRegisterService(), nullptr);
  EXPECT_EQ(GetRegisterService()->RegisterService(HVServices::ExtensionID::kPrefs, nullptr),
            HVServices::kErrNullParameter);
  EXPECT_NE(gGetRequestPointer->GetExtension(HVServices::ExtensionID::kIdle), nullptr);
  // Every accessor can be called; each answers its engine object or null.
  (void)GetDatabaseService();
  (void)GetFormatService();
  (void)GetProgressService();
  (void)GetRecordParser();
  (void)GetRefTypeService();
  (void)GetDatabaseExtension();
  (void)GetRecordListExtension();
  (void)GetFilterService();
  (void)GetConnectionService();
  (void)GetTransformService();
  (void)GetFormatRecordListService();
  (void)GetPdfFileService();
  (void)GetRecordFigureExtension();
  (void)GetAttachmentsCursorExtension();
  Ovalith::CBasePtr<Refloom::IDatabaseScrap> scrap;
  GetDatabaseScrap(scrap);
  Ovalith::CBasePtr<Refloom::INotifyChangedStylesService> styles;
  GetNotifyChangedStylesService(styles);
  EXPECT_EQ(Common::GetDatabaseService(), GetDatabaseService());
  EXPECT_EQ(Common::GetDatabaseService(), Common::GetDatabaseService());
  HVServices::HVResult why = -1;
  EXPECT_TRUE(GetReferenceTypeTable(&why));
  EXPECT_EQ(why, 0);

  // The idle loop gives the engine its turn.
  auto turn = IdleHandler::SetEngineIdleTurn(nullptr);
  EXPECT_TRUE(static_cast<bool>(turn));
  turn();
  IdleHandler::SetEngineIdleTurn(turn);

  // Loading again changes nothing.
  EXPECT_EQ(Refloom::LoadEngine(registrations), EngineLoadResult::kAlreadyLoaded);
}

TEST_F(EngineLoading, TermListsOfNoLibraryThrowWithoutAskingTheEngine) {
  try {
    (void)GetTermLists(nullptr);
    FAIL() << "no throw";
  } catch (short code) {
    EXPECT_EQ(code, 23000);
  }
}

TEST(EngineBeforeLoading, DatabaseServiceIsNullAndNothingIsCached) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, so that no earlier test has loaded the engine.
  EXPECT_EXIT(
      {
        HVServices::HVResult why = 0;
        const bool ok = GetRequest() == nullptr && Common::GetDatabaseService() == nullptr &&
                        GetRegisterService() == nullptr && GetPrefsService() == nullptr &&
                        !GetReferenceTypeTable(&why) && why == HVServices::kErrNotImplemented;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class FailOnErrorTest : public ::testing::Test {
 protected:
  ResourceFolder resources;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(FailOnErrorTest, ReadOnlyCodeIsQueuedAsAnAlertAndThrown) {
  agent.expect(pf::test::Ask::alert().message("Refloom").informative(
      "Service Error: Database Is Read-Only"));
  try {
    HVServices::FailOnError(23020);
    FAIL() << "no throw";
  } catch (short code) {
    EXPECT_EQ(code, 23020);
  }
  EXPECT_EQ(agent.asked().size(), 0u);  // not during the event
  runtime.driver().runUntilIdle();
  EXPECT_EQ(agent.asked().size(), 1u);
}

TEST_F(FailOnErrorTest, SuccessDoesNothingAndUnlistedCodesAreGeneric) {
  HVServices::FailOnError(0);
  EXPECT_TRUE(FailureReporter::shared().reportedErrors().empty());
  for (std::int16_t code : {std::int16_t{23009}, std::int16_t{23047}}) {
    EXPECT_EQ(HVServices::FailureMessage(code), L"Service Error: Generic");
  }
  // Failures of opening a library say what happened, never "Generic".
  EXPECT_EQ(HVServices::FailureMessage(23055).rfind(L"The library's data folder", 0), 0u);
  EXPECT_EQ(HVServices::FailureMessage(23014).rfind(L"This version of Refloom cannot open", 0), 0u);
  EXPECT_EQ(HVServices::FailureMessage(23043), L"Service Error: Database Reference Limit Reached");
  EXPECT_EQ(HVServices::FailureMessage(HVServices::kErrNameTooLong)
                .rfind(L"The library's name is too long", 0),
            0u);
  EXPECT_EQ(HVServices::FailureMessage(HVServices::kErrDiskFull)
                .rfind(L"The disk that holds the library is full", 0),
            0u);
  EXPECT_EQ(HVServices::FailureMessage(HVServices::kErrSharingViolation)
                .rfind(L"The library is open in another copy of Refloom", 0),
            0u);
  EXPECT_EQ(HVServices::FailureMessage(HVServices::kErrDataFolderElsewhere)
                .rfind(L"The library's data folder is a link to a folder elsewhere", 0),
            0u);
  // Two failures in one event: both shown after it, the later one first.
  agent.expect(pf::test::Ask::alert().informative("Service Error: Database Is Busy"));
  agent.expect(pf::test::Ask::alert().informative("Service Error: Generic"));
  EXPECT_THROW(HVServices::FailOnError(23009), short);
  EXPECT_THROW(HVServices::FailOnError(23045), short);
  runtime.driver().runUntilIdle();
}

}  // namespace
