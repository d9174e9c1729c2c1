// The task the engine asks for a PDF file's text: it reads through the engine's own PDF
// extension and reports every failure only as ok = false.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "HVServices/IStringList.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/IParsePDFTaskImp.h"
#include "app/core/Services/LoadEngine.h"
#include "pf/pdf/test/PdfMaker.h"
#include "pf/test/TempDir.h"

namespace {

class ParsePdfTask : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 keeps a value already set in the environment, so a caller can point the tests at
    // other resources.
    setenv("REFLOOM_RESOURCE_DIR", REFLOOM_BINARY_DIR "/Resources", 0);
    // SetUp runs before each test in the same process, so a later test may find the engine already
    // loaded; that counts as success.
    const auto result = Refloom::LoadEngine({});
    ASSERT_TRUE(result == Refloom::EngineLoadResult::kLoaded ||
                result == Refloom::EngineLoadResult::kAlreadyLoaded)
        << Refloom::LastEngineLoadError();
    task = Ovalith::CBasePtr<Refloom::IParsePDFTask>(Refloom::IParsePDFTaskImp::CreateInstance());
    // A fatal failure in SetUp skips the test body, which is why the tests use task without a null
    // check.
    ASSERT_TRUE(task);
  }
  pf::test::TempDir dir;
  Ovalith::CBasePtr<Refloom::IParsePDFTask> task;
};

TEST_F(ParsePdfTask, GivesEachPagesTextAndOkForAReadableFile) {
  pf::pdf::test::PdfContent content;
  content.pages = {"Tidal gardens of Velmora", "Second page text"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "a.pdf", content));
  Ovalith::CBasePtr<HVServices::IStringList> strings;
  bool ok = false;
  EXPECT_EQ(task->raw_ParsePDF((dir / "a.pdf").wstring().c_str(), strings.Out(), nullptr, &ok), 0);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(strings);
  ASSERT_EQ(strings->size(), 2u);
  // Looks for a substring, so spacing or line breaks around the extracted text do not matter.
  EXPECT_NE(std::string(strings->item(0)).find("Tidal gardens of Velmora"), std::string::npos);
  EXPECT_NE(std::string(strings->item(1)).find("Second page"), std::string::npos);
}

TEST_F(ParsePdfTask, AFileThatDoesNotOpenLeavesOkFalseAndTheListUntouched) {
  ASSERT_TRUE(pf::pdf::test::writeDamagedPdf(dir / "broken.pdf"));
  for (const std::filesystem::path& path : {dir / "missing.pdf", dir / "broken.pdf"}) {
    HVServices::IStringList* untouched = nullptr;
    // Starts as true so that a false afterwards proves the call wrote it.
    bool ok = true;
    EXPECT_EQ(task->raw_ParsePDF(path.wstring().c_str(), &untouched, nullptr, &ok), 0);
    EXPECT_FALSE(ok) << path;
    EXPECT_EQ(untouched, nullptr) << path;
  }
  // With a null path and no list pointer the call still returns 0 and clears ok.
  bool ok = true;
  EXPECT_EQ(task->raw_ParsePDF(nullptr, nullptr, nullptr, &ok), 0);
  EXPECT_FALSE(ok);
}

// An engine without a PDF extension (here: none at all) gets ok = NO, never a crash.
TEST_F(ParsePdfTask, WithoutTheEnginesPdfExtensionAReadableFileGivesOkFalse) {
  pf::pdf::test::PdfContent content;
  content.pages = {"Tidal gardens of Velmora"};
  ASSERT_TRUE(pf::pdf::test::writePdf(dir / "a.pdf", content));
  // The engine pointer is global and shared with the other tests, so it is saved here and put back
  // straight after the call, before any check runs.
  HVServices::IRequest* const engine = gGetRequestPointer;
  gGetRequestPointer = nullptr;
  HVServices::IStringList* untouched = nullptr;
  bool ok = true;
  const auto result =
      task->raw_ParsePDF((dir / "a.pdf").wstring().c_str(), &untouched, nullptr, &ok);
  gGetRequestPointer = engine;
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(untouched, nullptr);
}

TEST(ParsePdfTaskCount, ANewTaskStartsAtZeroAndGoesWithItsLastRelease) {
  // Held as a raw pointer because a CBasePtr would take part in the counting. The new object has a
  // count of 0, so the first AddRef gives 1.
  Refloom::IParsePDFTask* task = Refloom::IParsePDFTaskImp::CreateInstance();
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->AddRef(), 1);
  EXPECT_EQ(task->AddRef(), 2);
  EXPECT_EQ(task->Release(), 1);
  EXPECT_EQ(task->Release(), 0);  // deleted here; ASan would see a double free or a leak
}

}  // namespace
