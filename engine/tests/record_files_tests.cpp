// The database extension's batches over records' files and the citation
// insertion, on a real library in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Refloom/ICitationInsertion.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "engine/src/services/word/CCitationInsertion.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/tests/engine_test_support.h"
#include "formats/link/LinkArchive.h"
#include "formats/link/LinkFormat.h"
#include "pf/ae/test/ScopedRuntimeDir.h"
#include "pf/ae/test/WordPeer.h"
#include "pf/test/TempDir.h"
#include "pf/test/TestRuntime.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using F = HVServices::Fields;

using pf::test::writeFile;

std::wstring wideOf(const fs::path& p) {
  const std::string s = p.string();
  return std::wstring(s.begin(), s.end());
}

class RecordFilesTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    ASSERT_TRUE(parser);
    CBasePtr<HVServices::IString> folder;
    ASSERT_EQ(db->GetFolderPath(0, folder.Out()), 0);
    data = folder->c_str();
  }
  void TearDown() override {
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }

  std::string add(const std::map<int, std::wstring>& fields) {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(db.get(), record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    HVServices::IFormatServiceCallback::TextAttributes look{};
    for (const auto& [id, text] : fields) {
      EXPECT_EQ(record->BeginField(id), 0);
      EXPECT_EQ(record->AddFieldText(id, text.c_str(), look), 0);
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : std::string();
  }
  std::wstring field(const std::string& key, int id) {
    CBasePtr<Refloom::IParsedRecord> record;
    CBasePtr<HVServices::IWideString> text;
    if (parser->OpenRecord(db.get(), key.c_str(), record.Out()) != 0 ||
        record->GetFieldText(id, text.Out()) != 0 || !text)
      return L"<unread>";
    return text->c_str();
  }
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const auto& k : keys)
      EXPECT_EQ(list->AddRecordKey(k.c_str()), 0) << k;
    return list;
  }
  // The file a stored link names.
  fs::path stored(const std::wstring& link) const {
    return data / "PDF" / std::string(link.begin() + 7, link.end());
  }
  static std::vector<std::wstring> lines(const std::wstring& text) {
    std::vector<std::wstring> out;
    std::wstringstream in(text);
    for (std::wstring line; std::getline(in, line, L'\r');)
      out.push_back(line);
    return out;
  }

  Refloom::IRecordParser* parser = nullptr;
  fs::path data;
};

TEST_F(RecordFilesTest, LinkedFilesAreCopiedIntoTheDataFolderAndLinkedThere) {
  const fs::path outside = dir.path() / "Elsewhere";
  writeFile(outside / "one/paper.pdf", "first");
  writeFile(outside / "two/paper.pdf", "second");
  writeFile(data / "PDF/7/inside.pdf", "inside");
  writeFile(data / "PDF/1/kept.pdf", "kept");
  writeFile(dir.path() / ".ssh/id_key", "secret");
  const std::string a =
      add({{F::kTitle, L"Tides"},
           {F::kFileAttachments,
            L"file://" + wideOf(outside / "one/paper.pdf") + L"\r" +
                wideOf(outside / "missing.pdf") + L"\rhttps://example.org/x\rozdata:1/kept.pdf\r" +
                wideOf(outside / "two/paper.pdf") + L"\rfile://" +
                wideOf(data / "PDF/7/inside.pdf") + L"\r" + wideOf(dir.path() / ".ssh/id_key")}});
  const std::string bare = add({{F::kTitle, L"No files"}});

  std::int64_t changed = -1, converted = -1, unconverted = -1;
  ASSERT_EQ(extension->ConvertLinksToStored(db.get(), listOf({a, bare}).get(), nullptr, 0, &changed,
                                            &converted, &unconverted),
            0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(converted, 3);
  EXPECT_EQ(unconverted, 2) << "the missing file and the hidden one";

  const std::vector<std::wstring> now = lines(field(a, 34));
  ASSERT_EQ(now.size(), 7u);
  EXPECT_EQ(now[0].substr(0, 7), L"ozdata:");
  EXPECT_EQ(now[0].substr(now[0].size() - 10), L"/paper.pdf");
  EXPECT_EQ(pf::test::readFile(stored(now[0])), "first");
  EXPECT_EQ(now[1], wideOf(outside / "missing.pdf"));
  EXPECT_EQ(now[2], L"https://example.org/x");
  EXPECT_EQ(now[3], L"ozdata:1/kept.pdf");
  EXPECT_EQ(now[4].substr(now[4].size() - 12), L"/paper_2.pdf") << "names stay apart";
  EXPECT_EQ(pf::test::readFile(stored(now[4])), "second");
  EXPECT_EQ(now[5], L"ozdata:7/inside.pdf") << "a file already stored is not copied again";
  EXPECT_EQ(now[6], wideOf(dir.path() / ".ssh/id_key")) << "a hidden file is never carried in";
  EXPECT_TRUE(fs::exists(outside / "one/paper.pdf")) << "the user's own file stays";
  EXPECT_EQ(field(bare, 34), L"");

  // Nothing left to convert: nothing is written.
  ASSERT_EQ(extension->ConvertLinksToStored(db.get(), listOf({a}).get(), nullptr, 0, &changed,
                                            &converted, &unconverted),
            0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(unconverted, 2);
}

// Most references of a list name no file: they are passed over unread, and a list that
// names a reference twice still copies its file once and counts the second visit as done.
TEST_F(RecordFilesTest, AListOfReferencesMostlyWithoutFilesOrNamingOneTwice) {
  const fs::path outside = dir.path() / "Elsewhere";
  writeFile(outside / "atlas.pdf", "atlas");
  const std::string first = add({{F::kTitle, L"Plain one"}});
  const std::string linked =
      add({{F::kTitle, L"Linked"}, {F::kFileAttachments, wideOf(outside / "atlas.pdf")}});
  const std::string last = add({{F::kTitle, L"Plain two"}, {F::kAbstract, L"An abstract"}});
  // Named twice, then once more after its file is in.
  for (const bool twice : {true, false}) {
    std::vector<std::string> keys{first, linked, last};
    if (twice) keys.push_back(linked);
    std::int64_t changed = -1, converted = -1, unconverted = -1;
    ASSERT_EQ(extension->ConvertLinksToStored(db.get(), listOf(keys).get(), nullptr, 0, &changed,
                                              &converted, &unconverted),
              0)
        << ozcore::CEngineCall::LastMessage();
    EXPECT_EQ(changed, twice ? 1 : 0);
    EXPECT_EQ(converted, twice ? 1 : 0);
    EXPECT_EQ(unconverted, 0);
  }
  EXPECT_EQ(field(linked, 34).substr(0, 7), L"ozdata:");
  EXPECT_EQ(field(first, 34), L"");
  EXPECT_EQ(field(last, 25), L"An abstract");
  std::size_t stored = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data / "PDF"))
    stored += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(stored, 1u);
}

// Another connection (a sync, or a second program before libraries were held by
// one) saves a field of the record while its linked file is being copied in:
// the batch writes the links alone, and that change stays.
TEST_F(RecordFilesTest, CopyingFilesInKeepsWhatAnotherConnectionSavedMeanwhile) {
  const fs::path outside = dir.path() / "Elsewhere";
  writeFile(outside / "paper.pdf", "linked");
  const std::string key = add({{F::kTitle, L"Old title"},
                               {F::kAbstract, L"Old abstract"},
                               {F::kFileAttachments, wideOf(outside / "paper.pdf")}});
  const OZ::Store::RecNo recno = std::stoll(key.substr(key.find(':') + 1));

  std::unique_ptr<OZ::Store::Library> other;
  ASSERT_TRUE(OZ::Store::Library::open(path(), {}, other).isOk());
  std::promise<void> begun;
  // The other connection's change is under way when the batch reads the record
  // and is committed once the file is copied, before the batch writes.
  std::thread editor([&] {
    const OZ::Store::Status status = other->write([&]() -> OZ::Store::Status {
      OZ::Store::Status st =
          other->records().setField(recno, 3, OZ::Store::StyledText(L"Their new title"));
      begun.set_value();
      while (st && !fs::exists(data / "PDF" / "1" / "paper.pdf"))
        std::this_thread::yield();
      return st;
    });
    EXPECT_TRUE(status.isOk()) << status.message();
  });
  begun.get_future().wait();
  std::int64_t changed = -1, converted = -1, unconverted = -1;
  const HVServices::HVResult rc = extension->ConvertLinksToStored(
      db.get(), listOf({key}).get(), nullptr, 0, &changed, &converted, &unconverted);
  editor.join();
  other.reset();
  ASSERT_EQ(rc, 0) << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(field(key, 3), L"Their new title");
  EXPECT_EQ(field(key, 25), L"Old abstract");
  EXPECT_EQ(field(key, 34), L"ozdata:1/paper.pdf");
}

TEST_F(RecordFilesTest, FiguresBecomeTheLastAttachmentAndTheirFilesGo) {
  writeFile(data / "Figures/3/chart.png", "png");
  const std::string withFigure = add({{F::kTitle, L"Charted"},
                                      {F::kFileAttachments, L"ozdata:1/chart.png"},
                                      {F::kFigure, L"Figures/3/chart.png"}});
  const std::string lost = add({{F::kTitle, L"Lost figure"}, {F::kFigure, L"Figures/9/gone.png"}});
  const std::string escaping = add({{F::kTitle, L"Escaping"}, {F::kFigure, L"../../outside.png"}});
  writeFile(dir.path() / "outside.png", "keep me");

  std::int64_t changed = -1, converted = -1, unconverted = -1;
  ASSERT_EQ(
      extension->ConvertFiguresToAttachments(db.get(), listOf({withFigure, lost, escaping}).get(),
                                             nullptr, 0, &changed, &converted, &unconverted),
      0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(unconverted, 2);
  const std::vector<std::wstring> now = lines(field(withFigure, 34));
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0], L"ozdata:1/chart.png");
  EXPECT_EQ(now[1].substr(now[1].size() - 12), L"/chart_2.png");
  EXPECT_EQ(pf::test::readFile(stored(now[1])), "png");
  EXPECT_EQ(field(withFigure, 55), L"");
  EXPECT_FALSE(fs::exists(data / "Figures/3/chart.png"));
  EXPECT_EQ(field(lost, 55), L"Figures/9/gone.png") << "a figure not converted stays";
  EXPECT_EQ(pf::test::readFile(dir.path() / "outside.png"), "keep me");
}

TEST_F(RecordFilesTest, OneStoredFileIsRenamedInItsFolderOnly) {
  writeFile(data / "PDF/1/a.pdf", "a");
  writeFile(data / "PDF/2/b.pdf", "b");
  const std::string key =
      add({{F::kTitle, L"Two files"},
           {F::kFileAttachments, L"ozdata:1/a.pdf\rozdata:2/b.pdf\rhttps://example.org/c"}});

  const struct {
    std::int32_t index;
    const wchar_t* name;
    HVServices::HVResult code;
  } refused[] = {
      {0, L"B.PDF", 23000},  // another link's name, whatever its case
      {2, L"c.pdf", 23006},  // a web link
      {5, L"x.pdf", 23006},
      {0, L"../", 23000},  // nothing of a name is left
  };
  for (const auto& c : refused)
    EXPECT_EQ(extension->RenameAttachment(db.get(), key.c_str(), c.index, c.name), c.code)
        << c.index;
  EXPECT_EQ(field(key, 34), L"ozdata:1/a.pdf\rozdata:2/b.pdf\rhttps://example.org/c");

  ASSERT_EQ(extension->RenameAttachment(db.get(), key.c_str(), 0, L"../../escape/x.pdf"), 0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(field(key, 34), L"ozdata:1/escape x.pdf\rozdata:2/b.pdf\rhttps://example.org/c");
  EXPECT_EQ(pf::test::readFile(data / "PDF/1/escape x.pdf"), "a");
  EXPECT_FALSE(fs::exists(data / "PDF/1/a.pdf"));
  EXPECT_FALSE(fs::exists(dir.path() / "escape"));
}

TEST_F(RecordFilesTest, StoredFilesAreRenamedAfterTheFieldsOfTheirReferences) {
  writeFile(data / "PDF/1/a.pdf", "a");
  writeFile(data / "PDF/2/b.PDF", "b");
  writeFile(data / "PDF/3/c.pdf", "c");
  writeFile(data / "PDF/4/d.pdf", "d");
  const std::string smith =
      add({{F::kAuthor, L"Smith, John\rJones, Ann"},
           {F::kYear, L"2000"},
           {F::kFileAttachments, L"ozdata:1/a.pdf\rozdata:2/b.PDF\rhttps://example.org/x"}});
  const std::string nameless =
      add({{F::kTitle, L"Untitled"}, {F::kFileAttachments, L"ozdata:3/c.pdf"}});
  const std::string partly = add(
      {{F::kAuthor, L"Lee, Kim"}, {F::kFileAttachments, L"ozdata:4/d.pdf\rozdata:9/missing.pdf"}});

  HVServices::IRecordAttachments::RenameOptions options{5, L"4 41"};
  std::int64_t records = -1, renamed = -1, empty = -1, failed = -1;
  ASSERT_EQ(extension->RenameAttachments(db.get(), listOf({smith, nameless, partly}).get(), nullptr,
                                         &options, &records, &renamed, &empty, &failed, nullptr),
            0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(records, 2);
  EXPECT_EQ(renamed, 3);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(failed, 1) << "the missing file";
  EXPECT_EQ(
      field(smith, 34),
      L"ozdata:1/Smith, John_2000.pdf\rozdata:2/Smith, John_2000_2.PDF\rhttps://example.org/x");
  EXPECT_EQ(pf::test::readFile(data / "PDF/2/Smith, John_2000_2.PDF"), "b");
  EXPECT_EQ(field(nameless, 34), L"ozdata:3/c.pdf");
  EXPECT_EQ(field(partly, 34), L"ozdata:4/Lee, Kim.pdf\rozdata:9/missing.pdf");

  // Only the links asked for.
  options.pattern = L"41";
  const std::int32_t second[] = {1};
  const Refloom::IDatabaseExtension::LinkIndexes only{second, 1};
  ASSERT_EQ(extension->RenameAttachments(db.get(), listOf({smith}).get(), nullptr, &options,
                                         &records, &renamed, &empty, &failed, &only),
            0);
  EXPECT_EQ(renamed, 1);
  EXPECT_EQ(field(smith, 34),
            L"ozdata:1/Smith, John_2000.pdf\rozdata:2/2000.PDF\rhttps://example.org/x");
}

TEST_F(RecordFilesTest, ACancelKeepsTheRecordsDoneBeforeIt) {
  const fs::path outside = dir.path() / "Elsewhere";
  std::vector<std::string> keys;
  for (int i = 0; i < 3; ++i) {
    writeFile(outside / (std::to_string(i) + ".pdf"), "x");
    keys.push_back(add({{F::kFileAttachments, wideOf(outside / (std::to_string(i) + ".pdf"))}}));
  }
  CBasePtr<engine_test::CancellingProgress> progress(new engine_test::CancellingProgress(1));
  std::int64_t changed = -1, converted = -1, unconverted = -1;
  EXPECT_EQ(extension->ConvertLinksToStored(db.get(), listOf(keys).get(), progress.get(), 0,
                                            &changed, &converted, &unconverted),
            HVServices::kErrCancelled);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(field(keys[0], 34).substr(0, 7), L"ozdata:");
  EXPECT_EQ(field(keys[2], 34), wideOf(outside / "2.pdf"));
  EXPECT_EQ(progress->begun, 1);
  EXPECT_EQ(progress->ended, 1);
}

class CitationInsertionTest : public RecordFilesTest {
 protected:
  void SetUp() override {
    RecordFilesTest::SetUp();
    if (HasFatalFailure()) return;
    insertion =
        extensionOf<ozcore::CCitationInsertion>(HVServices::ExtensionID::kCitationInsertion);
    ASSERT_TRUE(insertion);
  }
  ozcore::CCitationInsertion* insertion = nullptr;
};

TEST_F(CitationInsertionTest, TheFirstRecordsGoToTheAddinAsOneEvent) {
  std::vector<std::string> keys;
  for (int i = 0; i < Refloom::ICitationInsertion::kMaxCitations + 1; ++i)
    keys.push_back(
        add({{F::kAuthor, L"Author" + std::to_wstring(i) + L", Ann"}, {F::kYear, L"1999"}}));
  std::vector<pf::ae::Event> sent;
  insertion->SetLocator([] { return std::optional<pid_t>(4321); });
  insertion->SetSender([&](const pf::ae::Event& e) {
    sent.push_back(e);
    return true;
  });
  std::int32_t count = -1;
  ASSERT_EQ(insertion->InsertCitations(db.get(), listOf(keys).get(), &count), 0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(count, Refloom::ICitationInsertion::kMaxCitations);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].eventClass(), WT::Link::kEventClass);
  EXPECT_EQ(sent[0].eventID(), WT::Link::kInsertCitations);
  std::vector<WT::Citation> citations;
  const auto bytes = WT::Link::GetVariantBytes(sent[0], 1);
  ASSERT_TRUE(bytes && WT::Link::LoadArchiveBytes(*bytes, citations));
  ASSERT_EQ(citations.size(), 250u);
  EXPECT_EQ(std::wstring(citations[0].Author.View()), L"Author0");
  EXPECT_EQ(std::wstring(citations[249].Year.View()), L"1999");
  EXPECT_NE(std::wstring(citations[0].MDL.View()).find(L"Author0"), std::wstring::npos);

  // No word processor: nothing goes, and the caller is told.
  insertion->SetLocator([] { return std::optional<pid_t>(); });
  EXPECT_EQ(insertion->InsertCitations(db.get(), listOf({keys[0]}).get(), &count),
            HVServices::kErrNoProperty);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(CitationInsertionTest, ARunningWordProcessorReceivesTheEvent) {
  if (!pf::ae::test::WordPeer::available()) GTEST_SKIP() << "pf_ae_peer has not been built";
  pf::ae::test::ScopedRuntimeDir folder;
  pf::test::TestRuntime runtime;
  pf::ae::test::WordPeer word;
  ASSERT_TRUE(word.ready());
  const std::string key = add({{F::kAuthor, L"Smith, John"}, {F::kYear, L"2000"}});
  ASSERT_EQ(
      ozcore::CCitationInsertion(*request).InsertCitations(db.get(), listOf({key}).get(), nullptr),
      0)
      << ozcore::CEngineCall::LastMessage();
  const auto received = word.received();
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, std::vector<pf::FourCC>{WT::Link::kInsertCitations});
}

}  // namespace
