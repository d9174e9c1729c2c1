#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "installer/src/PlatformOps.h"
#include "installer/src/StateLists.h"
#include "installer/src/ecRules.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/ui/OutlineView.h"
#include "pf/ui/TableView.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class NibRegistry;
class ProgressIndicator;
class TabView;
class TextField;
class TextView;
}  // namespace pf

// The installer's one controller: the wizard that walks the user through installing,
// changing or removing the components (the word processor's add-in, the content files, the
// browser extension's entry, the Services and desktop-search entries) and through patching
// installed copies of the program; and, for the application installer, the file
// operations, tool runs and application lookup every step rests on. Each page is a tab of
// one tab view; a sequence is a list of rows (StateLists.h) naming the page and the
// methods run when a row is entered or left.
//
// Every file operation writes a line to the installer's log first, runs a system tool as
// the user and, only when that fails, once more with administrator rights (one session,
// asked for once). Its result is the last run's real exit status: a refusal of the rights
// is a failure. The first failed step of an install stops it, with the tool's message.
class ecController : public pf::WindowController,
                     public pf::WindowDelegate,
                     public pf::OutlineViewDataSource,
                     public pf::OutlineViewDelegate,
                     public pf::TableViewDataSource {
 public:
  // Launch modes of showCustomizerFromMenu.
  static constexpr std::int32_t kModeAutomatic = 34;  // '"': the automatic install
  static constexpr std::int32_t kModeCustomize = 35;  // '#': the customizer
  static constexpr std::int32_t kModeAddinOnly = 36;  // '$': the add-in alone
  static constexpr std::int32_t kModePatch = 37;      // '%': the patcher
  // Results of showCustomizerFromMenu.
  static constexpr std::int32_t kResultInstalled = 129;
  static constexpr std::int32_t kResultNoWindow = 131;
  // Install modes and results (the component operations).
  static constexpr std::int32_t kModeCheck = 1;
  static constexpr std::int32_t kModeCopy = 2;
  static constexpr std::int32_t kModeRemove = 3;
  // The version the log's banners name.
  static constexpr int kBuildNumber = 18004;
  // The browser extension's identity in the browser's store, and its update address.
  static constexpr const char* kPagrionExtensionID = "pkgcbhaenmdbjlhjfofpehlkcnmcajop";
  static constexpr const char* kPagrionUpdateURL =
      "https://www.refloom.com/extensions/chrome/update-manifest.xml";
  static constexpr const char* kChromeStoreHost = "clients2.google.com";

  // The folders the controller works from: its own resource folder (rules, scripts, the
  // patch tool), the program's resource folder and the program's file.
  struct Folders {
    std::filesystem::path custResourceDir;
    std::filesystem::path appResourceDir;
    std::filesystem::path execPath;
  };
  // The folders of this program: Resources/Customizer.bundle/Resources of the main bundle.
  static Folders programFolders();

  // init: the folders, the rules, the saved data's place.
  ecController(PlatformOps& ops, Folders folders);
  ~ecController() override;

  // The wizard's window description ("Customizer").
  static void registerNibs(pf::NibRegistry& nibs);

  // What a headless wizard does when no input can come: the next step of a script (a
  // button's title; "check NAME" or "uncheck NAME" for a component; "row N" of the
  // startup-folder table). None: the page's default button.
  using Steps = std::function<std::optional<std::string>()>;
  void setHeadlessSteps(Steps steps) { m_steps = std::move(steps); }
  // What the user sees of the install's progress, when nobody looks at a window: each line
  // of the log as it is written.
  void setLogEcho(std::function<void(const std::string&)> echo) { m_echo = std::move(echo); }

  // --- the wizard (sequences and transitions)
  std::int32_t showCustomizerFromMenu(std::int32_t mode);
  void startState(std::int32_t sequence);
  void startCustomState();
  void startPatchState();
  void startOZWebInstallState();
  std::string secretIdentity() const { return gSecretIdentity; }
  void nextState();
  void prevState();
  void skipToNextState();
  void skipToPrevState();
  void skipToState(const std::string& name);
  void skipToRelativeState(std::int32_t n);
  pf::Ref<pf::Object> doNextState();
  pf::Ref<pf::Object> runSelector(const std::string* name);
  void updateTitleText();
  void updateOutlineText();

  // Control actions.
  void next(pf::Object* sender);
  void back(pf::Object* sender);
  void cancel(pf::Object* sender);
  void doUninstall(pf::Object* sender);
  void doChoose(pf::Object* sender);
  void doGoCustom(pf::Object* sender);
  void cusHelp(pf::Object* sender);

  // Entry and leave actions of the rows (each answers an object or none; a leave action's
  // object keeps the wizard on its page).
  pf::Ref<pf::Object> installAppLogo();
  pf::Ref<pf::Object> startToFind();
  pf::Ref<pf::Object> startToInitialInstall();
  pf::Ref<pf::Object> startToMakeChange();
  pf::Ref<pf::Object> doCheckForWord();
  pf::Ref<pf::Object> doStartOZWeb();
  pf::Ref<pf::Object> doOZWUninstall();
  pf::Ref<pf::Object> doExit();
  // The add-in welcome page's choice (row 0 install, row 1 uninstall), one at a time.
  void chooseOZWRow(pf::Object* sender);
  pf::Ref<pf::Object> doCustExit();
  pf::Ref<pf::Object> doUninstallExit();
  void installPicture(const std::string& name);

  // --- the log, the administrator rights and the questions
  void logMessage(const std::string& message);
  void logMessage_result(const std::string& message, bool result);
  void logInstall_mode(const std::string& component, std::int32_t mode);
  void logResult_message(std::int32_t result, const std::string& message);
  void logException(const std::string& what);
  void dumpFDToLog(int fd);
  // The banner of a sequence or of the initial install.
  void logBanner(const std::string& title);
  bool authenticate();
  void dethenticate();
  // A question in a sheet on the wizard's window: 1 the default button, 0 the
  // alternative, -1 the other.
  std::int32_t askUserTitle_msg_defBtn_altBtn_othBtn(const std::string& title,
                                                     const std::string& message,
                                                     const std::optional<std::string>& def,
                                                     const std::optional<std::string>& alt,
                                                     const std::optional<std::string>& oth);

  // --- the component outline
  long outlineView_numberOfChildrenOfItem(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::Object> outlineView_child_ofItem(pf::OutlineView& outline, long index,
                                               pf::Object* item) override;
  bool outlineView_isItemExpandable(pf::OutlineView& outline, pf::Object* item) override;
  pf::Ref<pf::View> outlineView_viewForTableColumn_item(pf::OutlineView& outline,
                                                        pf::TableColumn* column,
                                                        pf::Object* item) override;
  pf::Value outlineView_objectValueForTableColumn_byItem(pf::OutlineView& outline,
                                                         pf::TableColumn* column, pf::Object* item);
  void outlineView_willDisplayCell_forTableColumn_item(pf::OutlineView& outline, pf::Button& cell,
                                                       pf::TableColumn* column, pf::Object* item);
  bool outlineView_shouldEditTableColumn_item(pf::OutlineView& outline, pf::TableColumn* column,
                                              pf::Object* item);
  void outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView& outline,
                                                        const pf::Value& value,
                                                        pf::TableColumn* column, pf::Object* item);
  // The check box of a component in the outline: its new state, as an edit of the cell.
  void componentChecked(pf::Object* sender);
  ecRules& rules() { return *m_rules; }
  ecItem& rootItem();

  // --- the patcher
  std::int8_t patchRefloom_justTesting(const std::filesystem::path& folder, bool testing);
  std::int32_t findAllReflooms();
  pf::Ref<pf::Object> findTheReflooms();
  pf::Ref<pf::Object> patchFindUI();
  pf::Ref<pf::Object> patchProgressUI();
  pf::Ref<pf::Object> doPatchYes();
  void doPatchNo(pf::Object* sender);
  void setPatchActions();
  void unSetPatchActions(const std::string& name);
  std::filesystem::path setupCurrentRefloom();
  void updatePatchTextField(const std::filesystem::path& folder);
  void patchError(const std::filesystem::path& folder);
  void nextRefloom();
  void disableButtonsInPatch();

  // --- file operations and tool runs (0 done, any other status failed)
  std::int32_t launchApp_params(const std::filesystem::path& tool,
                                const std::vector<std::string>& params);
  std::int32_t launchRootApp_params(const std::filesystem::path& tool,
                                    const std::vector<std::string>& params);
  std::uint8_t runResourceScript_withParams_justUser(const std::string& name,
                                                     const std::vector<std::string>& params,
                                                     bool justUser);
  std::string execCmdLineApp_withParams(const std::filesystem::path& tool,
                                        const std::vector<std::string>& params);
  std::uint8_t removeFile(const std::filesystem::path& path);
  std::uint8_t copyPath_toPath(const std::filesystem::path& from, const std::filesystem::path& to);
  std::uint8_t unlockFile(const std::filesystem::path& path);
  std::uint8_t unlockDir(const std::filesystem::path& path);
  std::uint8_t chmod_mode(const std::filesystem::path& path, const std::string& mode);
  std::uint8_t makeDir(const std::filesystem::path& path);
  std::optional<std::string> getBundleStringForPath_Key(const std::filesystem::path& path,
                                                        const std::string& key);
  std::uint8_t getMajorVersion(const std::filesystem::path& path);
  std::vector<std::filesystem::path> findApplication_fromVer_toVer(const std::string& name, int low,
                                                                   int high);
  std::optional<std::vector<std::filesystem::path>>
  findApplicationsWithBundleIdentifier_fromVer_toVer(const std::string& identifier, int low,
                                                     int high);
  bool isAppWithBundleIDRunning(const std::string& identifier);
  // The first failed step since the last install started, with its tool's message.
  const std::optional<std::string>& stopMessage() const { return m_stopMessage; }

  // --- the components
  std::int32_t installWordMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                   const std::filesystem::path* source,
                                                   const std::filesystem::path* dest);
  std::int32_t installFileMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                   const std::filesystem::path* source,
                                                   const std::filesystem::path* dest);
  std::int32_t installDirMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                  const std::filesystem::path* source,
                                                  const std::filesystem::path* dest);
  std::int32_t installServicesMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                       const std::filesystem::path* source,
                                                       const std::filesystem::path* dest);
  std::int32_t installSpotlightMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                        const std::filesystem::path* source,
                                                        const std::filesystem::path* dest);
  std::int32_t installPagrionMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                      const std::filesystem::path* source,
                                                      const std::filesystem::path* dest);
  std::int32_t installUninstMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                     const std::filesystem::path* source,
                                                     const std::filesystem::path* dest);
  std::int32_t installCategoryMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                       const std::filesystem::path* source,
                                                       const std::filesystem::path* dest);
  std::int32_t installAllCategoriesMode_itemNum_source_dest(std::int32_t mode, std::uint32_t item,
                                                            const std::filesystem::path* source,
                                                            const std::filesystem::path* dest);
  void installCheck();
  pf::Ref<pf::Object> initialInstall();
  pf::Ref<pf::Object> makeChange();
  void installPatchCategoriesItems_path(const std::map<std::string, std::string>& entries,
                                        const std::filesystem::path* folder);
  bool someItemsAtPath_existAtPath(const std::filesystem::path& first,
                                   const std::filesystem::path& second);
  bool itemsAtPath_existAtPath(const std::filesystem::path& first,
                               const std::filesystem::path& second);
  bool removeItemsAtPath_fromPath(const std::filesystem::path& first,
                                  const std::filesystem::path& second);
  pf::Ref<pf::Object> adjustServSpot();
  pf::Ref<pf::Object> enableButtons();
  pf::Ref<pf::Object> disableButtons();
  pf::Ref<pf::Object> disableBack();
  pf::Ref<pf::Object> disableBackOnly();
  pf::Ref<pf::Object> setCont();
  pf::Ref<pf::Object> setNext();
  pf::Ref<pf::Object> setDone();
  pf::Ref<pf::Object> setExit();

  // A program of this installation (bin/, or app/ in the build tree); empty when it has none.
  std::filesystem::path programOfInstallation(const std::string& name) const;
  // A desktop file of this installation written from its template in Resources/desktop into
  // the installer's own folder, its programs named by their paths; none when one is missing.
  std::optional<std::filesystem::path> writeDesktopFile(const std::string& templateName);
  // The places of the components.
  std::filesystem::path hostBundle() const;
  std::filesystem::path contentBundle() const;
  std::filesystem::path contentFolder() const;
  std::filesystem::path pagrionFile();

  // --- the word processor
  const std::vector<std::filesystem::path>& wordPaths();
  void addToWordPaths(const std::vector<std::string>& entries);
  void constructWordAndStartupPaths();
  bool checkWordExists();
  std::vector<std::filesystem::path> getWordStartupFolders(const std::filesystem::path& word);
  std::vector<std::filesystem::path> getOldPNWSFiles(const std::filesystem::path& folder);
  bool isWordRunning();
  void wordQuitHandler();
  void addWordCrumb(const std::string& crumb);
  void deleteWordCrumb(std::int32_t index);
  void saveBreadcrumbs();
  std::optional<std::filesystem::path> askUserForApp_withMessage(const std::filesystem::path& start,
                                                                 const std::string& title);
  std::optional<std::filesystem::path> askUserForDir_withMessage(const std::filesystem::path& start,
                                                                 const std::string& title);
  std::optional<std::filesystem::path> askUserForStartupFolder(const std::filesystem::path& start);
  bool askUserForWord();
  void alertDidEndWord_returnCode_contextInfo(std::int32_t returnCode);
  void minusAlertDidEnd_returnCode_contextInfo(std::int32_t returnCode, long row);
  void doACplus(pf::Object* sender);
  void doACminus(pf::Object* sender);
  void doACchange(pf::Object* sender);
  void doACReset(pf::Object* sender);
  pf::Ref<pf::Object> doFoundMSWord();
  pf::Ref<pf::Object> doAltPNWS();
  void skipToAltPNWS(pf::Object* sender) { skipToState("altPNWS"); }
  void updateAltPNWSControls();
  // The table's selection changed (its notification): the buttons follow.
  void tableViewSelectionDidChange(const pf::Notification& notification);
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  const std::vector<std::string>& wordAndStartupPaths() const { return m_wordAndStartupPaths; }
  std::vector<std::string> wordCrumbs() const;
  // The saved data's file.
  std::filesystem::path breadcrumbsFile() const { return m_custPrefs; }

  // --- state, for the program and its tests
  std::int32_t state() const { return m_state; }
  bool isDone() const { return gDoneState; }
  bool uninstalling() const { return m_bUninstall; }
  // The page shown, -1 before any.
  long shownPage() const;
  // The buttons, pages and fields of the window, by the names of their outlets.
  pf::Button* button(const std::string& outlet) const;
  // The text a field or text view of the window shows, by its outlet's name.
  std::string text(const std::string& outlet) const;
  pf::OutlineView* componentOutline() const { return ecOutlineView.get(); }
  pf::TableView* startupFolderTable() const { return acTbl.get(); }
  // Whether the process was told to end (doUninstallExit), and whether the user cancelled.
  bool terminated() const { return m_terminated; }
  bool cancelled() const { return m_cancelled; }

  void windowDidLoad() override;
  void awakeFromNib() override;
  const pf::MethodTable& methods() const override;

 private:
  struct FileRun;
  // A file operation's pattern: its tool as the user, then with administrator rights.
  std::int32_t runUserThenAdmin(const std::filesystem::path& tool,
                                const std::vector<std::string>& params, const std::string& what);
  void noteFailure(const std::string& what, std::int32_t status, const std::string& output);
  std::int32_t runComponent(const std::string& method, std::int32_t mode, std::uint32_t item,
                            const std::filesystem::path* dest);
  // The desktop files of a component (template, place under the user's or the system's
  // share folder), at the levels the options page chose.
  std::int32_t installDesktopFiles(std::int32_t mode,
                                   const std::vector<std::pair<std::string, std::string>>& files,
                                   const std::string& program, pf::Ref<pf::Button>* levels,
                                   const char* found, const char* missing);
  // After a failed step: the install stops, the user is told, the summary says so.
  bool stopIfFailed();
  void runWizardLoop();
  bool performHeadlessStep();
  void enterRow();
  void setButtonsForRow();
  void selectPageOfRow();
  void readBreadcrumbs();
  std::vector<std::filesystem::path> startupFoldersOfEntry(const std::string& entry);
  void showBusy(pf::ProgressIndicator* indicator);

  PlatformOps& m_ops;
  std::filesystem::path m_custResourceDir;
  std::filesystem::path m_appResourceDir;
  std::filesystem::path m_execPath;
  std::filesystem::path m_logFile;
  std::filesystem::path m_custPrefs;
  std::unique_ptr<ecRules> m_rules;
  pf::Ref<ecItem> m_root;

  std::int32_t m_state = -1;
  std::int32_t m_mode = 0;
  std::int32_t mResultCode = 0;
  std::string gSecretIdentity;
  const StateList* gListPtr = nullptr;
  const NavList* gNavListPtr = nullptr;
  bool gDoneState = false;
  bool m_bUninstall = false;
  bool m_bPNWS_path_added = false;
  bool m_bDidAuthenticate = false;
  bool m_authAsked = false;
  bool m_terminated = false;
  bool m_awake = false;
  std::optional<std::string> m_stopMessage;
  // The log is written from the application installer's background work too.
  std::mutex m_logLock;
  // What the last tool run printed, for the message of a failed step.
  std::string m_lastOutput;
  bool m_cancelled = false;
  // Headless steps that changed nothing, one after the other.
  int m_idleSteps = 0;
  // The summary pages' texts, by page.
  std::map<std::int32_t, pf::Ref<pf::TextView>> m_pageTexts;

  std::vector<std::filesystem::path> m_wordPaths;
  std::vector<std::string> m_wordAndStartupPaths;
  std::vector<std::string> m_wordStartupParts;
  std::vector<std::string> m_wordTemplateDirs;
  pf::Value m_customizerCrumbs = pf::Value::dictionary();
  std::filesystem::path m_crumb_word;
  std::int32_t m_crumb_version = 0;

  std::map<std::filesystem::path, std::uint8_t> m_versions;
  std::vector<std::filesystem::path> m_reflooms;
  std::int32_t m_ozCounter = 0;
  std::int32_t m_ozIndex = 0;

  Steps m_steps;
  std::function<void(const std::string&)> m_echo;

  // Outlets.
  pf::Ref<pf::Button> backBtn, nextBtn, cancelBtn, helpBtn, uninstallBtn, ecImage, chooseBtn,
      customBtn;
  pf::Ref<pf::TabView> ecTabView;
  pf::Ref<pf::TextView> outlineText, patchFound, numOfMSWordsText;
  pf::Ref<pf::TextField> titleText, processingText, servText, spotText;
  pf::Ref<pf::ProgressIndicator> progress, custProgress;
  pf::Ref<pf::OutlineView> ecOutlineView;
  pf::Ref<pf::Button> matOZWInstall[2];
  pf::Ref<pf::Button> servBtns[2], spotBtns[2];
  pf::Ref<pf::TableView> acTbl;
  pf::Ref<pf::Button> acPlus, acMinusBtn, acChange, acResetBtn;
  pf::Ref<pf::Object> m_tableObserver;
};
