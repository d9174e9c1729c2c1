#pragma once

#include <optional>

#include "foundation/CPHelpers2.0/CPath.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"
#include "pf/ui/ViewController.h"

namespace pf {
class NibRegistry;
}  // namespace pf

// The one save panel that names a new library file (new library, converted copy, expanded
// compressed library), with a "save as package" check box below it. It keeps the file
// extension right for the chosen form, refuses names that would collide with a package,
// asks before a name would reuse an existing data folder, and for a package makes the
// package folder and answers the library path inside it.
class NewLibraryPanel : public pf::ViewController, public pf::OpenSavePanelDelegate {
 public:
  static constexpr const char* kNibName = "Package Checkbox View";

  // The chosen library path, or nothing when the user cancelled.
  static std::optional<pf::String> runPickerWithTitle_forDirectory_file(const pf::String& title,
                                                                        const pf::String& directory,
                                                                        const pf::String& file);
  static std::optional<pf::String> runPickerWithTitle_forDirectory_file_canSelectHiddenExtension(
      const pf::String& title, const pf::String& directory, const pf::String& file,
      bool canSelectHiddenExtension);

  NewLibraryPanel();
  ~NewLibraryPanel() override;

  // The check box's action: the state follows the sender's.
  void packageCheckboxChanged(pf::Object* sender);
  pf::View* accessoryView() const { return m_PackageCheckView.get(); }
  void setAccessoryView(pf::View* view) { m_PackageCheckView = view; }
  bool saveAsPackage() const { return m_saveAsPackage; }

  // --- as the save panel's delegate
  std::optional<pf::String> panel_userEnteredFilename_confirmed(pf::SavePanel& panel,
                                                                const pf::String& filename,
                                                                bool okFlag) override;
  std::optional<bool> panel_isValidFilename(pf::SavePanel& panel, const pf::String& path) override;

  // The data folder the engine would use for a library at that path; empty without the
  // engine or when it cannot tell.
  static void getDataFolderPath_fromDbPath(Ovalith::CP::v20::CPath& out, const wchar_t* dbPath);

  // Enters the builder of the check box's view.
  static void registerNibs(pf::NibRegistry& nibs);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  bool m_saveAsPackage = false;
  pf::Weak<pf::View> m_PackageCheckView;
};
