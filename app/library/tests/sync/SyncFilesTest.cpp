// File attachments and figures of references on the wire (SyncFiles): what the library holds
// of a reference, and its files and figure sent to the loopback service once the service
// knows the reference.
#include "app/library/controllers/sync/SyncFiles.h"

#include <fstream>

#include "app/library/controllers/sync/SyncSender.h"
#include "app/library/tests/SyncControllerTestSupport.h"

namespace {

using namespace synclib;
using Sync = Refloom::IDatabaseSync;
using S = SyncSession;

class SyncFilesTest : public SyncControllerTest {
 protected:
  void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  pf::test::TempDir sources{"sync-files-sources"};
};

TEST_F(SyncFilesTest, AReferencesFileAndFigureGoUpOnceTheServiceKnowsTheReference) {
  a.Open(service.Url());
  ASSERT_FALSE(HasFatalFailure());
  (void)Run(a);  // signed in, the account's library
  Write(sources.path() / "survey.pdf", "%PDF-1.4\n%%EOF\n");
  Write(sources.path() / "map.png", std::string("\x89PNG\r\n\x1a\n", 8) + "figure");
  const std::string kelp = a.Add(L"Kelp forests");
  a.Attach(kelp, sources.path() / "survey.pdf");
  a.SetFigure(kelp, sources.path() / "map.png");
  ASSERT_FALSE(HasFatalFailure());

  SyncFiles& files = a.sync->Files();
  SyncFiles::RecordFiles held;
  ASSERT_TRUE(files.FilesOf(kelp, held));
  ASSERT_EQ(held.links.size(), 1u);
  EXPECT_FALSE(SyncFiles::IsAbsoluteLink(held.links[0]));
  EXPECT_TRUE(std::filesystem::is_regular_file(held.paths[0]));
  EXPECT_FALSE(held.figure.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(held.figurePath));

  // Nothing goes up before the reference has a GUID; then the file, then the figure.
  EXPECT_FALSE(files.SendPending());
  ASSERT_GT(a.sync->Sender().CountLocalChanges(true), 0);
  service.ClearJournal();
  ASSERT_TRUE(Step(a, [&] { return a.sync->Sender().Send(S::kStepSendAddedReferences); }));
  ASSERT_TRUE(Step(a, [&] { return files.SendPending(); }));
  ASSERT_TRUE(Step(a, [&] { return files.SendPending(); }));
  EXPECT_FALSE(files.SendPending());
  EXPECT_EQ(Functions(),
            (Calls{"ReferenceStore.createReference", "ReferenceStore.createFileResource",
                   "ReferenceStore.createFigureResource"}));
  SyncLibrary::CursorPtr cursor;
  SyncLibrary::ItemPtr item;
  std::string guid;
  ASSERT_TRUE(a.sync->Library().ItemsOf(Sync::kItemFile, held.recnum, held.links[0], cursor));
  ASSERT_TRUE(SyncLibrary::First(cursor, item));
  EXPECT_TRUE(SyncLibrary::Guid(item, guid));
  ASSERT_TRUE(a.sync->Library().ItemsOf(Sync::kItemFigure, held.recnum, L"", cursor));
  ASSERT_TRUE(SyncLibrary::First(cursor, item));
  EXPECT_TRUE(SyncLibrary::Guid(item, guid));
}

TEST(SyncFiles, OnlyLinksToFilesElsewhereAreAbsolute) {
  const struct {
    const wchar_t* link;
    bool absolute;
  } rows[] = {{L"file:///home/quill/survey.pdf", true},
              {L"/home/quill/survey.pdf", true},
              {L"internal-pdf://1234/survey.pdf", false},
              {L"PDF/survey.pdf", false}};
  for (const auto& row : rows)
    EXPECT_EQ(SyncFiles::IsAbsoluteLink(row.link), row.absolute)
        << pf::wideToUtf8Replacing(row.link);
}

}  // namespace
