// Drags out of one library window's reference list and drops on another's, over two real
// libraries: dragged references arrive with their files, files dropped on a row are
// attached to its reference, and neither a forged drag nor a failed save is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "app/core/Controllers/TMacGeneralControllerImp.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/List/LibraryRecordListDrag.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/library/controllers/CLibraryController.h"
#include "app/library/controllers/CLibraryCoreController.h"
#include "app/library/controllers/LibraryMessages.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/test/TempDir.h"
#include "pf/ui/DraggingInfo.h"
#include "pf/ui/Pasteboard.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using F = HVServices::Fields;

template <class T>
T* param(const Controller::ParameterVector* params, std::size_t i) {
  return params && i < params->size()
             ? reinterpret_cast<T*>(static_cast<std::intptr_t>((*params)[i]))
             : nullptr;
}

// The groups pane's controller as far as a drag asks it: the dragged list's group is known
// (BusMsg::kGroupPartCodes), and references dropped on the shown group (All References) are copied
// by the library controller (BusMsg::kDropRecords, which asks it with
// BusMsg::kExternalTransferRecords).
class DropGroups : public CLibraryCoreController {
 public:
  LibraryDocument* document = nullptr;
  void Initialize(const CBasePtr<HVServices::IDatabase>&) override {
    Listen(Controller::BusMsg::kGroupPartCodes);
    Listen(Controller::BusMsg::kDropRecords);
  }
  std::int64_t AcceptMessage(std::int64_t code, Controller::ParameterVector* params) override {
    using namespace Controller;
    if (code == GroupPartCodesMsg::kCode) return 1;
    auto drop = DropRecordsMsg::Unpack(params);
    if (code != DropRecordsMsg::kCode || !drop) return 0;
    if (!drop->source || !drop->source->IsAvailable(ClipKind::kDragSource) ||
        !drop->source->IsAvailable(ClipKind::kDragSourceQuery))
      return 1;
    if (drop->query) {
      *drop->answer = 4;
      return 1;
    }
    ExternalTransferRecordsMsg transfer;
    transfer.source = drop->source;
    transfer.addToShown = true;
    ParameterVector asked = transfer.Pack();
    if (document->libraryController()->AcceptMessage(ExternalTransferRecordsMsg::kCode, &asked) !=
        1)
      return 1;
    // The copies are in the shown list already: nothing is handed back, and they are let go.
    (void)ExternalTransferRecordsMsg::TakeDirect(asked, 2);
    *drop->answer = 1;
    return 1;
  }
};

using DropGroupsListener = TMacGeneralControllerImp<DropGroups>;

class LibraryRecordListDragTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    InitRecordListHelpers();
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
  }
  void TearDown() override {
    listeners.clear();
    DocumentControllerTest::TearDown();
  }
  LibraryDocument& openWith(const std::string& name, const std::vector<std::wstring>& titles) {
    docs.push_back(open(makeLibrary(name)));
    auto* lib = dynamic_cast<LibraryDocument*>(docs.back().get());
    EXPECT_TRUE(lib);
    for (const std::wstring& title : titles) {
      OZRecord record;
      record.SetReferenceType(17);
      record.SetField(F::kTitle, CStyledString(title.c_str()));
      record.SetField(F::kAuthor, CStyledString((title + L", A.").c_str()));
      ids[title] =
          lib->writeRecord_record_updateTerms_permitPdfIndexProgressDlg("", &record, false, false);
    }
    CBasePtr<HVServices::IRecordList> all = lib->GetRecordList();
    lib->libraryRecordList()->displayRecordList_recordSelection_selectedRecordList(
        all.get(), LibraryRecordList::kSelectFirst, nullptr);
    auto listener = std::make_unique<DropGroupsListener>(lib);
    listener->document = lib;
    listener->Initialize(lib->getDatabase());
    listeners.push_back(std::move(listener));
    return *lib;
  }
  std::vector<std::wstring> titlesShown(LibraryRecordList& list) {
    std::vector<std::wstring> titles;
    for (std::int64_t row = 0; row < list.numberOfRows(); ++row)
      titles.push_back(list.cellAt(static_cast<long>(row), F::kTitle).text);
    return titles;
  }
  static std::wstring fieldOf(LibraryDocument& lib, const std::string& id, HVServices::FieldID f) {
    OZRecord record;
    lib.readRecord_record(id.c_str(), &record);
    return record.GetField(f).text;
  }
  // The stored file of an "ozdata:" link in a library's data folder.
  static fs::path storedFile(LibraryDocument& lib, const std::wstring& link) {
    if (link.rfind(L"ozdata:", 0) != 0) return {};
    return apptest::DataFolderOf(lib.getUserDatabase().get()) / "PDF" /
           std::string(link.begin() + 7, link.end());
  }
  // A drag of files from another program.
  pf::DraggingInfo filesDrag(const std::vector<fs::path>& files) {
    pf::DraggingInfo info;
    info.pasteboard = pf::Pasteboard::withUniqueName();
    pf::Value::Array paths;
    for (const fs::path& file : files)
      paths.push_back(pf::Value(file.string()));
    info.pasteboard->setPropertyList(pf::Value(paths), pf::Pasteboard::kFileNamesType);
    return info;
  }
  fs::path writeFile(const std::string& name, const std::string& text) {
    const fs::path path = outside.path() / name;
    std::ofstream(path) << text;
    return path;
  }

  pf::test::TempDir outside{"refloom-drop"};
  std::vector<pf::Ref<pf::Document>> docs;
  std::vector<std::unique_ptr<DropGroupsListener>> listeners;
  std::map<std::wstring, std::string> ids;
};

TEST_F(LibraryRecordListDragTest, ADraggedReferenceArrivesInTheOtherLibraryWithItsFile) {
  LibraryDocument& from = openWith("From.ozk", {L"One", L"Two", L"Three"});
  LibraryDocument& to = openWith("To.ozk", {L"Already"});
  LibraryRecordList& source = *from.libraryRecordList();
  LibraryRecordList& target = *to.libraryRecordList();
  LibraryRecordListDrag& sourceDrag = *source.dragAndDrop();
  LibraryRecordListDrag& targetDrag = *target.dragAndDrop();

  // A file from another program dropped on the second row is attached to "Two".
  pf::DraggingInfo files = filesDrag({writeFile("paper.pdf", "the paper")});
  pf::TableView& sourceTable = *source.table();
  EXPECT_EQ(sourceDrag.tableView_validateDrop_proposedRow_proposedDropOperation(
                sourceTable, files, 1, pf::TableViewDropOperation::Above),
            pf::DragOperation::Copy);
  EXPECT_EQ(sourceDrag.dropOperation(), pf::TableViewDropOperation::On);
  ASSERT_TRUE(sourceDrag.tableView_acceptDrop_row_dropOperation(sourceTable, files, 1,
                                                                pf::TableViewDropOperation::On));
  const std::wstring link = fieldOf(from, ids[L"Two"], F::kFileAttachments);
  EXPECT_EQ(pf::test::readFile(storedFile(from, link)), "the paper") << link;
  // Below the last row there is no reference to attach to.
  EXPECT_EQ(sourceDrag.tableView_validateDrop_proposedRow_proposedDropOperation(
                sourceTable, files, 3, pf::TableViewDropOperation::Above),
            pf::DragOperation::None);
  EXPECT_FALSE(sourceDrag.tableView_acceptDrop_row_dropOperation(sourceTable, files, 3,
                                                                 pf::TableViewDropOperation::On));

  // Dragging the unselected second row drags it alone, selected.
  source.selectRows({0});
  pf::Ref<pf::Pasteboard> pasteboard = pf::Pasteboard::withUniqueName();
  ASSERT_TRUE(sourceDrag.tableView_writeRows_toPasteboard(sourceTable, {1}, *pasteboard));
  EXPECT_EQ(source.selectedRows(), (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(pasteboard->hasType(RecordListCachedDataType()));
  const std::optional<std::string> text = pasteboard->stringForType(pf::Pasteboard::kStringType);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Two"), std::string::npos) << *text;
  EXPECT_EQ(text->find("Three"), std::string::npos) << *text;

  pf::DraggingInfo drag;
  drag.pasteboard = pasteboard;
  drag.source = pf::Weak<pf::Object>(&sourceTable);
  // Onto its own list nothing moves.
  EXPECT_FALSE(sourceDrag.tableView_acceptDrop_row_dropOperation(
      sourceTable, drag, 0, pf::TableViewDropOperation::Above));
  EXPECT_EQ(from.getRecordCount(), 3);

  pf::TableView& targetTable = *target.table();
  EXPECT_EQ(targetDrag.tableView_validateDrop_proposedRow_proposedDropOperation(
                targetTable, drag, 1, pf::TableViewDropOperation::On),
            pf::DragOperation::Copy);
  EXPECT_EQ(targetDrag.dropOperation(), pf::TableViewDropOperation::Above);
  ASSERT_TRUE(targetDrag.tableView_acceptDrop_row_dropOperation(targetTable, drag, 1,
                                                                pf::TableViewDropOperation::Above));
  EXPECT_EQ(to.getRecordCount(), 2);
  EXPECT_EQ(titlesShown(target), (std::vector<std::wstring>{L"Already", L"Two"}));
  const std::string copyId = target.recordIDAtRow(1);
  const std::wstring copiedLink = fieldOf(to, copyId, F::kFileAttachments);
  const fs::path copiedFile = storedFile(to, copiedLink);
  EXPECT_EQ(pf::test::readFile(copiedFile), "the paper") << copiedLink;
  EXPECT_NE(copiedFile, storedFile(from, link));
  EXPECT_EQ(from.getRecordCount(), 3);

  // The records of rows, in the rows' order.
  const std::vector<long> rows{2, 0};
  CBasePtr<HVServices::IRecordList> list = sourceDrag.recordListForRows(&rows);
  ASSERT_TRUE(list);
  EXPECT_EQ(RecordingLibraryDocument::keysOf(list.get()),
            (std::vector<std::string>{ids[L"Three"], ids[L"One"]}));
  EXPECT_FALSE(sourceDrag.recordListForRows(nullptr));

  // Sixteen bytes under the drag type that no drag of ours wrote name no records.
  pf::DraggingInfo forged;
  forged.pasteboard = pf::Pasteboard::withUniqueName();
  forged.pasteboard->setData(pf::Value::Data(16, 0x5a), RecordListCachedDataType());
  forged.source = pf::Weak<pf::Object>(&sourceTable);
  EXPECT_FALSE(LibraryRecordListDrag::getPasteboardRecordList(*forged.pasteboard));
  EXPECT_FALSE(targetDrag.tableView_acceptDrop_row_dropOperation(
      targetTable, forged, 0, pf::TableViewDropOperation::Above));
  EXPECT_EQ(to.getRecordCount(), 2);

  // The drag names the source list's selection until that list closes.
  CBasePtr<HVServices::IRecordList> dragged =
      LibraryRecordListDrag::getPasteboardRecordList(*pasteboard);
  ASSERT_TRUE(dragged);
  EXPECT_EQ(RecordingLibraryDocument::keysOf(dragged.get()), std::vector<std::string>{ids[L"Two"]});
  source.close();
  EXPECT_FALSE(LibraryRecordListDrag::getPasteboardRecordList(*pasteboard));
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryRecordListDragTest, FilesDroppedOnAReferenceThatCannotBeSavedAreTakenBack) {
  LibraryDocument& lib = openWith("Gone.ozk", {L"Kept", L"Deleted"});
  LibraryRecordList& list = *lib.libraryRecordList();
  // A view holds the record while the library loses it underneath.
  pf::Ref<LibraryRecordProxy> held =
      lib.libraryRecordManager()->libraryRecordProxy_delegate(ids[L"Deleted"].c_str(), nullptr);
  ASSERT_TRUE(held);
  CBasePtr<HVServices::IRecordList> doomed;
  ASSERT_EQ(lib.dbList()->CreateRecordList(doomed.Out()), 0);
  ASSERT_EQ(doomed->AddRecordKey(ids[L"Deleted"].c_str()), 0);
  ASSERT_EQ(lib.getUserDatabase()->DeleteRecords(doomed.get(), 0, false), 0);
  const long row = list.recordIDAtRow(1) == ids[L"Deleted"] ? 1 : 0;
  ASSERT_EQ(list.recordIDAtRow(row), ids[L"Deleted"]);

  const fs::path pdfFolder = apptest::DataFolderOf(lib.getUserDatabase().get()) / "PDF";
  auto storedCount = [&] {
    std::size_t n = 0;
    if (fs::exists(pdfFolder))
      for (const auto& entry : fs::recursive_directory_iterator(pdfFolder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
  };
  const std::size_t before = storedCount();
  pf::DraggingInfo files = filesDrag({writeFile("lost.pdf", "lost")});
  EXPECT_FALSE(list.dragAndDrop()->tableView_acceptDrop_row_dropOperation(
      *list.table(), files, row, pf::TableViewDropOperation::On));
  // Neither the link nor the copied file stays behind.
  EXPECT_EQ(storedCount(), before);
  EXPECT_TRUE(held->libraryRecord()->ozRecord()->GetField(F::kFileAttachments).text.empty());
  EXPECT_FALSE(held->libraryRecord()->recordEdited());
  FailureReporter::shared().clearAllErrors();
}

}  // namespace
