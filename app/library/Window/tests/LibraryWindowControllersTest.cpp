// The library window's own controller runs the sub-controllers of the larger commands: Find
// Duplicates over the references the window shows, with the duplicates dialog answered here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/Window/Dialogs/FindDuplicatesDialogController.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CFindDuplicatesController.h"
#include "app/library/controllers/CLibraryController.h"

namespace {

using namespace documenttest;
using pf::test::Ask;

class LibraryWindowControllersTest : public DocumentControllerTest {
 protected:
  // The dialog's nib has to be in the shared registry before the command runs, because the test
  // waits for the dialog by its nib name.
  void SetUp() override {
    DocumentControllerTest::SetUp();
    FindDuplicatesDialogController::registerNibs(pf::NibRegistry::shared());
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
};

TEST_F(LibraryWindowControllersTest, FindDuplicatesFromTheWindowKeepsOneAndTrashesTheOther) {
  const fs::path path = makeLibrary("Papers.ozk");
  // Only the first two titles match, so there is one duplicate pair to settle and "Soil carbon"
  // must survive untouched.
  ASSERT_GT(AddRecord(path, L"Nitrate in groundwater"), 0);
  ASSERT_GT(AddRecord(path, L"Nitrate in groundwater"), 0);
  ASSERT_GT(AddRecord(path, L"Soil carbon"), 0);
  pf::Ref<pf::Document> doc = open(path);
  auto* library = dynamic_cast<LibraryDocument*>(doc.get());
  ASSERT_TRUE(library);
  CLibraryController* controller = library->libraryController();
  ASSERT_TRUE(controller);
  const std::int64_t findDuplicates = Controller::MenuId::kFindDuplicates;
  ASSERT_TRUE(controller->IsMenuHandled(findDuplicates));
  std::wstring title;
  std::int64_t mode = -1;
  EXPECT_TRUE(controller->IsMenuEnabled(findDuplicates, true, title, mode));

  // The answer is queued before Menu is called, since the modal dialog has to be answered while
  // Menu is still running. If the dialog never appeared, the expectation would remain pending and
  // the next check would fail.
  agent.expect(Ask::modalWindow(FindDuplicatesDialogController::kNibName)).click("Keep Left");
  controller->Menu(findDuplicates, true);
  EXPECT_EQ(agent.pending(), 0u);
  // Three records minus the one not kept leaves 2, and the trash holds exactly that 1, so the
  // duplicate was moved there and not simply dropped.
  EXPECT_EQ(library->recordCount(), 2);
  ASSERT_TRUE(controller->Trash());
  EXPECT_EQ(controller->Trash()->GetRecordCount(), 1);
}

}  // namespace
