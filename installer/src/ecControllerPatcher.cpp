// The patcher: finds the installed copies of the program that the patch fits, offers them
// one at a time, and patches each the user accepts, then reinstalls the add-in from it and
// refreshes the content files the patch changed.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <sstream>
#include <system_error>

#include "installer/src/ecController.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/ProgressIndicator.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

namespace fs = std::filesystem;

namespace {

pf::String patcherText(const std::string& s) {
  return pf::String::fromUtf8(s).value_or(pf::String());
}

// The file name is compared without regard to case, the folder name exactly: "/opt/Refloom
// 20/bin/Refloom" passes, "/opt/Refloom 20/Refloom" does not. The bin folder matters because
// findAllReflooms takes the folder above it as the copy's root.
bool patcherNamedRefloom(const fs::path& program) {
  std::string name = program.filename().string();
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "refloom" && program.parent_path().filename() == "bin";
}

// Who may change a copy: a patch runs as the user where the user may write the whole
// folder, with administrator rights where only the administrator may; a copy that some
// other user may change is not patched at all (an administrator's tool would work on what
// that user put there).
enum class PatchRights { kUser, kAdministrator, kRefused };
// For an ordinary user, a folder of their own with mode 755 gives kUser, one of root's with 755
// gives kAdministrator, and one of root's with 775 is refused because its group may write. A
// folder that cannot be examined is refused too.
PatchRights patcherRights(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return PatchRights::kRefused;
  // Tested before ownership, so a folder that everyone may write is refused even when it belongs
  // to the user.
  if ((st.st_mode & S_IWOTH) != 0) return PatchRights::kRefused;
  // Being able to write is not enough, the user must also own the folder. When the installer
  // itself runs as root, root's folders end here and need no raised rights.
  if (::access(folder.c_str(), W_OK) == 0 && st.st_uid == ::geteuid()) return PatchRights::kUser;
  if (st.st_uid == 0 && (st.st_mode & S_IWGRP) == 0) return PatchRights::kAdministrator;
  return PatchRights::kRefused;
}

}  // namespace

// Returns 0 for success and 1 for failure. With testing set, the tool runs with "-n" as the user
// and its status is the whole answer; the folder's rights are looked at just for the real run.
std::int8_t ecController::patchRefloom_justTesting(const fs::path& folder, bool testing) {
  logMessage("Patching " + folder.string());
  const fs::path tool = m_custResourceDir / "applyPatch";
  std::vector<std::string> params{"-d", folder.string(), "-i",
                                  (m_custResourceDir / "Patchfile.patch").string()};
  if (testing) {
    params.push_back("-n");
    return static_cast<std::int8_t>(launchApp_params(tool, params) == 0 ? 0 : 1);
  }
  // Starts as a failure, so the refused case, which runs no tool, returns 1 below.
  std::int32_t status = 1;
  switch (patcherRights(folder)) {
    case PatchRights::kUser:
      status = launchApp_params(tool, params);
      break;
    case PatchRights::kAdministrator:
      status = launchRootApp_params(tool, params);
      break;
    case PatchRights::kRefused:
      logMessage("Not patched: other users may change " + folder.string());
      break;
  }
  if (status != 0) return static_cast<std::int8_t>(1);
  // The add-in again, from the patched copy.
  (void)installWordMode_itemNum_source_dest(kModeRemove, 0, &folder, nullptr);
  (void)installWordMode_itemNum_source_dest(kModeCopy, 0, &folder, nullptr);
  // Built from the same arguments as the patch run. The testing branch has returned by now, so
  // "-n" is not among them.
  std::vector<std::string> listing = params;
  listing.push_back("-C");
  // A failed run gives the text "ERROR", which holds no comma and so yields no entries below.
  const std::string output = execCmdLineApp_withParams(tool, listing);
  const std::string contentPath =
      (folder / "Resources" / "Product-Support" / "Content.bundle").string();
  std::map<std::string, std::string> entries;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // Just lines with exactly one comma count. A line "a,P" whose P contains the content path is
    // stored as entries[P] = "a"; when P comes twice, the later line wins.
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos || line.find(',', comma + 1) != std::string::npos) continue;
    const std::string second = line.substr(comma + 1);
    if (second.find(contentPath) != std::string::npos) entries[second] = line.substr(0, comma);
  }
  if (!entries.empty()) {
    const fs::path installed = contentFolder();
    installPatchCategoriesItems_path(entries, &installed);
  }
  // The patch has succeeded by this point, so trouble with the add-in or the content files does
  // not turn the result into a failure.
  return 0;
}

// Gathers the programs, reduces them to distinct install folders and keeps those that pass a test
// run of the patch. It also resets the count and the index with which setupCurrentRefloom and
// nextRefloom walk the list.
std::int32_t ecController::findAllReflooms() {
  m_reflooms.clear();
  std::vector<fs::path> programs = m_ops.programsOpening("application/x-refloom-library");
  // The application installer's place is looked at even when no desktop entry names it.
  const fs::path own = m_ops.home() / "Applications" / "Refloom 20" / "bin" / "refloom";
  std::error_code ec;
  if (fs::is_regular_file(own, ec)) {
    bool listed = false;
    for (const fs::path& p : programs)
      listed = listed || p == own;
    if (!listed) programs.push_back(own);
  }
  std::vector<fs::path> seen;
  for (const fs::path& listed : programs) {
    std::error_code real;
    // Links are resolved first, so the name test sees the real program, and two entries that lead
    // to the same program come to the same folder.
    const fs::path program = fs::weakly_canonical(listed, real);
    if (real || !patcherNamedRefloom(program)) continue;
    // "/opt/Refloom 20/bin/refloom" gives "/opt/Refloom 20".
    const fs::path folder = program.parent_path().parent_path();
    bool twice = false;
    for (const fs::path& s : seen)
      twice = twice || s == folder;
    if (twice) continue;
    // Noted before the test run, so a folder that cannot be patched is not tried again for a
    // second entry.
    seen.push_back(folder);
    if (patchRefloom_justTesting(folder, true) != 0) {
      logMessage("Found unpatchable instance: " + folder.string() + ".");
    } else {
      m_reflooms.push_back(folder);
      logMessage("Found patchable candidate: " + folder.string() + ".");
    }
  }
  m_ozCounter = static_cast<std::int32_t>(m_reflooms.size());
  m_ozIndex = 0;
  return m_ozCounter;
}

pf::Ref<pf::Object> ecController::patchFindUI() {
  showBusy(custProgress.get());
  return doNextState();
}

// The search runs to its end inside this call, and its result picks the row to go on with. The
// buttons switched off here come back through setButtonsForRow when skipToState finds that row.
pf::Ref<pf::Object> ecController::findTheReflooms() {
  disableButtonsInPatch();
  showBusy(custProgress.get());
  const std::int32_t found = findAllReflooms();
  if (custProgress) custProgress->stopAnimation(nullptr);
  if (found > 0)
    setPatchActions();
  else
    unSetPatchActions("Nothing");
  return nullptr;
}

pf::Ref<pf::Object> ecController::patchProgressUI() {
  showBusy(progress.get());
  return doNextState();
}

// The order matters: skipToState puts the titles "Back" and "Next" on the buttons again, so "No"
// and "Yes" have to be set after it. The right button keeps its action, the left one changes to
// doPatchNo.
void ecController::setPatchActions() {
  skipToState("Found");
  (void)setupCurrentRefloom();
  if (backBtn) {
    backBtn->setAction(pf::Selector("doPatchNo:"));
    backBtn->setTitle(u"No");
    backBtn->setEnabled(true);
  }
  if (nextBtn) nextBtn->setTitle(u"Yes");
}

// Gives both buttons their ordinary actions back, so that a press of Back after the last copy does
// not still count as "No".
void ecController::unSetPatchActions(const std::string& name) {
  skipToState(name);
  if (backBtn) backBtn->setAction(pf::Selector("back:"));
  if (nextBtn) nextBtn->setAction(pf::Selector("next:"));
}

// Returns the copy whose turn it is and writes its path into the question and the progress text.
// An index outside the list gives an empty path and leaves the texts alone.
fs::path ecController::setupCurrentRefloom() {
  if (m_ozIndex < 0 || m_ozIndex >= static_cast<std::int32_t>(m_reflooms.size())) return {};
  const fs::path folder = m_reflooms[static_cast<std::size_t>(m_ozIndex)];
  updatePatchTextField(folder);
  if (processingText) processingText->setStringValue(patcherText("Updating: " + folder.string()));
  return folder;
}

void ecController::updatePatchTextField(const fs::path& folder) {
  if (patchFound)
    patchFound->setString(
        patcherText("\nA copy of Refloom was found at the following location:\n\n" +
                    folder.string() + "\n\nWould you like to update this copy?\n"));
}

void ecController::patchError(const fs::path& folder) {
  if (patchFound)
    patchFound->setString(patcherText(
        "\nAn error occurred while attempting to update a copy of Refloom at this location:\n\n" +
        folder.string() + "\n\nWould you like to try again?\n"));
}

// On failure the index stays where it is, so the same copy is offered again. patchError comes
// after setPatchActions because both write the same text field and the error has to be what
// remains. An empty folder also ends as an error, since patcherRights cannot examine it.
pf::Ref<pf::Object> ecController::doPatchYes() {
  disableButtonsInPatch();
  const fs::path folder = setupCurrentRefloom();
  if (patchRefloom_justTesting(folder, false) != 0) {
    setPatchActions();
    patchError(folder);
    return nullptr;
  }
  nextRefloom();
  return nullptr;
}

void ecController::doPatchNo(pf::Object*) {
  nextRefloom();
}

// With two copies, the first call moves the index from 0 to 1 and offers the second copy; the next
// moves it to 2, which equals the count, and goes to "Done".
void ecController::nextRefloom() {
  ++m_ozIndex;
  if (m_ozIndex < m_ozCounter)
    setPatchActions();
  else
    unSetPatchActions("Done");
}

void ecController::disableButtonsInPatch() {
  if (backBtn) backBtn->setEnabled(false);
  if (nextBtn) nextBtn->setEnabled(false);
  if (pf::Window* w = window())
    if (w->contentView()) w->contentView()->setNeedsDisplay(true);
}
