/*
 * Asks which library the embedded references go to or come from, and records the answer as a path
 * and a kind of choice. CExportMdlDlg holds that answer and the list of open libraries; its
 * controller fills the controls from it in LoadDialogData and writes back in SaveDialogData, or
 * directly when a file is browsed for. The radio group switches between an open and a new library
 * and decides which controls are enabled. The registration at the end builds the window and hands
 * its controls to the controller.
 */
#include "wordaddin/addin/src/dialogs/ExportLibraryDialog.h"

#include <filesystem>
#include <memory>

#include "formats/link/IServer.h"
#include "pf/TextConversion.h"
#include "pf/ui/Button.h"
#include "pf/ui/Image.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/TextField.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/PlatformExtensions.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

// The list must be fetched before its first entry is read. m_choice keeps its initial
// kOpenLibrary, which fits that path; with nothing open the path stays empty.
CExportMdlDlg::CExportMdlDlg(ImportType type) : m_importType(type) {
  UpdateLibList();
  // Unasked (the online source takes the records into its one library), the first open
  // library is the answer.
  if (!m_openLibraries.empty()) m_libraryPath = m_openLibraries.front();
}

void CExportMdlDlg::UpdateLibList() {
  std::unique_ptr<WT::IServer> source = WT::IServer::CreateInstance();
  // Without a source the previous list is kept.
  if (!source) return;
  m_openLibraries = source->GetLibList();
}

pf::Ref<ModalDialogController> CExportMdlDlg::CreateController() {
  return ExportMdlDlgController::initFromNib(this);
}

// The ending is compared in lower case, so "Refs.OZK" becomes "Refs". The length must exceed 4,
// which leaves a file named just ".ozk" with its name instead of an empty one.
CString LibraryDisplayName(const CString& path) {
  std::wstring name = std::filesystem::path(std::wstring(path.View())).filename().wstring();
  if (name.size() > 4) {
    std::wstring end = name.substr(name.size() - 4);
    for (wchar_t& c : end)
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (end == L".ozk") name.resize(name.size() - 4);
  }
  return CString(name.c_str());
}

// m_pData is a plain pointer, so the dialog object must outlive its controller.
ExportMdlDlgController::ExportMdlDlgController(CExportMdlDlg* data)
    : ModalDialogController("ExportMdlDialog"), m_pData(data) {}

pf::Ref<ExportMdlDlgController> ExportMdlDlgController::initFromNib(CExportMdlDlg* data) {
  return pf::make<ExportMdlDlgController>(data);
}

// The texts start out as those for kExport, which therefore needs no case of its own.
void ExportMdlDlgController::SetImportText() {
  const char* title = "Export Embedded Library";
  const char* group = "Export Library to:";
  switch (m_pData->getImportType()) {
    case CExportMdlDlg::kImport:
      title = "Import Embedded Library";
      group = "Import Library into:";
      break;
    case CExportMdlDlg::kExportWordCitations:
      title = "Export Microsoft Word Citations";
      group = "Export into:";
      break;
    case CExportMdlDlg::kExportWordMasterList:
      title = "Export Microsoft Word Master List";
      group = "Export into:";
      break;
    default:
      break;
  }
  if (pf::Window* w = window()) w->setTitle(NSLoadString(title, title));
  if (pf::TextField* box = m_groupBox.get()) box->setStringValue(NSLoadString(group, group));
}

// Items follow the order of m_openLibraries, because SaveDialogData takes the selected position as
// an index into that vector.
void ExportMdlDlgController::FillLibList() {
  pf::PopUpButton* list = m_libList.get();
  if (!list) return;
  list->removeAllItems();
  for (const CString& path : m_pData->m_openLibraries)
    list->addItemWithTitle(ToNSString(LibraryDisplayName(path)));
}

void ExportMdlDlgController::LoadDialogData() {
  SetImportText();
  const std::string resources = AddinResourcePath();
  for (auto [view, name] : {std::pair{m_createNew.get(), "CreateNewLib"},
                            std::pair{m_openExisting.get(), "OpenExisting"}}) {
    if (!view || resources.empty()) continue;
    const std::filesystem::path file =
        std::filesystem::path(resources) / (std::string(name) + ".png");
    if (pf::Ref<pf::Image> image = pf::Image::byReferencingFile(file.string());
        image && image->isValid())
      view->setImage(image);
  }
  FillLibList();
  // Row 0 means an open library and row 1 a new one. With nothing open, row 1 is preselected and
  // the list and the browse button are disabled.
  const bool none = m_pData->m_openLibraries.empty();
  if (RadioGroup* radio = m_radioGroup.get()) radio->selectCellAtRow(none ? 1 : 0);
  if (pf::PopUpButton* list = m_libList.get()) list->setEnabled(!none);
  if (pf::Button* browse = m_browseButton.get()) browse->setEnabled(!none);
}

void ExportMdlDlgController::onChooseKind(pf::Object* sender) {
  RadioGroup* radio = m_radioGroup.get();
  if (radio && radio->selectedRow() == 1)
    onSelectCreateNew(sender);
  else
    onSelectOpenExisting(sender);
}

// Fetches the list anew, so libraries opened in the meantime appear. OK requires at least one of
// them, while Browse is enabled regardless, as it picks a file on disk.
void ExportMdlDlgController::onSelectOpenExisting(pf::Object*) {
  m_pData->UpdateLibList();
  FillLibList();
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(!m_pData->m_openLibraries.empty());
  if (pf::PopUpButton* list = m_libList.get()) list->setEnabled(true);
  if (pf::Button* browse = m_browseButton.get()) browse->setEnabled(true);
}

void ExportMdlDlgController::onSelectCreateNew(pf::Object*) {
  // OK needs no condition here, since the path is asked for later, in ChooseNewLib.
  if (pf::Button* ok = m_okButton.get()) ok->setEnabled(true);
  if (pf::PopUpButton* list = m_libList.get()) list->setEnabled(false);
  if (pf::Button* browse = m_browseButton.get()) browse->setEnabled(false);
}

// A chosen file ends the dialog at once, so path and choice are written here before EndModal.
// Cancelling the chooser leaves the dialog open and its data unchanged.
void ExportMdlDlgController::onClickBrowseButton(pf::Object*) {
  CString path;
  if (!WT::ChooseExistingLibrary(path, std::wstring())) return;
  m_pData->m_libraryPath = path;
  m_pData->Done(CExportMdlDlg::kLibraryFile);
  EndModal(kDialogOK);
}

// Sets the path but leaves the choice to SaveDialogData. A panel result other than 1 keeps the old
// path, and an empty file name also counts as no answer.
bool ExportMdlDlgController::ChooseNewLib() {
  pf::Ref<pf::SavePanel> panel = pf::make<pf::SavePanel>();
  panel->setMessage(ToNSString(WT::LoadCommandString(25056)));
  panel->setAllowedFileTypes({"ozk", "ozkp"});
  panel->setCanSelectHiddenExtension(true);
  panel->setCanCreateDirectories(true);
  panel->setNameFieldStringValue(NSLoadString("NEW_LIB_NAME", ""));
  if (panel->runModal() != 1) return false;
  const CString path = ToMFCString(panel->filename());
  m_pData->m_libraryPath = path;
  return !path.IsEmpty();
}

bool ExportMdlDlgController::SaveDialogData() {
  RadioGroup* radio = m_radioGroup.get();
  if (radio && radio->selectedRow() == 1) {
    if (!ChooseNewLib()) return false;
    m_pData->Done(CExportMdlDlg::kNewLibrary);
    return true;
  }
  // -1 stands for a missing list. The sign is tested before the cast to an unsigned index; with
  // two libraries, positions 0 and 1 pass and 2 is refused.
  const long at = m_libList ? m_libList->indexOfSelectedItem() : -1;
  if (at < 0 || static_cast<std::size_t>(at) >= m_pData->m_openLibraries.size()) return false;
  m_pData->m_libraryPath = m_pData->m_openLibraries[static_cast<std::size_t>(at)];
  m_pData->Done(CExportMdlDlg::kOpenLibrary);
  return true;
}

const pf::MethodTable& ExportMdlDlgController::methods() const {
  using C = ExportMdlDlgController;
  // Built once, on first use, and shared by the controllers. The strings must match the selectors
  // set on the controls below; OnOK: and OnCancel: are not added here and are left to the base
  // class's table.
  static const auto table = pf::MethodTable::of<C>(ModalDialogController::classMethods())
                                .action("onSelectOpenExisting:", &C::onSelectOpenExisting)
                                .action("onSelectCreateNew:", &C::onSelectCreateNew)
                                .action("onClickBrowseButton:", &C::onClickBrowseButton)
                                .action("onChooseKind:", &C::onChooseKind);
  return table;
}

void RegisterExportLibraryNibs(pf::NibRegistry& nibs) {
  // The name must equal the one the controller passes to its base class.
  nibs.add("ExportMdlDialog", [](pf::NibContext& nib) {
    auto& owner = nib.owner<ExportMdlDlgController>();
    constexpr double kWidth = 480, kHeight = 230;
    DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Export Embedded Library"));
    auto group = b.label(pf::Rect(20, 190, 400, 20), pf::String(), "group");
    auto openImage = nib.make<ImageView>(pf::Rect(20, 130, 40, 40));
    auto newImage = nib.make<ImageView>(pf::Rect(20, 80, 40, 40));
    b.content().addSubview(openImage);
    b.content().addSubview(newImage);
    auto radio = nib.make<RadioGroup>(pf::Rect(70, 90, 200, 80));
    radio->setIdentifier("kind");
    // The row order carries meaning, as the handlers test for row 1 as the new library.
    radio->addRow(NSLoadString("Open library:"), 40);
    radio->addRow(NSLoadString("New library"), 40);
    radio->setTarget(&owner);
    radio->setAction(pf::Selector("onChooseKind:"));
    b.content().addSubview(radio);
    auto list = b.popup(pf::Rect(200, 140, 170, 26), "libraries");
    auto browse = b.button(pf::Rect(376, 139, 84, 28), NSLoadString("Browse\u2026"),
                           "onClickBrowseButton:", 0, nullptr, "browse");
    const std::vector<pf::Ref<pf::Button>> buttons =
        b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
                {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}},
               true);
    b.window().setDefaultResponse(kDialogOK);
    pf::Ref<pf::Button> ok;
    // Without a button of this tag ok stays null, and the handlers then skip it.
    for (const pf::Ref<pf::Button>& button : buttons)
      if (button->tag() == kDialogOK) ok = button;
    // The handles are captured by value, so they do not depend on this function's locals when the
    // outlets are set. The owner gets weak references, which is why its methods check the controls
    // for null.
    nib.connect([&owner, b, group, openImage, newImage, radio, list, browse, ok] {
      owner.setWindow(b.windowRef());
      owner.m_groupBox = pf::Weak<pf::TextField>(group.get());
      owner.m_openExisting = pf::Weak<ImageView>(openImage.get());
      owner.m_createNew = pf::Weak<ImageView>(newImage.get());
      owner.m_radioGroup = pf::Weak<RadioGroup>(radio.get());
      owner.m_libList = pf::Weak<pf::PopUpButton>(list.get());
      owner.m_browseButton = pf::Weak<pf::Button>(browse.get());
      owner.m_okButton = pf::Weak<pf::Button>(ok.get());
    });
    return true;
  });
}

}  // namespace CocoaDialogs
