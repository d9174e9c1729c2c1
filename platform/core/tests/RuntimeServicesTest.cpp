#include <gtest/gtest.h>

#include <memory>

#include "pf/AppPreferences.h"
#include "pf/DefaultAnswerAgent.h"
#include "pf/FileOps.h"
#include "pf/Runtime.h"
#include "pf/SecretServiceKeychain.h"
#include "pf/SystemLauncher.h"
#include "pf/XdgWorkspace.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScopedService.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

// Operations of their own, told apart by address.
struct OtherOps : pf::FileOps {};

TEST(RuntimeServices, WithNothingInstalledEachServiceIsTheSystemsOwn) {
  pf::test::TestRuntime t;
  pf::Runtime& rt = t.runtime();
  pf::FileOps& ops = rt.fileOps();
  EXPECT_EQ(typeid(ops), typeid(pf::FileOps));
  EXPECT_EQ(&rt.fileOps(), &pf::FileOps::current());
  EXPECT_NE(dynamic_cast<pf::SystemLauncher*>(&rt.applicationLauncher()), nullptr);
  EXPECT_NE(dynamic_cast<pf::SecretServiceKeychain*>(rt.keychain().get()), nullptr);
  EXPECT_EQ(rt.appPreferences()->folder(), pf::PreferenceStore::defaultFolder());
  EXPECT_NE(dynamic_cast<pf::DefaultAnswerAgent*>(&rt.userAgent()), nullptr);
  EXPECT_NE(dynamic_cast<pf::XdgWorkspace*>(&rt.workspace()), nullptr);
  EXPECT_EQ(rt.service<pf::FileOps>(), nullptr);
}

TEST(RuntimeServices, ScopedServicesComeBackInOrder) {
  pf::test::TestRuntime t;
  OtherOps first, second;
  {
    pf::test::ScopedService<pf::FileOps> outer(first);
    EXPECT_EQ(&pf::FileOps::current(), &first);
    {
      pf::test::ScopedService<pf::FileOps> inner(second);
      EXPECT_EQ(&pf::FileOps::current(), &second);
    }
    EXPECT_EQ(&pf::FileOps::current(), &first);
  }
  EXPECT_EQ(t.runtime().service<pf::FileOps>(), nullptr);

  // An owned service lives while installed; null removes it.
  std::weak_ptr<pf::AppPreferences> gone;
  {
    pf::test::TempDir dir;
    auto prefs = std::make_shared<pf::AppPreferences>(dir.path());
    gone = prefs;
    EXPECT_EQ(t.runtime().setService<pf::AppPreferences>(std::move(prefs)), nullptr);
    EXPECT_EQ(pf::AppPreferences::current()->folder(), dir.path());
    EXPECT_NE(t.runtime().setService<pf::AppPreferences>(nullptr), nullptr);
  }
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(pf::AppPreferences::current()->folder(), pf::PreferenceStore::defaultFolder());
}

TEST(RuntimeServices, ARuntimeMadeInsideAnotherUsesItsServicesUntilItHasItsOwn) {
  // Installed before any test runtime exists (as a sandboxed home does): on the
  // process-wide runtime, which every later runtime sees.
  pf::test::MemoryKeychain::Installed early;
  pf::test::TestRuntime outer;
  OtherOps outerOps, innerOps;
  pf::test::ScopedService<pf::FileOps> useOuter(outerOps);
  {
    pf::test::TestRuntime inner;
    EXPECT_EQ(pf::Keychain::current().get(), &*early);
    EXPECT_EQ(&pf::FileOps::current(), &outerOps);
    {
      pf::test::ScopedService<pf::FileOps> useInner(innerOps);
      EXPECT_EQ(&pf::FileOps::current(), &innerOps);
      EXPECT_EQ(&outer.runtime().fileOps(), &outerOps);
    }
    EXPECT_EQ(&pf::FileOps::current(), &outerOps);
  }
  EXPECT_EQ(&pf::FileOps::current(), &outerOps);
}

}  // namespace
