// A reference window opened for a real library document: a new reference typed and saved
// lands in the library, and the window's questions are answered by the document.
#include <gtest/gtest.h>

#include "HVServices/FieldIds.h"
#include "HVServices/IString.h"
#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryReferenceWindows.h"
#include "app/references/Window/OZRefAutoCompleteText.h"
#include "app/references/Window/OZRefItemTable.h"
#include "app/references/Window/OZReferenceWindow.h"
#include "app/references/Window/ReferenceWindowController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "pf/test/ScriptedUserAgent.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/NibRegistry.h"

namespace {

TEST(LibraryReferenceWindows, ANewReferenceOfALibraryDocumentIsStoredInItsLibrary) {
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  pf::test::ScriptedUserAgent agent;
  ASSERT_TRUE(apptest::LoadRealEngine());
  ReferenceWindowController::registerNibs(pf::NibRegistry::shared());
  const auto path = home.path() / "Papers.ozk";
  ASSERT_TRUE(apptest::MakeLibrary(path));
  auto document = pf::make<LibraryDocument>();
  ASSERT_TRUE(document->readFromFile_ofType(pf::String::literal(path.string()),
                                            LibraryDocument::kTypeName));
  pf::Ref<ReferenceWindowController> controller = OpenNewReferenceWindow(*document);
  ASSERT_TRUE(controller);
  EXPECT_TRUE(controller->IsNewRecord());
  EXPECT_FALSE(controller->isLibraryReadOnly());
  OZRefItemTable* table = controller->masterView();
  OZRefAutoCompleteText* title =
      table->cellAt(table->RowIDforFieldID(HVServices::Fields::kTitle))->editor();
  for (char16_t c : std::u16string(u"Deltas"))
    title->keyDown(pf::Event::keyDown(0, std::u16string(1, c)));
  // A new reference's read status goes in with its first save.
  controller->OnChangeReadStatus();
  EXPECT_EQ(document->getDatabase()->GetRecordCount(), 0);
  controller->referenceWindow()->performAction(pf::Selector("save:"), pf::Value());
  ASSERT_FALSE(controller->recordID().empty());
  EXPECT_EQ(document->getDatabase()->GetRecordCount(), 1);
  OZRecord stored;
  LoadXML(document->getDatabase().get(), controller->recordID().c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kRead).text, L"1");
  EXPECT_EQ(stored.GetField(HVServices::Fields::kTitle).text, L"Deltas");
  // Opened again on the stored reference, the window writes a change of the read status
  // into the library at once, through the document.
  controller = pf::make<ReferenceWindowController>();
  controller->setLibrary(std::make_shared<LibraryReferenceWindowHost>(*document));
  controller->setParentLibraryDocument_recordCount_database_recList(
      document.get(), 1, document->getDatabase(), document->GetRecordList());
  Ovalith::CBasePtr<HVServices::IString> id;
  ASSERT_EQ(document->GetRecordList()->GetRecordKey(0, id.Out()), 0);
  ASSERT_TRUE(controller->setRecordInfo_itsID(0, id));
  controller->OnChangeReadStatus();
  LoadXML(document->getDatabase().get(), id->c_str(), stored);
  EXPECT_EQ(stored.GetField(HVServices::Fields::kRead).text, L"0");
  controller = nullptr;
  document->close();
}

}  // namespace
