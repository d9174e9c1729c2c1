/*
 * Gives tests a running program: the application is assembled and launched on a test runtime,
 * freshly made libraries are opened in it, and script events are handed straight to the command
 * handler in the same process. openLibrary keeps the identifier each written record gets in ids,
 * under the library's file name, and id reads them back so that a test can name references in a
 * command's arguments. Both openLibrary and run let the runtime go idle before they return, so a
 * test checks settled state.
 */
#pragma once

// Library windows open through the document controller with the real engine, and the
// script commands and Services requests sent to them as the program receives them.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Window/OZApplication.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/program/ApplicationAssembly.h"
#include "app/scripting/Window/ScriptRequests.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "formats/requests/ScriptCommandLine.h"
#include "formats/requests/ScriptDictionary.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Application.h"
#include "pf/ui/DocumentController.h"

namespace scripttest {

namespace fs = std::filesystem;
using F = HVServices::Fields;

// The record lives in memory only; it reaches a library, and gets its identifier, when openLibrary
// writes it.
inline OZRecord MakeRecord(const std::wstring& author, const std::wstring& year,
                           const std::wstring& title, HVServices::ReferenceTypeID type = 17) {
  OZRecord record;
  record.SetReferenceType(type);
  record.SetField(F::kAuthor, CStyledString(author.c_str()));
  record.SetField(F::kYear, CStyledString(year.c_str()));
  record.SetField(F::kTitle, CStyledString(title.c_str()));
  return record;
}

class ScriptingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    // Set before the application is assembled and launched, so that a question raised during
    // launch already has its answer.
    agent.allowAlways(pf::test::Ask::any());
    Refloom::AssembleApplication();
    setup = Refloom::MakeApplication();
    ASSERT_TRUE(setup.application);
    setup.application->finishLaunching();
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT ended SetUp early, so the application may be null here; a
    // test may also have terminated it already.
    if (setup.application && !setup.application->isTerminated()) setup.application->terminate();
  }
  pf::DocumentController& dc() { return pf::DocumentController::shared(); }

  // A library with the records, open in its window; the records' identifiers in ids.
  LibraryDocument& openLibrary(const std::string& name, std::vector<OZRecord> records) {
    const fs::path path = home.path() / name;
    EXPECT_TRUE(apptest::MakeLibrary(path)) << path;
    pf::Ref<pf::Document> doc = dc().openDocumentWithContentsOfFile_display(
        pf::String::fromUtf8(path.string()).value(), true);
    auto* library = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(library) << name;
    // EXPECT_TRUE records a failure but carries on, and ASSERT cannot be used in a method that
    // returns a value, so the throw is what stops the test.
    if (!library) throw std::runtime_error("no library");
    for (OZRecord& record : records)
      ids[name].push_back(library->writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
          "", &record, false, false));
    // The window shows the library's first group, which holds every reference.
    library->showFirstGroup();
    runtime.driver().runUntilIdle();
    return *library;
  }

  // A command as refloom-script sends it, and the program's reply.
  pf::ae::Event run(const std::string& name, const std::vector<std::string>& args) {
    const Requests::ScriptCommandSpec* spec = Requests::FindScriptCommand(name);
    EXPECT_TRUE(spec) << name;
    std::string why;
    std::optional<pf::ae::Event> event = Requests::BuildScriptEvent(
        *spec, args, pf::ae::Descriptor::fromSignature(Requests::kApplicationSignature), {}, why);
    EXPECT_TRUE(event) << why;
    // The reply is made from the event before handling, and the handler fills it in. Its status is
    // dropped, so tests judge a command by the reply alone.
    pf::ae::Event reply = pf::ae::Event::replyTo(*event);
    (void)Refloom::Scripting::HandleScriptCommand(*event, reply);
    runtime.driver().runUntilIdle();
    return reply;
  }
  // The reply as refloom-script prints it.
  std::string json(const std::string& name, const std::vector<std::string>& args) {
    return Requests::ScriptReplyAsJson(run(name, args)).json;
  }
  // The index counts from 0 in the order the records were given to openLibrary. The key is the
  // full file name, such as "Cite.ozk"; a position that was not written makes at() throw.
  std::string id(const std::string& library, std::size_t i) { return ids[library].at(i); }

  // Members are destroyed in reverse order, so the application setup goes before the agent, the
  // runtime and the home folder it was launched with.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  Refloom::ApplicationSetup setup;
  std::map<std::string, std::vector<std::string>> ids;
};

}  // namespace scripttest
