// The Services requests other programs send, each row of their table answered over the
// libraries open in the program: status, find across libraries, rows, citations, RTF, a
// sort, the frontmost library's selection.
#include "app/program/tests/ScriptingFixture.h"
#include "app/scripting/Window/ServiceRequests.h"
#include "formats/requests/RequestCodes.h"
#include "formats/requests/ServiceValues.h"

namespace scripttest {
namespace {

namespace S = Requests::Services;
using pf::ae::Descriptor;
using pf::ae::Event;

// Requests go straight to the Services handler, while the libraries and their windows come from
// the base fixture.
class ServiceRequestsTest : public ScriptingTest {
 protected:
  // Parameters are taken by value so that their descriptors can be moved into the event. The
  // handler's status is separate from the reply, and a test that needs it passes a pointer.
  Event ask(pf::FourCC id, std::vector<std::pair<pf::FourCC, Descriptor>> params = {},
            pf::ae::Status* status = nullptr) {
    Event event(Requests::kServicesClass, id,
                Descriptor::fromSignature(Requests::kApplicationSignature));
    for (auto& [key, value] : params)
      event.putParam(key, std::move(value));
    Event reply = Event::replyTo(event);
    const pf::ae::Status rc = HandleServiceRequest(event, reply);
    if (status) *status = rc;
    runtime.driver().runUntilIdle();
    return reply;
  }
  // An optional without a value is unequal to every string, so comparing the result with expected
  // text also fails when no text could be read.
  static std::optional<std::string> text(const Event& reply, pf::FourCC key) {
    return Requests::ReadServiceText(reply.param(key));
  }
  // The request carries an index and no search text: the program keeps the found records between
  // requests, so the answer depends on the find or sort that ran before.
  Event row(std::int64_t index) {
    return ask(S::kRowOfFound, {{S::kKeyIndex, Requests::ServiceLong(index)}});
  }
};

TEST_F(ServiceRequestsTest, StatusSaysWhetherALibraryIsOpen) {
  Event reply = ask(S::kStatus);
  EXPECT_EQ(Requests::ReadServiceBool(reply.param(S::kKeyStatus)), false);
  EXPECT_EQ(text(reply, S::kKeyMessage), "No Open Libraries.");
  openLibrary("Status.ozk", {MakeRecord(L"Ames, R.", L"2001", L"One")});
  reply = ask(S::kStatus);
  EXPECT_EQ(Requests::ReadServiceBool(reply.param(S::kKeyStatus)), true);
  EXPECT_FALSE(reply.hasParam(S::kKeyMessage));
  // Another id is answered empty.
  pf::ae::Status status = -1;
  // Starting at -1, status can equal 0 below only because the request set it.
  EXPECT_EQ(ask(pf::fourcc("WHAT"), {}, &status).params().count(), 0u);
  EXPECT_EQ(status, 0);
}

TEST_F(ServiceRequestsTest, FoundRecordsAreAddressedByIndexUntilTheNextFindWithHits) {
  // The word "Estuary" is in all three titles, two here and one in the second library, so a find
  // must reach both to count 3. The years differ, which leaves the later sort by year no ties.
  openLibrary("Rivers.ozk", {MakeRecord(L"Marsh, Ada", L"2015", L"Estuary mud"),
                             MakeRecord(L"Tarn, Elin", L"2021", L"Estuary salt")});
  openLibrary("Lakes.ozk", {MakeRecord(L"Vale, Ivo", L"2018", L"Estuary fish")});
  pf::ae::Status status = -1;
  Event found = ask(S::kFind, {{S::kKeyText, Requests::ServiceText("Estuary", true)}}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Requests::ReadServiceLong(found.param(S::kKeyCite)), 3) << "one count for both";
  Event first = row(0);
  EXPECT_TRUE(first.hasParam(S::kKeyLibrary));
  EXPECT_EQ(first.param(S::kKeyTitle)->bytes().back(), '\0') << "row texts carry their NUL";
  EXPECT_TRUE(text(first, S::kKeyRecordMDL)->find("<record") != std::string::npos);
  // Three records take the indexes 0 to 2, so 3 is the first one past the end, and it is answered
  // with an empty reply.
  EXPECT_EQ(row(3).params().count(), 0u) << "an index equal to the count";

  // A find without hits leaves the records found before: -1701, or 0 when FIGR is there.
  ask(S::kFind, {{S::kKeyText, Requests::ServiceText("nowhere at all", true)}}, &status);
  EXPECT_EQ(status, pf::ae::kErrDescNotFound);
  ask(S::kFind,
      {{S::kKeyText, Requests::ServiceText("nowhere at all", false)},
       {S::kKeyFigures, Descriptor::fromText("")}},
      &status);
  EXPECT_EQ(status, 0);
  // Index 2 is the last of the three earlier records, so it would have no row if either empty find
  // had replaced them.
  EXPECT_TRUE(row(2).hasParam(S::kKeyTitle)) << "the earlier records answer still";

  // Citations: an index of four bytes answers nothing; a list stops at its first index
  // past the end.
  Event none = ask(S::kCiteFound, {{S::kKeyIndex, Descriptor::fromLong(0)}}, &status);
  // The status is 0 although nothing was cited, so a caller has to look for the citation parameter
  // itself to tell the two cases apart.
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(none.hasParam(S::kKeyCite));
  // The indexes are out of order on purpose of the checks below: 2 comes before 0, and 99 is far
  // past the three records.
  Descriptor indexes = Descriptor::list();
  for (std::int64_t i : {2, 0, 99})
    indexes.append(Requests::ServiceLong(i));
  const std::string some = *text(ask(S::kCiteFound, {{S::kKeyIndexList, indexes}}), S::kKeyCite);
  const std::string zero =
      *text(ask(S::kCiteFound, {{S::kKeyIndex, Requests::ServiceLong(0)}}), S::kKeyCite);
  const std::string two =
      *text(ask(S::kCiteFound, {{S::kKeyIndex, Requests::ServiceLong(2)}}), S::kKeyCite);
  // Record 0's citation opens the text although index 2 was listed first, so the reply does not
  // follow the order of the list. The sizes adding up exactly shows that nothing stands between
  // the two citations.
  EXPECT_EQ(some.find(zero), 0u) << some;
  EXPECT_NE(some.find(two), std::string::npos) << some;
  EXPECT_EQ(some.size(), zero.size() + two.size()) << "records 0 and 2, and 99 ends the walk";

  // Sorted by year, newest first: row 0 is 2021's.
  Event sorted = ask(S::kSort, {{S::kKeyField, Requests::ServiceLong(1)},
                                {S::kKeyDescending, Requests::ServiceBool(true)}});
  EXPECT_EQ(Requests::ReadServiceBool(sorted.param(S::kKeySorted)), true);
  EXPECT_EQ(text(row(0), S::kKeyYear), "2021");
  // The row gives the surname alone: "Tarn, Elin" was stored and "Tarn" comes back.
  EXPECT_EQ(text(row(0), S::kKeyAuthor), "Tarn");

  // The record as RTF, with its NUL.
  Event rtf = ask(S::kRecordOfFound, {{S::kKeyIndex, Requests::ServiceLong(0)}});
  // An ASSERT, because the lines below dereference the parameter.
  ASSERT_TRUE(rtf.hasParam(S::kKeyCite));
  // Calling rfind with position 0 can match only at the very start, so this tests for a prefix.
  // Index 0 is now the 2021 record, after the sort.
  EXPECT_EQ(text(rtf, S::kKeyCite)->rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(rtf.param(S::kKeyCite)->bytes().back(), '\0');
}

TEST_F(ServiceRequestsTest, TheFrontLibrarysSelectionIsCitedWithoutANul) {
  // Starts at 0, the success value, so the error expected below has to come from the request.
  pf::ae::Status status = 0;
  ask(S::kCiteSelected, {}, &status);
  EXPECT_EQ(status, S::kFileNotFound) << "no library";
  LibraryDocument& lib = openLibrary("Cite.ozk", {MakeRecord(L"Ames, R.", L"2001", L"One"),
                                                  MakeRecord(L"Bell, O.", L"2002", L"Two"),
                                                  MakeRecord(L"Cole, P.", L"2003", L"Three")});
  // The script commands set up the selection that the Services request then reads. Here --document
  // takes the library's name without its extension, while id needs the full "Cite.ozk".
  json("library-select",
       {id("Cite.ozk", 0), id("Cite.ozk", 1), id("Cite.ozk", 2), "--document", "Cite"});
  json("library-highlight",
       {id("Cite.ozk", 0), id("Cite.ozk", 1), id("Cite.ozk", 2), "--document", "Cite"});
  Event cited = ask(S::kCiteSelected, {}, &status);
  EXPECT_EQ(status, 0);
  const std::string& bytes = cited.param(S::kKeyCite)->bytes();
  // The raw bytes are checked rather than text(), so that a NUL at the end would be seen.
  EXPECT_EQ(bytes.find('\0'), std::string::npos);
  // Each citation holds surname, year and record number, so "Ames, R." of 2001, written first,
  // becomes {Ames, 2001 #1}. The three follow one another with no separator.
  EXPECT_EQ(bytes, "{Ames, 2001 #1}{Bell, 2002 #2}{Cole, 2003 #3}");
  // Citing leaves the selection in place: all three references are still selected afterwards.
  EXPECT_EQ(lib.GetSelectedRecordList()->GetCount(), 3);
}

}  // namespace
}  // namespace scripttest
