// A drag of references from one library window's controller to another's,
// through the clip source over a real drag pasteboard: the drop copies the
// dragged records with their attached files, and only a drag this process
// registered is ever taken for a source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "app/core/Controllers/ControllerMessage.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/Window/Document/MacClipSourceImp.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"
#include "pf/ui/Pasteboard.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

using LibraryBridge = TMacGeneralControllerImp<CLibraryController>;

// The window a drag starts from: it names the dragged records when its
// controller is asked for the drag's source.
class DragWindow : public pf::Object {
 public:
  // The source that this window hands out. Both pointers stay empty until a test sets them, after
  // the fixture has built the window.
  CBasePtr<HVServices::IDatabase> database;
  CBasePtr<HVServices::IRecordList> selected;
  // Address of the list view the drag starts in, held as an integer so that it can be compared
  // with the word carried in the drag request.
  std::int64_t view = 0;

  // Returns 1 once the source is filled in, and 0 for another message code, parameters that do not
  // unpack, or a drag from a different view.
  std::int64_t handleControllerMessage(const pf::Value& message) {
    using namespace Controller;
    auto request = DragSourceInfoMsg::Unpack(ControllerMessage::Parameters(message));
    if (ControllerMessage::Code(message) != DragSourceInfoMsg::kCode || !request) return 0;
    auto words = DragWords::Unpack(request->drag);
    if (!words || Wire::Word(words->data) != view) return 0;
    // The answer travels through the caller's source object; the return value only says whether it
    // was filled.
    request->source->database = database;
    request->source->records = selected;
    return 1;
  }
  const pf::MethodTable& methods() const override {
    // Built once, on first use, and extends the base table, so the handler is found by its message
    // name alongside the inherited methods.
    static const auto table = pf::MethodTable::of<DragWindow>(pf::Object::classMethods())
                                  .method(ControllerMessage::kHandleControllerMessage,
                                          &DragWindow::handleControllerMessage);
    return table;
  }
};

class LibraryDragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(apptest::LoadRealEngine());
    InitRecordListHelpers();
    papers = open("Papers");
    other = open("Other");
    // open() reports a failure without stopping, so this check keeps the controllers from being
    // initialized with a null library.
    ASSERT_TRUE(papers && other);
    windowA = pf::Ref<DragWindow>(new DragWindow);
    windowB = pf::Ref<DragWindow>(new DragWindow);
    controllerA = std::make_unique<LibraryBridge>(windowA.get());
    controllerA->Initialize(papers);
    controllerB = std::make_unique<LibraryBridge>(windowB.get());
    controllerB->Initialize(other);
  }
  void TearDown() override {
    // The controllers were initialized with these libraries, so they go before the libraries are
    // closed.
    controllerA.reset();
    controllerB.reset();
    // TearDown also runs after a failed assertion in SetUp, when either library may still be null.
    for (auto* db : {&papers, &other})
      if (*db) (void)(*db)->Close();
  }
  CBasePtr<HVServices::IDatabase> open(const std::string& name) {
    CBasePtr<HVServices::IDatabase> db;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(apptest::CreateLibrary(home.path() / (name + ".ozk"), db));
    return db;
  }
  static fs::path dataOf(HVServices::IDatabase* db) { return apptest::DataFolderOf(db); }
  // Drops the drag pasteboard's references on window B's controller.
  CBasePtr<HVServices::IRecordList> drop(pf::Pasteboard* pasteboard) {
    CBasePtr<MacClipSourceImp> clip(MacClipSourceImp::CreateInstance(pasteboard));
    using Controller::ExternalTransferRecordsMsg;
    ExternalTransferRecordsMsg request;
    request.source = clip.get();
    Controller::ParameterVector p = request.Pack();
    // Any result other than 1 becomes null, which is how the test recognises a refused drop.
    if (controllerB->AcceptMessage(ExternalTransferRecordsMsg::kCode, &p) != 1) return nullptr;
    // The copied list comes back in the same vector that was passed by address.
    return ExternalTransferRecordsMsg::TakeDirect(p, 2);
  }

  // Members are destroyed in reverse order, so the home folder holding the library files outlives
  // everything declared below it.
  apptest::ScopedHome home;
  pf::test::TestRuntime runtime;
  CBasePtr<HVServices::IDatabase> papers, other;
  pf::Ref<DragWindow> windowA, windowB;
  std::unique_ptr<LibraryBridge> controllerA, controllerB;
};

TEST_F(LibraryDragDropTest, ADropCopiesTheDraggedReferencesWithTheirFiles) {
  const fs::path data = dataOf(papers.get());
  fs::create_directories(data / "PDF/3");
  // The temporary stream closes at the end of the statement, so the contents are written out
  // before the drag begins.
  std::ofstream(data / "PDF/3/dragged.pdf") << "dragged between windows";
  CBasePtr<Refloom::IParsedRecord> record;
  ASSERT_EQ(GetRecordParser()->NewRecord(papers.get(), record.Out()), 0);
  for (const auto& [id, text] : {std::pair<int, const wchar_t*>{F::kTitle, L"Dragged"},
                                 {F::kFileAttachments, L"ozdata:3/dragged.pdf"}}) {
    ASSERT_EQ(record->BeginField(id), 0);
    ASSERT_EQ(record->AddFieldText(id, text, {}), 0);
    ASSERT_EQ(record->EndField(id), 0);
  }
  CBasePtr<HVServices::IString> key;
  ASSERT_EQ(record->Save(0, key.Out()), 0);
  windowA->database = papers;
  ASSERT_EQ(papers->GetAllRecords(windowA->selected.Out()), 0);
  // Only the address of this int matters: the window compares it and never reads through it.
  int listView = 0;
  windowA->view = reinterpret_cast<std::intptr_t>(&listView);

  auto pasteboard = pf::Pasteboard::withUniqueName();
  CBasePtr<MacClipSourceImp> dragClip(MacClipSourceImp::CreateInstance(pasteboard.get()));
  // This must come before drop(), which builds its own clip source and shares only the pasteboard
  // with this one.
  ASSERT_EQ(controllerA->Drag(1, -1, dragClip.get(), &listView, false), 4);

  CBasePtr<HVServices::IRecordList> copied = drop(pasteboard.get());
  ASSERT_TRUE(copied);
  ASSERT_EQ(copied->GetCount(), 1);
  EXPECT_EQ(other->GetRecordCount(), 1);
  CBasePtr<HVServices::IString> copiedKey;
  ASSERT_EQ(copied->GetRecordKey(0, copiedKey.Out()), 0);
  CBasePtr<Refloom::IParsedRecord> copy;
  // Opened from the receiving library by the copied key, so the link checked below is the copy's
  // own.
  ASSERT_EQ(GetRecordParser()->OpenRecord(other.get(), copiedKey->c_str(), copy.Out()), 0);
  CBasePtr<HVServices::IWideString> link;
  ASSERT_EQ(copy->GetFieldText(F::kFileAttachments, link.Out()), 0);
  const std::wstring text = link->c_str();
  // The prefix must be at the very start, since the next check skips its 7 characters:
  // "ozdata:3/dragged.pdf" would leave "3/dragged.pdf" to look up under PDF.
  ASSERT_EQ(text.rfind(L"ozdata:", 0), 0u);
  EXPECT_EQ(
      pf::test::readFile(dataOf(other.get()) / "PDF" / std::string(text.begin() + 7, text.end())),
      "dragged between windows");

  // Sixteen bytes under the drag type that no drag of this process wrote.
  auto forged = pf::Pasteboard::withUniqueName();
  // Both addresses are real and window A would still answer for this view, so a refusal cannot be
  // put down to bad pointers.
  Controller::ParameterVector addresses{reinterpret_cast<std::intptr_t>(controllerA.get()),
                                        reinterpret_cast<std::intptr_t>(&listView)};
  pf::Value::Data bytes;
  // Writes each word low byte first: 0x0102 becomes 02 01 and six zeros, and two words make the
  // sixteen bytes.
  for (std::int64_t word : addresses)
    for (int i = 0; i < 8; ++i)
      bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  forged->setData(bytes, RecordListCachedDataType());
  EXPECT_FALSE(drop(forged.get()));
  // Still the one record from the first drop, so the refused drop added nothing.
  EXPECT_EQ(other->GetRecordCount(), 1);
}

}  // namespace
