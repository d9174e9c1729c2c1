/*
 * Adds terms to a library's term lists, removes them, and moves them in and out of text files.
 * Terms come from a caller, from record fields or from a file, are split and checked, and then
 * reach the table inside lib_.write, which the bulk methods hold around their whole loop. Journal
 * lists take a path of their own: a full name with three abbreviations, where a name met again can
 * fill gaps in its entry. For other lists the bulk methods load the existing texts into a set,
 * which must be kept in step with each insert.
 */
#include "engine/src/terms/TermListOps.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/src/storage/Library.h"
#include "engine/src/storage/RecordTable.h"
#include "engine/src/storage/TextCodec.h"

namespace OZ::Terms {

using Store::Status;
using Store::TermEntry;
using Store::TermListInfo;

namespace {

// A record without the field gives no lines. The order of the lines matters for journals, where
// addFromRecord() pairs names and abbreviations by position.
std::vector<std::wstring> fieldTermLines(const Store::RecordData& record, Store::FieldId field) {
  std::vector<std::wstring> out;
  const Store::StyledText* value = record.field(field);
  if (!value) return out;
  Splitting lines;
  lines.wholeLines = true;
  const std::wstring& text = value->text();
  for (const TermSpan& span : splitTerms(text, lines))
    out.push_back(text.substr(span.start, span.length));
  return out;
}

Status notATermStatus() {
  return Status::error(HVServices::kErrNullParameter,
                       "A term must hold a character other than a space, no line break and at "
                       "most " +
                           std::to_string(kMaxTermLength) + " characters.");
}

// An abbreviation may be empty, but one that is given must be a valid term. The full name at index
// 0 is left to canAddJournal().
bool validJournalAbbreviations(const JournalForms& forms) {
  for (std::size_t i = 1; i < forms.size(); ++i)
    if (!forms[i].empty() && !isValidTerm(forms[i])) return false;
  return true;
}

}  // namespace

// The kind settles it for author and journal lists without a query. Another list counts as one of
// authors when at least one field linked to it is a name field.
Status TermListOps::isAuthorList(const TermListInfo& list, bool& out) {
  out = list.kind == Store::TermKind::kAuthors;
  if (out || list.kind == Store::TermKind::kJournals) return Status::ok();
  std::vector<Store::FieldId> fields;
  Status status = table_.linkedFields(list.id, fields);
  for (Store::FieldId f : fields)
    out = out || isNameField(f);
  return status;
}

Status TermListOps::splittingOf(const TermListInfo& list, Splitting& out) {
  bool authors = false;
  Status status = isAuthorList(list, authors);
  if (!status) return status;
  out = splittingFor(list.kind, authors, list.delimBits, Store::TextCodec::toWide(list.delims));
  return Status::ok();
}

// kErrNoProperty here means that no list is linked to the field, which then splits as a new plain
// list would. Other errors are passed on, so that a failed read is not taken for an unlinked
// field.
Status TermListOps::splittingOfField(Store::FieldId field, Splitting& out) {
  Store::TermListInfo list;
  const Status linked = table_.linkedTo(field, list);
  if (linked) return splittingOf(list, out);
  if (linked.code() != HVServices::kErrNoProperty) return linked;
  out = splittingFor(Store::TermKind::kPlain, false, kNewListDelimiterBits, {});
  return Status::ok();
}

// For a journal list the text becomes the full name, with no abbreviations. When the term is there
// already, `row` is still filled in along with the error, so the caller can show the existing
// entry.
Status TermListOps::addTerm(const TermListInfo& list, std::wstring_view text, std::int64_t* row) {
  if (list.kind == Store::TermKind::kJournals) {
    JournalForms forms;
    forms[0] = std::wstring(text);
    return addJournal(list, forms, row);
  }
  if (!isValidTerm(text)) return notATermStatus();
  const std::string utf8 = Store::TextCodec::toUtf8(text);
  // The lookup and the insert share one write. addFromRecord() also gets here from within a write
  // of its caller, so these writes nest.
  return lib_.write([&]() -> Status {
    TermEntry existing;
    Status found = table_.findText(list.id, utf8, existing);
    if (found) {
      if (row) (void)table_.rowOf(list.id, existing.fold, existing.text, *row);
      return Status::error(HVServices::kErrTermExists, "The list holds the term already.");
    }
    // Only "not found" may lead on to the insert; after another error it is unknown whether the
    // list holds the term.
    if (found.code() != HVServices::kErrNoProperty) return found;
    TermEntry entry;
    entry.text = utf8;
    entry.fold = foldKey(text);
    Status status = table_.insert(list.id, entry);
    if (status && row) status = table_.rowOf(list.id, entry.fold, entry.text, *row);
    return status;
  });
}

bool TermListOps::canAddJournal(const JournalForms& forms) {
  return isValidTerm(forms[0]) && validJournalAbbreviations(forms);
}

Status TermListOps::addJournal(const TermListInfo& list, const JournalForms& forms,
                               std::int64_t* row) {
  if (!canAddJournal(forms)) return notATermStatus();
  std::int64_t added = 0;
  return addJournalEntry(list, forms, false, added, row);
}

// Finds the entry by its full name alone. Without `merge` a name already held is an error; with
// it, the call succeeds and fills in what the entry lacks. `added` counts new entries, not those
// that gained an abbreviation.
Status TermListOps::addJournalEntry(const TermListInfo& list, const JournalForms& forms, bool merge,
                                    std::int64_t& added, std::int64_t* row) {
  const std::string full = Store::TextCodec::toUtf8(forms[0]);
  return lib_.write([&]() -> Status {
    TermEntry entry;
    Status found = table_.findText(list.id, full, entry);
    if (found) {
      if (row) (void)table_.rowOf(list.id, entry.fold, entry.text, *row);
      if (!merge)
        return Status::error(HVServices::kErrTermExists, "The list holds the journal already.");
      // Abbreviations the entry lacks come from the record; none is replaced.
      bool changed = false;
      // Entry abbreviations run from 0 to 2, while forms hold the full name at 0 and abbreviations
      // from 1, hence i + 1. An entry with "J. Chem." and two gaps, given "J Chem" and "JC", keeps
      // "J. Chem." and gains "JC" as its second.
      for (std::size_t i = 0; i < 3; ++i) {
        if (entry.abbreviations[i].empty() && !forms[i + 1].empty()) {
          entry.abbreviations[i] = Store::TextCodec::toUtf8(forms[i + 1]);
          changed = true;
        }
      }
      // An entry that gained nothing is not written.
      return changed ? table_.setAbbreviations(list.id, entry) : Status::ok();
    }
    if (found.code() != HVServices::kErrNoProperty) return found;
    entry = TermEntry{};
    entry.text = full;
    for (std::size_t i = 0; i < 3; ++i)
      entry.abbreviations[i] = Store::TextCodec::toUtf8(forms[i + 1]);
    entry.fold = foldKey(forms[0]);
    Status status = table_.insert(list.id, entry);
    if (!status) return status;
    ++added;
    return row ? table_.rowOf(list.id, entry.fold, entry.text, *row) : Status::ok();
  });
}

// Looks the term up by its text, not its fold; a failed lookup, such as for a term not in the
// list, is returned as it came.
Status TermListOps::deleteTerm(const TermListInfo& list, std::wstring_view text) {
  return lib_.write([&]() -> Status {
    TermEntry entry;
    Status status = table_.findText(list.id, Store::TextCodec::toUtf8(text), entry);
    if (!status) return status;
    return table_.removeTerms(list.id, {entry.id});
  });
}

Status TermListOps::deleteJournal(const TermListInfo& list, const JournalForms& forms) {
  return lib_.write([&]() -> Status {
    TermEntry entry;
    Status status = table_.findText(list.id, Store::TextCodec::toUtf8(forms[0]), entry);
    if (!status) return status;
    // All three must be equal, empty ones included: the caller names a whole entry, and one with
    // the same full name but different abbreviations stays.
    for (std::size_t i = 0; i < 3; ++i)
      if (entry.abbreviations[i] != Store::TextCodec::toUtf8(forms[i + 1]))
        return Status::error(HVServices::kErrNoProperty,
                             "The list holds the journal with other abbreviations.");
    return table_.removeTerms(list.id, {entry.id});
  });
}

// For a journal list the position in `fields` gives the role: first the full names, then up to
// three abbreviation fields. For other lists each field is split and its terms added one by one.
// `added` is raised, not reset, so a caller can total several records. `known`, when given, must
// hold the texts of the whole list, since a text missing from it is inserted without a lookup;
// journal lists do not use it.
Status TermListOps::addFromRecord(const TermListInfo& list,
                                  const std::vector<Store::FieldId>& fields,
                                  const Store::RecordData& record, std::int64_t& added,
                                  std::unordered_set<std::string>* known) {
  if (list.kind == Store::TermKind::kJournals) {
    if (fields.empty()) return Status::ok();
    const std::vector<std::wstring> names = fieldTermLines(record, fields[0]);
    std::array<std::vector<std::wstring>, 3> abbreviations;
    for (std::size_t i = 1; i < fields.size() && i < 4; ++i)
      abbreviations[i - 1] = fieldTermLines(record, fields[i]);
    // Line n of each abbreviation field belongs to line n of the names. With two names and a
    // single line of abbreviations, the second journal is added without one.
    for (std::size_t line = 0; line < names.size(); ++line) {
      JournalForms forms;
      forms[0] = names[line];
      for (std::size_t i = 0; i < 3; ++i)
        if (line < abbreviations[i].size()) forms[i + 1] = abbreviations[i][line];
      // An entry that is not valid is passed over, so one bad line does not stop the rest of the
      // record.
      if (!canAddJournal(forms)) continue;
      Status status = addJournalEntry(list, forms, true, added, nullptr);
      if (!status) return status;
    }
    return Status::ok();
  }
  Splitting splitting;
  Status status = splittingOf(list, splitting);
  if (!status) return status;
  for (Store::FieldId field : fields) {
    const Store::StyledText* value = record.field(field);
    if (!value) continue;
    const std::wstring& text = value->text();
    for (const TermSpan& span : splitTerms(text, splitting)) {
      const std::wstring_view term = std::wstring_view(text).substr(span.start, span.length);
      if (!isValidTerm(term)) continue;
      if (known) {
        TermEntry entry;
        entry.text = Store::TextCodec::toUtf8(term);
        if (known->count(entry.text)) continue;
        entry.fold = foldKey(term);
        status = table_.insert(list.id, entry);
        if (!status) return status;
        // The text joins the set only after the insert went well, and is moved only once the entry
        // is no longer needed. Later records with the same term then skip it.
        known->insert(std::move(entry.text));
        ++added;
        continue;
      }
      status = addTerm(list, term, nullptr);
      // A term already in the list is the usual case here, not a failure; other errors end the
      // run.
      if (status)
        ++added;
      else if (status.code() != HVServices::kErrTermExists)
        return status;
    }
  }
  return Status::ok();
}

// Counts in a local and hands the total over only when the whole write succeeds, so after an error
// or a cancel `added` is 0.
Status TermListOps::addFromRecords(const TermListInfo& list,
                                   const std::vector<Store::FieldId>& fields,
                                   const std::vector<Store::RecNo>& recnos, std::int64_t& added,
                                   const ProgressFn& progress) {
  added = 0;
  std::int64_t count = 0;
  Status status = lib_.write([&]() -> Status {
    // The list's texts, read once: most terms of many records are already there.
    std::unordered_set<std::string> known;
    // Stays null for journals: a name already held may still need abbreviations filled in, so
    // addJournalEntry() has to look up its entry.
    std::unordered_set<std::string>* fast = nullptr;
    if (list.kind != Store::TermKind::kJournals) {
      std::vector<TermEntry> entries;
      Status read = table_.entries(list.id, entries);
      if (!read) return read;
      for (TermEntry& e : entries)
        known.insert(std::move(e.text));
      fast = &known;
    }
    // The chosen fields of a batch of records in one statement; a batch that cannot be
    // read so (a record gone meanwhile) is read record by record, skipping the gone.
    std::vector<Store::FieldId> wanted;
    // Zeros are left out of the read alone. `fields` goes on to addFromRecord() whole, because
    // dropping one there would shift a journal's abbreviations into the wrong column.
    for (Store::FieldId f : fields)
      if (f != 0) wanted.push_back(f);
    constexpr std::size_t kBatch = 500;
    // For 1200 records the batches are 500, 500 and 200, with progress reported at 0, 500 and
    // 1000. Cancelling is possible at those points only.
    for (std::size_t start = 0; start < recnos.size(); start += kBatch) {
      if (progress && !progress(start, recnos.size()))
        return Status::error(HVServices::kErrCancelled, "");
      const std::vector<Store::RecNo> part(
          recnos.begin() + static_cast<std::ptrdiff_t>(start),
          recnos.begin() + static_cast<std::ptrdiff_t>(std::min(recnos.size(), start + kBatch)));
      std::vector<Store::RecordData> records;
      if (!lib_.records().readAhead(part, wanted, records)) {
        // Whatever the failed batch read left is dropped, or those records would be gone through
        // twice.
        records.clear();
        for (Store::RecNo recno : part) {
          Store::RecordData record;
          Status read = lib_.records().read(recno, record);
          if (read.code() == HVServices::kErrNoProperty) continue;
          if (!read) return read;
          records.push_back(std::move(record));
        }
      }
      for (const Store::RecordData& record : records) {
        Status one = addFromRecord(list, fields, record, count, fast);
        if (!one) return one;
      }
    }
    return Status::ok();
  });
  if (status) added = count;
  return status;
}

// Passes no set of known texts, so each term is looked up by itself; for one record that spares
// reading every list in full. A failure in one list ends the work on the lists after it.
Status TermListOps::addFromRecordToAllLists(const Store::RecordData& record, std::int64_t& added) {
  std::vector<TermListInfo> lists;
  Status status = table_.lists(lists);
  if (!status) return status;
  return lib_.write([&]() -> Status {
    for (const TermListInfo& list : lists) {
      std::vector<Store::FieldId> fields;
      Status s = table_.linkedFields(list.id, fields);
      if (s) s = addFromRecord(list, fields, record, added);
      if (!s) return s;
    }
    return Status::ok();
  });
}

// Reads and splits the whole file before the write begins. Lines that hold no valid term are
// skipped without an error, and `added` is 0 unless all the rest went in.
Status TermListOps::importFile(const TermListInfo& list, const std::filesystem::path& path,
                               std::int64_t& added, const ProgressFn& progress) {
  added = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Status::error(HVServices::kErrFileAccessDenied,
                         "The file " + Store::quotedName(path) + " cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A UTF-8 byte order mark would otherwise become part of the first term.
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  const std::wstring text = Store::TextCodec::toWide(Store::TextCodec::toUtf8FromCaller(bytes));
  std::vector<std::wstring> lines;
  std::wstring line;
  for (wchar_t c : text) {
    // Either character ends a line, and empty lines are dropped, so the "\r\n" pair does not yield
    // an extra one.
    if (c == L'\n' || c == L'\r') {
      if (!line.empty()) lines.push_back(std::move(line));
      // The string may just have been moved from, so it is cleared to a known state before the
      // next line gathers in it.
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  std::int64_t count = 0;
  Status status = lib_.write([&]() -> Status {
    // The list's texts, read once, so that each line costs no search of the list.
    std::unordered_set<std::string> known;
    // For journals the set stays empty and unused, as each line goes through addJournalEntry()
    // with merging on.
    if (list.kind != Store::TermKind::kJournals) {
      std::vector<TermEntry> entries;
      Status read = table_.entries(list.id, entries);
      if (!read) return read;
      for (TermEntry& e : entries)
        known.insert(std::move(e.text));
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Reported at every hundredth line, beginning with 0, so a file of 250 lines calls it at 0,
      // 100 and 200.
      if (progress && i % 100 == 0 && !progress(i, lines.size()))
        return Status::error(HVServices::kErrCancelled, "");
      Status s;
      if (list.kind == Store::TermKind::kJournals) {
        JournalForms forms;
        std::size_t part = 0;
        // The first three colons separate the forms and later ones stay in the last, which keeps
        // `part` within the four places. "Nature:Nat.:Nat:N:x" gives "Nature", "Nat.", "Nat" and
        // "N:x".
        for (wchar_t c : lines[i]) {
          if (c == L':' && part < 3)
            ++part;
          else
            forms[part] += c;
        }
        for (auto& f : forms)
          f = trimmedTerm(f);
        if (!canAddJournal(forms)) continue;
        s = addJournalEntry(list, forms, true, count, nullptr);
      } else {
        const std::wstring term = trimmedTerm(lines[i]);
        if (!isValidTerm(term)) continue;
        TermEntry entry;
        entry.text = Store::TextCodec::toUtf8(term);
        if (known.count(entry.text)) continue;
        entry.fold = foldKey(term);
        s = table_.insert(list.id, entry);
        if (s) {
          ++count;
          // Also catches a term that the file itself repeats further down.
          known.insert(std::move(entry.text));
        }
      }
      if (!s) return s;
    }
    return Status::ok();
  });
  if (status) added = count;
  return status;
}

// The text is built in full before a file is opened, so a cancel leaves the disk as it was. A
// journal line has its three colons even where abbreviations are empty, as in "Nature:Nat.::", so
// importFile() puts each back in its column.
Status TermListOps::exportFile(const TermListInfo& list, const std::filesystem::path& path,
                               const ProgressFn& progress) {
  std::vector<TermEntry> entries;
  Status status = table_.entries(list.id, entries);
  if (!status) return status;
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (progress && i % 100 == 0 && !progress(i, entries.size()))
      return Status::error(HVServices::kErrCancelled, "");
    out += entries[i].text;
    if (list.kind == Store::TermKind::kJournals)
      for (const std::string& a : entries[i].abbreviations)
        out += ":" + a;
    out += '\n';
  }
  // Written beside the target and moved over it, so a failed write leaves
  // any earlier file whole.
  std::filesystem::path temp = path;
  temp += ".part";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    // Flushing here brings out an error that buffered output would hide until the stream closes.
    // The enclosing block then closes the file before it is renamed.
    if (!file || !file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush())
      return Status::error(HVServices::kErrFileAccessDenied,
                           "The file " + Store::quotedName(path) + " cannot be written.");
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // The result of the removal is not looked at: the rename has failed already, and that is what
    // the caller is told.
    std::filesystem::remove(temp, ec);
    return Status::error(HVServices::kErrFileAccessDenied,
                         "The file " + Store::quotedName(path) + " cannot be written.");
  }
  return Status::ok();
}

}  // namespace OZ::Terms
