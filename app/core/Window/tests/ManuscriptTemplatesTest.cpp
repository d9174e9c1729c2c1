// Opening a manuscript template end to end: the application asks wordhost, the word
// processor's stand-in, by the do-script event, starting it when it does not run.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/core/Penwise/ManuscriptTemplate.h"
#include "app/core/Window/ManuscriptTemplates.h"
#include "pf/ApplicationLauncher.h"
#include "pf/SystemLauncher.h"
#include "pf/ae/Descriptor.h"
#include "pf/ae/Event.h"
#include "pf/ae/Manager.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/test/Ask.h"
#include "pf/test/ScopedService.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace {

namespace fs = std::filesystem;
namespace ae = pf::ae;

// Lists wordhost as the word processor and starts programs for real.
class WordhostLauncher : public pf::ApplicationLauncher {
 public:
  std::vector<fs::path> applicationCopies(std::string_view id) override {
    if (id == ManuscriptTemplates::kWordBundleIdentifier) return {WORDHOST};
    return {};
  }
  bool launch(const fs::path& executable, const std::string& argument) override {
    launched.push_back(argument);
    return pf::SystemLauncher().launch(executable, argument);
  }
  std::vector<std::string> launched;
};

class ManuscriptTemplatesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The word processor quits.
    if (auto word = ae::ProcessRegistry::applicationWithSignature(kWordSignature)) {
      ae::Event quit(ae::kClassCore, ae::kEventQuit, ae::Descriptor::fromProcessID(word->pid));
      ae::Event reply;
      (void)ae::Manager::shared().send(quit, &reply, ae::SendMode::WaitReply, 10);
    }
    if (templates->lastPlaceholder()) fs::remove_all(templates->lastPlaceholder()->parent_path());
  }

  // A template made by the word processor model's own program: wordhost saves a document.
  fs::path makeTemplate(const std::string& name) {
    const fs::path path = dir / name;
    std::ofstream(dir / "empty.docx").close();
    const std::string cmd = std::string(WORDHOST) + " '" + (dir / "empty.docx").string() +
                            "' --save '" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
  }

  // What wordhost holds: one line per document (name, template, text), and how often it
  // was brought to the front.
  std::pair<std::string, int> wordState() {
    auto word = ae::ProcessRegistry::applicationWithSignature(kWordSignature);
    if (!word) return {"(not running)", 0};
    ae::Event ask(pf::fourcc("WDHS"), pf::fourcc("DOCS"), ae::Descriptor::fromProcessID(word->pid));
    ae::Event reply;
    EXPECT_EQ(ae::Manager::shared().send(ask, &reply, ae::SendMode::WaitReply, 10), ae::kNoErr);
    const auto* docs = reply.param(ae::kKeyDirectObject);
    const auto* actv = reply.param(pf::fourcc("actv"));
    return {docs ? docs->toText().value_or("") : "", actv ? actv->toLong().value_or(0) : 0};
  }

  // The script is sent without a reply: wait until wordhost has run it.
  std::pair<std::string, int> wordStateAfter(const std::string& expected) {
    std::pair<std::string, int> state;
    for (int i = 0; i < 250; ++i) {
      state = wordState();
      if (state.first.find(expected) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return state;
  }

  pf::ae::test::ScopedRuntimeDir runtimeDir;
  pf::test::TestRuntime rt;
  pf::test::ScriptedUserAgent agent;
  pf::test::TempDir dir{"refloom-manuscripts"};
  WordhostLauncher launcher;
  pf::test::ScopedService<pf::ApplicationLauncher> launcherInstalled{launcher};
  pf::Ref<ManuscriptTemplates> templates = pf::make<ManuscriptTemplates>();
};

TEST_F(ManuscriptTemplatesTest, StartsTheWordProcessorWithAPrivatePlaceholderAndAddsTheDocument) {
  // A quote in the name cannot change the script.
  const fs::path tpl = makeTemplate("My \"odd\" paper.dotx");
  agent.expect(pf::test::Ask::openPanel()).choose(tpl);
  templates->openTemplate(nullptr);
  ASSERT_EQ(launcher.launched.size(), 1u);
  const fs::path placeholder = launcher.launched[0];
  EXPECT_EQ(placeholder.filename(), kLaunchingDocumentName);
  EXPECT_NE(placeholder.parent_path(), fs::temp_directory_path());
  // The placeholder document is closed; the new one comes from the template.
  const auto [docs, activations] = wordStateAfter("Document1");
  EXPECT_EQ(docs, "Document1\tMy \"odd\" paper.dotx\t\r\n");
  EXPECT_EQ(activations, 0);
}

TEST_F(ManuscriptTemplatesTest, AsksARunningWordProcessorAndBringsItToTheFront) {
  // wordhost started with a document serves; wait for it.
  std::ofstream(dir / "first.docx").close();
  ASSERT_TRUE(pf::SystemLauncher().launch(WORDHOST, (dir / "first.docx").string()));
  for (int i = 0; i < 250 && !ae::ProcessRegistry::applicationWithSignature(kWordSignature); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const fs::path tpl = makeTemplate("Plain.dotx");
  agent.expect(pf::test::Ask::openPanel()).choose(tpl);
  templates->openTemplate(nullptr);
  EXPECT_TRUE(launcher.launched.empty());
  const auto [docs, activations] = wordStateAfter("Document1");
  EXPECT_EQ(docs, "first.docx\tNormal.dotm\t\r\nDocument1\tPlain.dotx\t\r\n");
  EXPECT_EQ(activations, 1);
}

TEST_F(ManuscriptTemplatesTest, CancellingThePanelDoesNothing) {
  agent.expect(pf::test::Ask::openPanel()).cancel();
  templates->openTemplate(nullptr);
  EXPECT_TRUE(launcher.launched.empty());
  EXPECT_FALSE(templates->lastPlaceholder());
}

}  // namespace
