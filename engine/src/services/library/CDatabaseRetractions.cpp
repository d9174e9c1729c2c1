// Retraction notices of a library: which references to look up, their identifiers,
// and the outcome of a lookup. A reference's notices are rows of the retraction table
// under the notice's id; the row with an empty id marks the reference checked and
// holds the identifiers it was checked with, so a later change of them asks again.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "HVServices/IString.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IRetractionWatchList.h"
#include "engine/src/services/core/CEngineCall.h"
#include "engine/src/services/library/CDatabase.h"
#include "engine/src/services/library/CDatabaseExtension.h"
#include "engine/src/storage/Library.h"
#include "engine/src/storage/Schema.h"
#include "engine/src/storage/SqliteStatement.h"

namespace ozcore {

using HVServices::HVResult;
using OZ::Store::FieldId;
using OZ::Store::Fields;
using OZ::Store::RecNo;
using OZ::Store::Status;

namespace {

// The cast to unsigned char is required because std::tolower is undefined for negative values,
// which a plain char holding a non-ASCII byte can be.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the argument, so the text it was cut from has to outlive it. Text of
// nothing but white space gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

// Empty text and anything longer than 12 characters is refused, so "123456" passes while "", "12a"
// and a 13-digit number do not.
bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 12 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// "10.xxxx/..." from a DOI as people write it, lower case (DOIs ignore case); empty
// when it is none.
std::string doiFrom(std::string_view text) {
  // Lower case comes first, so the prefixes below match however they were typed and two spellings
  // of one DOI compare equal.
  std::string lower = lowerAscii(trimmed(text));
  for (std::string_view prefix : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/",
                                  "http://dx.doi.org/", "doi.org/", "doi:", "doi "}) {
    // At most one prefix is cut. A doubled one such as "doi:doi:10.1/x" still starts with "doi:"
    // afterwards and is refused by the "10." test below.
    if (lower.starts_with(prefix)) {
      lower.erase(0, prefix.size());
      break;
    }
  }
  // A second trim is needed because cutting the prefix can expose a space: "DOI: 10.1000/ABC"
  // becomes " 10.1000/abc" and then "10.1000/abc".
  lower = std::string(trimmed(lower));
  if (!lower.starts_with("10.") || lower.find('/') == std::string::npos) return {};
  // White space inside refuses the whole text, so a field holding "10.1/a 10.1/b" gives no DOI
  // rather than the first of the two.
  if (std::any_of(lower.begin(), lower.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }))
    return {};
  return lower;
}

// The digits after `marker` in one address, when they end it or a path part.
std::string digitsAfter(std::string_view url, std::string_view marker) {
  // Only the first occurrence of the marker is tried.
  const std::size_t at = url.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = url.substr(at + marker.size());
  std::size_t end = 0;
  while (end < rest.size() && std::isdigit(static_cast<unsigned char>(rest[end])))
    ++end;
  // The digits must be followed by the end, '/', '?' or '#'. After the marker, "12345/?x" gives
  // "12345", while "123abc" gives nothing instead of a wrong "123".
  if (end == 0 || (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#'))
    return {};
  return std::string(rest.substr(0, end));
}

// What a reference can be looked up by. An empty string means there is no such identifier. Both
// are kept in one normal form, lower case for the DOI and bare digits for the other, so plain
// string comparison works against stored rows and received notices.
struct Identifiers {
  std::string doi;
  std::string pmid;
  bool any() const { return !doi.empty() || !pmid.empty(); }
};

// The dedicated fields win, and the address lines only fill what they leave empty. A numeric
// accession number counts as a PMID only when the provider mentions pubmed or medline, because
// other providers number their records too.
Identifiers identifiersOf(std::string_view doiField, std::string_view accession,
                          std::string_view urls, std::string_view provider) {
  Identifiers ids;
  ids.doi = doiFrom(doiField);
  const std::string lowerProvider = lowerAscii(provider);
  const std::string_view number = trimmed(accession);
  if (allDigits(number) && (lowerProvider.find("pubmed") != std::string::npos ||
                            lowerProvider.find("medline") != std::string::npos))
    ids.pmid = std::string(number);
  std::size_t start = 0;
  // Walks the addresses line by line and stops early once both identifiers are known. The "\r\n"
  // pair only yields an extra empty line, which matches nothing. After the last line, start
  // becomes size + 1, which ends the loop.
  while (start <= urls.size() && (ids.doi.empty() || ids.pmid.empty())) {
    std::size_t end = urls.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = urls.size();
    const std::string line = lowerAscii(trimmed(urls.substr(start, end - start)));
    if (ids.doi.empty()) {
      // The 8 is the length of "doi.org/", so a line ending in "doi.org/10.1000/abc" passes
      // "10.1000/abc" on to doiFrom. Searching inside the line also finds hosts that merely end in
      // that name.
      const std::size_t at = line.find("doi.org/");
      if (at != std::string::npos) ids.doi = doiFrom(line.substr(at + 8));
    }
    if (ids.pmid.empty()) {
      // Both address forms of PubMed are tried, the short host first. The line is already lower
      // case, so the markers match in whatever case the address was typed.
      ids.pmid = digitsAfter(line, "pubmed.ncbi.nlm.nih.gov/");
      if (ids.pmid.empty()) ids.pmid = digitsAfter(line, "ncbi.nlm.nih.gov/pubmed/");
    }
    start = end + 1;
  }
  return ids;
}

// The order of these four columns is a contract with identifiersAt, which reads them by position.
// GetRetractionRecords spells out the same order itself because it needs the "r." prefix.
const std::string& identifierColumns() {
  static const std::string columns = OZ::Store::Schema::columnName(Fields::kDoi) + "," +
                                     OZ::Store::Schema::columnName(Fields::kAccessionNumber) + "," +
                                     OZ::Store::Schema::columnName(Fields::kUrl) + "," +
                                     OZ::Store::Schema::columnName(Fields::kDatabaseProvider);
  return columns;
}

// Expects DOI, accession number, address and provider in four consecutive columns starting at
// first: 0 in readIdentifiers, 4 in GetRetractionRecords.
Identifiers identifiersAt(const OZ::Store::SqliteStatement& st, int first) {
  return identifiersOf(st.columnText(first), st.columnText(first + 1), st.columnText(first + 2),
                       st.columnText(first + 3));
}

// The identifiers of each listed record, in the list's order.
Status readIdentifiers(OZ::Store::Library& lib, const std::vector<RecNo>& recnos,
                       std::vector<Identifiers>& out) {
  // One empty entry per record is made up front, so out[i] belongs to recnos[i] even when a record
  // turns out not to exist.
  out.assign(recnos.size(), {});
  OZ::Store::SqliteStatement st;
  Status status =
      lib.db().prepare("SELECT " + identifierColumns() + " FROM record WHERE recno=?", st);
  if (!status) return status;
  for (std::size_t i = 0; i < recnos.size(); ++i) {
    OZ::Store::SqliteStatement::Scope scope(st);
    st.bindInt(1, recnos[i]);
    // A false result means either no row or a failure, and only status tells them apart. A missing
    // record keeps its empty identifiers; a failure ends the read.
    if (st.next(status, "retraction identifiers"))
      out[i] = identifiersAt(st, 0);
    else if (!status)
      return status;
  }
  return Status::ok();
}

// A null string object and a null character pointer both become empty text, so callers need no
// checks of their own.
std::string noticeText(HVServices::IString* text) {
  return text && text->c_str() ? std::string(text->c_str()) : std::string();
}

}  // namespace

// Picks record numbers inside one read and builds the list from them afterwards. An unknown
// selection is refused before the library is looked up, and trashed records are left out of each
// selection.
HVResult CDatabaseExtension::GetRetractionRecords(HVServices::IDatabase* database,
                                                  std::int32_t selection,
                                                  HVServices::IRecordList** records,
                                                  std::int32_t) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!records) return CEngineCall::Fail(HVServices::kErrNullParameter, "No list out.");
    *records = nullptr;
    if (selection != kRetractionToCheck && selection != kRetractionRetracted &&
        selection != kRetractionAllIdentified)
      return CEngineCall::Fail(HVServices::kErrMemory,
                               "No retraction selection " + std::to_string(selection) + ".");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> chosen;
    Status status = lib->read([&]() -> Status {
      OZ::Store::SqliteStatement st;
      // Only rows with a real notice id count here, since the empty id is just the mark of a
      // check. DISTINCT keeps a record with two notices from being listed twice, and the join
      // drops rows whose record no longer exists.
      if (selection == kRetractionRetracted) {
        Status s = lib->db().prepare(
            "SELECT DISTINCT x.recno FROM retraction x JOIN record r ON r.recno=x.recno "
            "WHERE x.notice_id<>'' AND r.trashed=0 ORDER BY x.recno",
            st);
        if (!s) return s;
        return st.each("retracted records", [&] { chosen.push_back(st.columnInt(0)); });
      }
      // Only references with something to look up are read whole; the rest never
      // leave SQLite.
      std::string where;
      // Builds "(a OR b OR c)". The parentheses matter: AND binds tighter than OR, so without them
      // trashed records would pass the condition. The provider is not tested because it identifies
      // nothing on its own.
      for (FieldId id : {Fields::kDoi, Fields::kAccessionNumber, Fields::kUrl}) {
        where += where.empty() ? "(" : " OR ";
        where += "IFNULL(r." + OZ::Store::Schema::columnName(id) + ",'')<>''";
      }
      where += ")";
      // Columns are: 0 the record number, 1 whether a check mark exists, 2 and 3 the identifiers
      // it was checked with, 4 to 7 the present fields. The LEFT JOIN keeps records that were
      // never checked.
      Status s = lib->db().prepare(
          "SELECT r.recno,m.recno IS NOT NULL,IFNULL(m.doi,''),IFNULL(m.pmid,''),r." +
              OZ::Store::Schema::columnName(Fields::kDoi) + ",r." +
              OZ::Store::Schema::columnName(Fields::kAccessionNumber) + ",r." +
              OZ::Store::Schema::columnName(Fields::kUrl) + ",r." +
              OZ::Store::Schema::columnName(Fields::kDatabaseProvider) +
              " FROM record r LEFT JOIN retraction m ON m.recno=r.recno AND m.notice_id='' "
              "WHERE r.trashed=0 AND " +
              where + " ORDER BY r.recno",
          st);
      if (!s) return s;
      return st.each("records to check for retractions", [&] {
        // The SQL condition is only a coarse filter. A record with an ordinary web address passes
        // it but yields no identifier here, and is skipped.
        const Identifiers ids = identifiersAt(st, 4);
        if (!ids.any()) return;
        // Checked means that both identifiers are still the same. If the mark holds "10.1/a" and
        // the DOI field now gives "10.1/b", the record is due again.
        const bool checked =
            st.columnInt(1) != 0 && st.columnText(2) == ids.doi && st.columnText(3) == ids.pmid;
        if (selection == kRetractionAllIdentified || !checked) chosen.push_back(st.columnInt(0));
      });
    });
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    return db->MakeList(chosen, false, records);
  });
}

// Returns two lists joined by carriage returns, without repeats. They are built independently, so
// positions do not correspond: records with (a, 1) and (none, 2) give "a" and "1\r2".
HVResult CDatabaseExtension::GetRetractionIds(HVServices::IDatabase* database,
                                              HVServices::IRecordList* records,
                                              HVServices::IString** dois,
                                              HVServices::IString** pmids) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!dois || !pmids)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No identifier lists out.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;
    std::vector<Identifiers> ids;
    if (HVResult rc =
            CEngineCall::Result(lib->read([&] { return readIdentifiers(*lib, recnos, ids); })))
      return rc;
    std::string doiText, pmidText;
    std::unordered_set<std::string> seenDois, seenPmids;
    const auto add = [](std::string& list, std::unordered_set<std::string>& seen,
                        const std::string& id) {
      // The insert does the test and the marking in one step; its second member is false when the
      // identifier is already in the list.
      if (id.empty() || !seen.insert(id).second) return;
      if (!list.empty()) list += '\r';
      list += id;
    };
    for (const Identifiers& one : ids) {
      add(doiText, seenDois, one.doi);
      add(pmidText, seenPmids, one.pmid);
    }
    if (HVResult rc = CEngineCall::SetString(dois, doiText)) return rc;
    return CEngineCall::SetString(pmids, pmidText);
  });
}

// Copies and indexes the notices first, then replaces the stored rows of each given record in one
// write. Records without a matching notice are still marked as checked, so an empty notice list
// clears their old notices.
HVResult CDatabaseExtension::ApplyRetractions(HVServices::IDatabase* database,
                                              HVServices::IRecordList* records,
                                              Refloom::IRetractionWatchList* notices) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!notices) return CEngineCall::Fail(HVServices::kErrNullParameter, "No notices given.");
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    std::vector<RecNo> recnos;
    if (HVResult rc = db->NumbersOf(records, recnos)) return rc;

    // A notice in the engine's own strings, with its DOI and PMID normalised like those of
    // Identifiers so that the two can be matched.
    struct Notice {
      std::string id, doi, pmid, reason, urls;
    };
    std::vector<Notice> received;
    // Multimaps, because several notices may concern the same article. They hold positions in
    // received rather than pointers, which would dangle when that vector grows.
    std::unordered_multimap<std::string, std::size_t> byDoi, byPmid;
    const std::uint32_t count = notices->GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t id = 0;
      Ovalith::CBasePtr<HVServices::IString> doi, pmid, reason, urls;
      // A notice the list cannot give (no numeric id) is left out, not the lookup.
      if (notices->GetItem(i, &id, doi.Out(), pmid.Out(), reason.Out(), urls.Out()) != 0) continue;
      Notice n{std::to_string(id), doiFrom(noticeText(doi.get())),
               std::string(trimmed(noticeText(pmid.get()))), noticeText(reason.get()),
               noticeText(urls.get())};
      // Text that is not a plain number must not serve as a key. The notice is kept and can still
      // match by its DOI.
      if (!allDigits(n.pmid)) n.pmid.clear();
      // The present size is the position this notice gets from the push_back below, so both index
      // entries have to be made before it.
      if (!n.doi.empty()) byDoi.emplace(n.doi, received.size());
      if (!n.pmid.empty()) byPmid.emplace(n.pmid, received.size());
      received.push_back(std::move(n));
    }

    Status status = lib->write([&]() -> Status {
      // The identifiers are read inside the write, so the marks and the matching below use the
      // same values.
      std::vector<Identifiers> ids;
      Status s = readIdentifiers(*lib, recnos, ids);
      if (!s) return s;
      OZ::Store::SqliteStatement clear, insert;
      if (!(s = lib->db().prepare("DELETE FROM retraction WHERE recno=?", clear))) return s;
      if (!(s = lib->db().prepare(
                "INSERT OR REPLACE INTO retraction(recno,notice_id,doi,pmid,reason,urls) "
                "VALUES(?,?,?,?,?,?)",
                insert)))
        return s;
      // Writes one row. Null pointers for reason and urls store SQL NULL, as the check mark does;
      // a notice passes its texts even when they are empty.
      const auto put = [&](RecNo recno, const std::string& id, const std::string& doi,
                           const std::string& pmid, const std::string* reason,
                           const std::string* urls) {
        OZ::Store::SqliteStatement::Scope scope(insert);
        insert.bindInt(1, recno);
        insert.bindText(2, id);
        insert.bindText(3, doi);
        insert.bindText(4, pmid);
        reason ? insert.bindText(5, *reason) : insert.bindNull(5);
        urls ? insert.bindText(6, *urls) : insert.bindNull(6);
        return insert.run("retraction notice");
      };
      for (std::size_t i = 0; i < recnos.size(); ++i) {
        {
          // Old rows go first, so a notice that is no longer reported disappears. This removes the
          // check mark as well, which is written anew below.
          OZ::Store::SqliteStatement::Scope scope(clear);
          clear.bindInt(1, recnos[i]);
          if (!(s = clear.run("retraction notices"))) return s;
        }
        const Identifiers& mine = ids[i];
        // The mark is written whether or not a notice matches. It is what lets
        // GetRetractionRecords leave this record out until its identifiers change.
        if (!(s = put(recnos[i], "", mine.doi, mine.pmid, nullptr, nullptr))) return s;
        // A set, because a notice that matches by both DOI and PMID must be stored only once.
        std::unordered_set<std::size_t> matched;
        for (auto [from, to] = byDoi.equal_range(mine.doi); !mine.doi.empty() && from != to; ++from)
          matched.insert(from->second);
        for (auto [from, to] = byPmid.equal_range(mine.pmid); !mine.pmid.empty() && from != to;
             ++from)
          matched.insert(from->second);
        // The set has no useful order. Sorting the positions makes the rows go in as the notices
        // arrived.
        std::vector<std::size_t> ordered(matched.begin(), matched.end());
        std::sort(ordered.begin(), ordered.end());
        for (std::size_t at : ordered) {
          const Notice& n = received[at];
          if (!(s = put(recnos[i], n.id, n.doi, n.pmid, &n.reason, &n.urls))) return s;
        }
      }
      return Status::ok();
    });
    return CEngineCall::Result(status);
  });
}

// Merges the stored notices of one record into one flag, a list of distinct reasons and a single
// link. It reads only the library's own rows, and the check mark is not a notice.
HVResult CDatabaseExtension::GetRetractionNotice(HVServices::IDatabase* database, const char* key,
                                                 bool* retracted, HVServices::IString** reasons,
                                                 HVServices::IString** link) noexcept {
  return CEngineCall::Run([&]() -> HVResult {
    if (!retracted || !reasons || !link)
      return CEngineCall::Fail(HVServices::kErrNullParameter, "No notice out.");
    *retracted = false;
    CDatabase* db = nullptr;
    OZ::Store::Library* lib = nullptr;
    if (HVResult rc = CDatabase::StoreOf(database, db, lib)) return rc;
    RecNo recno = 0;
    if (HVResult rc = db->NumberOf(key, recno)) return rc;
    std::string reasonText, firstLink;
    std::vector<std::string> seenReasons;
    bool any = false;
    Status status = lib->read([&]() -> Status {
      OZ::Store::SqliteStatement st;
      // The cast sorts ids as numbers, so notice 9 comes before notice 10; as text "10" would come
      // first.
      Status s = lib->db().prepare(
          "SELECT IFNULL(reason,''),IFNULL(urls,'') FROM retraction WHERE recno=? AND "
          "notice_id<>'' ORDER BY CAST(notice_id AS INTEGER)",
          st);
      if (!s) return s;
      st.bindInt(1, recno);
      return st.each("retraction notice", [&] {
        // The row itself makes the record retracted, even if its reason and address are both
        // empty.
        any = true;
        // Each notice's reasons end in carriage returns, as the service's reader
        // writes them; a reason two notices share is shown once.
        std::string_view given = st.columnText(0);
        while (!given.empty()) {
          // The min turns "not found" into the end of the text, so a last reason without a
          // carriage return is still taken.
          const std::size_t end = std::min(given.find('\r'), given.size());
          const std::string_view reason = trimmed(given.substr(0, end));
          // The comparison is exact after trimming, so reasons that differ only in case are both
          // shown.
          if (!reason.empty() &&
              (std::find(seenReasons.begin(), seenReasons.end(), reason) == seenReasons.end())) {
            seenReasons.emplace_back(reason);
            // Each reason is closed by a carriage return, the last one too, unlike the lists of
            // GetRetractionIds, which have them only in between.
            reasonText.append(reason).append("\r");
          }
          // Skips the separator too, but never past the end: for "A\rB" the second round has end +
          // 1 = 2 with one character left, and removes just that one.
          given.remove_prefix(std::min(end + 1, given.size()));
        }
        // The first notice that has an address supplies the link. Later rows are asked only while
        // none was found.
        if (firstLink.empty()) {
          const std::string_view urls = st.columnText(1);
          // Takes the text up to the first separator, so "one;two" gives "one". Without a
          // separator substr receives npos and keeps everything.
          firstLink = std::string(trimmed(urls.substr(0, urls.find_first_of("; \r\n"))));
        }
      });
    });
    if (HVResult rc = CEngineCall::Result(status)) return rc;
    *retracted = any;
    if (HVResult rc = CEngineCall::SetString(reasons, reasonText)) return rc;
    return CEngineCall::SetString(link, firstLink);
  });
}

}  // namespace ozcore
