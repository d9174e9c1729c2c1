// The PDF handling panel: the names attached PDF files take (five choices and a pattern of
// the user's own, edited in the rename options sheet) and the folder whose new PDF files
// are imported.
#include <filesystem>
#include <string>

#include "app/core/Application/OZApplicationParts.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/preferences/Window/PreferencesController.h"
#include "foundation/CPHelpers2.0/CPath.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "foundation/Common/TextRule.h"
#include "pf/Runtime.h"

namespace {

constexpr const char* kRenameNibError = "Error loading Nib for PDF Rename Options Dialog!";

}  // namespace

// Options 0 to 5 index the tag table; a number outside it, such as 7 or -1, gets the tag of option
// 0.
long PreferencesController::tagForRenameOption(long option) {
  return option >= 0 && option < 6 ? kRenameOptionTags[option] : kRenameOptionTags[0];
}

// Null when the matrix is missing, has no view with this tag, or the view is not a button, so
// callers test the result.
pf::Button* PreferencesController::pdfOptionsButtonForTag(long tag) const {
  RadioMatrix* options = pdfAutoRenameOptionsSuperview.get();
  return options ? dynamic_cast<pf::Button*>(options->viewWithTag(tag)) : nullptr;
}

void PreferencesController::selectPDFAutoRenameOption(long option) {
  RadioMatrix* options = pdfAutoRenameOptionsSuperview.get();
  pf::Button* chosen = pdfOptionsButtonForTag(tagForRenameOption(option));
  if (!options || !chosen) return;
  // The matrix selects by row, while the option leads to a button by its tag, so the rows are
  // searched for that same button. Without a matrix or button the selection stays as it was.
  for (long row = 0; row < options->numberOfRows(); ++row)
    if (options->cellAtRow(row) == chosen) options->selectCellAtRow(row);
}

// The reverse of selectPDFAutoRenameOption: the first button found on, in the order of the tag
// table, gives the option. No button on counts as option 0.
long PreferencesController::selectedPDFAutoRenameOption() const {
  for (long tag : kRenameOptionTags)
    if (pf::Button* b = pdfOptionsButtonForTag(tag); b && b->state() == pf::OnState)
      return renameOptionForTag(tag);
  return 0;
}

// Shows the readable form of the pattern while the custom option is chosen and clears the field
// otherwise. It reads both the selection and m_strPdfAutoRenameCustomOption, so callers set these
// first.
void PreferencesController::pdfAutoRenameSetCustomOptionText() {
  pf::TextField* shown = pdfAutoRenameCustomSpec.get();
  if (!shown) return;
  std::wstring text;
  auto& displayText = Refloom::OZApplicationParts::shared().pdfRenameDisplayText;
  if (selectedPDFAutoRenameOption() == kCustomRenameOption && displayText) {
    try {
      text = displayText(m_strPdfAutoRenameCustomOption);
    } catch (short) {
      // A field the engine does not know: its alert is queued and no text is shown.
    }
  }
  shown->setStringValue(pf::String::fromWide(text).value_or(pf::String()));
}

// Keeps the option to go back to when the custom one is given up. The custom option itself is not
// recorded: after a change from option 2 to custom, the field still holds 2.
void PreferencesController::pdfAutoRenameCacheLastNonCustomOption() {
  const long option = selectedPDFAutoRenameOption();
  if (option != kCustomRenameOption) _pdfAutoRenameLastNonCustomOption = option;
}

void PreferencesController::setDefaultPdfHandlingPrefs() {
  namespace Prefs = Common::Preferences;
  // The cast turns a negative number into a very large one, so the normalizing step gets an
  // unsigned value whatever the preference holds.
  selectPDFAutoRenameOption(pdfAutoRenameNormalizeOption(
      static_cast<std::uint64_t>(Prefs::nPdfAutoRenameOption.GetDefault())));
  if (pf::Button* b = pdfAutoImportEnable.get())
    b->setState(Prefs::bPdfAutoImportEnabled.GetDefault() ? pf::OnState : pf::OffState);
  if (pf::TextField* f = pdfAutoImportPath.get())
    f->setStringValue(
        pf::String::fromWide(Prefs::strPdfAutoImportFolder.GetDefault()).value_or(pf::String()));
  // The pattern and the selection are both in place before the two calls below, which read them.
  m_strPdfAutoRenameCustomOption = Prefs::strPdfAutoRenameCustomOption.GetDefault();
  pdfAutoRenameSetCustomOptionText();
  pdfAutoRenameCacheLastNonCustomOption();
}

void PreferencesController::getCurrentPdfHandlingPrefs() {
  namespace Prefs = Common::Preferences;
  // The four preferences differ in type, so they are gathered as pointers to their base class and
  // synched before the first value is read.
  for (Common::CPreferenceBase* p : std::initializer_list<Common::CPreferenceBase*>{
           &Prefs::nPdfAutoRenameOption, &Prefs::bPdfAutoImportEnabled,
           &Prefs::strPdfAutoImportFolder, &Prefs::strPdfAutoRenameCustomOption})
    p->Synch();
  const int stored = Prefs::nPdfAutoRenameOption;
  selectPDFAutoRenameOption(pdfAutoRenameNormalizeOption(static_cast<std::uint64_t>(stored)));
  if (pf::Button* b = pdfAutoImportEnable.get())
    b->setState(Prefs::bPdfAutoImportEnabled ? pf::OnState : pf::OffState);
  if (pf::TextField* f = pdfAutoImportPath.get())
    f->setStringValue(
        pf::String::fromWide(static_cast<const wchar_t*>(Prefs::strPdfAutoImportFolder))
            .value_or(pf::String()));
  // A working copy: the options sheet changes this member, and the preference follows when
  // savePdfHandlingPrefs runs.
  m_strPdfAutoRenameCustomOption = static_cast<const wchar_t*>(Prefs::strPdfAutoRenameCustomOption);
  pdfAutoRenameSetCustomOptionText();
  pdfAutoRenameCacheLastNonCustomOption();
}

bool PreferencesController::savePdfHandlingPrefs() {
  namespace Prefs = Common::Preferences;
  for (Common::CPreferenceBase* p : std::initializer_list<Common::CPreferenceBase*>{
           &Prefs::nPdfAutoRenameOption, &Prefs::bPdfAutoImportEnabled,
           &Prefs::strPdfAutoImportFolder, &Prefs::strPdfAutoRenameCustomOption})
    p->Synch();
  bool stored = (Prefs::nPdfAutoRenameOption = static_cast<int>(selectedPDFAutoRenameOption()));
  // The pattern is stored whichever option is chosen, so it is still there when the user returns
  // to the custom option. Here and below the assignment stands left of &&, so an earlier false
  // does not skip it.
  stored = (Prefs::strPdfAutoRenameCustomOption = m_strPdfAutoRenameCustomOption) && stored;
  pf::Button* enable = pdfAutoImportEnable.get();
  stored = (Prefs::bPdfAutoImportEnabled = enable && enable->state() == pf::OnState) && stored;
  pf::TextField* path = pdfAutoImportPath.get();
  return (Prefs::strPdfAutoImportFolder =
              path ? Common::WideText(path->stringValue()) : std::wstring()) &&
         stored;
}

void PreferencesController::onBnClickedPdfAutoRenameOption(pf::Object* sender) {
  // Runs before the sheet can open, so that a Cancel there finds the last ordinary option in
  // _pdfAutoRenameLastNonCustomOption.
  pdfAutoRenameCacheLastNonCustomOption();
  if (selectedPDFAutoRenameOption() != kCustomRenameOption) {
    pdfAutoRenameSetCustomOptionText();
    return;
  }
  pdfAutoRenameShowCustomOptionsDialog(sender);
}

void PreferencesController::pdfAutoRenameShowCustomOptionsDialog(pf::Object*) {
  auto& run = Refloom::OZApplicationParts::shared().runPdfRenameOptionsSheet;
  if (!run) {
    pf::Runtime::current().log(kRenameNibError);
    return;
  }
  // The sheet logs its own failure to load; it then answers as a Cancel does.
  std::optional<std::wstring> chosen = run(window(), m_strPdfAutoRenameCustomOption);
  if (chosen) m_strPdfAutoRenameCustomOption = *chosen;
  // The sheet's answer becomes the code the method below tests: 1 for a pattern, 0 for none. The
  // member is set before, since that method shows it.
  pdfAutoRenameShowCustomOptionsDialogDidEnd_returnCode(nullptr, chosen ? 1 : 0);
}

// A Cancel with an earlier pattern keeps the custom option and that pattern. With an empty one the
// last ordinary option is selected again, and the text is refreshed afterwards because it depends
// on the selection.
void PreferencesController::pdfAutoRenameShowCustomOptionsDialogDidEnd_returnCode(pf::Object*,
                                                                                  long returnCode) {
  // A custom choice without a pattern is not left chosen.
  if (returnCode != 1 && m_strPdfAutoRenameCustomOption.empty() &&
      selectedPDFAutoRenameOption() == kCustomRenameOption)
    selectPDFAutoRenameOption(_pdfAutoRenameLastNonCustomOption);
  pdfAutoRenameSetCustomOptionText();
}

// Judges the text in the field, not the stored preference: an empty field, a path that does not
// exist and a path to a plain file all give false.
bool PreferencesController::haveValidPdfAutoImportFolder() const {
  pf::TextField* path = pdfAutoImportPath.get();
  if (!path || path->stringValue().empty()) return false;
  const Ovalith::CP::v20::CPath folder(Common::WidePath(path->stringValue()));
  return folder.exists() && folder.is_directory();
}

void PreferencesController::pdfAutoImportSelectFolder(bool clearIfInvalid) {
  if (std::optional<std::filesystem::path> folder =
          chooseFolder(Common::localized("PDF Auto Import Folder"))) {
    setPanelDirty(kPdfHandlingPanel);
    if (pf::TextField* path = pdfAutoImportPath.get())
      path->setStringValue(pf::String::fromUtf8(folder->string()).value_or(pf::String()));
  }
  // Checked after the folder panel, whether or not a folder was chosen. If the box was just
  // checked with an empty path and the panel is cancelled, the path is still empty and the box is
  // cleared.
  if (clearIfInvalid && !haveValidPdfAutoImportFolder())
    if (pf::Button* enable = pdfAutoImportEnable.get()) enable->setState(pf::OffState);
}

void PreferencesController::onBnClickedPdfAutoImportSelectFolder(pf::Object*) {
  // Choosing by the button leaves the import check box as it is, even if the path is not valid.
  pdfAutoImportSelectFolder(false);
}

void PreferencesController::onBnClickedPdfAutoImportEnable(pf::Object*) {
  pf::Button* enable = pdfAutoImportEnable.get();
  // The folder is asked for when the box goes on without a usable path; turning it off keeps the
  // path in the field.
  if (enable && enable->state() == pf::OnState && !haveValidPdfAutoImportFolder())
    pdfAutoImportSelectFolder(true);
}
