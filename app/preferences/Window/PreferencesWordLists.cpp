// The change case and sorting panels: the engine's word lists, the case list kept as its
// words are written and the two stop lists of sorting, edited in tables and stored on Save.
#include <string>

#include "Ovalith/CBasePtr.h"
#include "app/preferences/Window/ChangeCaseDataSource.h"
#include "app/preferences/Window/IgnoreInAuthorFieldsDataSource.h"
#include "app/preferences/Window/IgnoreInTitleFieldsDataSource.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/Common/TextRule.h"
#include "pf/ui/TextView.h"

namespace {

// The text being typed into a field: its editor's while it is edited.
pf::String TypedText(const pf::Notification& n) {
  // A notification from anything but a text field gives empty text, which leaves the Add button
  // disabled.
  auto* field = dynamic_cast<pf::TextField*>(n.object().objectValue().get());
  if (!field) return pf::String();
  if (pf::TextView* editor = field->currentEditor()) return editor->string();
  return field->stringValue();
}

void EnableWordButton(const pf::Weak<pf::Button>& button, bool on) {
  if (pf::Button* b = button.get()) b->setEnabled(on);
}

// Rows count from 0, so a table of 5 rows gets row 4 selected, replacing the former selection. An
// empty table is left alone.
void SelectLastRow(pf::TableView& table) {
  if (table.numberOfRows() > 0)
    table.selectRowIndexes_byExtendingSelection({table.numberOfRows() - 1}, false);
}

}  // namespace

// Called after a data source has replaced its whole list. It can only turn the Remove button off;
// turning it on is left to the selection and add handlers.
void PreferencesController::reloadWordListTable(pf::TableView* table, pf::Button* remove) {
  if (!table) return;
  table->noteNumberOfRowsChanged();
  table->reloadData();
  if (remove && table->numberOfSelectedRows() == 0) remove->setEnabled(false);
}

// ---- change case

void PreferencesController::setDefaultChangeCasePrefs() {
  // Replaces the list held by the data source; the stored list changes only when
  // saveChangeCasePrefs runs.
  if (ChangeCaseDataSource* source = changeCaseDataSource.get()) source->setDefaultCaseList();
  reloadWordListTable(changeCaseTable.get(), removeCaseButton.get());
}

void PreferencesController::getCurrentChangeCasePrefs() {
  if (ChangeCaseDataSource* source = changeCaseDataSource.get()) source->loadCurrentCaseList();
  reloadWordListTable(changeCaseTable.get(), removeCaseButton.get());
}

// Reports success in every case, also when there is no data source and nothing was saved.
bool PreferencesController::saveChangeCasePrefs() {
  if (ChangeCaseDataSource* source = changeCaseDataSource.get()) source->saveCurrentCaseList();
  return true;
}

// Any text enables the button; unlike the stop lists of sorting, this list is not searched for the
// word first.
void PreferencesController::setChangeCasePanelButtons(const pf::Notification& n) {
  EnableWordButton(addCaseButton, !TypedText(n).empty());
}

void PreferencesController::onChangeCaseAddButton(pf::Object*) {
  pf::TextField* word = newWordTextField.get();
  ChangeCaseDataSource* source = changeCaseDataSource.get();
  pf::TableView* table = changeCaseTable.get();
  // Everything needed is checked before the first change, so the list and the table cannot end up
  // out of step halfway.
  if (!word || !source || !table || word->stringValue().empty()) return;
  source->addNewItem(word->stringValue());
  word->setStringValue(pf::String());
  // The table has to reload before the last row is selected, because SelectLastRow relies on the
  // table's own row count.
  table->reloadData();
  SelectLastRow(*table);
  // The field was just emptied, so there is nothing left to add, while the row selected above can
  // be removed.
  EnableWordButton(addCaseButton, false);
  EnableWordButton(removeCaseButton, true);
}

void PreferencesController::onChangeCaseRemoveButton(pf::Object*) {
  ChangeCaseDataSource* source = changeCaseDataSource.get();
  pf::TableView* table = changeCaseTable.get();
  // The selected row is -1 when there is none.
  if (!source || !table || table->selectedRow() < 0) return;
  // The row has to be used before deselectAll, which would lose it.
  source->removeItemAt(table->selectedRow());
  table->deselectAll();
  table->reloadData();
  SelectLastRow(*table);
  // As long as words remain the last one is selected, so the button can stay on and be pressed
  // again. Removing the only word leaves 0 rows and turns it off.
  EnableWordButton(removeCaseButton, table->numberOfRows() > 0);
}

void PreferencesController::onChangeCaseTableViewSelChanged(pf::Object*) {
  pf::TableView* table = changeCaseTable.get();
  EnableWordButton(removeCaseButton, table && table->numberOfSelectedRows() > 0);
}

// ---- sorting

void PreferencesController::setDefaultSortingPrefs() {
  if (IgnoreInTitleFieldsDataSource* titles = titleDataSource.get()) titles->setDefaultTitleList();
  reloadWordListTable(titleTable.get(), removeTitleButton.get());
  if (IgnoreInAuthorFieldsDataSource* authors = authorDataSource.get())
    authors->setDefaultAuthorList();
  reloadWordListTable(authorTable.get(), removeAuthorButton.get());
}

// Loads both lists and then refreshes their tables, each table only after its own source has
// changed.
void PreferencesController::getCurrentSortingPrefs() {
  if (IgnoreInAuthorFieldsDataSource* authors = authorDataSource.get())
    authors->loadCurrentAuthorList();
  reloadWordListTable(authorTable.get(), removeAuthorButton.get());
  if (IgnoreInTitleFieldsDataSource* titles = titleDataSource.get()) titles->loadCurrentTitleList();
  reloadWordListTable(titleTable.get(), removeTitleButton.get());
}

bool PreferencesController::saveSortingPrefs() {
  IgnoreInAuthorFieldsDataSource* authors = authorDataSource.get();
  IgnoreInTitleFieldsDataSource* titles = titleDataSource.get();
  // The two lists are stored by one call that takes both, so if either source is missing neither
  // list is stored, and the panel still counts as saved.
  if (!authors || !titles) return true;
  // The smart pointers hold both lists until the joint save below, which is given only raw
  // pointers.
  Ovalith::CBasePtr<HVServices::IWideStringList> authorList = authors->saveCurrentAuthorList();
  Ovalith::CBasePtr<HVServices::IWideStringList> titleList = titles->saveCurrentTitleList();
  IgnoreInAuthorFieldsDataSource::saveCurrentSortingList(authorList.get(), titleList.get());
  return true;
}

// The tag of the field picks the list: kUntrackedTag for authors and the next number for titles.
// With any other tag, or without the data source, the word counts as not listed.
bool PreferencesController::doesExist_textField(const pf::String& word, long tag) const {
  const std::vector<pf::String>* words = nullptr;
  if (tag == kUntrackedTag + 1 && titleDataSource.get()) words = &titleDataSource.get()->words();
  if (tag == kUntrackedTag && authorDataSource.get()) words = &authorDataSource.get()->words();
  if (!words) return false;
  for (const pf::String& listed : *words)
    if (listed == word) return true;
  return false;
}

void PreferencesController::setSortPanelAuthorTitleButtons(const pf::Notification& n) {
  auto* field = dynamic_cast<pf::TextField*>(n.object().objectValue().get());
  const long tag = field ? field->tag() : 0;
  const pf::String typed = TypedText(n);
  const bool addable = !typed.empty() && !doesExist_textField(typed, tag);
  // Every tag but that of the titles leads to the author button. A notification without a text
  // field also ends there, and its empty text turns the button off.
  EnableWordButton(tag == kUntrackedTag + 1 ? addTitleButton : addAuthorButton, addable);
}

// One path for both stop lists: the flag chooses field, source, table and buttons together, so
// they have to be switched as a set.
void PreferencesController::addStopWord(bool titles) {
  pf::TextField* word = (titles ? titleTextField : authorTextField).get();
  // The casts give both branches the same pointer type, which the conditional operator needs, and
  // the shared base has the calls used below.
  WordListDataSource* source = titles ? static_cast<WordListDataSource*>(titleDataSource.get())
                                      : static_cast<WordListDataSource*>(authorDataSource.get());
  pf::TableView* table = (titles ? titleTable : authorTable).get();
  if (!word || !source || !table || word->stringValue().empty()) return;
  // The test made while typing is repeated here, so a duplicate is refused even if the button was
  // enabled. The word then stays in the field.
  if (doesExist_textField(word->stringValue(), word->tag())) return;
  source->addNewItem(word->stringValue());
  word->setStringValue(pf::String());
  table->reloadData();
  SelectLastRow(*table);
  EnableWordButton(titles ? addTitleButton : addAuthorButton, false);
  EnableWordButton(titles ? removeTitleButton : removeAuthorButton, true);
}

// Removes one word, in the same order as onChangeCaseRemoveButton: take the row, drop the
// selection, reload, and select the last row that remains.
void PreferencesController::removeStopWord(bool titles) {
  WordListDataSource* source = titles ? static_cast<WordListDataSource*>(titleDataSource.get())
                                      : static_cast<WordListDataSource*>(authorDataSource.get());
  pf::TableView* table = (titles ? titleTable : authorTable).get();
  if (!source || !table || table->selectedRow() < 0) return;
  source->removeItemAt(table->selectedRow());
  table->deselectAll();
  table->reloadData();
  SelectLastRow(*table);
  EnableWordButton(titles ? removeTitleButton : removeAuthorButton, table->numberOfRows() > 0);
}

void PreferencesController::onAuthorStopWordAddButton(pf::Object*) {
  addStopWord(false);
}
void PreferencesController::onTitleStopWordAddButton(pf::Object*) {
  addStopWord(true);
}
void PreferencesController::onAuthorStopWordRemoveButton(pf::Object*) {
  removeStopWord(false);
}
void PreferencesController::onTitleStopWordRemoveButton(pf::Object*) {
  removeStopWord(true);
}

// Runs on a change of selection, so Remove is on only while a row is there for removeStopWord to
// take.
void PreferencesController::onAuthorTableViewSelChanged(pf::Object*) {
  pf::TableView* table = authorTable.get();
  EnableWordButton(removeAuthorButton, table && table->numberOfSelectedRows() > 0);
}

void PreferencesController::onTitleTableViewSelChanged(pf::Object*) {
  pf::TableView* table = titleTable.get();
  EnableWordButton(removeTitleButton, table && table->numberOfSelectedRows() > 0);
}
