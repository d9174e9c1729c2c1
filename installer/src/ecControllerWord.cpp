// The word processor: its copies, their startup folders (where its add-in goes), the
// folders the user set (the breadcrumbs of the saved data), the alternative folders page,
// and the stop while it runs. On this system the word processor is wordhost, whose startup
// folder is its user's add-in folder, and LibreOffice, whose user profile stands for one
// where the user has a profile.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "installer/src/ecController.h"
#include "pf/NotificationCenter.h"
#include "pf/PlistCodec.h"
#include "pf/String.h"
#include "pf/Url.h"
#include "pf/ui/Button.h"
#include "pf/ui/OpenPanel.h"
#include "pf/ui/TabView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"
#include "pf/word/Host.h"

namespace fs = std::filesystem;

namespace {

// Joins the fields of a crumb and of a table row: copy's path, startup folder, version, as in
// "/opt/w|||/home/u/s|||16". It is part of the saved data, so with another separator the crumbs
// already stored would no longer split.
constexpr const char* kCrumbSeparator = "|||";
constexpr const char* kWordIdentifier = "com.microsoft.Word";

std::string wordLowered(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes above 127 are where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool wordSameIgnoringCase(const std::string& a, const std::string& b) {
  return wordLowered(a) == wordLowered(b);
}

// Cuts at every separator and keeps empty parts. "a|||b" is found at 1, so the next part starts at
// 4 and gives "b". Text without a separator, even empty text, comes back as one part, which is why
// callers may use front() or parts[0] unchecked.
std::vector<std::string> wordSplit(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(kCrumbSeparator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    // The 3 is the length of kCrumbSeparator and has to change with it.
    start = at + 3;
  }
  return parts;
}

// Turns a major version into the name for the version column. A number not listed gives an empty
// string, so that cell stays blank.
std::string wordVersionName(const std::string& number) {
  if (number == "10") return "X";
  if (number == "11") return "2004";
  if (number == "12") return "2008";
  if (number == "14") return "2011";
  if (number == "15" || number == "16") return "2016";
  return {};
}

// Text that is not valid UTF-8 becomes an empty string instead of an error.
pf::String wordText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

bool wordIsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

// Reads the "Word" list of the saved data in its stored order and skips entries that are not
// strings. Positions in this result are the indexes deleteWordCrumb takes.
std::vector<std::string> ecController::wordCrumbs() const {
  std::vector<std::string> crumbs;
  if (const pf::Value* list = m_customizerCrumbs.find("Word"))
    for (const pf::Value& v : list->arrayValue())
      if (const std::string* s = v.ifString()) crumbs.push_back(*s);
  return crumbs;
}

const std::vector<fs::path>& ecController::wordPaths() {
  // The search runs only while the list is empty; a filled list is returned as it is.
  if (!m_wordPaths.empty()) return m_wordPaths;
  // Crumbs go in first, so when a search finds the same folder in other letter case, the spelling
  // of the crumb is the one kept.
  addToWordPaths(wordCrumbs());
  auto add = [this](const fs::path& p) {
    for (const fs::path& known : m_wordPaths)
      if (wordSameIgnoringCase(known.string(), p.string())) return;
    m_wordPaths.push_back(p);
  };
  if (auto found = findApplicationsWithBundleIdentifier_fromVer_toVer(kWordIdentifier, 12, 99))
    for (const fs::path& p : *found)
      add(p);
  for (const fs::path& p : findApplication_fromVer_toVer("libreoffice", 3, 99))
    add(p);
  if (!m_wordPaths.empty()) {
    std::string description = "(";
    // The size is 1 while only the opening bracket is there, so the comma is left out before the
    // first path.
    for (const fs::path& p : m_wordPaths)
      description += (description.size() > 1 ? ", " : "") + p.string();
    logMessage("Determine Word Paths: " + description + ")");
  }
  return m_wordPaths;
}

void ecController::addToWordPaths(const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    // Only the path of the copy counts here; the startup folder and version in the crumb are
    // ignored. Two crumbs for one copy therefore add it once.
    const std::string path = wordSplit(entry).front();
    if (path.empty()) continue;
    bool known = false;
    for (const fs::path& p : m_wordPaths)
      known = known || wordSameIgnoringCase(p.string(), path);
    if (!known) m_wordPaths.emplace_back(path);
  }
}

// Rebuilds the rows of the table from the copies and the current crumbs. Row numbers taken before
// a call may mean another row afterwards, or none.
void ecController::constructWordAndStartupPaths() {
  m_wordAndStartupPaths.clear();
  for (const fs::path& word : wordPaths()) {
    std::error_code ec;
    // A crumb can name a copy that has since been removed, so paths that no longer exist get no
    // row.
    if (!fs::exists(word, ec)) continue;
    const int version = getMajorVersion(word);
    const std::vector<fs::path> folders = getWordStartupFolders(word);
    // A row has the same three fields as a crumb, so the button handlers can find the crumb behind
    // a row by comparing whole strings. Only the first folder is used, and a copy without a folder
    // gets no row.
    if (version > 11 && version != 255 && !folders.empty())
      m_wordAndStartupPaths.push_back(word.string() + kCrumbSeparator + folders.front().string() +
                                      kCrumbSeparator + std::to_string(version));
  }
}

bool ecController::checkWordExists() {
  return !wordPaths().empty();
}

// Lists the folders the user set before the one found on the system. constructWordAndStartupPaths
// and the alert handler take the first entry, so this order is what makes the user's choice win.
std::vector<fs::path> ecController::getWordStartupFolders(const fs::path& word) {
  const int version = getMajorVersion(word);
  logMessage("Word Startup Folder(s) for: \"" + word.string() +
             "\", Version: " + std::to_string(version) + ".");
  std::vector<fs::path> folders;
  for (const std::string& crumb : wordCrumbs()) {
    if (crumb.empty()) continue;
    const std::vector<std::string> parts = wordSplit(crumb);
    // A crumb without a startup folder, such as "/opt/w", passes no folder on, and the search
    // below still applies.
    if (wordSameIgnoringCase(parts[0], word.string()) && parts.size() > 1 && !parts[1].empty()) {
      folders.emplace_back(parts[1]);
      logMessage("    --> \"" + parts[1] + "\"");
    }
  }
  std::error_code ec;
  // With the error_code overload a missing file counts as false and does not throw.
  if ((version == 15 || version == 16) && fs::is_regular_file(word / "wordhost", ec)) {
    // The user's own startup folder of the word processor stand-in.
    const fs::path startup = pf::word::Host::startupFolder();
    folders.push_back(startup);
    logMessage("    --> \"" + startup.string() + "\"");
  } else if (fs::is_regular_file(word / "program" / "soffice", ec)) {
    // LibreOffice's user profile, where the user has one.
    const fs::path profile = m_ops.userConfigFolder() / "libreoffice" / "4" / "user";
    if (wordIsFolder(profile)) {
      folders.push_back(profile);
      logMessage("    --> \"" + profile.string() + "\"");
    }
  }
  return folders;
}

std::vector<fs::path> ecController::getOldPNWSFiles(const fs::path& folder) {
  // Only the add-in's own bundles: anything else in a startup folder is the user's.
  std::vector<fs::path> files;
  std::error_code ec;
  // A folder that is missing or cannot be opened gives an end iterator, and so an empty list.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "PenwiseWord.bundle" || name == "PenwiseWord2016.bundle")
      files.push_back(folder / name);
  }
  // Directory order is unspecified; sorting gives callers the same order each time.
  std::sort(files.begin(), files.end());
  return files;
}

bool ecController::isWordRunning() {
  return isAppWithBundleIDRunning(kWordIdentifier);
}

void ecController::wordQuitHandler() {
  if (isWordRunning()) {
    // The page is switched only when another one is shown, so repeated calls while the program
    // runs leave the page and its buttons alone.
    if (shownPage() != Page::kWordRunning && ecTabView) {
      ecTabView->selectTabViewItemAtIndex(Page::kWordRunning);
      if (backBtn) backBtn->setEnabled(false);
      if (nextBtn) nextBtn->setTitle(u"Retry");
      ecTabView->setNeedsDisplay(true);
    }
    return;
  }
  // Reached once the program has quit: the installer goes back to the page of its current row.
  selectPageOfRow();
}

// Stores a crumb under its copy's path. An entry for the same copy, in any letter case, is
// overwritten in its place, so the order of the others is kept; otherwise the crumb goes to the
// end.
void ecController::addWordCrumb(const std::string& crumb) {
  std::vector<std::string> crumbs = wordCrumbs();
  const std::string key = wordSplit(crumb).front();
  bool replaced = false;
  for (std::string& existing : crumbs) {
    logMessage(existing);
    if (wordSameIgnoringCase(wordSplit(existing).front(), key)) {
      existing = crumb;
      replaced = true;
    }
  }
  if (!replaced) crumbs.push_back(crumb);
  pf::Value list = pf::Value::array();
  for (const std::string& c : crumbs)
    list.push_back(pf::Value(c));
  m_customizerCrumbs["Word"] = list;
  // A folder the user set: the add-in goes there at the next change.
  m_bPNWS_path_added = true;
  saveBreadcrumbs();
}

// Writes back the list without the entry at this index, counted as in wordCrumbs. An index outside
// the list removes nothing, but the data is saved all the same.
void ecController::deleteWordCrumb(std::int32_t index) {
  std::vector<std::string> crumbs = wordCrumbs();
  pf::Value list = pf::Value::array();
  for (std::size_t i = 0; i < crumbs.size(); ++i)
    if (static_cast<std::int32_t>(i) != index) list.push_back(pf::Value(crumbs[i]));
  m_customizerCrumbs["Word"] = list;
  saveBreadcrumbs();
}

void ecController::saveBreadcrumbs() {
  m_customizerCrumbs["Refloom"] = pf::Value(m_execPath.string());
  std::string why;
  const std::optional<std::string> text = pf::PlistCodec::encode(m_customizerCrumbs, &why);
  if (!text) {
    logMessage("The customizer data cannot be saved: " + why);
    return;
  }
  // Written beside its place and moved over it, so that a stop leaves the old file whole.
  std::error_code ec;
  fs::create_directories(m_custPrefs.parent_path(), ec);
  fs::path temporary = m_custPrefs;
  temporary += ".part";
  // Mode 0600 keeps a newly created file readable by its user only, and O_TRUNC clears what an
  // interrupted save may have left under this name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // A short write counts as a failure, so a partial file is not moved into place.
  bool written =
      fd >= 0 && ::write(fd, text->data(), text->size()) == static_cast<ssize_t>(text->size());
  // close stands first in the condition so that it runs even when the write failed; the other way
  // round the descriptor would leak. Its result counts too, because some write errors show up only
  // here.
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (written) fs::rename(temporary, m_custPrefs, ec);
  // When the write succeeded, ec holds the result of the rename, not of create_directories. A
  // folder that could not be made shows up earlier, as a failed open.
  if (!written || ec) {
    fs::remove(temporary, ec);
    logMessage("The customizer data cannot be saved in " + m_custPrefs.string());
  }
}

std::optional<fs::path> ecController::askUserForApp_withMessage(const fs::path&,
                                                                const std::string& title) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setCanChooseDirectories(false);
  panel->setCanChooseFiles(true);
  panel->setTitle(wordText(title));
  // Anything but 1 from the panel means nothing was chosen, and the caller gets nullopt.
  if (panel->runModal() != 1 || panel->URLs().empty()) return std::nullopt;
  const std::optional<std::string> path = panel->URLs().front().filePath();
  if (!path) return std::nullopt;
  return fs::path(*path);
}

std::optional<fs::path> ecController::askUserForDir_withMessage(const fs::path& start,
                                                                const std::string& title) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setCanChooseDirectories(true);
  panel->setCanChooseFiles(false);
  panel->setTitle(wordText(title));
  // The panel opens at the caller's folder, so the user starts near the copy in question.
  panel->setDirectory(wordText(start.string()));
  if (panel->runModal() != 1 || panel->URLs().empty()) return std::nullopt;
  const std::optional<std::string> path = panel->URLs().front().filePath();
  if (!path) return std::nullopt;
  return fs::path(*path);
}

std::optional<fs::path> ecController::askUserForStartupFolder(const fs::path& start) {
  auto chosen = askUserForDir_withMessage(start, "Select your Microsoft Word startup folder");
  // An empty path is treated like a cancel; stored in a crumb, it would be passed over by
  // getWordStartupFolders.
  if (chosen && chosen->empty()) return std::nullopt;
  return chosen;
}

// Lets the user pick the program file and works out the copy from it. The outcome is the crumb
// that the alert handler stores, not the return value, which is false on every path.
bool ecController::askUserForWord() {
  const auto chosen =
      askUserForApp_withMessage({}, "Please locate your installed copy of Microsoft Word");
  if (!chosen) return false;
  // The word processor's copy is the folder of its program (LibreOffice's: the folder
  // above its "program" folder).
  const std::string program = chosen->filename().string();
  fs::path copy = chosen->parent_path();
  // "/opt/lo/program/soffice" first gives "/opt/lo/program" and then "/opt/lo", the level at which
  // getWordStartupFolders looks for program/soffice.
  if (program == "soffice" && copy.filename() == "program") copy = copy.parent_path();
  // Both members must be set before the alert handler runs, since it builds the crumb from them.
  m_crumb_word = copy;
  m_crumb_version = getMajorVersion(copy);
  if (program == "wordhost" || program == "soffice") {
    const std::int32_t code = askUserTitle_msg_defBtn_altBtn_othBtn(
        "Refloom 20 Installer",
        "If you have configured Word to use a different Startup Folder, Or you are using a "
        "non-English Language version of Word, Click 'Set' to set the Startup Folder location.",
        std::string("No"), std::string("Set"), std::nullopt);
    alertDidEndWord_returnCode_contextInfo(code);
  } else {
    (void)askUserTitle_msg_defBtn_altBtn_othBtn(
        "Refloom 20 Installer",
        "The item you picked does not seem to be in a Microsoft Word installation directory.  "
        "Please try again.",
        std::string("OK"), std::nullopt, std::nullopt);
  }
  return false;
}

// Code 0 is the "Set" button and asks for a folder; code 1 is "No" and takes the first known
// folder, which is an earlier choice of the user if there is one. With no folder, no crumb is
// stored.
void ecController::alertDidEndWord_returnCode_contextInfo(std::int32_t returnCode) {
  std::optional<fs::path> folder;
  if (returnCode == 0) {
    folder = askUserForStartupFolder(m_crumb_word);
  } else if (returnCode == 1) {
    const std::vector<fs::path> folders = getWordStartupFolders(m_crumb_word);
    if (!folders.empty()) folder = folders.front();
  } else {
    return;
  }
  if (!folder) return;
  addWordCrumb(m_crumb_word.string() + kCrumbSeparator + folder->string() + kCrumbSeparator +
               std::to_string(m_crumb_version));
  // The crumb has to be stored first, because the rebuild reads the crumbs, and the table then
  // reads the rebuilt rows.
  constructWordAndStartupPaths();
  if (acTbl) acTbl->reloadData();
}

// --- the alternative add-in folders page

long ecController::numberOfRowsInTableView(pf::TableView&) {
  return static_cast<long>(m_wordAndStartupPaths.size());
}

pf::Value ecController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                pf::TableColumn& column, long row) {
  // A row number outside the current rows gives an empty value instead of reading past the vector.
  if (row < 0 || row >= static_cast<long>(m_wordAndStartupPaths.size())) return pf::Value();
  const std::vector<std::string> parts =
      wordSplit(m_wordAndStartupPaths[static_cast<std::size_t>(row)]);
  const std::string& id = column.identifier();
  if (id == "wordversion") return pf::Value(parts.size() > 2 ? wordVersionName(parts[2]) : "");
  if (id == "wordPath") return pf::Value(parts[0]);
  if (id == "startupPath") return pf::Value(parts.size() > 1 ? parts[1] : "");
  return pf::Value();
}

// Minus and Reset work on a crumb, so they are enabled only when some crumb equals the selected
// row in path, folder and version. A row whose folder was merely found on the system has no such
// crumb.
void ecController::updateAltPNWSControls() {
  if (!acTbl) return;
  const long row = acTbl->selectedRow();
  bool userSet = false;
  if (row >= 0 && row < static_cast<long>(m_wordAndStartupPaths.size()))
    for (const std::string& crumb : wordCrumbs())
      userSet = userSet ||
                wordSameIgnoringCase(crumb, m_wordAndStartupPaths[static_cast<std::size_t>(row)]);
  if (acMinusBtn) acMinusBtn->setEnabled(userSet);
  if (acResetBtn) acResetBtn->setEnabled(userSet);
  if (acChange) acChange->setEnabled(acTbl->numberOfSelectedRows() == 1);
}

void ecController::tableViewSelectionDidChange(const pf::Notification&) {
  updateAltPNWSControls();
}

void ecController::doACplus(pf::Object*) {
  (void)askUserForWord();
  if (acTbl) acTbl->reloadData();
}

void ecController::doACchange(pf::Object*) {
  if (!acTbl) return;
  const long row = acTbl->selectedRow();
  if (row < 0 || row >= static_cast<long>(m_wordAndStartupPaths.size())) return;
  const std::vector<std::string> parts =
      wordSplit(m_wordAndStartupPaths[static_cast<std::size_t>(row)]);
  const auto folder = askUserForStartupFolder(fs::path(parts[0]).parent_path());
  if (!folder) return;
  // The row's own version is carried over, so that the new crumb equals the rebuilt row and the
  // other buttons can match the two.
  addWordCrumb(parts[0] + kCrumbSeparator + folder->string() + kCrumbSeparator +
               (parts.size() > 2 ? parts[2] : ""));
  constructWordAndStartupPaths();
  acTbl->reloadData();
  if (acMinusBtn) acMinusBtn->setEnabled(true);
  if (acResetBtn) acResetBtn->setEnabled(true);
}

// Drops the user's folder for the selected row but leaves the add-in files in it, unlike the minus
// button. The copy then falls back to its next known folder, or loses its row if it has none.
void ecController::doACReset(pf::Object*) {
  if (!acTbl) return;
  const long row = acTbl->selectedRow();
  if (row < 0 || row >= static_cast<long>(m_wordAndStartupPaths.size())) return;
  const std::vector<std::string> crumbs = wordCrumbs();
  for (std::size_t i = 0; i < crumbs.size(); ++i) {
    if (!wordSameIgnoringCase(crumbs[i], m_wordAndStartupPaths[static_cast<std::size_t>(row)]))
      continue;
    deleteWordCrumb(static_cast<std::int32_t>(i));
    constructWordAndStartupPaths();
    acTbl->reloadData();
    if (acResetBtn) acResetBtn->setEnabled(false);
    if (acMinusBtn) acMinusBtn->setEnabled(false);
    // Leaving at once matters: the crumbs copied above and the row number are out of date after
    // the deletion and rebuild.
    return;
  }
}

void ecController::doACminus(pf::Object*) {
  if (!acTbl) return;
  const long row = acTbl->selectedRow();
  if (row < 0) return;
  const std::int32_t code = askUserTitle_msg_defBtn_altBtn_othBtn(
      "Refloom 20 Installer", "Uninstall Penwise components from the selected folder, immediately?",
      std::string("Cancel"), std::string("Uninstall"), std::nullopt);
  // The row is the one read before the question, so the answer applies to the row that was
  // selected when the user clicked.
  minusAlertDidEnd_returnCode_contextInfo(code, row);
}

// Code 0 is the "Uninstall" button. The add-in's bundles are removed from the folder named in the
// crumb, then the crumb itself goes, whatever removeFile returned. A row without a matching crumb
// is left as it is.
void ecController::minusAlertDidEnd_returnCode_contextInfo(std::int32_t returnCode, long row) {
  if (returnCode == 0 && row >= 0 && row < static_cast<long>(m_wordAndStartupPaths.size())) {
    const std::vector<std::string> crumbs = wordCrumbs();
    for (std::size_t i = 0; i < crumbs.size(); ++i) {
      if (!wordSameIgnoringCase(crumbs[i], m_wordAndStartupPaths[static_cast<std::size_t>(row)]))
        continue;
      const std::vector<std::string> parts = wordSplit(crumbs[i]);
      if (parts.size() > 1)
        for (const fs::path& file : getOldPNWSFiles(parts[1]))
          (void)removeFile(file);
      deleteWordCrumb(static_cast<std::int32_t>(i));
      constructWordAndStartupPaths();
      if (acMinusBtn) acMinusBtn->setEnabled(false);
      if (acResetBtn) acResetBtn->setEnabled(false);
      // The rows were just rebuilt, so the same row number could now match another crumb and empty
      // a second folder.
      break;
    }
  }
  if (acTbl) acTbl->reloadData();
}

pf::Ref<pf::Object> ecController::doFoundMSWord() {
  const std::string product = "Refloom 20 Installer";
  // Counts the rows as last built; constructWordAndStartupPaths has to run before this for the
  // number to be current.
  const std::size_t count = m_wordAndStartupPaths.size();
  std::string text;
  if (count == 0)
    text = "The " + product +
           " could not find Microsoft Word 2016 nor 2019 installed on this computer.";
  else if (count == 1)
    text = "The " + product +
           " will install the Penwise add-in for the instance of Microsoft Word 2016 or 2019 "
           "installed on this computer.";
  else
    text = "The " + product + " will install the Penwise add-in for the " + std::to_string(count) +
           " instances of Microsoft Word 2016 or 2019 installed on this computer.";
  if (numOfMSWordsText) {
    numOfMSWordsText->setString(wordText(text));
    numOfMSWordsText->setHidden(false);
  }
  if (uninstallBtn) uninstallBtn->setHidden(true);
  return nullptr;
}

pf::Ref<pf::Object> ecController::doAltPNWS() {
  if (uninstallBtn) uninstallBtn->setHidden(true);
  if (acTbl) {
    acTbl->setDataSource(this);
    acTbl->reloadData();
    // The page can be opened more than once; a second registration would call the handler twice
    // for one selection change.
    if (!m_tableObserver) {
      m_tableObserver = pf::make<pf::Object>();
      // Passing the table limits the observer to its own selection changes. The handler captures
      // this, so the registration must not outlive the controller.
      pf::NotificationCenter::defaultCenter().addObserver(
          m_tableObserver.get(), pf::TableView::SelectionDidChangeNotification,
          pf::Value(pf::Ref<pf::Object>(acTbl.get())),
          [this](const pf::Notification& n) { tableViewSelectionDidChange(n); });
    }
  }
  return nullptr;
}
