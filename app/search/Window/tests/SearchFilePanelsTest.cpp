// Saved searches through the platform's panels: saved where the person chooses, opened
// again, and a file that is not a saved search is an alert that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/search/CGlobalSearchSettings.h"
#include "app/search/Window/SearchFilePanels.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/Ask.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"

namespace {

using pf::test::Ask;

// Installs the real panel callbacks while a scripted agent answers the panels and alerts they
// show, so the modal calls return without a person.
class SearchFilePanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    Refloom::Search::InstallSearchFilePanels();
  }
  // The callbacks are held statically by the settings, so they are cleared to keep them from
  // reaching the next test.
  void TearDown() override { CGlobalSearchSettings::SetFilePanels({}); }

  pf::test::TestRuntime runtime;
  apptest::ScopedHome home;
  pf::test::ScriptedUserAgent agent;
};

TEST_F(SearchFilePanelsTest, SavedThroughTheSavePanelAndOpenedThroughTheOpenPanel) {
  Common::SearchSpec spec;
  Common::SearchTerm term;
  term.fieldName = L"Title";
  term.fieldID = 3;
  term.value = L"dune";
  spec.terms.push_back(term);
  const auto path = home.path() / "Dunes.ozq";
  // The answer must be scripted before the call, because the panel runs to its end inside
  // SaveSearchCriteria.
  agent.expect(Ask::savePanel().title("Save Search As")).choose(path);
  bool saved = false;
  CGlobalSearchSettings::SaveSearchCriteria(spec, [&] { saved = true; });
  ASSERT_TRUE(saved);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(agent.asked().back().allowedTypes, std::vector<std::string>{"ozq"});

  agent.expect(Ask::openPanel().title("Open Search")).choose(path);
  std::optional<Common::SearchSpec> opened;
  CGlobalSearchSettings::LoadSearchCriteria([&](const Common::SearchSpec& s) { opened = s; });
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->terms.size(), 1u);
  // The value comes back from a saved search, unlike the default criteria, which are stored
  // without values.
  EXPECT_EQ(opened->terms[0].value, L"dune");

  // Cancelled: nothing is opened.
  agent.expect(Ask::openPanel()).cancel();
  // Cleared first, so that the earlier result cannot be taken for a new one.
  opened.reset();
  CGlobalSearchSettings::LoadSearchCriteria([&](const Common::SearchSpec& s) { opened = s; });
  EXPECT_FALSE(opened);
}

TEST_F(SearchFilePanelsTest, AFileOfAnotherKindIsAnAlert) {
  // The extension is right and only the content is wrong, so the file gets past the panel's filter
  // and is refused when it is read.
  const auto path = home.write("Letter.ozq", "Dear Ms Varga, the dune survey is attached.");
  agent.expect(Ask::openPanel()).choose(path);
  agent
      .expect(
          Ask::alert().message("The file \"Letter.ozq\" is not a saved search, or it is damaged."))
      .reply(1000);
  bool opened = false;
  CGlobalSearchSettings::LoadSearchCriteria([&](const Common::SearchSpec&) { opened = true; });
  EXPECT_FALSE(opened);
}

}  // namespace
