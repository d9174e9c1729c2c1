#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermList.h"
#include "Refloom/ITermLists.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/Range.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class LibraryDocument;
class OZCustomNSTableView;
class TermSRC;

namespace pf {
class NibRegistry;
class Pasteboard;
}  // namespace pf

// The text a reference field receives from the Terms tab and the range selected once it is
// in place (the terms, without the carriage returns added around them).
struct FormattedTerms {
  std::optional<pf::String> text;
  std::uint64_t location = 0;
  std::uint64_t length = 0;
};

// The term lists window: a library popup, a Lists tab with the lists of the chosen library
// and the delimiters of the selected one, and a Terms tab with the entries of that list.
// Run application-modal; every list command, a switch of tab, list or library and Close
// first store the delimiters of the shown list. Writes are refused in a read-only library,
// in the buttons and in the table's keys and edit commands alike.
class OZTermListDialogController : public pf::WindowController, public pf::TableViewDataSource {
 public:
  static constexpr const char* kNibName = "TermListsDialog";
  static constexpr long kTermsTab = 0;
  static constexpr long kListsTab = 1;
  // A library holds at most this many lists made here: Create is refused past it.
  static constexpr std::int64_t kMaxLists = 31;
  // Deleting more rows than this shows the progress window.
  static constexpr std::size_t kDeleteProgressRows = 500;
  // Copying a span of more rows than this shows the progress window.
  static constexpr std::int64_t kCopyProgressRows = 100;
  // A reference field holds fewer UTF-16 units than this.
  static constexpr std::size_t kFieldLimit = 0x10000;
  // Keys typed within this many seconds search together.
  static constexpr double kTypeAheadSeconds = 0.75;
  // A new list's delimiters: semicolon and backslash.
  static constexpr std::int32_t kNewListDelimiters = 0x02 | 0x08;

  // The delimiter bits, in the order of the check boxes.
  static constexpr std::int32_t kDelimiterBits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

  OZTermListDialogController();
  ~OZTermListDialogController() override;

  // Opens the window on a list of the key library (or the first), with the field that
  // receives inserted terms (may be null), on a tab, and runs it until closed. False when
  // the window cannot be loaded (logged).
  static bool run(std::int32_t listIndex, TermSRC* refView, std::int32_t tab);

  void loadPopups();
  void initDialog_refView_panel(std::int64_t listIndex, TermSRC* refView, std::int32_t tab);
  pf::Window* termListWindow() { return window(); }
  bool isReadOnly() const { return m_isReadOnly; }
  // The help topic of the tab shown.
  std::string secretIdentity() const;

  // --- the Lists tab (the actions answer nothing; an engine failure ends the command)
  void onChangeDbSelection(pf::Object* sender);
  void onCreateList(pf::Object* sender);
  void onRenameList(pf::Object* sender);
  void onDeleteList(pf::Object* sender);
  void onUpdateList(pf::Object* sender);
  void onLinkLists(pf::Object* sender);
  void onImportList(pf::Object* sender);
  void onExportList(pf::Object* sender);
  void onChangeCustomDelimState(pf::Object* sender);
  void onClose(pf::Object* sender);
  void onTabChosen(pf::Object* sender);
  void tabView_didSelectTabViewItem(long index);
  void onChangeSelection(pf::TableView& table);

  void setTermListsArray();
  void buildTermListsArray();
  void initTermsList();
  [[nodiscard]] bool setDelimiters();
  void setListViewControls();
  void saveChangesToLibrary();
  bool isNewList() const { return !m_termListName.empty(); }
  bool isValidTermList() const { return m_pTermList || isNewList(); }

  // --- the Terms tab
  void onNewTerm(pf::Object* sender);
  void onEditTerm(pf::Object* sender);
  void onDeleteTerm(pf::Object* sender);
  void onInsertTerm(pf::Object* sender);
  void updateHeaderView();
  // A column named by its place, as wide as 10 points a character of its header.
  static void addColumn_header(pf::TableView& table, const pf::String& header);
  void updateTermListItemCount(std::uint64_t count);
  void setTermViewControls(bool enable);
  void updateTableView();
  void notifyTableViewRowCountChanged() { updateTableView(); }
  pf::String getTermsData_column(std::uint64_t row, std::int32_t column);
  FormattedTerms formatTerms(const pf::String& terms) const;
  // Shapes terms for a field's text and selection (the rule of formatTerms).
  static FormattedTerms formatTerms_field(const pf::String& terms,
                                          const std::optional<pf::String>& field, pf::Range sel);

  // --- keys, pasteboard, import and export of the terms table
  void scrollToMatch(const pf::String& typed);
  void copyTermsToPasteboard();
  std::optional<std::vector<pf::String>> getPasteboardTermArray(pf::Pasteboard& pasteboard);
  bool insertTermsFromPasteboard(pf::Pasteboard& pasteboard);
  // The entries of the terms table as this program copies them beside their text: a
  // dictionary of "journal" (the list's kind) and "entries" (each an array of its texts,
  // one for a term, four for a journal).
  static constexpr const char* kTermsPasteboardType = "application/x-refloom-terms";

  // --- table data source
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  // --- state, for the window's own checks
  Refloom::ITermLists* termLists() const { return m_pTermsList.get(); }
  Refloom::ITermList* shownList() const { return m_pTermList.get(); }
  std::int64_t selectedList() const { return m_selTermList; }
  std::int64_t selectedTerm() const { return m_selTerm; }
  const std::vector<pf::String>& termListNames() const { return m_termListNames; }
  LibraryDocument* chosenLibrary() const;
  long selectedTab() const;

  // Outlets.
  pf::Weak<pf::PopUpButton> m_dbNames;
  pf::Weak<pf::SegmentedControl> m_tabBar;
  pf::Weak<pf::TabView> m_TabView;
  pf::Weak<pf::TableView> m_listsTableView;
  pf::Weak<OZCustomNSTableView> m_termsTableView;
  pf::Weak<pf::TextField> displayCountOfTerms;
  pf::Weak<pf::Button> m_CommaCheck, m_SemiColonCheck, m_ForwardSlashCheck, m_BackSlashCheck,
      m_HyphenCheck, m_PeriodCheck, m_CustomCheck;
  pf::Weak<pf::TextField> m_sCustomDelimField;
  pf::Weak<pf::Button> m_CreateListButton, m_RenameListButton, m_DeleteListButton,
      m_UpdateListButton, m_ImportListButton, m_ExportListButton, m_LinkListButton;
  pf::Weak<pf::Button> m_NewTermButton, m_EditTermButton, m_DeleteTermButton, m_InsertTermButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  // The six character boxes, in the order of kDelimiterBits.
  std::vector<pf::Button*> delimiterBoxes() const;
  pf::String shownListName() const;
  // Runs a command; an engine failure FailOnError has already reported ends it there.
  template <class F>
  void command(F&& f);
  void updateListFromRecords(LibraryDocument* document, const std::vector<std::int32_t>& fields,
                             bool selectedOnly);
  bool writable() const { return !m_isReadOnly; }
  // The entries to paste into a list of that kind, each as its parts; nothing when the
  // pasteboard holds no text (told).
  std::optional<std::vector<std::vector<std::u16string>>> pasteboardEntries(
      pf::Pasteboard& pasteboard, bool journal);

  Ovalith::CBasePtr<Refloom::ITermLists> m_pTermsList;
  Ovalith::CBasePtr<Refloom::ITermList> m_pTermList;
  std::int64_t m_curDBSelection = 0;
  std::int64_t m_selTermList = 0;
  std::int64_t m_selTerm = 0;
  TermSRC* m_pRefView = nullptr;
  bool m_isReadOnly = true;
  bool m_bJournalList = false;
  bool m_bAuthorList = false;
  std::int32_t m_delimBits = 0;
  std::vector<pf::String> m_termListNames;
  std::wstring m_termListName;
  std::wstring m_customDelim;
  pf::Ref<pf::NotificationObservation> m_selectionObserver;
};

template <class F>
void OZTermListDialogController::command(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (short) {
    // FailOnError has queued the engine's alert; the command ends at the failed call.
  }
}
