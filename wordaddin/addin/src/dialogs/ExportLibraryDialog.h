#pragma once

#include <cstdint>
#include <vector>

#include "mfc/CString.h"
#include "pf/Weak.h"
#include "wordaddin/dialogs/ModalDialog.h"

namespace pf {
class Button;
class NibRegistry;
class PopUpButton;
class TextField;
}  // namespace pf

namespace CocoaDialogs {

class ImageView;
class RadioGroup;

// Which library of the desktop application the document's embedded references go to (or
// come from): one open in the application, a new one, or a library file chosen on disk.
class CExportMdlDlg : public CModalDialog {
 public:
  enum ImportType : std::int32_t {
    kImport = 0,
    kExport = 1,
    kExportWordCitations = 2,
    kExportWordMasterList = 3
  };
  // How the library was chosen.
  enum Choice : std::int32_t { kNewLibrary = 1, kOpenLibrary = 2, kLibraryFile = 3 };

  explicit CExportMdlDlg(ImportType type);
  pf::Ref<ModalDialogController> CreateController() override;
  // The libraries open in the reference source, asked again.
  void UpdateLibList();
  ImportType getImportType() const { return m_importType; }
  void Done(std::int32_t choice) { m_choice = choice; }

  std::int32_t m_choice = kOpenLibrary;
  CString m_libraryPath;
  std::vector<CString> m_openLibraries;
  ImportType m_importType;
};

// A library's name as the list shows it: its file name without the library extension.
CString LibraryDisplayName(const CString& path);

class ExportMdlDlgController : public ModalDialogController {
 public:
  explicit ExportMdlDlgController(CExportMdlDlg* data);
  static pf::Ref<ExportMdlDlgController> initFromNib(CExportMdlDlg* data);
  void LoadDialogData() override;
  bool SaveDialogData() override;
  int GetHelpID() override { return 5022; }
  void SetImportText();
  void onSelectOpenExisting(pf::Object* sender);
  void onSelectCreateNew(pf::Object* sender);
  void onClickBrowseButton(pf::Object* sender);
  // The radio group's action: its row says which.
  void onChooseKind(pf::Object* sender);
  // A save panel for the new library; whether a path was given.
  bool ChooseNewLib();
  const pf::MethodTable& methods() const override;

  CExportMdlDlg* m_pData;
  pf::Weak<ImageView> m_createNew, m_openExisting;
  pf::Weak<pf::PopUpButton> m_libList;
  pf::Weak<RadioGroup> m_radioGroup;
  pf::Weak<pf::Button> m_browseButton, m_okButton;
  pf::Weak<pf::TextField> m_groupBox;  // the group's title

 private:
  void FillLibList();
};

void RegisterExportLibraryNibs(pf::NibRegistry& nibs);

}  // namespace CocoaDialogs
