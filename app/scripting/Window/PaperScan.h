#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IPaperScan.h"
#include "app/groups/CScanPaperResults.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class MenuItem;
class NibRegistry;
class PopUpButton;
class TextField;
}  // namespace pf

// The paper scan: papers (RTF, OpenDocument text, .docx) whose temporary citations the
// engine matches against the open libraries. The window lists the citations found, one,
// none or several records for each; Lookup gathers the chosen citations' records into an
// automatic group "Scan Paper" in each library, and Format writes a copy of each paper with
// its citations formatted in the chosen style, numbered from the number given. Several
// papers can be scanned together (Scan Next...). At most one window at a time; closing it
// removes the groups and tells the programs that sent a paper that the scan is over.
class OZRTFDocScanController : public pf::WindowController,
                               public pf::WindowDelegate,
                               public pf::TableViewDataSource {
 public:
  static constexpr const char* kNibName = "RTFDocumentScanDialog";
  static constexpr const char* kMatchesColumn = "matches";
  // The user default of the papers formatted last, most recent first, ";" between them.
  static constexpr const char* kRecentPapers = "filesFormattedPapers";
  static constexpr std::size_t kMaxRecentPapers = 10;

  OZRTFDocScanController();
  ~OZRTFDocScanController() override;

  // The window's controller, made at the first call; dropped when its window closes.
  static OZRTFDocScanController& sharedInstance();
  static OZRTFDocScanController* existing();

  // Scans the paper: in a new scan, or with scanNext added to the papers of the window's
  // scan. False when the window or the scan could not be had (an engine failure is shown).
  bool processDocumentFile_outFile_scanNext_sender(const std::string& path,
                                                   const std::string& outFile, bool scanNext,
                                                   pf::Object* sender);
  bool scanFromServicesFile_outputFile(const std::string& path, const std::string& outFile);
  // Asks for a paper and scans it as the next one.
  void openScanDocumentFile(pf::Object* sender);
  // The program that sent the paper hears when the window closes.
  void addRequester(pid_t pid);

  // Buttons.
  void onBnClickedFormat(pf::Object* sender);
  void onBnClickedLookup(pf::Object* sender);
  void onBnClickedReScan(pf::Object* sender);
  void onBnClickedScanNext(pf::Object* sender);
  void onBnClickedCancel(pf::Object* sender);
  void onBnClickedMatchedCitations(pf::Object* sender);
  void onBnClickedUnmatchedCitations(pf::Object* sender);
  void onBnClickedAmbiguousCitations(pf::Object* sender);
  void onStyleChanged(pf::Object* sender);
  void beginRTFDocumentScan(pf::Object*) {}

  void backendUpdate();
  void rescanUpdate();
  void parseResult();
  // True without ambiguous or unmatched citations, else the user's answer to going on.
  bool warnFormat();
  void doLookupSelectionCheck();

  // The table.
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  void windowWillClose(const pf::Notification& n) override;
  const std::vector<std::string>& papers() const { return m_paths; }
  const CScanPaperResults& results() const { return m_scanPaperResults; }

  // Outlets.
  pf::Weak<pf::TextField> libraryLabel, matchedCount, unmatchedCount, ambigCount, startWith;
  pf::Weak<pf::Button> matchedCitesCheck, unMatchedCitesCheck, ambigCitesCheck, lookupButton;
  pf::Weak<pf::TableView> matchesTableView;
  pf::Weak<pf::PopUpButton> stylePopup;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  bool loadScanWindow();
  void populateStylePopup();

  std::vector<std::string> m_paths;
  Ovalith::CBasePtr<Refloom::IScannedPaper> m_scannedPaper;
  bool m_restart = false;
  CScanPaperResults m_scanPaperResults;
  std::vector<pid_t> m_requesters;
};

// The Format Paper menu's target: its first item scans a paper, the papers formatted last
// follow it.
class OZScanDocumentActionHandler : public pf::Object {
 public:
  static OZScanDocumentActionHandler& shared();

  bool validateMenuItem(pf::MenuItem& item);
  void openScanDocumentFile(pf::Object* sender);
  void formatPapersSubmenuAction(pf::Object* sender);
  void buildFormatPaperSubmenus(pf::MenuItem& item);
  // Rebuilds the submenu after its first item: a separator and one item a paper; whether
  // it holds papers.
  bool updateFormatPaperSubmenus_arrayPapers(pf::MenuItem& parent,
                                             const std::vector<std::string>& papers);
  // The papers formatted last, those whose files are gone dropped (and the list kept).
  std::vector<std::string> validateFormatPaperPrefs();

  // The list: read, and a paper put first.
  static std::vector<std::string> recentPapers();
  static void rememberPaper(const std::string& path);

  const pf::MethodTable& methods() const override;

  std::string scanDocumentMenuItemTitle;
};

// The paper scan window on a paper another program sent (the Services' SCAN): a new scan of
// that one paper. True when the window shows it.
bool ScanPaperForServices(const std::string& path, pid_t requester);
