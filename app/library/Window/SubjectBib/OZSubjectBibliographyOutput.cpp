// The subject bibliography window's Save, Print and Preview: each writes the subject
// bibliography anew from the settings as they are now, a term a step under a progress window.
#include <cctype>
#include <system_error>
#include <vector>

#include "app/content/SubjectBib/IncrementalSubjectBibliography.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/library/Window/Document/PrintServices.h"
#include "app/library/Window/SubjectBib/OZSubjectBibliographyController.h"
#include "app/library/Window/SubjectBib/SubjectBibPrinting.h"
#include "foundation/Common/TextRule.h"
#include "pf/KnownFolder.h"
#include "pf/MethodTable.h"
#include "pf/ui/SavePanel.h"

namespace {

// Gives an emptied folder for the preview's files, or an empty path when there is no caches
// folder. Clearing it first keeps the pages of a longer earlier preview from lying among the new
// ones. Errors go into ec and do not throw, so the path comes back even when a step failed.
std::filesystem::path sbPreviewFolder() {
  const std::optional<std::string> caches =
      pf::KnownFolder::path(pf::KnownFolder::Kind::Caches, true);
  if (!caches) return {};
  std::filesystem::path folder =
      std::filesystem::path(*caches) / "Refloom" / "Subject Bibliography";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  // Replaces the permissions, leaving group and others with none.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  return folder;
}

}  // namespace

// --- the Save As panel's accessory

std::vector<std::string> OZSBSaveAsController::allowedFileTypes() const {
  const pf::PopUpButton* kinds = fileTypes.get();
  // Without a pop-up the kind counts as RTF, as does an index outside the enum.
  switch (kinds ? kinds->indexOfSelectedItem() : kRtf) {
    case kText:
      return {"txt"};
    case kHtml:
      return {"htm"};
    default:
      return {"rtf"};
  }
}

void OZSBSaveAsController::setPanel(pf::SavePanel* panel) {
  m_panel = pf::Weak<pf::SavePanel>(panel);
}

void OZSBSaveAsController::onFileTypeChanged(pf::Object*) {
  // Between runs of the panel the weak pointer is empty and a change of kind has nothing to
  // update.
  if (pf::SavePanel* panel = m_panel.get()) panel->setAllowedFileTypes(allowedFileTypes());
}

const pf::MethodTable& OZSBSaveAsController::methods() const {
  static const auto t = pf::MethodTable::of<OZSBSaveAsController>(pf::Object::classMethods())
                            .action("onFileTypeChanged:", &OZSBSaveAsController::onFileTypeChanged);
  return t;
}

// --- the window's buttons

class OZSubjectBibliographyController::StWritingOutput {
 public:
  // Notes each control's state before turning it off, so that one that was already disabled does
  // not come back enabled.
  explicit StWritingOutput(OZSubjectBibliographyController& window) : m_window(window) {
    m_window.m_writing = true;
    for (pf::Control* c : controls()) {
      m_enabled.push_back(c->isEnabled());
      c->setEnabled(false);
    }
  }
  // States are matched to controls by position, so controls() must list them in the same order as
  // in the constructor. The flag falls last, after the controls are back.
  ~StWritingOutput() {
    std::size_t i = 0;
    for (pf::Control* c : controls())
      if (i < m_enabled.size()) c->setEnabled(m_enabled[i++]);
    m_window.m_writing = false;
  }
  StWritingOutput(const StWritingOutput&) = delete;
  StWritingOutput& operator=(const StWritingOutput&) = delete;

 private:
  std::vector<pf::Control*> controls() const {
    std::vector<pf::Control*> out;
    auto add = [&out](pf::Control* c) {
      if (c) out.push_back(c);
    };
    add(m_window.termsButton.get());
    add(m_window.layoutButton.get());
    add(m_window.saveButton.get());
    add(m_window.printButton.get());
    add(m_window.previewButton.get());
    add(m_window.closeButton.get());
    add(m_window.stylePopup.get());
    return out;
  }
  OZSubjectBibliographyController& m_window;
  std::vector<bool> m_enabled;
};

// The typed extension wins over the pop-up: "Terms.HTML" with kText chosen is lowered to ".html"
// and gives kHtml. "Terms.doc" matches no extension, so kText then gives kTaggedText.
int OZSubjectBibliographyController::outputFormatFor(const std::filesystem::path& file,
                                                     long chosenType) {
  std::string extension = file.extension().string();
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& ch : extension)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (extension == ".rtf") return PrintStream::kRtf;
  if (extension == ".htm" || extension == ".html") return PrintStream::kHtml;
  if (extension == ".txt") return PrintStream::kTaggedText;
  switch (chosenType) {
    case OZSBSaveAsController::kText:
      return PrintStream::kTaggedText;
    case OZSBSaveAsController::kHtml:
      return PrintStream::kHtml;
    default:
      return PrintStream::kRtf;
  }
}

void OZSubjectBibliographyController::onSaveButton(pf::Object*) {
  if (m_writing) return;
  auto panel = pf::make<pf::SavePanel>();
  panel->setTitle(Common::localized("Save As..."));
  if (const std::optional<std::string> documents =
          pf::KnownFolder::path(pf::KnownFolder::Kind::Documents, false))
    panel->setDirectory(Common::PlatformText(*documents));
  if (saveAsController) {
    panel->setAccessoryView(pf::Ref<pf::View>(saveAsController->view()));
    saveAsController->setPanel(panel.get());
    // The panel opens with the extension of the kind selected now; onFileTypeChanged follows later
    // choices.
    panel->setAllowedFileTypes(saveAsController->allowedFileTypes());
  }
  const long answer = panel->runModal();
  // The accessory outlives this panel, so it lets go of it as soon as the run is over.
  if (saveAsController) saveAsController->setPanel(nullptr);
  if (answer != 1 || panel->filename().empty()) return;
  const std::filesystem::path file = Common::WidePath(panel->filename());
  const pf::PopUpButton* kinds = saveAsController ? saveAsController->fileTypes.get() : nullptr;
  const int format = outputFormatFor(file, kinds ? kinds->indexOfSelectedItem() : 0);
  std::size_t terms = 0;
  {
    // Counts the terms for the range of the progress window. The block ends the counting object
    // before the real generation starts.
    IncrementalSubjectBibliography counted;
    terms = counted.termCount();
  }
  // Declared before the source, so it is destroyed after it: the controls come back once the
  // source and its progress window are done with.
  StWritingOutput writing(*this);
  CProgressiveDS source(terms);
  const bool written = PrintToStream(source, format, file.wstring());
  // A cancelled or failed save leaves no half a file behind (a failure has been told).
  if (!written || source.cancelled() || source.failed()) {
    std::error_code ec;
    // With an error code, remove does not throw when there is no file to take away.
    std::filesystem::remove(file, ec);
  }
}

// Generates one printout and either prints it or writes it as a PDF and shows that. The controls
// stay off until the print operation or the preview returns, because the guard lives to the end of
// the method.
void OZSubjectBibliographyController::printOrPreview(bool preview) {
  if (m_writing) return;
  StWritingOutput writing(*this);
  SubjectBibPrintout printout = MakeSubjectBibPrintout();
  // Cancelled or failed generation leaves no view, so there is nothing to print or show.
  if (!printout.complete || !printout.view) return;
  const pf::String title = window() ? window()->title() : Common::localized("Subject Bibliography");
  if (!preview) {
    (void)printout.view->runPrintOperation(printout.info, title.displayUtf8());
    return;
  }
  const std::filesystem::path folder = sbPreviewFolder();
  if (folder.empty()) return;
  const std::filesystem::path pdf = folder / "Preview.pdf";
  if (!printout.view->writePdf(printout.info, title.displayUtf8(), pdf)) return;
  // The preview keeps a pointer to the local printout; that holds because run returns only after
  // its modal loop has ended.
  SubjectBibPreviewController::run(pdf, printout, title);
}

void OZSubjectBibliographyController::onPrintButton(pf::Object*) {
  printOrPreview(false);
}

void OZSubjectBibliographyController::onPrintPreviewButton(pf::Object*) {
  printOrPreview(true);
}
