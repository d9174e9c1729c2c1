#pragma once

// What the editor tests share: a home of their own with the user's filters and connections
// folders set for the engine and the preferences, the real engine, files made through it,
// and an editor opened on a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IFilterService.h"
#include "app/content/Window/Editors/ContentEditorDocument.h"
#include "app/content/Window/Editors/OZFilterEditorController.h"
#include "app/content/Window/InfoHerder.h"
#include "app/core/Application/ApplicationDefaults.h"
#include "app/core/Services/EngineServices.h"
#include "app/references/Window/Dialogs/SaveAsController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/DocumentController.h"
#include "pf/ui/NibRegistry.h"

namespace editortest {

namespace fs = std::filesystem;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    (void)Refloom::ApplicationUserDefaults();
    (void)pf::DocumentController::shared();
    fs::create_directories(filters());
    fs::create_directories(connections());
    Common::Preferences::strFiltersFolder = filters().wstring();
    Common::Preferences::strConnectionsFolder = connections().wstring();
    ASSERT_EQ(GetFilterService()->SetFolder(filters().wstring().c_str()), 0);
    ASSERT_EQ(GetConnectionService()->SetFolder(connections().wstring().c_str()), 0);
    if (!pf::NibRegistry::shared().contains(SaveAsController::kNibName))
      SaveAsController::registerNibs(pf::NibRegistry::shared());
  }
  void TearDown() override {
    if (pf::DocumentController* dc = pf::DocumentController::sharedIfAny())
      for (const auto& doc : std::vector<pf::Ref<pf::Document>>(dc->documents()))
        doc->close();
  }

  fs::path filters() const { return home.path() / "Documents" / "Refloom" / "Filters"; }
  fs::path connections() const { return home.path() / "Documents" / "Refloom" / "Connections"; }
  static fs::path builtInFilters() {
    return fs::path(pf::wideToUtf8Replacing(ShippedContentFolder(L"Filters")));
  }

  // A filter or connection made through the engine with the settings given, saved at path.
  template <class Service>
  static void MakeFile(
      Service* service, const fs::path& path,
      std::initializer_list<std::tuple<std::int32_t, std::int32_t, std::wstring>> settings) {
    Ovalith::CBasePtr<Refloom::IFilter> made;
    ASSERT_EQ(service->CreateNew(nullptr, made.Out()), 0);
    for (const auto& [id, modifier, value] : settings)
      ASSERT_EQ(made->SetParam(id, modifier, value.c_str()), 0) << id << "/" << modifier;
    ASSERT_EQ(service->SaveFile(made.get(), path.wstring().c_str(), true), 0);
    // Saved once more in place, so that what the first save of a new file fills in (the
    // file it is based on) is what the test says.
    for (const auto& [id, modifier, value] : settings)
      ASSERT_EQ(made->SetParam(id, modifier, value.c_str()), 0);
    ASSERT_EQ(service->SaveFile(made.get(), path.wstring().c_str(), false), 0);
  }
  // A setting of a file as the engine reads it; "<absent>" when it has no value.
  template <class Service>
  static std::wstring EngineParam(Service* service, const fs::path& path, std::int32_t id,
                                  std::int32_t modifier = 0) {
    Ovalith::CBasePtr<Refloom::IFilter> opened;
    if (service->OpenFile(path.wstring().c_str(), opened.Out(), 1) != 0 || !opened)
      return L"<unreadable>";
    Ovalith::CBasePtr<HVServices::IWideString> value;
    if (opened->GetParam(id, modifier, value.Out()) != 0 || !value) return L"<absent>";
    return value->c_str();
  }

  // An editor on a file, its window made.
  template <class Document>
  static pf::Ref<Document> Open(const fs::path& path) {
    pf::Ref<Document> doc = Document::initWithContentsOfFile_ofType(
        pf::String::fromUtf8(path.string()).value(), Document::kFileType);
    doc->makeWindowControllers();
    return doc;
  }
  static OZFilterEditorController& ControllerOf(ContentEditorDocument& doc) {
    return dynamic_cast<OZFilterEditorController&>(*doc.windowControllers().front());
  }
  template <class Page>
  static Page& ShowPage(ContentEditorDocument& doc, long index) {
    OZFilterEditorController& controller = ControllerOf(doc);
    EXPECT_TRUE(controller.selectPage(index)) << index;
    return dynamic_cast<Page&>(*controller.currentPanel());
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
};

}  // namespace editortest
