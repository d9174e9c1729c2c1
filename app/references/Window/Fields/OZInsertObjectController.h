#pragma once

#include <optional>
#include <string>

#include "pf/MethodTable.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/TextField.h"

namespace pf {
class Button;
class NibRegistry;
class Window;
}  // namespace pf

// Asks for the file that goes into a figure field: a typed path confirmed with the attach
// button, or a file chosen in an open panel. It only answers with a path; the figure field
// copies the file into the library. The caller loads the nib, calls initDialogItems, runs
// insertObjectWindow modally and closes it afterwards.
class OZInsertObjectController : public pf::Object, public pf::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "InsertObjectDialog";
  static constexpr const char* kNibError = "Error loading Nib for Insert Object Dialog!";

  OZInsertObjectController() = default;

  void initDialogItems();
  pf::Window* insertObjectWindow() const { return m_insertObjectWindow.get(); }
  bool userCancelled() const { return m_userCancelled; }
  std::optional<std::wstring> getChosenFilename() const { return m_chosenFilename; }

  void controlTextDidChange(const pf::Notification& notification) override;
  void onOKButton(pf::Object* sender);
  void onChooseFileButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);

  // The whole run as the figure field makes it: the path chosen, or nothing when the user
  // cancelled or the nib did not load (logged).
  static std::optional<std::wstring> chooseFile();

  // Outlets.
  pf::Weak<pf::Button> attachButton;
  pf::Weak<pf::TextField> filenameTextField;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;

 private:
  void accept(std::wstring path);

  pf::Ref<pf::Window> m_insertObjectWindow;  // the nib's window, kept while the dialog lives
  std::optional<std::wstring> m_chosenFilename;
  bool m_userCancelled = true;
};
