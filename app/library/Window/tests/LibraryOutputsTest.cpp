// Writing a library elsewhere and handing references on, over real libraries: a copy
// without sync state (and a failed copy said), a package move that keeps the library
// together when it fails halfway, e-mail through the desktop's composer, and a record's
// metadata for the indexer written where only this user may read it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Coreshelf/FailureReporter.h"
#include "HVServices/FieldIds.h"
#include "Ovalith/CBasePtr.h"
#include "app/core/Window/Services/UIServicesParts.h"
#include "app/library/ICompressedLibraryUI.h"
#include "app/library/MetadataHandOff.h"
#include "app/library/Window/Document/CompressedLibraryWindowUI.h"
#include "app/library/Window/List/LibraryRecordList.h"
#include "app/library/Window/tests/DocumentTestSupport.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecord.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "app/references/SharedRecords/LibraryRecordProxy.h"
#include "app/references/Window/Dialogs/CompressRecsDlgController.h"
#include "app/testsupport/core/EngineLibrary.h"
#include "pf/PlistCodec.h"
#include "pf/Workspace.h"
#include "pf/test/Command.h"
#include "pf/test/FakeMailer.h"
#include "pf/test/ScopedEnv.h"
#include "pf/test/TempDir.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/Window.h"

namespace {

using namespace documenttest;
using Ovalith::CBasePtr;
using F = HVServices::Fields;
using pf::test::Ask;

// Runs the document actions on library files in a temporary home. Panels and alerts are answered
// by the agent, whose expectations have to be set before the action that opens them, because the
// action does not return until they are answered.
class LibraryOutputsTest : public DocumentControllerTest {
 protected:
  void SetUp() override {
    DocumentControllerTest::SetUp();
    // Without this type the controller could not turn an .ozk file into a LibraryDocument, and the
    // cast in openWith would give null.
    dc->registerDocumentType({LibraryDocument::kTypeName, {"ozk"}, {"OZDB"}, [] {
                                return pf::Ref<pf::Document>(pf::make<LibraryDocument>());
                              }});
    // The services object is shared by the whole process, so the former callback is kept and put
    // back in TearDown. The replacement names a style from the source tree, which frees the
    // results from the user's settings.
    savedStyle = Refloom::UIServicesParts::shared().currentStyleName;
    Refloom::UIServicesParts::shared().currentStyleName = [] {
      return (fs::path(REFLOOM_SOURCE_DIR) / "resources/Styles/Author-Date.ozs").wstring();
    };
  }
  void TearDown() override {
    Refloom::UIServicesParts::shared().currentStyleName = savedStyle;
    DocumentControllerTest::TearDown();
  }
  // Makes a library file, opens it through the controller and stores the records. The ids follow
  // the order of the records given. The document belongs to doc, so the returned reference is good
  // only while doc holds it.
  LibraryDocument& openWith(const std::string& name, const std::vector<OZRecord>& records) {
    path = makeLibrary(name);
    doc = open(path);
    auto* lib = dynamic_cast<LibraryDocument*>(doc.get());
    EXPECT_TRUE(lib);
    ids = StoreRecords(*lib, records);
    return *lib;
  }
  // Gives the first library the controller has open, or null. Sending a package can leave the
  // library open as another object, so tests look it up again here instead of keeping the old
  // pointer.
  LibraryDocument* openDocument() {
    for (const auto& d : dc->documents())
      if (auto* lib = dynamic_cast<LibraryDocument*>(d.get())) return lib;
    return nullptr;
  }

  fs::path path;
  pf::Ref<pf::Document> doc;
  std::vector<std::string> ids;
  std::function<std::wstring()> savedStyle;
};

TEST_F(LibraryOutputsTest, ACopyIsProposedUnderTheNameBeforeItsFirstPeriod) {
  // A name without a period is kept whole. With two periods the cut is at the first, so the B of
  // A.B.ozk is lost.
  const std::pair<const char*, const char*> cases[] = {
      {"Research.ozk", "Research Copy"}, {"Notes", "Notes Copy"}, {"A.B.ozk", "A Copy"}};
  for (const auto& [name, proposed] : cases)
    EXPECT_EQ(LibraryDocument::proposedCopyName(name), proposed) << name;
}

TEST_F(LibraryOutputsTest, SavingACopyWritesTheLibraryAndAFailureIsSaid) {
  LibraryDocument& lib = openWith("Research.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers")});
  const fs::path copy = home.path() / "Research Copy.ozk";
  agent.expect(Ask::savePanel()).choose(copy);
  lib.OnFileSaveCopy(nullptr);
  ASSERT_TRUE(fs::exists(copy));
  CBasePtr<HVServices::IDatabase> opened;
  // The copy is opened afresh from disk through the database service, so the record count comes
  // from the written file and not from the open document. A result of 0 means success.
  ASSERT_EQ(GetDatabaseService()->OpenDatabase(copy.c_str(), 0, opened.Out()), 0);
  EXPECT_EQ(opened->GetRecordCount(), 1);
  EXPECT_TRUE(fs::is_directory(apptest::DataFolderOf(opened.get())));
  (void)opened->Close();

  // A file in the way of the copy's data folder: the copy fails and the user is told.
  const fs::path blocked = home.path() / "Blocked.ozk";
  // The stream is a temporary, so it is closed and its text is on disk before the copy runs.
  std::ofstream(home.path() / "Blocked.Data") << "not a folder";
  agent.expect(Ask::savePanel()).choose(blocked);
  agent.expect(Ask::alert());  // the panel's own question about what is there
  agent.expect(Ask::alert());
  lib.OnFileSaveCopy(nullptr);
  // The failed copy must leave the file that was in its way untouched.
  EXPECT_EQ(pf::test::readFile(home.path() / "Blocked.Data"), "not a folder");
  // The reporter is shared by the process, so what this test made it record is dropped before
  // another test runs.
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryOutputsTest, APackageHoldsTheLibraryAndItsDataOrNeitherMoves) {
  openWith("Shelf.ozk", {MakeRecord(L"Lee, C.", L"1999", L"Deltas")});
  const fs::path data = home.path() / "Shelf.Data";
  // If the data folder did not exist at the start, the checks on where it ends up would prove
  // nothing.
  ASSERT_TRUE(fs::is_directory(data));
  const fs::path package = home.path() / "Shelf.ozkp";

  // The data folder cannot go where something of that name already is: the library file
  // comes back beside its data folder and the library opens where it was.
  fs::create_directories(package / "Shelf.Data");
  // The file keeps the folder from being empty, because a POSIX rename may replace an empty
  // directory and the move would then succeed.
  std::ofstream(package / "Shelf.Data" / "blocker") << "x";
  agent.expect(Ask::alert());
  dynamic_cast<LibraryDocument&>(*doc).OnFileSendPackage(nullptr);
  // The fixture lets go of the document it opened; from here on the library is whichever one the
  // controller has open.
  doc.reset();
  EXPECT_TRUE(fs::exists(home.path() / "Shelf.ozk"));
  EXPECT_TRUE(fs::is_directory(data));
  // A library file left in the package would be parted from its data folder, which is still in the
  // old place.
  EXPECT_FALSE(fs::exists(package / "Shelf.ozk"));
  LibraryDocument* reopened = openDocument();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->getRecordCount(), 1);

  // With the obstacle gone, the same action on the reopened library has to go through.
  fs::remove_all(package);
  reopened->OnFileSendPackage(nullptr);
  EXPECT_TRUE(fs::exists(package / "Shelf.ozk"));
  EXPECT_TRUE(fs::is_directory(package / "Shelf.Data"));
  // It is a move and not a copy, so neither half may remain at the old place.
  EXPECT_FALSE(fs::exists(home.path() / "Shelf.ozk"));
  EXPECT_FALSE(fs::exists(data));
  // The pointer used for the send is not touched again, since the library is now open from inside
  // the package.
  LibraryDocument* moved = openDocument();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->getRecordCount(), 1);
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryOutputsTest, AReferenceIsMailedWithTheFilesStillThere) {
  // Takes the place of the desktop's composer and records the arguments it is started with. Its
  // folder also holds the two source files.
  pf::test::FakeMailer mailer;

  LibraryDocument& lib = openWith("Mail.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers")});
  // Two files stored with the reference; one of them is lost afterwards.
  pf::Ref<LibraryRecordProxy> proxy =
      lib.libraryRecordManager()->libraryRecordProxy_delegate(ids[0].c_str(), nullptr);
  ASSERT_TRUE(proxy);
  LibraryRecord& shared = *proxy->libraryRecord();
  // AppendLink adds to this string, so after both rounds it holds both links and goes into the
  // field in one piece.
  std::wstring links;
  for (const char* name : {"kept.pdf", "gone.pdf"})
    ASSERT_TRUE(shared.pdfFieldHelper()->AppendLink(
        links, mailer.folder().write(name, std::string("%PDF ") + name).wstring(), true));
  shared.ozRecord()->SetField(F::kFileAttachments, CStyledString(links.c_str()));
  (void)shared.save();
  // The reference named shared reaches the record through this proxy, so it must not be used after
  // this line.
  proxy.reset();
  // The library's own copies lie somewhere below this folder, hence the recursive search. The copy
  // is deleted while its link stays in the record, which is the state the mail has to cope with.
  const fs::path pdfFolder = apptest::DataFolderOf(lib.getUserDatabase().get()) / "PDF";
  for (const auto& entry : fs::recursive_directory_iterator(pdfFolder))
    if (entry.path().filename() == "gone.pdf") fs::remove(entry.path());
  lib.emailReference(ids[0].c_str());
  // Each argument is recorded in brackets on a line of its own, so an option and its value can be
  // searched for as a pair.
  const std::string got = mailer.arguments();
  // The subject is built from the first author's surname and the year: "Smith, J." and 2001 give
  // "Smith 2001".
  EXPECT_NE(got.find("[--subject]\n[Reference: Smith 2001]"), std::string::npos) << got;
  EXPECT_NE(got.find("Rivers"), std::string::npos) << got;
  // The path begins in the library's PDF folder, so the stored copy is attached and not the source
  // file in the mailer's folder.
  EXPECT_NE(got.find("[--attach]\n[" + pdfFolder.string()), std::string::npos) << got;
  EXPECT_NE(got.find("kept.pdf]"), std::string::npos) << got;
  EXPECT_EQ(got.find("gone.pdf"), std::string::npos) << got;

  // Without a composer the user is told.
  pf::test::ScopedEnv none("PATH", (mailer.folder() / "empty").c_str());
  // PATH now leads to a place without a composer, so starting one fails and exactly this alert has
  // to be expected beforehand.
  agent.expect(Ask::alert());
  lib.emailReference(ids[0].c_str());
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryOutputsTest, ACompressedLibraryOfTheSelectionIsMailedAsAnArchive) {
  pf::test::FakeMailer mailer;
  // The dialog is loaded by its nib name, so the nib has to be registered before the action asks
  // for it.
  CompressRecsDlgController::registerNibs(pf::NibRegistry::shared());
  ICompressedLibraryUI* previous =
      ICompressedLibraryUI::Install(&CompressedLibraryWindowUI::Shared());

  LibraryDocument& lib = openWith("Send.ozk", {MakeRecord(L"Smith, J.", L"2001", L"Rivers"),
                                               MakeRecord(L"Lee, C.", L"1999", L"Deltas")});
  CBasePtr<HVServices::IRecordList> all = lib.GetRecordList();
  LibraryRecordList& list = *lib.libraryRecordList();
  list.displayRecordList_recordSelection_selectedRecordList(
      all.get(), LibraryRecordList::kSelectFirst, nullptr);
  // Row numbers start at 0, so this selects the second of the two references in the list.
  list.selectRows({1});
  const fs::path archive = home.path() / "Sent.ozkx";
  // The callback runs while the dialog is up, and OK is clicked after it. The save panel follows
  // once the dialog has closed.
  agent.expect(Ask::modalWindow(CompressRecsDlgController::kNibName))
      .during([] {
        pf::Window* window = pf::Application::shared().modalWindow();
        auto* dialog =
            window ? dynamic_cast<CompressRecsDlgController*>(window->windowController()) : nullptr;
        // An ASSERT inside a lambda leaves only the lambda; the test itself goes on.
        ASSERT_TRUE(dialog);
        dialog->radioMatrix[1].get()->performClick();  // the selected references
        dialog->emailMatrix[1].get()->performClick();
      })
      .click("OK");
  agent.expect(Ask::savePanel()).choose(archive);
  lib.performAction(pf::Selector("OnFileSendMail:"), pf::Value());
  // Put back before the first ASSERT, so a failed check cannot leave this test's interface
  // installed for others.
  ICompressedLibraryUI::Install(previous);

  ASSERT_TRUE(fs::exists(archive));
  // unzip -t reads every entry and compares its checksum, so a truncated or damaged archive gives
  // a nonzero status.
  const auto test = pf::test::runCommand("unzip -t " + pf::test::shellQuoted(archive.string()));
  EXPECT_EQ(test.status, 0) << test.output;
  // The whole argument list is compared: subject and body are passed even though they are empty,
  // and the archive is the only attachment.
  EXPECT_EQ(mailer.arguments(),
            "[--utf8]\n[--subject]\n[]\n[--body]\n[]\n[--attach]\n[" + archive.string() + "]\n");
  FailureReporter::shared().clearAllErrors();
}

TEST_F(LibraryOutputsTest, MetadataNamesTheFirstRecordAndStaysPrivate) {
  LibraryDocument& lib = openWith(
      "Meta.ozk",
      {MakeRecord(L"Smith, J.\nJones, K.", L"2001", L"Rivers"), MakeRecord(L"", L"1999", L"")});
  CBasePtr<HVServices::IRecordList> list = lib.recordListFromRecordID(ids[0].c_str());
  pf::Value::Dictionary meta;
  lib.GetMetaData_forRecords(meta, list.get());
  // Only the first author's surname is used, although the record has two authors.
  EXPECT_EQ(meta["DisplayName"].stringValue(), "Smith, 2001: \" Rivers\" ");
  // The two authors are split: one goes under Authors and the other under Contributors.
  EXPECT_EQ(meta["Authors"].arrayValue().size(), 1u);
  EXPECT_EQ(meta["Contributors"].arrayValue().size(), 1u);
  EXPECT_EQ(meta["Year"].stringValue(), "2001");
  EXPECT_FALSE(meta["RefType"].stringValue().empty());
  EXPECT_NE(meta["Contents"].stringValue().find("Rivers "), std::string::npos);
  pf::Value::Dictionary bare;
  lib.GetMetaData_forRecords(bare, lib.recordListFromRecordID(ids[1].c_str()).get());
  // Without an author the name starts at the year, and the quotation marks stay around an empty
  // title.
  EXPECT_EQ(bare["DisplayName"].stringValue(), "1999: \" \" ");
  EXPECT_TRUE(bare["Contributors"].arrayValue().empty());

  // Written where only this user can read it; a link planted there is replaced, never
  // followed.
  pf::test::TempDir runtimeDir("refloom-runtime");
  ::chmod(runtimeDir.path().c_str(), 0700);
  // The hand-off goes below this directory, so the test writes to its own folder and not to the
  // user's real runtime directory.
  pf::test::ScopedEnv env("XDG_RUNTIME_DIR", runtimeDir.path().string().c_str());
  const fs::path victim = runtimeDir.write("victim", "untouched");
  fs::create_directories(runtimeDir.path() / "refloom");
  ::chmod((runtimeDir.path() / "refloom").c_str(), 0700);
  // The link sits exactly where the metadata will be written and points at the victim. A write
  // through it would change the victim's text.
  fs::create_symlink(victim, runtimeDir.path() / "refloom" / MetadataHandOff::kFileName);
  const std::optional<fs::path> written = MetadataHandOff::Write(pf::Value(meta));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, runtimeDir.path() / "refloom" / MetadataHandOff::kFileName);
  EXPECT_EQ(pf::test::readFile(victim), "untouched");
  // stat follows links, so the mode checked below says something about the written file only once
  // a link is ruled out.
  EXPECT_FALSE(fs::is_symlink(*written));
  struct stat st {};
  ASSERT_EQ(::stat(written->c_str(), &st), 0);
  // 0600 is read and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Decoding the file shows that it is a complete property list that gives the same values back.
  const std::optional<pf::Value> back = pf::PlistCodec::decode(pf::test::readFile(*written));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->dictionaryValue().at("DisplayName").stringValue(), "Smith, 2001: \" Rivers\" ");

  // The indexer's request names a record file in the library's data folder.
  std::int64_t number = 0;
  // The file name carries the record's number and not its id, so the number is looked up first.
  // Record 12 would be Meta.12.qs1.
  ASSERT_EQ(lib.getUserDatabase()->GetRecordNumber(ids[1].c_str(), &number), 0);
  const fs::path recordFile = apptest::DataFolderOf(lib.getUserDatabase().get()) / "SpotLight" /
                              ("Meta." + std::to_string(number) + ".qs1");
  const std::optional<fs::path> handedOff = dc->getMetaData(S(recordFile));
  ASSERT_TRUE(handedOff);
  const std::optional<pf::Value> second = pf::PlistCodec::decode(pf::test::readFile(*handedOff));
  ASSERT_TRUE(second);
  // 1999 belongs to the second record, so this is new metadata and not what was written for the
  // first one above.
  EXPECT_EQ(second->dictionaryValue().at("Year").stringValue(), "1999");
  // Where the number should be there is an x, so no record can be found and nothing is handed off.
  EXPECT_FALSE(dc->getMetaData(S(recordFile.parent_path() / "Meta.x.qs1")));

  // A folder others may enter is not used.
  ::chmod((runtimeDir.path() / "refloom").c_str(), 0777);
  // The same call succeeded above; only the folder's mode has changed from 0700 to 0777.
  EXPECT_FALSE(MetadataHandOff::Write(pf::Value(meta)));
}

}  // namespace
