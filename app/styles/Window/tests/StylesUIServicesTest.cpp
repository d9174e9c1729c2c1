// The engine's questions about output styles, answered from the style files.
#include <gtest/gtest.h>

#include <filesystem>

#include "HVServices/IString.h"
#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Application/IUIServicesCallbackImp.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/Window/StylesUIServices.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/stylefile/StyleFile.h"
#include "formats/stylefile/StylePaths.h"
#include "foundation/Common/Preferences.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::StylePaths::ToWide;

// Puts one style in the built-in folder and one in the user folder, then asks about them through
// the engine's callback, so every answer has to pass through the registered parts.
TEST(StylesUIServices, StyleNamesValidityAndTheCurrentStyle) {
  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  const fs::path builtIn = home.path() / "app" / "Styles";
  const fs::path user = home.path() / "Documents" / "Refloom" / "Styles";
  fs::create_directories(builtIn);
  fs::create_directories(user);
  Ovalith::StylePaths::SetBuiltInFolder(ToWide(builtIn));
  Common::Preferences::strStylesFolder = ToWide(user);
  Ovalith::BibStyleRec apa;
  // The category is what GetStyleList later returns as the text beside the style's name.
  apa.info.category = L"Psychology";
  ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(builtIn / "APA 7th.ozs", apa));
  Ovalith::BibStyleRec mine;
  mine.info.category = L"Mine";
  ASSERT_TRUE(Ovalith::StyleFile::SaveStyle(user / "Zoology Notes.ozs", mine));

  // Connects the style code to the shared parts before the callback is created and questioned.
  Refloom::Styles::RegisterUIServicesParts(Refloom::UIServicesParts::shared());
  Ovalith::CBasePtr<Refloom::IUIServicesCallbackImp> callback(
      Refloom::IUIServicesCallbackImp::CreateInstance(0));
  ASSERT_TRUE(callback);

  EXPECT_TRUE(callback->ValidateStyle("APA 7th"));
  EXPECT_TRUE(callback->ValidateStyle("Zoology Notes"));
  // Harvard has a file in neither folder, so it is not valid.
  EXPECT_FALSE(callback->ValidateStyle("Harvard"));

  Ovalith::CBasePtr<HVServices::IString> folder;
  Ovalith::CBasePtr<HVServices::IStringList> names, texts;
  ASSERT_TRUE(callback->GetStyleList(folder.Out(), names.Out(), texts.Out()));
  // Both folders feed one list. Names and texts run in parallel: item 0 is APA 7th with
  // Psychology, its own category.
  ASSERT_EQ(names->size(), 2u);
  EXPECT_EQ(std::string(names->item(0)), "APA 7th");
  EXPECT_EQ(std::string(texts->item(0)), "Psychology");
  EXPECT_EQ(std::string(names->item(1)), "Zoology Notes");

  Ovalith::CBasePtr<HVServices::IString> current;
  // Until an output style is set there is no current one, and the call reports that by returning
  // false.
  EXPECT_FALSE(callback->GetCurrentStyle(current.Out()));
  Ovalith::CGlobalStyleSettings::GetInstance().SetOutputStyle(L"APA 7th");
  ASSERT_TRUE(callback->GetCurrentStyle(current.Out()));
  EXPECT_EQ(std::string(current->c_str()), "APA 7th");
  // The parts are shared by the whole process, so they are put back to their default state for
  // tests that run later.
  Refloom::UIServicesParts::shared() = Refloom::UIServicesParts{};
}
