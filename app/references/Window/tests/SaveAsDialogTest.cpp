/*
 * Runs the save dialog for output styles against a temporary folder, with scripted answers to its
 * alerts. The fixture registers the nibs and sets the styles folder before a dialog is opened,
 * since the controller is built from the document and its target path follows that preference.
 * Tests type a name, press OK through onOKButton and read the outcome from codes, where the
 * completion appends 1 for an accepted save and 0 for a cancelled one. An alert's answer has to be
 * queued before the call that raises it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/references/Window/Dialogs/SaveAsController.h"
#include "app/references/Window/Fields/FileNameFormatter.h"
#include "app/testsupport/ScopedHome.h"
#include "foundation/Common/Preferences.h"
#include "pf/Url.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::test::Ask;

class SaveAsDialog : public ::testing::Test {
 protected:
  SaveAsDialog() {
    SaveAsController::registerNibs(pf::NibRegistry::shared());
    custom = dir / "My Styles";
    // The folder is named but not created here, which lets a test see the dialog create it. The
    // preference is static and outlives a test, so it is set anew for each fixture.
    setStylesFolder(custom);
    document->setFileType("Style");
  }
  static void setStylesFolder(const std::filesystem::path& p) {
    Common::Preferences::strStylesFolder = pf::String::literal(p.string()).wide().value();
  }
  pf::Ref<SaveAsController> open() {
    auto c = SaveAsController::saveAsController(*document);
    // The completion captures the fixture, so the controller must not call it after the fixture is
    // gone.
    c->setCompletion([this](long code) { codes.push_back(code); });
    return c;
  }
  static void type(SaveAsController& c, const char16_t* text) {
    pf::TextField* field = c.fileNameField.get();
    field->userReplaceText(text);
  }

  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::TempDir dir{"refloom-saveas"};
  std::filesystem::path custom;
  pf::Ref<pf::Document> document = pf::make<pf::Document>();
  std::vector<long> codes;
};

TEST_F(SaveAsDialog, NamesGetTheTypesExtensionInTheCustomFolder) {
  auto c = open();
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->okButton.get()->isEnabled());  // no file: empty name
  EXPECT_EQ(c->staticTextField.get()->stringValue(), u"Style name:");
  type(*c, u"V");
  EXPECT_TRUE(c->okButton.get()->isEnabled());
  struct Case {
    const char16_t* typed;
    const char* file;
  };
  // The extension check respects case, so "Tidewater.OZS" gets a second extension. A typed slash
  // is stored as a colon, because a slash would part the path.
  const Case cases[] = {{u"Tidewater", "Tidewater.ozs"},
                        {u"Tidewater.ozs", "Tidewater.ozs"},
                        {u"Tidewater.OZS", "Tidewater.OZS.ozs"},
                        {u"a/b", "a:b.ozs"}};
  for (const Case& k : cases) {
    type(*c, k.typed);
    // Editing is ended first so that the typed text is committed before fileURL is read.
    c->fileNameField.get()->userEndEditing();
    EXPECT_EQ(c->fileURL(), custom / k.file);
  }
  EXPECT_TRUE(std::filesystem::is_directory(custom));        // made on the way
  EXPECT_EQ(c->fileNameField.get()->stringValue(), u"a/b");  // ":" shown as "/"

  FileNameFormatter f;
  pf::String shown;
  // A typed colon is refused and "a-b" offered in its place, while a slash passes because it has a
  // stored form.
  EXPECT_FALSE(f.isPartialStringValid(u"a:b", &shown));
  EXPECT_EQ(shown, u"a-b");
  EXPECT_TRUE(f.isPartialStringValid(u"a/b", &shown));
}

TEST_F(SaveAsDialog, TheDefaultFolderIsRefusedAndCopiesOfBuiltInStylesAreProposed) {
  std::filesystem::path builtIn =
      pf::String::fromWide(Common::Preferences::GetDefaultContentFilePath(L"Styles"))
          ->displayUtf8();
  document->setFileURL(pf::Url::fromFilePath((builtIn / "APA 6th.ozs").string(), false));
  auto c = open();
  EXPECT_TRUE(c->isBuiltInConnection());
  EXPECT_EQ(c->fileNameField.get()->stringValue(), u"APA 6th Copy");

  // The folder changes after the dialog opened, so the refusal has to come from a check made at
  // OK.
  setStylesFolder(builtIn);
  pf::test::ScriptedUserAgent agent;
  agent
      .expect(Ask::alert().message(
          "You are attempting to write inside your output style folder's default "
          "installation directory. This is not allowed."))
      .click("OK");
  c->onOKButton(nullptr);
  EXPECT_EQ(codes, (std::vector<long>{0}));  // ends as cancelled, nothing written
}

TEST_F(SaveAsDialog, DotNamesAndExistingFilesAskFirst) {
  std::filesystem::create_directories(custom);
  // The temporary stream is closed at the end of the statement, so the old file is on disk before
  // the dialog looks for it.
  std::ofstream(custom / "Tidewater.ozs") << "old";
  auto c = open();
  pf::test::ScriptedUserAgent agent;

  type(*c, u".hidden");
  agent.expect(Ask::alert().message("Names that begin with a dot “.” are reserved for the system."))
      .click("Cancel");
  c->onOKButton(nullptr);
  EXPECT_TRUE(codes.empty());  // the dialog stays open
  agent.expect(Ask::alert().message("Names that begin with a dot “.” are reserved for the system."))
      .click("Use “.”");
  c->onOKButton(nullptr);
  EXPECT_EQ(codes, (std::vector<long>{1}));

  type(*c, u"Tidewater");
  agent.expect(Ask::alert().message("“Tidewater” already exists. Do you want to replace it?"))
      .reply(1001);  // Cancel (Return)
  c->onOKButton(nullptr);
  EXPECT_EQ(codes.size(), 1u);
  agent.expect(Ask::alert().message("“Tidewater” already exists. Do you want to replace it?"))
      .click("Replace");
  c->onOKButton(nullptr);
  EXPECT_EQ(codes, (std::vector<long>{1, 1}));
  // Guards the index below: entries 0 and 1 are the dot alerts, 2 and 3 the replace alerts.
  ASSERT_GE(agent.asked().size(), 4u);
  EXPECT_EQ(agent.asked()[2].informativeText,
            "An output style with the same name already exists. Replacing it will overwrite its "
            "current contents.");
}

}  // namespace
