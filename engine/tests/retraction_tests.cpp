// Retraction notices through the engine's interface, on a real library: which
// references a lookup asks about, the identifiers it sends, and what a lookup's
// outcome leaves marked, across edits and a reopen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "Ovalith/CBaseObject.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IRetractionWatchList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/tests/engine_test_support.h"
#include "engine/tests/query_fixture.h"
#include "pf/TextConversion.h"

using Ovalith::CBasePtr;
using Ext = Refloom::IDatabaseExtension;

namespace {

struct Notice {
  std::uint32_t id;
  std::string doi, pmid, reason, urls;
};

// An in-memory watch list, counted by reference like the engine's own objects, so it is created
// with new and held in a CBasePtr. GetItem stays overridable so that a test can make a single row
// fail.
class Notices : public Ovalith::CBaseObject<Refloom::IRetractionWatchList> {
 public:
  explicit Notices(std::vector<Notice> notices) : m_notices(std::move(notices)) {}
  std::uint32_t GetCount() noexcept override { return std::uint32_t(m_notices.size()); }
  // An index at or past the end fails before any output is touched. A valid one writes the id
  // first and then the four strings in order, so a failure part way leaves the earlier outputs
  // set.
  HVServices::HVResult GetItem(std::uint32_t index, std::uint32_t* id, HVServices::IString** doi,
                               HVServices::IString** pmid, HVServices::IString** reason,
                               HVServices::IString** urls) noexcept override {
    if (index >= m_notices.size()) return HVServices::kErrMemory;
    const Notice& n = m_notices[index];
    *id = n.id;
    // put answers true on failure, so the chain stops at the first string that could not be made
    // and the whole row reports an error.
    return put(doi, n.doi) || put(pmid, n.pmid) || put(reason, n.reason) || put(urls, n.urls)
               ? HVServices::kErrMemory
               : HVServices::kNoError;
  }

 private:
  // True means failure, the reverse of the usual sense, which lets GetItem join the calls with ||.
  static bool put(HVServices::IString** out, const std::string& text) {
    return ozcore::CEngineCall::SetString(out, text) != 0;
  }
  std::vector<Notice> m_notices;
};

using F = HVServices::Fields;

// The helpers go two ways: records are made and edited in the store behind the database, while
// retraction calls go through the extension as a client's would. The tests thus check that the
// engine notices changes made below its interface.
class RetractionTest : public engine_test::EngineLibraryTest {
 protected:
  // Asked for anew on each use and not kept, because one test closes the database and opens
  // another, after which an earlier reference would no longer be the right library.
  OZ::Store::Library& lib() {
    OZ::Store::Library* l = nullptr;
    EXPECT_EQ(static_cast<ozcore::CDatabase*>(db.get())->Store(l), 0);
    return *l;
  }
  // The title is set here whatever the caller passes, so records differ only in the fields under
  // test. The number returned is the one create puts into the record.
  OZ::Store::RecNo add(std::map<OZ::Store::FieldId, std::wstring> fields) {
    fields[F::kTitle] = L"Coral bleaching study";
    OZ::Store::RecordData r = OZ::Query::test::toRecord({fields});
    EXPECT_TRUE(lib().records().create(r).isOk());
    return r.recno;
  }
  // Reads the whole record and changes one field before writing it back, so the update carries the
  // other fields as they were.
  void edit(OZ::Store::RecNo recno, OZ::Store::FieldId field, const std::wstring& text) {
    OZ::Store::RecordData r;
    ASSERT_TRUE(lib().records().read(recno, r).isOk());
    r.setField(field, OZ::Store::StyledText(text));
    ASSERT_TRUE(lib().records().update(r).isOk());
  }
  CBasePtr<HVServices::IRecordList> list(const std::vector<OZ::Store::RecNo>& recnos) {
    CBasePtr<HVServices::IRecordList> out;
    EXPECT_EQ(static_cast<ozcore::CDatabase*>(db.get())->MakeList(recnos, false, out.Out()), 0);
    return out;
  }
  std::vector<OZ::Store::RecNo> numbers(HVServices::IRecordList* records) {
    std::vector<OZ::Store::RecNo> out;
    EXPECT_EQ(static_cast<ozcore::CDatabase*>(db.get())->NumbersOf(records, out), 0);
    return out;
  }
  // The references the engine files under one of the kRetraction codes. A null list counts as an
  // empty one, so callers can compare against a plain vector.
  std::vector<OZ::Store::RecNo> selected(std::int32_t code) {
    CBasePtr<HVServices::IRecordList> records;
    EXPECT_EQ(extension->GetRetractionRecords(db.get(), code, records.Out(), 0), 0)
        << ozcore::CEngineCall::LastMessage();
    return records ? numbers(records.get()) : std::vector<OZ::Store::RecNo>{};
  }
  // The DOI text and the PubMed number text for a lookup of these references, in that order. A
  // null string reads as empty, so the tests do not tell the two apart.
  std::pair<std::string, std::string> ids(const std::vector<OZ::Store::RecNo>& recnos) {
    CBasePtr<HVServices::IString> dois, pmids;
    EXPECT_EQ(extension->GetRetractionIds(db.get(), list(recnos).get(), dois.Out(), pmids.Out()),
              0);
    return {dois ? dois->c_str() : "", pmids ? pmids->c_str() : ""};
  }
  // Plays the end of a lookup: recnos are the references that were asked about, notices what came
  // back. A reference without a matching notice counts as asked and found clear.
  void apply(const std::vector<OZ::Store::RecNo>& recnos, std::vector<Notice> notices) {
    CBasePtr<Notices> received(new Notices(std::move(notices)));
    ASSERT_EQ(extension->ApplyRetractions(db.get(), list(recnos).get(), received.get()), 0)
        << ozcore::CEngineCall::LastMessage();
  }
  struct Shown {
    bool retracted = false;
    std::string reasons, link;
  };
  // The engine takes a record's key here, not its number, so the key is read from a list holding
  // just that record.
  Shown notice(OZ::Store::RecNo recno) {
    CBasePtr<HVServices::IRecordList> one = list({recno});
    CBasePtr<HVServices::IString> key, reasons, link;
    EXPECT_EQ(one->GetRecordKey(0, key.Out()), 0);
    Shown s;
    EXPECT_EQ(extension->GetRetractionNotice(db.get(), key->c_str(), &s.retracted, reasons.Out(),
                                             link.Out()),
              0);
    s.reasons = reasons ? reasons->c_str() : "";
    s.link = link ? link->c_str() : "";
    return s;
  }
};

TEST_F(RetractionTest, IdentifiersComeFromTheDoiAccessionNumberAndAddresses) {
  struct Case {
    std::wstring doi, accession, url, provider;
    std::string wantDoi, wantPmid;
  } cases[] = {
      {L"10.1234/ABC.5", L"", L"", L"", "10.1234/abc.5", ""},
      {L" https://doi.org/10.77/Kelp ", L"", L"", L"", "10.77/kelp", ""},
      {L"doi:10.5/x", L"", L"", L"", "10.5/x", ""},
      {L"not a doi", L"", L"", L"", "", ""},
      {L"10.5", L"", L"", L"", "", ""},
      {L"", L"", L"http://example.org/a\rhttps://dx.doi.org/10.9/Z", L"", "10.9/z", ""},
      {L"", L"31415", L"", L"PubMed", "", "31415"},
      {L"", L"31415", L"", L"NLM MEDLINE", "", "31415"},
      {L"", L"31415", L"", L"Reef Index Online", "", ""},
      {L"", L"WOS:000123", L"", L"PubMed", "", ""},
      {L"", L"", L"https://pubmed.ncbi.nlm.nih.gov/2718/", L"", "", "2718"},
      {L"", L"", L"https://www.ncbi.nlm.nih.gov/pubmed/2718?x=1", L"", "", "2718"},
      {L"", L"", L"https://pubmed.ncbi.nlm.nih.gov/2718abc", L"", "", ""},
  };
  for (const Case& c : cases) {
    const OZ::Store::RecNo r = add({{F::kDoi, c.doi},
                                    {F::kAccessionNumber, c.accession},
                                    {F::kUrl, c.url},
                                    {F::kDatabaseProvider, c.provider}});
    EXPECT_EQ(ids({r}), std::make_pair(c.wantDoi, c.wantPmid))
        << pf::wideToUtf8Replacing(c.doi + L"|" + c.accession + L"|" + c.url);
  }
}

TEST_F(RetractionTest, ALookupMarksWhatItFoundAndAsksAgainOnlyWhenIdentifiersChange) {
  const OZ::Store::RecNo doiRef = add({{F::kDoi, L"10.1000/reef"}});
  const OZ::Store::RecNo pmidRef =
      add({{F::kAccessionNumber, L"4242"}, {F::kDatabaseProvider, L"PubMed"}});
  // The same DOI as doiRef, but in another field and in capitals, so both the shared question and
  // the shared notice depend on the normalized form.
  const OZ::Store::RecNo twin = add({{F::kUrl, L"https://doi.org/10.1000/REEF"}});
  // Has an address but no identifier in it, so it must stay out of every selection below.
  const OZ::Store::RecNo none = add({{F::kUrl, L"https://example.org/kelp"}});
  (void)none;

  EXPECT_EQ(selected(Ext::kRetractionToCheck),
            (std::vector<OZ::Store::RecNo>{doiRef, pmidRef, twin}));
  EXPECT_TRUE(selected(Ext::kRetractionRetracted).empty());
  // A DOI two references share is asked about once.
  EXPECT_EQ(ids({doiRef, pmidRef, twin}),
            std::make_pair(std::string("10.1000/reef"), std::string("4242")));

  // Notice 7 reaches doiRef and twin through one DOI, notice 9 reaches pmidRef by its number, and
  // notice 11 matches no reference and must mark nothing.
  apply({doiRef, pmidRef, twin},
        {{7, "https://doi.org/10.1000/Reef", "", "Falsified data\rDuplicated images\r",
          "https://notices.example.org/7; https://notices.example.org/7b"},
         {9, "", "4242", "Error in analysis\r", ""},
         {11, "10.9999/unrelated", "", "Plagiarism\r", "https://notices.example.org/11"}});
  EXPECT_EQ(selected(Ext::kRetractionRetracted),
            (std::vector<OZ::Store::RecNo>{doiRef, pmidRef, twin}));
  EXPECT_TRUE(selected(Ext::kRetractionToCheck).empty());
  EXPECT_EQ(selected(Ext::kRetractionAllIdentified),
            (std::vector<OZ::Store::RecNo>{doiRef, pmidRef, twin}));
  const Shown shown = notice(twin);
  EXPECT_TRUE(shown.retracted);
  EXPECT_EQ(shown.reasons, "Falsified data\rDuplicated images\r");
  // Of the two addresses in notice 7 only the first becomes the link.
  EXPECT_EQ(shown.link, "https://notices.example.org/7");
  EXPECT_FALSE(notice(none).retracted);

  // A changed identifier asks again; a changed title does not.
  edit(pmidRef, F::kAccessionNumber, L"4243");
  edit(doiRef, F::kTitle, L"Coral bleaching study, revised");
  EXPECT_EQ(selected(Ext::kRetractionToCheck), (std::vector<OZ::Store::RecNo>{pmidRef}));

  // A notice withdrawn since: the next lookup leaves the reference unmarked.
  apply({pmidRef}, {});
  EXPECT_FALSE(notice(pmidRef).retracted);
  EXPECT_EQ(selected(Ext::kRetractionRetracted), (std::vector<OZ::Store::RecNo>{doiRef, twin}));

  // Kept in the file, and a trashed reference is neither shown nor asked about.
  ASSERT_EQ(db->Close(), 0);
  // The closed database is let go before the reopen, so the helpers, which all go through db, work
  // on the newly opened one.
  db = nullptr;
  ASSERT_EQ(service->OpenDatabase(path().c_str(), 0, db.Out()), 0);
  ASSERT_TRUE(lib().records().moveToTrash({twin}).isOk());
  EXPECT_EQ(selected(Ext::kRetractionRetracted), (std::vector<OZ::Store::RecNo>{doiRef}));
  // pmidRef is no longer marked but still has an identifier, so it stays here; twin drops out
  // because it is in the trash.
  EXPECT_EQ(selected(Ext::kRetractionAllIdentified),
            (std::vector<OZ::Store::RecNo>{doiRef, pmidRef}));
}

TEST_F(RetractionTest, BadCallsFailWithoutChangingTheLibrary) {
  CBasePtr<HVServices::IRecordList> records;
  EXPECT_EQ(extension->GetRetractionRecords(db.get(), 5, records.Out(), 0), HVServices::kErrMemory);
  EXPECT_EQ(extension->GetRetractionRecords(nullptr, 1, records.Out(), 0),
            HVServices::kErrNullParameter);
  const OZ::Store::RecNo ref = add({{F::kDoi, L"10.1/a"}});
  EXPECT_EQ(extension->ApplyRetractions(db.get(), list({ref}).get(), nullptr),
            HVServices::kErrNullParameter);
  // A notice without a usable id is left out; the rest of the lookup stands.
  class Broken : public Notices {
   public:
    // Both rows carry the reference's DOI, so the reason "x" would have a record to land on if the
    // second row were taken.
    Broken() : Notices({{3, "10.1/a", "", "Fabrication\r", ""}, {4, "10.1/a", "", "x", ""}}) {}
    HVServices::HVResult GetItem(std::uint32_t index, std::uint32_t* id, HVServices::IString** doi,
                                 HVServices::IString** pmid, HVServices::IString** reason,
                                 HVServices::IString** urls) noexcept override {
      // Fails before any output is written, so the caller gets neither an id nor text for this
      // row.
      if (index == 1) return HVServices::kErrMemory;
      return Notices::GetItem(index, id, doi, pmid, reason, urls);
    }
  };
  CBasePtr<Broken> broken(new Broken);
  // The call as a whole still succeeds, and the exact reason checked next shows that the first row
  // was kept and the second added nothing.
  ASSERT_EQ(extension->ApplyRetractions(db.get(), list({ref}).get(), broken.get()), 0);
  EXPECT_EQ(notice(ref).reasons, "Fabrication\r");
}

}  // namespace
