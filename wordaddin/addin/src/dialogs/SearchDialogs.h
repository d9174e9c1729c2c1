#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "formats/link/IServer.h"
#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/FormatResult.h"
#include "formats/wt/SearchSpec.h"
#include "mfc/CString.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"
#include "wordaddin/addin/src/commands/CRecentStringList.h"
#include "wordaddin/dialogs/ModalDialog.h"
#include "wordaddin/dialogs/TableSupport.h"

namespace pf {
class Image;
class NibRegistry;
class NotificationObservation;
class PopUpButton;
class ProgressIndicator;
class ScrollView;
class SearchField;
class StackView;
class TextField;
class TextView;
}  // namespace pf

// The add-in's three search dialogs: find and insert citations, resolve a temporary
// citation while formatting, and find figures. They share the search of the active source,
// the recent searches, the result table with its row cache, and the reactions to a library
// change and to the desktop application's shutdown.
namespace CocoaDialogs {

class ImageView;
class RetractionMessageBox;
class SearchDialogController;
class SplitButton;

// Where the recent searches are kept, and how many.
constexpr int kRecentSearchCount = 10;

class CSearchDlg : public CModalDialog {
 public:
  explicit CSearchDlg(const CString& recentKey);
  ~CSearchDlg() override;

  virtual WT::SearchSpec MakeSearchSpec(const CString& text, int cachedOnly) = 0;

  // Searches the search source for the search text; see the dialog's rules for what a
  // search that finds nothing, fails or is refused does.
  void DoSearch(bool userInitiated, bool cachedOnly);
  void InitDefaultSearch();
  void RunDefaultSearch(int fromRecentList);
  void OnChangeRecordList(std::shared_ptr<WT::IRecordSet> set, bool keepSelection = false);
  void OnLibraryDidChange();
  void OnRefloomIsShuttingDown();

  int GetRowCount();
  void ClearCachedRows() { m_cachedRows.Clear(); }
  bool IsCachedRow(int row) const { return m_cachedRows.IsCached(row); }
  const WT::RecordSetRow& GetCachedRow(int row);
  CString GetLibraryName(WT::RecordID id);
  bool GetOneCitation(WT::RecordID id, WT::Citation& citation);
  void GetRetractionInfo(WT::RecordID id, WT::RetractionInfo& info);
  void GetPreview(WT::RecordID id, std::vector<CStyledString>& lines);
  bool GetOneFigure(WT::RecordID id, WT::Figure& figure);
  bool HasValidRecordSet() const { return static_cast<bool>(m_recordSet); }
  WT::IRecordSet* GetRecordSet() const { return m_recordSet.get(); }

  // Starts the controller's progress animation for its life.
  class stProgressAnimation {
   public:
    explicit stProgressAnimation(SearchDialogController* controller);
    ~stProgressAnimation();
    stProgressAnimation(const stProgressAnimation&) = delete;
    stProgressAnimation& operator=(const stProgressAnimation&) = delete;

   private:
    pf::Ref<SearchDialogController> m_controller;
  };

  void SetSearchText(const CString& text) { m_strSearch = text; }

  CString m_strSearch;
  WT::CRecentStringList m_recentSearches;
  bool m_bSearchSharedGroups = false;
  bool m_bLastSearchWasSharedGroups = false;
  std::unique_ptr<WT::IServer> m_activeServer;
  std::unique_ptr<WT::IServer> m_ownedOnlineServer;
  WT::IServer* m_onlineServer = nullptr;
  WT::IServer* m_searchServer = nullptr;

 protected:
  SearchDialogController* Controller() const;

 private:
  RowCache m_cachedRows;
  std::shared_ptr<WT::IRecordSet> m_recordSet;
  bool m_bRefreshBlocked = true;
  pf::Ref<pf::NotificationObservation> m_libraryObserver, m_shutdownObserver;
};

// Finds references and gives the chosen ones back as citations, at most 250 less those the
// group holds already, with the retracted ones among them named.
class CCitationSearchDlg : public CSearchDlg {
 public:
  explicit CCitationSearchDlg(unsigned long citationsInGroup);
  pf::Ref<ModalDialogController> CreateController() override;
  WT::SearchSpec MakeSearchSpec(const CString& text, int cachedOnly) override;
  const std::vector<WT::Citation>& Citations() const { return m_citations; }
  const std::vector<WT::RetractedReference>& RetractedReferences() const {
    return m_retractedReferences;
  }

  std::vector<WT::Citation> m_citations;
  std::vector<WT::RetractedReference> m_retractedReferences;
  unsigned long m_citationsInGroup;
};

// Asks which references a temporary citation means, showing it in its context.
class CResolveUnformattedDlg : public CCitationSearchDlg {
 public:
  explicit CResolveUnformattedDlg(int citationsInGroup);
  pf::Ref<ModalDialogController> CreateController() override;
  // The context's three parts (before, the citation, after, between line feeds): the
  // citation bold.
  CStyledString GetExampleText() const;
  void SetContextText(const CString& text) { m_strContext = text; }

  CString m_strContext;
};

// Finds the figures and tables of references.
class CFigureSearchDlg : public CSearchDlg {
 public:
  CFigureSearchDlg();
  pf::Ref<ModalDialogController> CreateController() override;
  WT::SearchSpec MakeSearchSpec(const CString& text, int cachedOnly) override;
  const std::vector<WT::Figure>& Figures() const { return m_figures; }

  std::vector<WT::Figure> m_figures;
};

class SearchDialogController : public ModalDialogController, public pf::TableViewDataSource {
 public:
  SearchDialogController(std::string nibName, CSearchDlg* data);
  ~SearchDialogController() override;

  void LoadDialogData() override;
  void windowDidLoad() override;
  void InitWindow();
  void InitTableView();
  void OnSearch(pf::Object* sender);
  void OnRecentSearchMenu(pf::Object* sender);
  void OnDoubleClickingTableView(pf::Object* sender);
  // keepSelection: the records chosen before stay chosen where the new list has them.
  void DisplayRecordSet(WT::IRecordSet* set, bool keepSelection = false);
  std::set<long> RowsOfRecords(const std::vector<WT::RecordID>& ids);
  void SortRecordList(WT::IRecordSet& set);
  void UpdateRecentSearches();
  void updateCueBannerStatus();
  void updateRecordCount(long count);
  virtual void updateDialogControls() {}
  void SetResponderToRecordList();
  void SetResponderToSearchField();
  void startProgressAnimation();
  void stopProgressAnimation();
  bool isInsertMenuCommandHidden() const;
  void windowWillClose(const pf::Notification& n);

  // The table's data source and delegate.
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  // The retracted mark before the first column's text of a retracted row, where the set
  // has retracted records.
  virtual pf::String tableView_viewForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                      long row);
  void tableView_sortDescriptorsDidChange(pf::TableView& table);
  void tableView_didClickTableColumn(pf::TableView& table, pf::TableColumn& column);
  void tableViewSelectionDidChange(const pf::Notification& n);
  pf::String tableView_typeSelectStringForTableColumn_row(pf::TableView& table,
                                                          pf::TableColumn& column, long row);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  // Outlets.
  CSearchDlg* m_pData;
  pf::Weak<pf::SearchField> m_querySearchField;
  pf::Weak<pf::TableView> m_recordListTableView;
  pf::Weak<pf::TextField> m_cueBannerTextField, m_recordCountTextField, m_libraryTextField;
  pf::Weak<pf::ProgressIndicator> m_progressIndicator;
  pf::Weak<pf::StackView> detailsStackView;
  int m_nInsertMenuItem = 0;
  std::string m_frameAutosaveName, m_tableAutosaveName;
  TableSort m_tableSort;

 protected:
  // The selected rows' record ids, in table order.
  std::vector<long> SelectedRows() const;
  void SetLibraryText(const CString& name);

 private:
  pf::Ref<pf::NotificationObservation> m_selectionObserver, m_closeObserver;
};

class FindCitationDialogController : public SearchDialogController {
 public:
  FindCitationDialogController(std::string nibName, CCitationSearchDlg* data);
  static pf::Ref<FindCitationDialogController> initCitationSearchDlgFromNib(
      CCitationSearchDlg* data);
  void windowDidLoad() override;
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5009; }
  void OnChangeServer(pf::Object* sender);
  void OnInsert(pf::Object* sender);
  void OnInsertAuthorYearFormat(pf::Object* sender);
  void OnInsertExcludeAuthor(pf::Object* sender);
  void OnInsertExcludeYear(pf::Object* sender);
  void OnInsertHidden(pf::Object* sender);
  void updateDialogControls() override;
  void updateRetractionView(long row);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

  pf::Weak<SplitButton> m_insertButton;
  pf::Weak<pf::TextField> m_searchTypeButtonLabel;
  pf::Weak<pf::PopUpButton> m_searchTypeButton;
  pf::Ref<pf::TextView> previewView;
  pf::Ref<RetractionMessageBox> retractionMesageBox;

 private:
  void InsertAs(int variant);
};

class ResolveUnformattedDialogController : public FindCitationDialogController {
 public:
  explicit ResolveUnformattedDialogController(CResolveUnformattedDlg* data);
  static pf::Ref<ResolveUnformattedDialogController> initResolveUnformattedDlgFromNib(
      CResolveUnformattedDlg* data);
  void LoadDialogData() override;
  int GetHelpID() override { return 5035; }
  void onIgnore(pf::Object* sender);
  void onIgnoreAll(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::Ref<pf::TextField> m_contextTextField;
};

class FindFiguresDialogController : public SearchDialogController {
 public:
  explicit FindFiguresDialogController(CFigureSearchDlg* data);
  static pf::Ref<FindFiguresDialogController> initFigureSearchDlgFromNib(CFigureSearchDlg* data);
  bool SaveDialogData() override;
  int GetHelpID() override { return 5020; }
  void updateDialogControls() override;
  pf::String tableView_viewForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                              long row) override;
  pf::Ref<pf::Image> figureImageForPathname(const std::string& path);
  pf::Ref<pf::Image> figureImageForSandboxedPathname(const std::string& path);
  pf::Ref<pf::Image> figureImageForAuthorizedPathname(const std::string& path);
  pf::Ref<pf::Image> thumbnailImageForPathname_imageSize(const std::string& path, pf::Size size);
  const std::string& imagePathname() const { return m_imagePathname; }
  void setImagePathname(const std::string& path) { m_imagePathname = path; }

  pf::Weak<ImageView> m_figureImageView;
  pf::Weak<pf::Button> m_insertButton;

 private:
  std::string m_imagePathname;
};

void RegisterSearchDialogNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
