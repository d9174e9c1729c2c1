// The catalogue client: its encoding rules, its exchanges with a loopback target,
// targets that misbehave, and catalogue records read into references.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "HVServices/FieldIds.h"
#include "HVServices/IDatabase.h"
#include "HVServices/IDatabaseService.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IWideString.h"
#include "HVServices/IWideStringList.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "HVServices/ServiceIds.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IConnectionService.h"
#include "Refloom/IFilter.h"
#include "Refloom/IRemoteDatabase.h"
#include "engine/src/remote/BerFrame.h"
#include "engine/src/remote/MarcRecord.h"
#include "engine/src/remote/Z3950Client.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/storage/Library.h"
#include "engine/tests/engine_test_support.h"
#include "engine/testsupport/YazTestServer.h"
#include "engine/testsupport/Z3950TestTarget.h"
#include "pf/test/PeakMemory.h"
#include "pf/test/TempDir.h"

namespace {

using namespace OZ::Remote;
using engine_test::Z3950TestTarget;
using F = HVServices::Fields;

// Each record carries its one-based position in 001 and in 245 $a, so a test can tell from a title
// which record came back: with a count of 25 the last one reads "Record 25". A count of zero gives
// an empty set. The leader has "a" at position 9, MARC 21's mark for UTF-8.
std::vector<Z3950TestTarget::Record> numbered(int count) {
  std::vector<Z3950TestTarget::Record> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({Oid::kUsMarc, Z3950TestTarget::marc(
                                     "     nam a22     Ka 4500",
                                     {{"001", "", {}, "rec" + std::to_string(i)},
                                      {"245", "10", {{'a', "Record " + std::to_string(i)}}, ""}})});
  return out;
}

// The port is read from the running target, so the target has to exist before this is called and
// outlive the session. Two seconds is the usual wait; tests that depend on the time-out set their
// own afterwards.
ZTarget loopback(const Z3950TestTarget& target) {
  ZTarget t;
  t.host = "127.0.0.1";
  t.port = target.port();
  t.timeout = std::chrono::milliseconds(2000);
  return t;
}

// One session carries the log-in, two searches and three presents, so the test also shows that the
// client can search again after it has fetched records.
TEST(Z3950Client, SearchesAndPresentsInBatchesWithTheQueryAndLogInItWasGiven) {
  Z3950TestTarget target;
  target.setRecords(numbered(25));
  ZTarget t = loopback(target);
  t.userId = "reader";
  t.password = "pass-word";
  Z3950Client client;
  ASSERT_TRUE(client.connect(t).isOk());
  EXPECT_EQ(target.lastLogin(), (std::vector<std::string>{"reader", "pass-word"}));

  std::int64_t hits = 0;
  ASSERT_TRUE(
      client.search({{{{1, 4}, {5, 1}}, "Ocean drift", 0}, {{{1, 1003}}, "Vale", 0}}, hits).isOk());
  EXPECT_EQ(hits, 25);
  EXPECT_EQ(target.lastTerms(), (std::vector<std::string>{"Ocean drift", "Vale"}));
  // Each term's attributes, in the order the encoder gives them.
  auto attributes = target.lastAttributes();
  // Only the first two pairs are sorted, because they belong to the first term and may come in
  // either order. The third pair belongs to "Vale" and stays where it is, so the comparison still
  // checks that the terms keep their order.
  std::sort(attributes.begin(), attributes.begin() + 2);
  EXPECT_EQ(attributes, (std::vector<std::pair<int, int>>{{1, 4}, {5, 1}, {1, 1003}}));

  std::vector<ZRecord> records;
  // Positions count from 1. With 25 hits the starts are 1, 11 and 21, and the last request is cut
  // to min(10, 25 - 21 + 1) = 5 so that it doesn't run past the end of the result. The calls share
  // one vector and present adds to it, which is why 25 records and three presents are expected
  // below.
  for (std::int64_t start = 1; start <= hits; start += 10)
    ASSERT_TRUE(
        client
            .present(start, static_cast<std::int32_t>(std::min<std::int64_t>(10, hits - start + 1)),
                     records)
            .isOk());
  ASSERT_EQ(records.size(), 25u);
  EXPECT_EQ(target.presents(), 3);
  auto last =
      MarcRecord::parse(records.back().bytes, MarcFlavour::kMarc21, MarcEncoding::kAutomatic);
  ASSERT_TRUE(last);
  EXPECT_EQ(marcToReference(*last, MarcFlavour::kMarc21).field(F::kTitle)->text(), L"Record 25");

  // The target still holds its 25 records, so hits has to be overwritten with the new answer,
  // going from 25 to 0.
  ASSERT_TRUE(client.search({{{{1, 4}}, "nothing", 0}}, hits).isOk());
  EXPECT_EQ(hits, 0);
}

TEST(Z3950Client, HostileTargetsGiveClearErrorsWithinTheirTimeOut) {
  // One misbehaving target: the call that has to fail, the code it fails with and a part of the
  // message. The words matter because four different faults share the code 23029.
  struct Case {
    Z3950TestTarget::Behaviour behaviour;
    const char* step;
    std::int16_t code;
    const char* words;
  };
  const Case cases[] = {
      {Z3950TestTarget::Behaviour::kRefuseInit, "connect", 23023, "refused the session"},
      {Z3950TestTarget::Behaviour::kStallAfterInit, "search", 23027, "did not answer in time"},
      {Z3950TestTarget::Behaviour::kDropAfterInit, "search", 23039, "closed the connection"},
      {Z3950TestTarget::Behaviour::kOversizedRecord, "present", 23029, "larger than"},
      // The Init answer 20,000 times over: the session ends, never the program.
      {Z3950TestTarget::Behaviour::kInitManyTimes, "search", 23029, "not asked for"},
      {Z3950TestTarget::Behaviour::kHugeAnswer, "present", 23029, "larger than"},
      {Z3950TestTarget::Behaviour::kEndlessAnswer, "present", 23029, "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Z3950TestTarget target;
    target.setRecords(numbered(3));
    target.setBehaviour(c.behaviour);
    ZTarget t = loopback(target);
    // Only the stalling target is waited for to its end; the others fail at once.
    t.timeout = std::chrono::milliseconds(
        c.behaviour == Z3950TestTarget::Behaviour::kStallAfterInit ? 300 : 10000);
    Z3950Client client;
    // The calls below run only while the status is still good and stop at the step named in the
    // case. If an earlier call fails, its status is kept, and the code and words checked below
    // show that the wrong step failed.
    OZ::Store::Status status = client.connect(t);
    std::int64_t hits = 0;
    if (status && std::string(c.step) != "connect")
      status = client.search({{{{1, 4}}, "x", 0}}, hits);
    std::vector<ZRecord> records;
    if (status && std::string(c.step) == "present") status = client.present(1, 3, records);
    ASSERT_FALSE(status.isOk());
    EXPECT_EQ(status.code(), c.code);
    EXPECT_NE(status.message().find(c.words), std::string::npos) << status.message();
    // An error at any of these steps ends the session, so the client can't go on reading from a
    // stream whose position is no longer known. The caller has to connect again.
    EXPECT_FALSE(client.connected());
    // The vector stays empty even when present itself fails, so a caller finds no part of a
    // refused answer in it.
    EXPECT_TRUE(records.empty());
  }

  // A count of 2^31 is read as it is; the records present as usual.
  Z3950TestTarget huge;
  huge.setRecords(numbered(2));
  huge.setBehaviour(Z3950TestTarget::Behaviour::kHugeCount);
  Z3950Client client;
  ASSERT_TRUE(client.connect(loopback(huge)).isOk());
  std::int64_t hits = 0;
  ASSERT_TRUE(client.search({{{{1, 4}}, "x", 0}}, hits).isOk());
  // 2^31 is 2147483648, one more than a signed 32-bit integer holds, so hits has to be 64 bits
  // wide all the way; a narrower step would make it negative.
  EXPECT_EQ(hits, 1LL << 31);
  std::vector<ZRecord> records;
  ASSERT_TRUE(client.present(1, 2, records).isOk());
  EXPECT_EQ(records.size(), 2u);
}

// Where an answer ends, found as its bytes arrive one at a time (as a slow target sends
// them): each case's state is "more" until its last byte, then its outcome.
TEST(BerFrame, AnAnswerIsFramedAsItsBytesArriveOneByOne) {
  using State = BerFrame::State;
  // The element is opened with an indefinite length and never closed. Three-byte children are
  // added to the two opening bytes until there are 2 + 366 * 3 = 1100 bytes, which is past the
  // 1024 the frame is given below.
  std::string endless = "\xB9\x80";
  while (endless.size() < 1100)
    endless += "\x9E\x01x";
  // 0xB9 is a constructed element. A following 0x03 is the length itself; 0x82 0x01 0x00 says that
  // two length bytes follow and give 256, so the whole is 4 + 256 = 260 bytes; 0x80 leaves the
  // length open until two zero bytes. The nested case needs two such endings, one for 0xA1 and one
  // for 0xB9: 2 + 4 + 2 + 3 + 2 + 2 = 15.
  const struct {
    const char* what;
    // Cases with zero bytes inside are built with an explicit length, since a plain literal would
    // end at the first zero. Literals are split before "ab" and "c" because those letters are hex
    // digits and would be taken into the escape before them.
    std::string bytes;
    State outcome;
    // Compared only where the outcome is complete; the other cases put 0 here.
    std::size_t size;  // of the complete element
  } cases[] = {
      {"short form", std::string("\xB9\x03\x02\x01\x05", 5), State::kComplete, 5},
      {"long form", std::string("\xB9\x82\x01\x00", 4) + std::string(256, 'm'), State::kComplete,
       260},
      {"indefinite, nested",
       std::string("\xB9\x80\x9E\x02"
                   "ab\xA1\x80\x9E\x01"
                   "c\x00\x00\x00\x00",
                   15),
       State::kComplete, 15},
      {"says it is larger", std::string("\xB9\x84\x7F\xFF\xFF\xFF", 6), State::kTooLarge, 0},
      {"indefinite past the limit", endless, State::kTooLarge, 0},
      {"indefinite and primitive", std::string("\x99\x80", 2), State::kBad, 0},
      {"a length of nine bytes", std::string("\xB9\x89", 2) + std::string(9, '\x01'), State::kBad,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BerFrame frame(1024);
    std::string arrived;
    State state = State::kMore;
    std::size_t at = 0;
    // scan is handed all that has arrived so far, not just the new byte. The loop leaves at the
    // first state other than "more", with at equal to the number of bytes fed, so at ==
    // bytes.size() below proves that the frame was not called complete a byte too early.
    for (; at < c.bytes.size() && state == State::kMore; ++at) {
      arrived += c.bytes[at];
      state = frame.scan(arrived);
    }
    EXPECT_EQ(state, c.outcome);
    if (c.outcome == State::kComplete) {
      EXPECT_EQ(at, c.bytes.size());
      EXPECT_EQ(frame.size(), c.size);
      // The low five bits of 0xB9 (1011 1001) are 11001, which is 25. 0x99 has the same number
      // without the constructed bit 0x20, and an open length is not allowed on such an element,
      // hence the "bad" case.
      EXPECT_EQ(frame.tagNumber(), 25u);
      // Bytes of the next answer behind it change nothing.
      EXPECT_EQ(frame.scan(arrived + "\xB9\x00"), State::kComplete);
      EXPECT_EQ(frame.size(), c.size);
    } else if (c.outcome == State::kTooLarge) {
      // Refused before the limit's worth had to arrive, or as soon as it went past it.
      EXPECT_LE(at, std::size_t{1025});
    }
  }
}

// An answer of 300 MB, by its header or without end, is refused as it arrives: what the
// client holds stays near the 8 MB bound, and the refusal comes at once.
TEST(Z3950Client, ALargeAnswerIsRefusedAsItArrivesNotAfterItWasRead) {
  for (const auto behaviour :
       {Z3950TestTarget::Behaviour::kHugeAnswer, Z3950TestTarget::Behaviour::kEndlessAnswer}) {
    SCOPED_TRACE(static_cast<int>(behaviour));
    Z3950TestTarget target;
    target.setRecords(numbered(3));
    target.setBehaviour(behaviour);
    ZTarget t = loopback(target);
    // The time-out is well above the five seconds allowed below, so running into it can't pass for
    // a prompt refusal.
    t.timeout = std::chrono::milliseconds(20000);
    Z3950Client client;
    ASSERT_TRUE(client.connect(t).isOk());
    std::int64_t hits = 0;
    ASSERT_TRUE(client.search({{{{1, 4}}, "x", 0}}, hits).isOk());
    std::vector<ZRecord> records;
    // Measuring starts after the connection and the search, so the growth and the time are those
    // of present alone.
    const pf::test::PeakMemory memory;
    const auto began = std::chrono::steady_clock::now();
    const OZ::Store::Status status = client.present(1, 3, records);
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(status.isOk());
    EXPECT_NE(status.message().find("larger than"), std::string::npos) << status.message();
    // Holding 8 MB takes at most twice that as it grows (and the sanitizers keep what was
    // freed a while); reading the whole answer took 140 to 275 MB.
    ASSERT_TRUE(memory.measured());
    // The limit is 48 MB, three times the 16 MB that a doubling buffer may need for 8 MB. That
    // leaves room for the sanitizers and is still far below what reading the whole answer takes.
    EXPECT_LT(memory.growthKB(), 48u * 1024);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(records.empty());
  }
}

// Fixture records: MARC 21 in UTF-8 and in MARC-8, UNIMARC in UTF-8 and Latin-1.
struct MarcCase {
  // One expected field of one record. Several rows share the same bytes, and the name appears in
  // the trace when a row fails.
  const char* name;
  MarcFlavour flavour;
  const char* charset;  // as a connection names it to YAZ; empty: read as sent
  std::string bytes;
  HVServices::FieldID field;
  std::wstring text;
};

std::vector<MarcCase> marcCases() {
  using R = Z3950TestTarget;
  // The rows pair this record with the character set "marc8" although its leader marks it as UTF-8
  // with "a" at position 9. Its accents still have to come out whole, so the record's own mark
  // must win over what the connection names.
  const std::string marc21Utf8 =
      R::marc("     nam a22     Ia 4500",
              {{"001", "", {}, "ocn0001"},
               {"020", "  ", {{'a', "9780000000002 (pbk.)"}}, ""},
               {"024", "7 ", {{'a', "10.5555/drift.2019"}, {'2', "doi"}}, ""},
               {"100", "1 ", {{'a', "Ngöma, Zuzana,"}, {'e', "author."}}, ""},
               {"245",
                "10",
                {{'a', "Über Strömungen :"}, {'b', "an essay on drift /"}, {'c', "Z. Ngöma."}},
                ""},
               {"264", " 1", {{'a', "Lyngby :"}, {'b', "Tessaract Press,"}, {'c', "[2019]"}}, ""},
               {"300", "  ", {{'a', "xii, 311 pages ;"}}, ""},
               {"650", " 0", {{'a', "Ocean currents"}, {'x', "Measurement."}}, ""},
               {"700", "1 ", {{'a', "Ortiz-Bay, Imre,"}, {'e', "editor."}}, ""}});
  // MARC-8: combining marks stand before their letter (0xE8 diaeresis, 0xE2 acute).
  const std::string marc21Marc8 = R::marc(
      "     nam  22     Ia 4500",
      {{"100", "1 ", {{'a', "Ng\xE8oma, Zuzana."}}, ""},
       {"245",
        "10",
        {{'a',
          "Caf\xE2"
          "e culture in \xB1\xE2od\xE2z /"}},
        ""},
       {"260", "  ", {{'a', "Krak\xE2ow :"}, {'b', "Wydawnictwo \xA1uk,"}, {'c', "c2003."}}, ""}});
  // The rows give no character set, so nothing is converted on the way and the parser has to
  // settle the encoding from the record. Positions 26 and 27 of 100 $a hold "50", UNIMARC's code
  // for ISO 10646. The tags differ from MARC 21: the title is in 200, the imprint in 210 and the
  // DOI in 017 instead of 024.
  const std::string unimarc =
      R::marc("     nam  22        450 ",
              {{"100", "  ", {{'a', "20240101d2011    u  y0frey5003    ba"}}, ""},
               {"200", "1 ", {{'a', "Les marées d'équinoxe"}, {'e', "étude"}}, ""},
               {"210", "  ", {{'a', "Rennes"}, {'c', "Éditions Varech"}, {'d', "2011"}}, ""},
               {"215", "  ", {{'a', "214 p."}}, ""},
               {"017", "70", {{'a', "10.5555/marees"}, {'2', "doi"}}, ""},
               {"700", " 1", {{'a', "Lefèvre"}, {'b', "Anaïs"}}, ""}});
  // There is no field 100 here and the leader says nothing of the encoding, so the text depends on
  // the connection naming iso-8859-1. The literal is split after 0xE9 because the "c" of "cis" is
  // a hex digit.
  std::string latin = R::marc("     nam  22        450 ",
                              {{"200",
                                "1 ",
                                {{'a',
                                  "Pr\xE9"
                                  "cis de g\xE9ologie"}},
                                ""},
                               {"700", " 1", {{'a', "M\xFCller"}, {'b', "J\xF6rg"}}, ""}});
  // The expected texts show the clean-up. Closing punctuation goes ("Lyngby :" gives "Lyngby"),
  // "(pbk.)" is dropped from the ISBN, "[2019]" and "c2003." give bare years, and 245 $c is left
  // out of the title. A 700 with "editor." in $e becomes a secondary author, and 650 $x is joined
  // with " -- ". In the MARC-8 title 0xB1 is the letter ł by itself, while 0xE2 puts its accent on
  // the letter after it: 0xB1, 0xE2 o, d, 0xE2 z reads "łódź".
  return {
      {"marc21 utf-8 title", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kTitle,
       L"Über Strömungen: an essay on drift"},
      {"marc21 utf-8 authors", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kAuthor,
       L"Ngöma, Zuzana"},
      {"marc21 utf-8 editor", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kSecondaryAuthor,
       L"Ortiz-Bay, Imre"},
      {"marc21 utf-8 doi", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kDoi,
       L"10.5555/drift.2019"},
      {"marc21 utf-8 isbn", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kIsbn, L"9780000000002"},
      {"marc21 utf-8 year", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kYear, L"2019"},
      {"marc21 utf-8 publisher", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kPublisher,
       L"Tessaract Press"},
      {"marc21 utf-8 place", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kPlacePublished,
       L"Lyngby"},
      {"marc21 utf-8 pages", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kPages,
       L"xii, 311 pages"},
      {"marc21 utf-8 keywords", MarcFlavour::kMarc21, "marc8", marc21Utf8, F::kKeywords,
       L"Ocean currents -- Measurement"},
      {"marc21 marc-8 author", MarcFlavour::kMarc21, "marc8", marc21Marc8, F::kAuthor,
       L"Ngöma, Zuzana"},
      {"marc21 marc-8 title", MarcFlavour::kMarc21, "marc8", marc21Marc8, F::kTitle,
       L"Café culture in łódź"},
      {"marc21 marc-8 place", MarcFlavour::kMarc21, "marc8", marc21Marc8, F::kPlacePublished,
       L"Kraków"},
      {"marc21 marc-8 publisher", MarcFlavour::kMarc21, "marc8", marc21Marc8, F::kPublisher,
       L"Wydawnictwo Łuk"},
      {"marc21 marc-8 year", MarcFlavour::kMarc21, "marc8", marc21Marc8, F::kYear, L"2003"},
      {"unimarc utf-8 title", MarcFlavour::kUnimarc, "", unimarc, F::kTitle,
       L"Les marées d'équinoxe: étude"},
      {"unimarc utf-8 author", MarcFlavour::kUnimarc, "", unimarc, F::kAuthor, L"Lefèvre, Anaïs"},
      {"unimarc utf-8 publisher", MarcFlavour::kUnimarc, "", unimarc, F::kPublisher,
       L"Éditions Varech"},
      {"unimarc utf-8 doi", MarcFlavour::kUnimarc, "", unimarc, F::kDoi, L"10.5555/marees"},
      {"unimarc utf-8 pages", MarcFlavour::kUnimarc, "", unimarc, F::kPages, L"214 p."},
      {"unimarc latin-1 title", MarcFlavour::kUnimarc, "iso-8859-1", latin, F::kTitle,
       L"Précis de géologie"},
      {"unimarc latin-1 author", MarcFlavour::kUnimarc, "iso-8859-1", latin, F::kAuthor,
       L"Müller, Jörg"},
  };
}

// The record served by a loopback target and read back as the engine reads it: YAZ
// converts its values to UTF-8 where the connection names their character set.
OZ::Store::RecordData fetched(const MarcCase& c) {
  // The function returns a value, so the fatal ASSERT macros can't be used in it. Failures are
  // noted with EXPECT and an empty record is returned, which the caller then reports as a missing
  // field.
  Z3950TestTarget target;
  const char* oid = c.flavour == MarcFlavour::kUnimarc ? Oid::kUniMarc : Oid::kUsMarc;
  target.setRecords({{oid, c.bytes}});
  ZTarget t = loopback(target);
  // The target labels the record with the same syntax that the client asks for, so MARC 21 and
  // UNIMARC are each requested under their own identifier.
  t.recordSyntaxOid = oid;
  t.recordCharset = c.charset;
  Z3950Client client;
  std::int64_t hits = 0;
  std::vector<ZRecord> records;
  EXPECT_TRUE(client.connect(t).isOk());
  EXPECT_TRUE(client.search({{{{1, 4}}, "x", 0}}, hits).isOk());
  EXPECT_TRUE(client.present(1, 1, records).isOk());
  // Without this the lines below would index an empty vector after a failed present.
  if (records.size() != 1) return {};
  // The flag is set exactly when the connection names a character set; it tells the parser below
  // whether the bytes were converted. Converted bytes are declared as UTF-8 outright, because the
  // MARC-8 and Latin-1 records are served with a blank at leader position 9 and judging by that
  // could decode them a second time.
  EXPECT_EQ(records[0].utf8, *c.charset != 0);
  std::string error;
  auto record =
      MarcRecord::parse(records[0].bytes, c.flavour,
                        records[0].utf8 ? MarcEncoding::kUtf8 : MarcEncoding::kAutomatic, &error);
  EXPECT_TRUE(record) << error;
  return record ? marcToReference(*record, c.flavour) : OZ::Store::RecordData();
}

TEST(MarcRecord, FixtureRecordsGiveTheirFieldsWithDiacritics) {
  // The 22 rows share four pairs of record and character set, so four sessions are enough. The
  // character set is part of the key because the same bytes read differently under another one.
  std::map<std::string, OZ::Store::RecordData> read;  // by record and character set
  for (const MarcCase& c : marcCases()) {
    SCOPED_TRACE(c.name);
    const std::string key = c.bytes + c.charset;
    if (!read.count(key)) read[key] = fetched(c);
    const OZ::Store::RecordData& ref = read[key];
    const auto* value = ref.field(c.field);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), c.text);
    // Position 6 of each fixture's leader is "a" and position 7 is "m", a printed monograph, so
    // all of them become books.
    EXPECT_EQ(ref.refType, HVServices::RefTypes::kBook);
  }
}

TEST(MarcRecord, BrokenRecordsAreRefusedWithAReason) {
  const std::string good =
      Z3950TestTarget::marc("     nam a22     Ia 4500", {{"245", "10", {{'a', "A title"}}, ""}});
  std::string badBase = good;
  // Positions 12 to 16 of the leader give where the data begins; 99999 lies far behind the end of
  // this short record.
  badBase.replace(12, 5, "99999");
  std::string badDirectory = good;
  // The directory starts after the 24-byte leader, and an entry is a tag of 3 digits, a length of
  // 4 and a start of 5. Offset 24 + 7 is therefore the start position of the first entry, and
  // "9999x" is not a number.
  badDirectory.replace(24 + 7, 5, "9999x");
  for (const std::string& bytes : {std::string("too short"), badBase, badDirectory}) {
    // Declared inside the loop, so a reason left by one record can't stand in for the next.
    std::string error;
    EXPECT_FALSE(MarcRecord::parse(bytes, MarcFlavour::kMarc21, MarcEncoding::kAutomatic, &error));
    EXPECT_FALSE(error.empty());
  }
  // A record whose stated length is wrong is still read from the bytes given.
  std::string shortLength = good;
  // The first five digits of the leader are the record's length; ten bytes would not even cover
  // the leader.
  shortLength.replace(0, 5, "00010");
  EXPECT_TRUE(MarcRecord::parse(shortLength, MarcFlavour::kMarc21, MarcEncoding::kAutomatic));
}

// The last line of the first text has no label and must not disturb the fields around it. A text
// without a single label is kept whole in the notes, so nothing the target sent is lost.
TEST(MarcRecord, PlainTextRecordsPlaceTheirLabelledLines) {
  const auto ref =
      sutrsToReference("Title: Tidal Notes\nAuthor: Vale, Oona\nDate: 1998\nIrrelevant");
  EXPECT_EQ(ref.field(F::kTitle)->text(), L"Tidal Notes");
  EXPECT_EQ(ref.field(F::kAuthor)->text(), L"Vale, Oona");
  EXPECT_EQ(ref.field(F::kYear)->text(), L"1998");
  EXPECT_EQ(sutrsToReference("free text only").field(F::kNotes)->text(), L"free text only");
}

// Extension 129 over the loopback target: a connection object, a search in the
// engine's query form, and retrieval in steps into a library, reported to the sink.
class RecordingSink : public Ovalith::CBaseObject<Refloom::IRemoteDatabaseSink> {
 public:
  // A missing list is noted as -1, which keeps it apart from a list that came with no records in
  // it.
  void OnAddRecords(HVServices::IDatabase*, HVServices::IRecordList* records) noexcept override {
    batches.push_back(records ? records->GetCount() : -1);
  }
  void OnImportRecords(const char*) noexcept override {}
  void OnShowHTMLResponse(const char*) noexcept override {}
  bool OnAuthorizationRequired(std::int32_t, const wchar_t*, const wchar_t*,
                               HVServices::IWideString**,
                               HVServices::IWideString**) noexcept override {
    return false;
  }
  std::vector<std::int64_t> batches;
};

class RemoteDatabaseTest : public engine_test::EngineRequestTest {
 protected:
  // The base class goes first, since the extensions and the service used here come from it. The
  // connection is left without an address: a test sets its parameters and then calls Init on the
  // remote database.
  void SetUp() override {
    EngineRequestTest::SetUp();
    auto* connections =
        extensionOf<Refloom::IConnectionService>(HVServices::ExtensionID::kConnection);
    auto* remotes =
        extensionOf<Refloom::IRemoteDatabases>(HVServices::ExtensionID::kRemoteDatabase);
    ASSERT_TRUE(connections && remotes);
    ASSERT_EQ(connections->CreateNew(L"Loopback", connection.Out()), 0);
    ASSERT_EQ(remotes->NewRemoteDatabase(remote.Out()), 0);
    ASSERT_EQ(service->CreateDatabase((dir / "Online.ozk").string().c_str(), 0, db.Out()), 0)
        << ozcore::CEngineCall::LastMessage();
    sink = Ovalith::CBasePtr<RecordingSink>(new RecordingSink);
  }
  // The remote database was handed the library by Connect, so it is let go first, then the
  // library, and both before the base class takes down what they were made from.
  void TearDown() override {
    remote = nullptr;
    db = nullptr;
    EngineRequestTest::TearDown();
  }
  // To be called before Init. A failed ASSERT ends this helper only; the test that called it runs
  // on.
  void point(const Z3950TestTarget& target) {
    ASSERT_EQ(connection->SetParam(56, 0, L"127.0.0.1"), 0);
    ASSERT_EQ(connection->SetParam(58, 0, std::to_wstring(target.port()).c_str()), 0);
    ASSERT_EQ(connection->SetParam(52, 0, L"Default"), 0);
    ASSERT_EQ(connection->SetParam(63, 0, L"USMARC"), 0);
  }
  // Counts in the library itself and not through the sink, so what was reported and what was
  // stored are checked separately.
  std::int64_t stored() {
    OZ::Store::Library* lib = nullptr;
    EXPECT_EQ(dynamic_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
    std::int64_t n = 0;
    EXPECT_TRUE(lib->records().count(OZ::Store::RecordScope::Library, n).isOk());
    return n;
  }
  // Takes one of the getters that hand out a string, so that they can share the check and the
  // release. The characters are copied into the result before t lets go of its string, and a null
  // string gives an empty text.
  std::wstring text(
      HVServices::HVResult (Refloom::IRemoteDatabase::*get)(HVServices::IWideString**)) {
    Ovalith::CBasePtr<HVServices::IWideString> t;
    EXPECT_EQ(((*remote).*get)(t.Out()), 0);
    return t ? t->c_str() : L"";
  }
  // Members are destroyed in reverse order, so the directory, declared first, outlasts the
  // pointers to objects that work in it.
  pf::test::TempDir dir;
  Ovalith::CBasePtr<Refloom::IFilter> connection;
  Ovalith::CBasePtr<Refloom::IRemoteDatabase> remote;
  Ovalith::CBasePtr<HVServices::IDatabase> db;
  Ovalith::CBasePtr<RecordingSink> sink;
};

TEST_F(RemoteDatabaseTest, ATitleSearchRetrievesItsRecordsInBatchesIntoTheLibrary) {
  Z3950TestTarget target;
  target.setRecords(numbered(60));
  point(target);
  ASSERT_EQ(connection->SetParam(67, 0, L"Title"), 0);
  // An index name as a use value ("1AU") is not a number and is left out.
  ASSERT_EQ(connection->SetParam(55, 0, L"/1/4/1/1AU/2//3/3/4/2/5/100/6/1"), 0);
  ASSERT_EQ(remote->Init(connection.get(), sink.get()), 0) << ozcore::CEngineCall::LastMessage();
  std::int32_t id = 0;
  ASSERT_EQ(remote->GetFieldId(L"title", &id), 0);
  EXPECT_EQ(id, HVServices::Fields::kTitle);
  // Starts at -1 so that the 0 expected below must have been written by the call.
  std::int32_t needs = -1;
  ASSERT_EQ(remote->GetLoginNeeds(&needs), 0);
  EXPECT_EQ(needs, 0);
  ASSERT_EQ(remote->Connect(db.get(), sink.get(), nullptr), 0)
      << ozcore::CEngineCall::LastMessage();

  std::int64_t found = 0, retrievable = 0;
  ASSERT_EQ(
      remote->Search("<OZQuery><FlatQuery>('Title' CONTAINS [ocean drift])</FlatQuery></OZQuery>",
                     &found, &retrievable, nullptr),
      0)
      << ozcore::CEngineCall::LastMessage();
  EXPECT_EQ(found, 60);
  // The parameter reads as pairs of type and value: 1/4, 1/1AU, 2/(empty), 3/3, 4/2, 5/100 and
  // 6/1. The value that isn't a number and the empty one drop out, which leaves five. There is a
  // single term, so the whole list may be sorted.
  auto attributes = target.lastAttributes();
  std::sort(attributes.begin(), attributes.end());
  EXPECT_EQ(attributes,
            (std::vector<std::pair<int, int>>{{1, 4}, {3, 3}, {4, 2}, {5, 100}, {6, 1}}));
  // The first position counts from 0 here, unlike in the client's present: 5 skips five records,
  // so records 6 to 55 are fetched, in two batches of 25.
  std::int64_t count = 50, first = 5;
  ASSERT_EQ(remote->Retrieve(&count, &first), 0);
  std::int64_t remaining = 0;
  HVServices::HVResult rc = 0;
  int steps = 0;
  // A step gives 0 while there may be more, and kErrRemoteDBStopped is the normal end, not a
  // failure. The count of 100 keeps a retrieval that doesn't end from hanging the test; rc would
  // then still be 0 and the next check fails.
  while ((rc = remote->RetrieveStep(&remaining)) == 0 && ++steps < 100) {
  }
  EXPECT_EQ(rc, HVServices::kErrRemoteDBStopped);
  EXPECT_EQ(sink->batches, (std::vector<std::int64_t>{25, 25}));
  EXPECT_EQ(stored(), 50);
  EXPECT_EQ(remote->RecordsRemaining(), 0);
  // Record 6 is the first one after the five skipped. "Record 60" would match as well but lies
  // outside the range fetched. The raw text has to be looked at before the second call below,
  // which finds it already taken.
  EXPECT_NE(text(&Refloom::IRemoteDatabase::GetRawRecords).find(L"245 10 $a Record 6"),
            std::wstring::npos);
  EXPECT_NE(text(&Refloom::IRemoteDatabase::GetStatusText).find(L"Retrieved"), std::wstring::npos);
  EXPECT_TRUE(text(&Refloom::IRemoteDatabase::GetRawRecords).empty());  // taken once

  // Cancelled: the next step stops at once and stores nothing more.
  ASSERT_EQ(remote->Search("('Title' CONTAINS [x])", &found, &retrievable, nullptr), 0);
  // Both values go in by pointer, so they are set afresh for the second retrieval, which starts at
  // the first record this time.
  count = 60;
  first = 0;
  ASSERT_EQ(remote->Retrieve(&count, &first), 0);
  ASSERT_EQ(remote->RetrieveStep(&remaining), 0);
  ASSERT_EQ(remote->Cancel(), 0);
  EXPECT_EQ(remote->RetrieveStep(&remaining), HVServices::kErrRemoteDBStopped);
  // 50 from the first retrieval and 25 from the one step before Cancel. Records 6 to 25 were in
  // the library already and are counted again: retrieval adds them as new references and doesn't
  // look for duplicates.
  EXPECT_EQ(stored(), 75);
}

// YAZ's own target in a second process: a title search's records become references.
TEST_F(RemoteDatabaseTest, ATitleSearchOfYazsTargetGivesItsRecordsAsReferences) {
  engine_test::YazTestServer ztest;
  ASSERT_TRUE(ztest.running()) << "yaz-ztest (package yaz) is needed";
  ASSERT_EQ(connection->SetParam(56, 0, L"127.0.0.1"), 0);
  ASSERT_EQ(connection->SetParam(58, 0, std::to_wstring(ztest.port()).c_str()), 0);
  ASSERT_EQ(connection->SetParam(63, 0, L"USMARC"), 0);
  ASSERT_EQ(remote->Init(connection.get(), sink.get()), 0) << ozcore::CEngineCall::LastMessage();
  ASSERT_EQ(remote->Connect(db.get(), sink.get(), nullptr), 0)
      << ozcore::CEngineCall::LastMessage();
  std::int64_t found = 0, retrievable = 0;
  ASSERT_EQ(remote->Search("('Title' CONTAINS [computer])", &found, &retrievable, nullptr), 0)
      << ozcore::CEngineCall::LastMessage();
  // With no hits the retrieval would have nothing to do and the counts below would agree at zero
  // without showing anything.
  ASSERT_GT(found, 0);
  std::int64_t count = found, first = 0, remaining = 0;
  ASSERT_EQ(remote->Retrieve(&count, &first), 0);
  int steps = 0;
  // The code that ends the loop is not looked at; the comparison of stored() with found shows
  // whether the retrieval got to its end.
  while (remote->RetrieveStep(&remaining) == 0 && ++steps < 100) {
  }
  EXPECT_EQ(stored(), found);
  OZ::Store::Library* lib = nullptr;
  ASSERT_EQ(dynamic_cast<ozcore::CDatabase*>(db.get())->Store(lib), 0);
  std::vector<OZ::Store::RecNo> numbers;
  ASSERT_TRUE(lib->records().list(OZ::Store::RecordScope::Library, numbers).isOk());
  ASSERT_FALSE(numbers.empty());
  OZ::Store::RecordData ref;
  ASSERT_TRUE(lib->records().read(numbers.front(), ref).isOk());
  // A missing field reads "(none)", so the comparison fails with a readable text and no null
  // pointer is followed.
  const auto fieldText = [&](HVServices::FieldID id) -> std::wstring {
    const OZ::Store::StyledText* field = ref.field(id);
    return field ? field->text() : L"(none)";
  };
  EXPECT_EQ(fieldText(F::kTitle), L"How to program a computer");
  EXPECT_EQ(fieldText(F::kAuthor), L"Jack Collins");
  // Its 260 field names "Penguin" in $a, where the place of publication goes.
  EXPECT_EQ(fieldText(F::kPlacePublished), L"Penguin");
}

TEST_F(RemoteDatabaseTest, ALogInTheConnectionAsksForIsNeededUntilGivenAndNeverKeptInItsFile) {
  Z3950TestTarget target;
  target.setRecords(numbered(1));
  point(target);
  // With these two parameters set to "1" the connection asks for a log-in, and GetLoginNeeds
  // reports a bit for the user id and one for the password until SetLogin has been called.
  ASSERT_EQ(connection->SetParam(71, 0, L"1"), 0);
  ASSERT_EQ(connection->SetParam(70, 0, L"1"), 0);
  ASSERT_EQ(remote->Init(connection.get(), sink.get()), 0);
  std::int32_t needs = 0;
  ASSERT_EQ(remote->GetLoginNeeds(&needs), 0);
  EXPECT_EQ(needs, Refloom::RemoteLogin::kPassword | Refloom::RemoteLogin::kUserId);
  // Comes after Init and before Connect, because the log-in is sent when the session is opened;
  // the target's record of it below shows that both values arrived.
  ASSERT_EQ(remote->SetLogin(connection.get(), L"reader", L"s3cret", nullptr), 0);
  ASSERT_EQ(remote->GetLoginNeeds(&needs), 0);
  EXPECT_EQ(needs, 0);
  ASSERT_EQ(remote->Connect(db.get(), sink.get(), nullptr), 0);
  EXPECT_EQ(target.lastLogin(), (std::vector<std::string>{"reader", "s3cret"}));
  std::wstring log = text(&Refloom::IRemoteDatabase::GetLogText);
  EXPECT_EQ(log.find(L"s3cret"), std::wstring::npos);
}

}  // namespace
