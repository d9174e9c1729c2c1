// The Terms tab of the term lists window: its columns and count line, the entry commands,
// insertion into the reference field, and the table's type-ahead and pasteboard exchange.
#include <algorithm>
#include <cstdlib>

#include "HVServices/IWideString.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "app/library/Window/TermLists/OZCustomNSTableView.h"
#include "app/library/Window/TermLists/OZEditJournalController.h"
#include "app/library/Window/TermLists/OZNewTermController.h"
#include "app/library/Window/TermLists/OZTermListDialogController.h"
#include "app/preferences/Window/OZProgressWindowController.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/Application.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/TableHeaderView.h"

namespace {

using Common::localized;

// Stands between two terms in the reference field. onInsertTerm joins the chosen terms with it,
// and formatTerms_field looks for it at both edges of the field's selection.
constexpr char16_t kTermSeparator = u'\r';
// An estimate by length, not a measurement of the drawn text: a header of 12 characters gives a
// column 120 points wide.
constexpr double kPointsPerHeaderChar = 10;

// A null string and a text that cannot be converted both come back as an empty string, so
// copyTermsToPasteboard can use the result without a check of its own.
pf::String termsTabText(HVServices::IWideString* wide) {
  return wide ? pf::String::fromWide(wide->c_str()).value_or(pf::String()) : pf::String();
}

// The lines of pasted text: a carriage return before a line feed, and empty lines, are
// dropped, so a text copied from another program pastes only its terms.
std::vector<pf::String> termsTabLines(const std::u16string& text) {
  std::vector<pf::String> lines;
  std::size_t start = 0;
  // The bound includes text.size(), so the last line is taken even without a line feed after it.
  // Once no line feed is left, start becomes size() + 1 and the loop ends. "a\r\n\nb" gives "a"
  // and "b", and an empty text gives no lines.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    if (!line.empty()) lines.emplace_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Splits at each colon and keeps empty parts, so the later parts hold their places: "A::B" gives
// "A", "" and "B". A line without a colon comes back as one part. The result therefore has at
// least one element, which insertTermsFromPasteboard relies on when it reads parts.front().
std::vector<std::u16string> termsTabParts(const std::u16string& line) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(u':', start);
    parts.push_back(
        line.substr(start, at == std::u16string::npos ? std::u16string::npos : at - start));
    if (at == std::u16string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

// --- columns, count line, buttons

void OZTermListDialogController::addColumn_header(pf::TableView& table, const pf::String& header) {
  // The identifier is the number of columns before this one is added, so the first column added
  // beside a single existing one is named "1". Adding columns in another order changes their
  // identifiers.
  auto column = pf::make<pf::TableColumn>(std::to_string(table.numberOfColumns()),
                                          kPointsPerHeaderChar * double(header.length()));
  column->setTitle(header);
  table.addTableColumn(column);
}

// Switches the table between one column without a header and four columns with one. The presence
// of the header view doubles as the record of the current layout: when it already matches the
// list, the method returns at once, so columns are not added twice and widths the table has now
// are left alone. Without a term list the plain layout applies.
void OZTermListDialogController::updateHeaderView() {
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!table) return;
  if (m_pTermList && m_pTermList->IsJournalList()) {
    if (table->headerView()) return;
    table->setHeaderView(pf::make<pf::TableHeaderView>());
    if (!table->tableColumns().empty())
      table->tableColumns().front()->setTitle(localized("Journal"));
    for (const char* key : {"sAbbrev1", "sAbbrev2", "sAbbrev3"})
      addColumn_header(*table, localized(key));
  } else {
    if (!table->headerView()) return;
    table->setHeaderView(nullptr);
    // Columns go from the back until one is left, because both layouts share the first column and
    // only the abbreviation columns belong to journals.
    while (table->numberOfColumns() > 1)
      table->removeTableColumn(*table->tableColumns().back());
  }
  // The first column takes the room the others leave.
  if (!table->tableColumns().empty()) {
    // Example: in a table 600 points wide, three further columns of 140 leave 600 - 420 = 180 for
    // the first. If they took 520, the 80 left would be raised to the minimum of 120. With a
    // single column the sum is 0 and the first gets the full width.
    double others = 0;
    for (std::size_t i = 1; i < table->tableColumns().size(); ++i)
      others += table->tableColumns()[i]->width();
    table->tableColumns().front()->setWidth(std::max(120.0, table->frame().width() - others));
  }
  table->tile();
}

// The caller supplies the number, and the list decides only the wording. Without a list or a text
// field nothing is written, so the line keeps what it showed before.
void OZTermListDialogController::updateTermListItemCount(std::uint64_t count) {
  pf::TextField* line = displayCountOfTerms.get();
  if (!line || !m_pTermList) return;
  const auto n = static_cast<long long>(count);
  line->setStringValue(
      m_pTermList->IsJournalList()
          ? pf::String::format(localized(" %d Journals in the Journals List."), n)
          : pf::String::format(localized(" %d Terms in the %@ List."), n, shownListName()));
}

// Reads the table's selection at the moment of the call, so it has to be called again after the
// selection changes. Edit and Delete need a selected row. Insert needs a reference view instead
// and stays enabled without a selection, in which case onInsertTerm inserts nothing and just
// closes the window.
void OZTermListDialogController::setTermViewControls(bool enable) {
  OZCustomNSTableView* table = m_termsTableView.get();
  const bool rows = table && table->numberOfSelectedRows() > 0;
  if (pf::Button* b = m_EditTermButton.get()) b->setEnabled(enable && writable() && rows);
  if (pf::Button* b = m_DeleteTermButton.get()) b->setEnabled(enable && writable() && rows);
  if (pf::Button* b = m_InsertTermButton.get()) b->setEnabled(m_pRefView && enable && writable());
}

// Reloads the rows and puts the selection back by row number, not by term. The set is copied
// first, so a reload that changes the table's selection cannot change it. Numbers past the new end
// are dropped: {2, 9} in a table that now has 5 rows becomes {2}.
void OZTermListDialogController::updateTableView() {
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!table) return;
  const std::set<long> selected = table->selectedRowIndexes();
  table->reloadData();
  std::set<long> kept;
  for (long row : selected)
    if (row < table->numberOfRows()) kept.insert(row);
  table->selectRowIndexes_byExtendingSelection(kept, false);
}

// Asks the table's own data method for the cell, so the entry commands work with the same text the
// table shows. A missing table or a column outside the present layout gives an empty string. The
// row is passed on without a check here.
pf::String OZTermListDialogController::getTermsData_column(std::uint64_t row, std::int32_t column) {
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!table || column < 0 || column >= table->numberOfColumns()) return {};
  const pf::Value v = tableView_objectValueForTableColumn_row(
      *table, *table->tableColumns()[static_cast<std::size_t>(column)], static_cast<long>(row));
  return Common::PlatformText(v.stringValue());
}

// --- entry commands

void OZTermListDialogController::onNewTerm(pf::Object*) {
  if (!writable()) return;
  command([&] {
    if (!m_pTermList) initTermsList();
    // Tested again because initTermsList may leave no list, and both dialogs below are given the
    // pointer.
    if (!m_pTermList) return;
    // std::nullopt as the last argument asks for a new entry, where onEditTerm passes the present
    // texts. An empty result means there is no entry to show, and the table and its selection stay
    // as they were.
    const std::optional<std::int64_t> index =
        m_pTermList->IsJournalList()
            ? OZEditJournalController::run(m_pTermList.get(), this, std::nullopt)
            : OZNewTermController::run(m_pTermList.get(), this, std::nullopt);
    if (!index) return;
    OZCustomNSTableView* table = m_termsTableView.get();
    if (!table) return;
    // The old row is deselected while its number still refers to the rows on display. The
    // selection made after the reload extends the present one instead of replacing it, so the old
    // row would otherwise stay selected beside the new entry.
    table->deselectRow(static_cast<long>(m_selTerm));
    table->reloadData();
    m_selTerm = *index;
    table->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTerm)}, true);
    table->scrollRowToVisible(static_cast<long>(m_selTerm));
    setTermViewControls(true);
  });
}

void OZTermListDialogController::onEditTerm(pf::Object*) {
  if (!writable()) return;
  command([&] {
    OZCustomNSTableView* table = m_termsTableView.get();
    if (!table || table->numberOfSelectedRows() == 0) return;
    // With several rows selected, the one nearest the top is edited, since the set is in ascending
    // order. The count test above makes it valid to dereference begin().
    const long row = *table->selectedRowIndexes().begin();
    if (!m_pTermList) initTermsList();
    if (!m_pTermList) return;
    std::optional<std::int64_t> index;
    if (m_pTermList->IsJournalList()) {
      // The full title and the three abbreviations, read from columns 0 to 3 of the journal layout
      // that updateHeaderView sets up. A column that is not there yields an empty text.
      std::array<pf::String, 4> texts;
      for (std::int32_t c = 0; c < 4; ++c)
        texts[static_cast<std::size_t>(c)] =
            getTermsData_column(static_cast<std::uint64_t>(row), c);
      index = OZEditJournalController::run(m_pTermList.get(), this, texts);
    } else {
      index = OZNewTermController::run(m_pTermList.get(), this,
                                       getTermsData_column(static_cast<std::uint64_t>(row), 0));
    }
    if (!index) return;
    // The index can differ from the row that was edited, since a changed text may belong elsewhere
    // in the list. updateTableView first restores the old selection by number, and the call after
    // it replaces that with the entry's present row.
    m_selTerm = *index;
    updateTableView();
    table->selectRowIndexes_byExtendingSelection({static_cast<long>(m_selTerm)}, false);
    table->scrollRowToVisible(static_cast<long>(m_selTerm));
  });
}

void OZTermListDialogController::onDeleteTerm(pf::Object*) {
  if (!writable()) return;
  command([&] {
    if (!m_pTermList) initTermsList();
    OZCustomNSTableView* table = m_termsTableView.get();
    if (!m_pTermList || !table) return;
    // A copy in ascending order and in one block of memory, as DeleteTerms takes a count and a
    // pointer. It also outlives the deletion and the reload, after which rows.front() still
    // decides the new selection.
    const std::vector<std::uint64_t> rows(table->selectedRowIndexes().begin(),
                                          table->selectedRowIndexes().end());
    if (rows.empty()) return;
    pf::Ref<OZProgressWindowController> progress;
    // Only a larger deletion gets a progress window. It is an indeterminate one because
    // DeleteTerms is a single call that reports no steps. If the window cannot be set up, the
    // pointer is cleared and the deletion goes on without it.
    if (rows.size() > kDeleteProgressRows) {
      progress = pf::make<OZProgressWindowController>();
      if (progress->initIndeterminateWithPrompt_makeThreaded(localized("Deleting Terms"), true))
        progress->beginProgress();
      else
        progress = nullptr;
    }
    (void)m_pTermList->DeleteTerms(rows.size(), rows.data());
    if (progress) progress->endProgress();
    const std::int64_t left = m_pTermList->GetTermCount();
    table->reloadData();
    if (left > 0) {
      // Selects the row that moved up into the place of the first deleted one, or the last row if
      // nothing followed. Deleting 3, 4 and 7 of 10 rows leaves 7 and selects row 3; deleting 8
      // and 9 leaves 8 and selects min(8, 7) = 7.
      const long row = static_cast<long>(
          std::min<std::int64_t>(static_cast<std::int64_t>(rows.front()), left - 1));
      table->selectRowIndexes_byExtendingSelection({row}, false);
      m_selTerm = row;
    } else {
      table->deselectAll(nullptr);
      m_selTerm = 0;
    }
    setTermViewControls(left > 0);
    updateTableView();
  });
}

FormattedTerms OZTermListDialogController::formatTerms_field(const pf::String& terms,
                                                             const std::optional<pf::String>& field,
                                                             pf::Range sel) {
  // The location and length cover the terms alone, without the separators added around them. Take
  // the field "A\rB", a caret at 1 and the term "X": the "A" before the caret calls for a
  // separator in front, and the one already at 1 serves behind. The text becomes "\rX", the
  // location 2 and the length 1, which is where X stands in "A\rX\rB".
  FormattedTerms out;
  // Leaves out.text unset, which onInsertTerm takes as a sign to insert nothing.
  if (!field || sel.location == pf::Range::NotFound) return out;
  const std::u16string& f = field->units();
  std::u16string text = terms.units();
  const std::size_t k = text.size();
  std::size_t start = sel.location;
  // At the start of the field nothing precedes the terms, so no separator is needed there. The
  // bounds are tested first because the next condition reads the character before the selection.
  if (sel.location > 0 && sel.location <= f.size() && f[sel.location - 1] != kTermSeparator) {
    text.insert(text.begin(), kTermSeparator);
    start = sel.location + 1;
  }
  // sel.end() is the first character after the selection. At the end of the field there is none,
  // and no separator is added.
  if (sel.end() < f.size() && f[sel.end()] != kTermSeparator) text.push_back(kTermSeparator);
  out.text = pf::String(std::move(text));
  out.location = start;
  out.length = k;
  return out;
}

FormattedTerms OZTermListDialogController::formatTerms(const pf::String& terms) const {
  if (!m_pRefView) return {};
  return formatTerms_field(terms, m_pRefView->termListFieldString(),
                           m_pRefView->termListFieldSelectedRange());
}

void OZTermListDialogController::onInsertTerm(pf::Object*) {
  // Without a reference view the command does nothing at all, and the window stays open.
  if (!m_pRefView) return;
  command([&] {
    OZCustomNSTableView* table = m_termsTableView.get();
    // The field's own text is replaced by the selection: it does not count against room.
    const std::size_t length = m_pRefView->termListFieldLength() -
                               std::min(m_pRefView->termListFieldLength(),
                                        m_pRefView->termListFieldSelectedRange().length);
    // Collects the terms in row order. The room already used, computed above, is the field's
    // length less its selection; the std::min there keeps that unsigned subtraction from wrapping
    // below zero.
    std::u16string text;
    if (table && writable()) {
      for (long row : table->selectedRowIndexes()) {
        const std::u16string term = getTermsData_column(static_cast<std::uint64_t>(row), 0).units();
        // Each term after the first costs one more character for its separator. If the limit were
        // 100, with 60 characters staying in the field and 30 collected, a term of 9 would give 30
        // + 10 + 60 = 100 and be refused, since the total has to stay below the limit.
        const std::size_t added = term.size() + (text.empty() ? 0 : 1);
        // The term that would take the field past its limit stays out.
        if (text.size() + added + length >= kFieldLimit) {
          (void)OZBasicAlert(localized("Refloom"), localized("tooMuchtextInField"), std::nullopt,
                             std::nullopt, std::nullopt);
          // Later rows are not tried, even if a shorter term would fit. The terms collected so far
          // are still inserted below.
          break;
        }
        if (!text.empty()) text.push_back(kTermSeparator);
        text += term;
      }
    }
    if (!text.empty()) {
      const FormattedTerms shaped = formatTerms(pf::String(text));
      if (shaped.text)
        m_pRefView->insertTerms_selectedRange(*shaped.text,
                                              pf::Range{static_cast<std::size_t>(shaped.location),
                                                        static_cast<std::size_t>(shaped.length)});
    }
  });
  // Closes the window whether or not anything was inserted, also after the alert about the limit.
  onClose(nullptr);
}

// --- type-ahead and the pasteboard

void OZTermListDialogController::scrollToMatch(const pf::String& typed) {
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!m_pTermList || !table) return;
  // A failed search, a row of -1 and a row past the end all leave the selection untouched. The
  // exact flag that insertTermsFromPasteboard asks for is not requested here, so a match that is
  // not exact is accepted too.
  std::int64_t row = -1;
  const std::wstring text = Common::WideText(typed);
  if (m_pTermList->FindTerm(text.c_str(), &row, nullptr, nullptr, nullptr) != 0 || row == -1 ||
      row >= m_pTermList->GetTermCount())
    return;
  // Done first because the next call extends the selection. m_selTerm is then read back from the
  // table, so it holds the row the table really selected.
  table->deselectRow(static_cast<long>(m_selTerm));
  table->selectRowIndexes_byExtendingSelection({static_cast<long>(row)}, true);
  m_selTerm = table->selectedRow();
  table->scrollRowToVisible(static_cast<long>(m_selTerm));
  setTermViewControls(m_pTermList->GetTermCount() > 0);
}

void OZTermListDialogController::copyTermsToPasteboard() {
  if (!m_pTermList) initTermsList();
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!m_pTermList || !table || table->numberOfSelectedRows() == 0) return;
  // Exactly the selected rows: a Cut deletes those, so only those may leave.
  const std::set<long>& rows = table->selectedRowIndexes();
  const long first = *rows.begin(), last = *rows.rbegin();
  // Stays null for a short range of rows, or when the window cannot be set up. Each later use
  // tests it, so the copy runs the same way without a progress window.
  pf::Ref<OZProgressWindowController> progress;
  if (first + kCopyProgressRows < last) {
    progress = pf::make<OZProgressWindowController>();
    if (progress->initWithPrompt_min_max(localized("Copying Terms"), 0,
                                         static_cast<std::int32_t>(last)))
      progress->beginProgress();
    else
      progress = nullptr;
  }
  const bool journal = m_pTermList->IsJournalList();
  std::u16string text;
  // The same entries whole, for a paste into a list of this program: a journal name may
  // hold a colon, which the text's lines cannot tell from the one between its parts.
  pf::Value::Array entries;
  bool cancelled = false;
  std::int32_t done = 0;
  for (long row : rows) {
    if (!text.empty()) text.push_back(u'\n');
    if (journal) {
      std::array<pf::String, 4> parts;
      for (std::int32_t c = 0; c < 4; ++c) {
        // Declared inside the loop, so each call starts with an empty pointer. A part that cannot
        // be read stays an empty string, and the entry still has its four places.
        Ovalith::CBasePtr<HVServices::IWideString> part;
        if (m_pTermList->GetJournalTerm(row, c, part.Out()) == 0)
          parts[static_cast<std::size_t>(c)] = termsTabText(part.get());
      }
      text += pf::String::format(pf::String(u"%@:%@:%@:%@"), parts[0], parts[1], parts[2], parts[3])
                  .units();
      // Four separate strings, so the name "Cell: A" comes back as one part, whereas its text line
      // would be split into five.
      pf::Value::Array entry;
      for (const pf::String& part : parts)
        entry.emplace_back(part.displayUtf8());
      entries.emplace_back(std::move(entry));
    } else {
      Ovalith::CBasePtr<HVServices::IWideString> term;
      pf::String line;
      if (m_pTermList->GetTerm(row, term.Out()) == 0) line = termsTabText(term.get());
      text += line.units();
      // An array even for a single text, so pasteboardEntries can read term and journal entries
      // with the same loop.
      entries.emplace_back(pf::Value::Array{pf::Value(line.displayUtf8())});
    }
    if (progress && !progress->updateProgress(++done)) {
      cancelled = true;
      break;
    }
  }
  if (progress) progress->endProgress();
  // Returns before the pasteboard is touched, so a cancelled copy leaves its former contents in
  // place.
  if (cancelled) return;
  // The types are declared before the data for each is set. Lists of this program read the entries
  // under the first type, and other programs can take the plain text.
  pf::Ref<pf::Pasteboard> board = pf::Pasteboard::general();
  (void)board->declareTypes({kTermsPasteboardType, pf::Pasteboard::kStringType}, this);
  (void)board->setPropertyList(
      pf::Value::dictionary({{"journal", pf::Value(journal)}, {"entries", pf::Value(entries)}}),
      kTermsPasteboardType);
  (void)board->setString(pf::String(text).displayUtf8(), pf::Pasteboard::kStringType);
}

std::optional<std::vector<pf::String>> OZTermListDialogController::getPasteboardTermArray(
    pf::Pasteboard& pasteboard) {
  // Two results have to be told apart: std::nullopt means the pasteboard holds no string and the
  // user has been told so, while an empty vector means there was a string without a single
  // non-empty line.
  std::optional<std::string> text;
  if (pasteboard.hasType(pf::Pasteboard::kStringType))
    text = pasteboard.stringForType(pf::Pasteboard::kStringType);
  if (!text) {
    (void)OZBasicAlert(localized("Refloom"), localized("Pasteboard does not contain a string."),
                       localized("OK"), std::nullopt, std::nullopt);
    return std::nullopt;
  }
  return termsTabLines(Common::PlatformText(*text).units());
}

std::optional<std::vector<std::vector<std::u16string>>>
OZTermListDialogController::pasteboardEntries(pf::Pasteboard& pasteboard, bool journal) {
  // Entries copied from a list of the same kind come whole; any other text by its lines.
  if (pasteboard.hasType(kTermsPasteboardType))
    if (const std::optional<pf::Value> list = pasteboard.propertyListForType(kTermsPasteboardType);
        list && list->isDictionary()) {
      const pf::Value::Dictionary& d = list->dictionaryValue();
      const auto kind = d.find("journal");
      const auto items = d.find("entries");
      // Entries of the other kind are passed over, and the plain text is used instead. Four
      // journal parts pasted into a term list thus become one term per line, colons included.
      if (kind != d.end() && kind->second.boolValue() == journal && items != d.end() &&
          items->second.isArray()) {
        std::vector<std::vector<std::u16string>> out;
        for (const pf::Value& item : items->second.arrayValue()) {
          std::vector<std::u16string> parts;
          for (const pf::Value& part : item.arrayValue())
            parts.push_back(Common::PlatformText(part.stringValue()).units());
          // A term entry with an empty text is dropped, just as termsTabLines drops empty lines. A
          // journal entry may have an empty title and is kept.
          if (!parts.empty() && (journal || !parts.front().empty()))
            out.push_back(std::move(parts));
        }
        // Returned even when it is empty: once the entries are of the right kind, the text is not
        // consulted.
        return out;
      }
    }
  const std::optional<std::vector<pf::String>> lines = getPasteboardTermArray(pasteboard);
  if (!lines) return std::nullopt;
  // For journals a line such as "Nature:Nat.:Nat:N" becomes four parts. For terms the whole line
  // is one part, so a colon in it is kept.
  std::vector<std::vector<std::u16string>> out;
  for (const pf::String& line : *lines)
    out.push_back(journal ? termsTabParts(line.units())
                          : std::vector<std::u16string>{line.units()});
  return out;
}

// Returns true only if each entry was added, which includes a paste without entries. A failure
// part of the way gives false but does not undo the entries added before it.
bool OZTermListDialogController::insertTermsFromPasteboard(pf::Pasteboard& pasteboard) {
  if (!writable()) return false;
  if (!m_pTermList) initTermsList();
  OZCustomNSTableView* table = m_termsTableView.get();
  if (!m_pTermList || !table) return false;
  const bool journal = m_pTermList->IsJournalList();
  const std::optional<std::vector<std::vector<std::u16string>>> entries =
      pasteboardEntries(pasteboard, journal);
  if (!entries) return false;
  // The old selection is cleared only when there is something to paste, so an empty paste does not
  // clear it at this point.
  if (!entries->empty()) table->deselectAll(nullptr);
  std::set<long> added;
  bool all = true;
  for (const std::vector<std::u16string>& parts : *entries) {
    std::int64_t row = -1;
    HVServices::HVResult code = 0;
    if (journal) {
      // A journal entry names the full title and three abbreviations; a shorter one ends
      // the paste, and the entries added before it stay.
      if (parts.size() < 4) {
        all = false;
        break;
      }
      std::array<std::wstring, 4> w;
      // Exactly the first four parts are used; a line with more colons has its further parts left
      // out.
      for (std::size_t i = 0; i < 4; ++i)
        w[i] = Common::WideText(pf::String(parts[i]));
      code = m_pTermList->AddJournal(w[0].c_str(), w[1].c_str(), w[2].c_str(), w[3].c_str(), &row);
    } else {
      // front() is valid because pasteboardEntries drops entries without parts, and its text path
      // gives at least one part per line.
      code = m_pTermList->AddTerm(Common::WideText(pf::String(parts.front())).c_str(), &row);
    }
    if (code != 0) {
      all = false;
      break;
    }
    // The row reported at the time of adding. A later addition can shift it, so the set serves
    // mainly as a count and as the fallback for the selection below.
    added.insert(static_cast<long>(row));
  }
  table->reloadData();
  // Rows move as entries are added: each added entry is found where it now stands.
  std::set<long> now;
  // Journals are looked up by their full title, which is the first part. Only exact matches count,
  // so a near match does not get selected in place of an added entry.
  for (const std::vector<std::u16string>& parts : *entries) {
    std::int64_t row = -1;
    const std::wstring w = Common::WideText(pf::String(parts.front()));
    bool exact = false;
    if (m_pTermList->FindTerm(w.c_str(), &row, nullptr, nullptr, &exact) == 0 && row >= 0 && exact)
      now.insert(static_cast<long>(row));
    // Stops once as many rows are found as were added, so entries after a failure are not searched
    // for. If the very first entry was refused, the count is 0 and the loop ends after one
    // look-up, which selects that entry if the list already holds it.
    if (now.size() >= added.size()) break;
  }
  // The rows reported while adding are used only if no look-up succeeded. If both sets are empty,
  // nothing is selected.
  table->selectRowIndexes_byExtendingSelection(now.empty() ? added : now, false);
  if (table->selectedRow() >= 0) table->scrollRowToVisible(table->selectedRow());
  setTermViewControls(table->numberOfSelectedRows() > 0);
  return all;
}
