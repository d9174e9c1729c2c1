#pragma once

// What the preferences window's tests share: the window over the real engine in a home of
// the test's own, made by the preferences factory as the program makes it, and the ways a
// user types, clicks and chooses in it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Window/PreferencesFactory.h"
#include "app/preferences/Window/PreferencesController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "foundation/Common/Preferences.h"
#include "pf/NotificationCenter.h"
#include "pf/NotificationObservation.h"
#include "pf/UserDefaults.h"
#include "pf/test/Ask.h"
#include "pf/test/MemoryKeychain.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"

namespace prefstest {

inline pf::String S(const std::string& utf8) {
  return pf::String::fromUtf8(utf8).value_or(pf::String());
}
inline std::string U(const pf::String& s) {
  return s.utf8().value_or("");
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    (void)Refloom::ApplicationUserDefaults();
    ASSERT_TRUE(Refloom::RegisterApplicationDefaults());
    // The engine's reference types are this home's (it keeps a table from another test).
    if (HVServices::IReferenceType* types = GetRefTypeService()) (void)types->LoadTable(nullptr);
    PreferencesController::registerNibs(pf::NibRegistry::shared());
    Refloom::OZApplicationParts::shared().makePreferencesController = [] {
      return pf::Ref<pf::Object>(pf::make<PreferencesController>());
    };
    factory = pf::make<PreferencesFactory>();
    masks = pf::NotificationCenter::defaultCenter().observe(
        PreferencesController::kPrefsChangeNotification, pf::Value(),
        [this](const pf::Notification& n) { posted.push_back(n.object().integerValue()); });
  }
  void TearDown() override { agent.verify(); }

  PreferencesController& prefs() { return *PreferencesController::sharedInstance(); }
  // Opens the window on a panel, as the menu command or another window does.
  PreferencesController& open(int panel) {
    prefs().showPreferences(panel);
    EXPECT_EQ(prefs().currentPanel(), panel);
    return prefs();
  }
  // The row of the panel list chosen, as a click does.
  void choose(int panel) {
    pf::OutlineView* list = prefs().prefsOutlineView();
    ASSERT_TRUE(list);
    list->selectRowIndexes_byExtendingSelection({panel}, false);
    ASSERT_EQ(prefs().currentPanel(), panel);
  }
  static void type(const pf::Weak<pf::TextField>& field, const std::string& text) {
    ASSERT_TRUE(field.get());
    field.get()->userReplaceText(S(text));
  }
  static void click(const pf::Weak<pf::Button>& button) {
    ASSERT_TRUE(button.get());
    button.get()->performClick();
  }
  static std::string text(const pf::Weak<pf::TextField>& field) {
    return field.get() ? U(field.get()->stringValue()) : "<none>";
  }
  static bool on(const pf::Weak<pf::Button>& button) {
    return button.get() && button.get()->state() == pf::OnState;
  }
  static std::optional<std::string> stored(const char* key) {
    return Refloom::ApplicationUserDefaults().stringForKey(key);
  }
  static void store(const char* key, const pf::Value& value) {
    ASSERT_TRUE(Refloom::ApplicationUserDefaults().setObject(key, value));
  }
  void save() {
    posted.clear();
    prefs().doSavePreferences(nullptr);
  }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScriptedUserAgent agent;
  pf::test::MemoryKeychain::Installed keychain;
  pf::Ref<PreferencesFactory> factory;
  pf::Ref<pf::NotificationObservation> masks;
  std::vector<std::int64_t> posted;
};

}  // namespace prefstest
