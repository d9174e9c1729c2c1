// References that move between two real libraries with their files: copies
// between libraries and the clipboard's forms of records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IDatabaseScrap.h"
#include "Refloom/IParsedRecord.h"
#include "Refloom/IRecordParser.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/storage/ScrapFormat.h"
#include "engine/src/storage/SqliteConnection.h"
#include "engine/tests/engine_test_support.h"
#include "pf/test/TempDir.h"

namespace fs = std::filesystem;
using Ovalith::CBasePtr;

namespace {

using pf::test::writeFile;

// Drives the engine through its service interfaces, then checks both what the record fields say
// and which bytes lie in each library's data folder. The fixture opens a second library beside the
// first, and its helpers turn texts into saved records and keys into record lists. Copy tests call
// CopyRecords and hand the list it returns to PostCopyRecords before they look at files. Clipboard
// tests serialize into a memory buffer and pass it to the paste, text and id calls, setting its
// position back to zero before they read the same bytes again.
std::wstring wide(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

// The application's side of the clipboard's bytes: a buffer read from the start.
class BufferSink : public Refloom::IDatabaseScrapSink {
 public:
  BufferSink() = default;
  // Lets a test feed cut or made-up bytes; reading starts at the first one.
  explicit BufferSink(std::string data) : bytes(std::move(data)) {}
  bool Read(void* buffer, std::uint64_t count) noexcept override {
    // Compares with what is left instead of adding to position, so a huge count cannot wrap
    // around. A read is all or nothing: with 10 bytes and position 4, a count of 7 fails and
    // position stays 4.
    if (count > bytes.size() - position) return false;
    std::copy_n(bytes.data() + position, count, static_cast<char*>(buffer));
    position += count;
    return true;
  }
  bool Write(const void* buffer, std::uint64_t count) noexcept override {
    // Writing leaves position alone, so a buffer that was just filled can be read without a
    // rewind.
    bytes.append(static_cast<const char*>(buffer), count);
    return true;
  }
  std::string bytes;
  std::size_t position = 0;
};

// Two libraries in one temporary folder: "Papers" (the fixture's) and "Other".
class TransferTest : public engine_test::EngineLibraryTest {
 protected:
  void SetUp() override {
    EngineLibraryTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this one has to stop
    // by itself before it uses db.
    if (HasFatalFailure()) return;
    parser = extensionOf<Refloom::IRecordParser>(HVServices::ExtensionID::kRecordParser);
    scrap = extensionOf<Refloom::IDatabaseScrap>(HVServices::ExtensionID::kDatabaseScrap);
    ASSERT_TRUE(parser && scrap);
    ASSERT_EQ(service->CreateDatabase(path("Other").c_str(), 0, other.Out()), 0);
    data = dataOf(db.get());
    otherData = dataOf(other.get());
  }
  // The null checks cover a SetUp that stopped early and a test that has cleared db. The other
  // library is released here because a member would otherwise live until the fixture is destroyed,
  // after the base TearDown.
  void TearDown() override {
    if (other) (void)other->Close();
    other = nullptr;
    if (db) (void)db->Close();
    EngineLibraryTest::TearDown();
  }
  // A failed call is recorded as a test failure and gives an empty path.
  static fs::path dataOf(HVServices::IDatabase* database) {
    CBasePtr<HVServices::IString> folder;
    EXPECT_EQ(database->GetFolderPath(0, folder.Out()), 0);
    return folder ? fs::path(folder->c_str()) : fs::path();
  }
  // Saves a new record with five fields and returns its key, or an empty string if no key came
  // back. The checks are EXPECT because gtest's fatal assertions need a function that returns
  // void.
  std::string add(HVServices::IDatabase* in, const std::wstring& title, const std::wstring& links,
                  const std::wstring& figure = L"", const std::wstring& author = L"",
                  const std::wstring& year = L"") {
    CBasePtr<Refloom::IParsedRecord> record;
    EXPECT_EQ(parser->NewRecord(in, record.Out()), 0);
    EXPECT_EQ(record->SetReferenceType(17), 0);
    // The field numbers, in ascending order; the tests read values back by the same ones, such as
    // 34 for links and 55 for the figure.
    const std::pair<int, std::wstring> fields[] = {
        {3, title}, {4, author}, {34, links}, {41, year}, {55, figure}};
    HVServices::IFormatServiceCallback::TextAttributes look{};
    for (const auto& [id, text] : fields) {
      EXPECT_EQ(record->BeginField(id), 0);
      // An empty text still begins and ends its field but adds nothing to it.
      if (!text.empty()) {
        EXPECT_EQ(record->AddFieldText(id, text.c_str(), look), 0);
      }
      EXPECT_EQ(record->EndField(id), 0);
    }
    CBasePtr<HVServices::IString> key;
    EXPECT_EQ(record->Save(0, key.Out()), 0) << ozcore::CEngineCall::LastMessage();
    return key ? key->c_str() : std::string();
  }
  // Failures come back as marker texts, so a comparison with an expected value fails and shows
  // which step went wrong.
  std::wstring field(HVServices::IDatabase* in, const std::string& key, int id) {
    CBasePtr<Refloom::IParsedRecord> record;
    if (parser->OpenRecord(in, key.c_str(), record.Out()) != 0) return L"<no record>";
    CBasePtr<HVServices::IWideString> text;
    if (record->GetFieldText(id, text.Out()) != 0) return L"<no field>";
    return text->c_str();
  }
  // Callers pass listOf(...).get() directly: the temporary pointer holds the list until the end of
  // the full expression, so through the call.
  CBasePtr<HVServices::IRecordList> listOf(const std::vector<std::string>& keys) {
    CBasePtr<HVServices::IRecordList> list;
    EXPECT_EQ(service->CreateRecordList(list.Out()), 0);
    for (const auto& k : keys)
      EXPECT_EQ(list->AddRecordKey(k.c_str()), 0) << k;
    return list;
  }
  // A null list gives no keys, and a key that cannot be read is left out. Where the tests check
  // the size first, indexing cannot run past the end.
  static std::vector<std::string> keysOf(HVServices::IRecordList* list) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; list && i < list->GetCount(); ++i) {
      CBasePtr<HVServices::IString> key;
      if (list->GetRecordKey(i, key.Out()) == 0) out.push_back(key->c_str());
    }
    return out;
  }
  // Files under a folder, as relative paths.
  static std::vector<std::string> filesUnder(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code a missing folder yields the end iterator instead of an exception, so it
    // counts as holding no files. Links to directories are listed themselves but not entered.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file() || it->is_symlink())
        out.push_back(fs::relative(it->path(), folder).string());
    // Directory order is unspecified; sorting makes the result stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::int64_t count(HVServices::IDatabase* in) { return in->GetRecordCount(); }

  Refloom::IRecordParser* parser = nullptr;
  Refloom::IDatabaseScrap* scrap = nullptr;
  CBasePtr<HVServices::IDatabase> other;
  fs::path data, otherData;
};

// The first line of a field as a path in a data folder ("ozdata:" links).
fs::path storedFile(const fs::path& dataFolder, const std::wstring& links) {
  // Links are separated by carriage returns. With none, find gives npos and the whole text is the
  // first line.
  const std::wstring first = links.substr(0, links.find(L'\r'));
  // Looking only at position 0 makes this a prefix test; any other kind of link gives an empty
  // path.
  if (first.rfind(L"ozdata:", 0) != 0) return {};
  // Seven is the length of the prefix: "ozdata:1/paper.pdf" becomes PDF/1/paper.pdf under the data
  // folder.
  const std::wstring rest = first.substr(7);
  return dataFolder / "PDF" / std::string(rest.begin(), rest.end());
}

TEST_F(TransferTest, CopiedRecordsGetCopiesOfTheirFilesInTheOtherLibrary) {
  const fs::path outside = dir.path() / "Outside";
  writeFile(data / "PDF/1/paper.pdf", "paper of A");
  writeFile(data / "Figures/1/fig.png", "figure of A");
  writeFile(outside / "secret.pdf", "not the library's");
  // By its spelling PDF/3/secret.pdf lies in the data folder, but it resolves to the file outside.
  fs::create_directory_symlink(outside, data / "PDF/3");
  // No file is created at this path: the link has to pass through as text, whether or not its
  // target exists.
  const std::wstring linked = L"file://" + wide((outside / "linked.pdf").string());
  // One link of each kind: a stored file, a file elsewhere and a web address.
  const std::string a =
      add(db.get(), L"A", L"ozdata:1/paper.pdf\r" + linked + L"\rhttps://example.org/a",
          L"Figures/1/fig.png");
  const std::string missing = add(db.get(), L"Missing", L"ozdata:2/gone.pdf");
  const std::string escaping = add(db.get(), L"Escaping", L"ozdata:3/secret.pdf");
  const std::string plain = add(db.get(), L"Plain", L"");
  // The other library already holds files under the same numbers.
  writeFile(otherData / "PDF/1/paper.pdf", "the other library's own");
  writeFile(otherData / "Figures/1/fig.png", "the other library's figure");
  // This record refers to the files already there, so a change to the library's own links would
  // show up too.
  const std::string own = add(other.get(), L"Own", L"ozdata:1/paper.pdf", L"Figures/1/fig.png");

  CBasePtr<HVServices::IRecordList> copied;
  ASSERT_EQ(extension->CopyRecords(db.get(), listOf({a, missing, escaping, plain}).get(),
                                   other.get(), copied.Out(), nullptr),
            0);
  ASSERT_EQ(extension->PostCopyRecords(other.get(), copied.get(), 1), 0)
      << ozcore::CEngineCall::LastMessage();
  const std::vector<std::string> keys = keysOf(copied.get());
  // The indexes below rely on the copies coming in the order the sources were listed: A, Missing,
  // Escaping, Plain.
  ASSERT_EQ(keys.size(), 4u);

  const std::wstring links = field(other.get(), keys[0], 34);
  const fs::path copy = storedFile(otherData, links);
  ASSERT_FALSE(copy.empty()) << std::string(links.begin(), links.end());
  // Number 1 with this name is taken here, so the copy needs another path.
  EXPECT_NE(copy, otherData / "PDF/1/paper.pdf");
  EXPECT_EQ(pf::test::readFile(copy), "paper of A");
  // The leading carriage return shows that both links still follow the stored file, in their old
  // order.
  EXPECT_NE(links.find(L"\r" + linked + L"\rhttps://example.org/a"), std::wstring::npos)
      << "links to files where they lie and web links stay";
  const std::wstring figure = field(other.get(), keys[0], 55);
  EXPECT_NE(figure, L"Figures/1/fig.png");
  EXPECT_EQ(pf::test::readFile(otherData / std::string(figure.begin(), figure.end())),
            "figure of A");

  // Nothing of the other library was replaced or renamed.
  EXPECT_EQ(pf::test::readFile(otherData / "PDF/1/paper.pdf"), "the other library's own");
  EXPECT_EQ(pf::test::readFile(otherData / "Figures/1/fig.png"), "the other library's figure");
  EXPECT_EQ(field(other.get(), own, 34), L"ozdata:1/paper.pdf");

  // A file that is gone shows as a missing link to where it was, never as a
  // file of the other library; a link that leads out of the data folder
  // copies nothing from outside.
  EXPECT_EQ(field(other.get(), keys[1], 34), L"file://" + wide((data / "PDF/2/gone.pdf").string()));
  EXPECT_EQ(field(other.get(), keys[2], 34).rfind(L"file://", 0), 0u);
  EXPECT_EQ(field(other.get(), keys[3], 34), L"");
  // Two files are the library's own paper and the copy of A's; the missing and the escaping link
  // added none.
  EXPECT_EQ(filesUnder(otherData / "PDF").size(), 2u);
  for (const std::string& f : filesUnder(otherData))
    EXPECT_NE(pf::test::readFile(otherData / f), "not the library's") << f;

  // The source keeps its files; a second post-copy makes no second copies.
  EXPECT_EQ(pf::test::readFile(data / "PDF/1/paper.pdf"), "paper of A");
  ASSERT_EQ(extension->PostCopyRecords(other.get(), copied.get(), 1), 0);
  EXPECT_EQ(field(other.get(), keys[0], 34), links);
  // Still two: the links were already the library's own, so the repeated call left both text and
  // files alone.
  EXPECT_EQ(filesUnder(otherData / "PDF").size(), 2u);
}

// Source and target are the same library here, so the unchanged link would still open the right
// file. Only a different path with the same bytes proves that a copy was made.
TEST_F(TransferTest, ACopyWithinOneLibraryDoesNotShareTheOriginalsFiles) {
  writeFile(data / "PDF/1/paper.pdf", "paper");
  const std::string a = add(db.get(), L"A", L"ozdata:1/paper.pdf");
  CBasePtr<HVServices::IRecordList> copied;
  ASSERT_EQ(extension->CopyRecords(db.get(), listOf({a}).get(), db.get(), copied.Out(), nullptr),
            0);
  ASSERT_EQ(extension->PostCopyRecords(db.get(), copied.get(), 1), 0);
  const std::wstring links = field(db.get(), keysOf(copied.get())[0], 34);
  EXPECT_NE(links, L"ozdata:1/paper.pdf");
  EXPECT_EQ(pf::test::readFile(storedFile(data, links)), "paper");
}

TEST_F(TransferTest, ClipboardRecordsPasteWithTheirFilesAfterTheOriginalsAreGone) {
  writeFile(data / "PDF/1/paper.pdf", "paper of A");
  writeFile(data / "Figures/1/fig.png", "figure of A");
  const std::string a = add(db.get(), L"A", L"ozdata:1/paper.pdf\rhttps://example.org/a",
                            L"Figures/1/fig.png", L"Smith, Ann", L"2020");
  const std::string b = add(db.get(), L"B", L"", L"", L"Jones, Bo");
  // Two forms of the same selection: one carries the records' content, the other only identifies
  // them.
  BufferSink records, ids;
  ASSERT_EQ(scrap->SerializeRecords(listOf({a, b}).get(), &records, nullptr), 0)
      << ozcore::CEngineCall::LastMessage();
  ASSERT_EQ(scrap->WriteRecordIds(listOf({a, b}).get(), &ids), 0);

  // Both records are on the clipboard; then A goes, with its files.
  CBasePtr<HVServices::IRecordList> onClipboard;
  ASSERT_EQ(scrap->ResolveRecordIds(&ids, db.get(), onClipboard.Out()), 0);
  EXPECT_EQ(keysOf(onClipboard.get()), (std::vector<std::string>{a, b}));
  ASSERT_EQ(db->DeleteRecords(listOf({a}).get(), 0, true), 0);
  // Removed directly, whatever the deletion did with them, so the paste can succeed only with
  // bytes kept somewhere other than the original paths.
  fs::remove_all(data / "PDF/1");
  fs::remove_all(data / "Figures/1");

  CBasePtr<HVServices::IRecordList> pasted;
  ASSERT_EQ(scrap->InsertRecords(&records, other.get(), nullptr, pasted.Out()), 0)
      << ozcore::CEngineCall::LastMessage();
  const std::vector<std::string> keys = keysOf(pasted.get());
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(field(other.get(), keys[0], 3), L"A");
  EXPECT_EQ(field(other.get(), keys[0], 4), L"Smith, Ann");
  const std::wstring links = field(other.get(), keys[0], 34);
  EXPECT_EQ(pf::test::readFile(storedFile(otherData, links)), "paper of A");
  EXPECT_NE(links.find(L"\rhttps://example.org/a"), std::wstring::npos);
  const std::wstring figure = field(other.get(), keys[0], 55);
  EXPECT_EQ(pf::test::readFile(otherData / std::string(figure.begin(), figure.end())),
            "figure of A");
  EXPECT_EQ(field(other.get(), keys[1], 3), L"B");

  // A second paste makes records and files of its own.
  records.position = 0;
  ASSERT_EQ(scrap->InsertRecords(&records, other.get(), nullptr, pasted.Out()), 0);
  EXPECT_NE(field(other.get(), keysOf(pasted.get())[0], 34), links);
  // Two pastes of two records each.
  EXPECT_EQ(count(other.get()), 4);

  // The plain text is the records' temporary citations.
  records.position = 0;
  CBasePtr<HVServices::IWideString> text;
  ASSERT_EQ(scrap->RecordsText(&records, text.Out()), 0);
  const std::wstring citations = text->c_str();
  // The part of the key after its colon. Without a colon npos + 1 wraps to 0 and the whole key is
  // used.
  const std::string number = a.substr(a.find(':') + 1);
  // A has been deleted from its library by now, so its author and year have to come from the
  // serialized bytes.
  EXPECT_NE(citations.find(L"Smith, 2020 #" + wide(number)), std::wstring::npos)
      << std::string(citations.begin(), citations.end());
  // B was saved without a year, so neither comma nor year stands before the number sign.
  EXPECT_NE(citations.find(L"Jones #"), std::wstring::npos);

  // The ids name only what the library still holds, and only in that library.
  ids.position = 0;
  ASSERT_EQ(scrap->ResolveRecordIds(&ids, db.get(), onClipboard.Out()), 0);
  EXPECT_EQ(keysOf(onClipboard.get()), (std::vector<std::string>{b}));
  ids.position = 0;
  ASSERT_EQ(scrap->ResolveRecordIds(&ids, other.get(), onClipboard.Out()), 0);
  // The other library holds pasted copies of both records, yet the ids do not match them.
  EXPECT_EQ(onClipboard->GetCount(), 0);

  // The next copy releases the files held for this one.
  ASSERT_FALSE(filesUnder(data / "Scrap").empty());
  writeFile(data / "PDF/7/b.pdf", "paper of B");
  // B had no file until now; with one, the new hold has something to count.
  ASSERT_EQ(extension->SetFieldText(db.get(), listOf({b}).get(), 34, L"ozdata:7/b.pdf", 0, 0), 0);
  BufferSink next;
  ASSERT_EQ(scrap->SerializeRecords(listOf({b}).get(), &next, nullptr), 0);
  // Only B's file remains, so what was held for A is gone.
  EXPECT_EQ(filesUnder(data / "Scrap").size(), 1u);

  // A hold whose time is up goes when the library is opened next.
  ASSERT_EQ(db->Close(), 0);
  // Cleared so that TearDown skips it if an assertion below ends the test before the library is
  // open again.
  db = nullptr;
  {
    // The inner scope destroys this direct connection before the service opens the same library
    // file.
    OZ::Store::SqliteConnection file;
    ASSERT_TRUE(file.open(path(), false, false).isOk());
    // Makes the holds overdue at once, so the test need not wait.
    ASSERT_TRUE(file.exec("UPDATE scrap_hold SET expires = 0").isOk());
  }
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
  EXPECT_TRUE(filesUnder(data / "Scrap").empty());
}

TEST_F(TransferTest, DamagedClipboardDataFailsAndChangesNothing) {
  writeFile(data / "PDF/1/paper.pdf", "paper");
  const std::string a = add(db.get(), L"A", L"ozdata:1/paper.pdf", L"", L"Smith, Ann");
  BufferSink records, ids;
  ASSERT_EQ(scrap->SerializeRecords(listOf({a}).get(), &records, nullptr), 0);
  ASSERT_EQ(scrap->WriteRecordIds(listOf({a}).get(), &ids), 0);

  // Every cut short form is refused whole.
  for (std::size_t size = 0; size < records.bytes.size(); ++size) {
    BufferSink cut(records.bytes.substr(0, size));
    CBasePtr<HVServices::IRecordList> pasted;
    ASSERT_EQ(scrap->InsertRecords(&cut, other.get(), nullptr, pasted.Out()),
              HVServices::kErrMemory)
        << size;
    EXPECT_FALSE(pasted);
    // The paste may have read part of the buffer; the text call has to start from the same first
    // byte.
    cut.position = 0;
    CBasePtr<HVServices::IWideString> text;
    ASSERT_NE(scrap->RecordsText(&cut, text.Out()), 0) << size;
  }
  for (std::size_t size = 0; size < ids.bytes.size(); ++size) {
    BufferSink cut(ids.bytes.substr(0, size));
    CBasePtr<HVServices::IRecordList> found;
    ASSERT_EQ(scrap->ResolveRecordIds(&cut, db.get(), found.Out()), HVServices::kErrMemory) << size;
  }
  // Checked once after both loops, so a record left behind by any of the cuts would be found here.
  EXPECT_EQ(count(other.get()), 0);
  EXPECT_TRUE(filesUnder(otherData / "PDF").empty());

  // Lengths and counts beyond any real content fail before anything is made.
  const std::string header = records.bytes.substr(0, 12);
  // Eight bytes of 0xff, which read as an unsigned 64-bit number are 18446744073709551615.
  const std::string huge(8, '\xff');
  // The huge value stands directly after the header, then after eight zero bytes; next comes a
  // bare 12-byte start, then unrelated text. The explicit lengths matter because a literal with
  // zero bytes would otherwise end at the first one.
  for (const std::string& bytes :
       {header + huge, header + std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8) + huge,
        std::string("RFLMSREC\x02\x00\x00\x00", 12), std::string("not the clipboard data")}) {
    BufferSink hostile(bytes);
    CBasePtr<HVServices::IRecordList> pasted;
    EXPECT_EQ(scrap->InsertRecords(&hostile, other.get(), nullptr, pasted.Out()),
              HVServices::kErrMemory);
  }
  EXPECT_EQ(count(other.get()), 0);
}

TEST_F(TransferTest, APasteReadsOnlyFilesHeldForTheClipboard) {
  const fs::path outside = dir.path() / "Private";
  writeFile(outside / "secret.pdf", "private");
  const std::string token(32, 'a');
  // A folder shaped like a hold whose file is a link to a private file.
  const fs::path fake = dir.path() / "Fake.Data/Scrap" / token / "1";
  fs::create_directories(fake);
  fs::create_symlink(outside / "secret.pdf", fake / "secret.pdf");
  OZ::Store::ScrapFormat::Records hostile;
  hostile.token = token;
  // Three ways to the same private file: its plain path, the link inside the hold-shaped folder,
  // and a path that begins like a hold. In the last, the four ".." steps climb from 1 past the
  // token, Scrap and Fake.Data to the temporary folder, then go down into Private.
  for (const fs::path& held :
       {outside / "secret.pdf", fake / "secret.pdf",
        dir.path() / "Fake.Data/Scrap" / token / "1/../../../../Private/secret.pdf"}) {
    OZ::Store::ScrapFormat::Record record;
    record.xml =
        "<record><ref-type name=\"Generic\">13</ref-type><titles><title>T</title></titles>"
        "<urls><pdf-urls><url>ozdata:1/secret.pdf</url></pdf-urls></urls></record>";
    // The entry names the same link text as the XML above, so the record and its file belong
    // together.
    record.files.push_back(
        {OZ::Store::ScrapFormat::File::kLink, "ozdata:1/secret.pdf", held.string(), ""});
    hostile.records.push_back(record);
  }
  BufferSink sink;
  // Written with the engine's own format code, so the data is well formed and the paste gets as
  // far as the file paths.
  ASSERT_TRUE(OZ::Store::ScrapFormat::write(hostile, [&](const void* p, std::size_t n) {
                return sink.Write(p, n);
              }).isOk());
  CBasePtr<HVServices::IRecordList> pasted;
  ASSERT_EQ(scrap->InsertRecords(&sink, other.get(), nullptr, pasted.Out()), 0)
      << ozcore::CEngineCall::LastMessage();
  // All three records arrive: a file that may not be read costs the record its file, not the whole
  // paste.
  EXPECT_EQ(count(other.get()), 3);
  for (const std::string& f : filesUnder(otherData))
    EXPECT_NE(pf::test::readFile(otherData / f), "private") << f;
  // No stored-file link may remain, since nothing was copied that it could point to.
  for (const std::string& key : keysOf(pasted.get()))
    EXPECT_EQ(field(other.get(), key, 34).find(L"ozdata:"), std::wstring::npos);
}

}  // namespace
