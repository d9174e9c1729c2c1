#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "pf/MethodTable.h"
#include "pf/Weak.h"
#include "pf/ui/WindowController.h"

namespace pf {
class Button;
class NibRegistry;
class PopUpButton;
class Window;
}  // namespace pf

// The sheet in which the user picks up to three fields whose texts name renamed PDF
// attachments: three pop-ups of "None" and the fields of the engine's list "Rename PDFs".
// It starts from a field pattern ("4 41 3 ") and gives the chosen one on OK. The manual
// Rename PDFs command and the preferences' custom choice run it on their window.
class PdfRenameOptionsDialogController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "PdfRenameOptionsDialog";
  static constexpr const char* kNibError = "Error loading Nib for PDF Rename Options Dialog!";
  static constexpr const char* kFieldList = "Rename PDFs";

  PdfRenameOptionsDialogController();
  ~PdfRenameOptionsDialogController() override;

  // Loads the window and keeps the pattern; false when the window does not load.
  bool initWithFieldSpec(const std::wstring& spec);
  // The pattern chosen with OK; empty after Cancel.
  const std::wstring& getFieldSpec() const { return m_strOutputFieldSpec; }

  void awakeFromNib() override;
  void loadPopups();
  void loadFieldsIntoPopup(pf::PopUpButton& popup);
  void reloadData();
  // The field of the selected item; 0 for "None".
  static HVServices::FieldID getFieldfromPopup(const pf::PopUpButton& popup);
  static void setPopup_fromField(pf::PopUpButton& popup, HVServices::FieldID field);
  void checkOkButtonState();
  void onPopupButton(pf::Object* sender);
  void onOKButton(pf::Object* sender);
  void onCancelButton(pf::Object* sender);

  // Runs the sheet on the parent window (modally here) and hands its code (1 OK, 0 Cancel)
  // to the completion.
  void beginSheetModalForWindow(pf::Window* parent, const std::function<void(long)>& completion);
  // What the callers do: the sheet from a pattern; the chosen pattern, or nothing after
  // Cancel or when the window does not load (which is logged).
  static std::optional<std::wstring> run(pf::Window* parent, const std::wstring& spec);

  // Between the pattern text, its ids and what the user is shown ("Author + \nYear").
  static void parseFieldSpecString_idList(const std::wstring& spec,
                                          std::vector<HVServices::FieldID>& ids);
  static void buildFieldSpecString_specString(const std::vector<HVServices::FieldID>& ids,
                                              std::wstring& spec);
  // A field the list does not know is the engine's error, reported and thrown.
  static void buildFieldSpecDisplayText_displayText(const std::wstring& spec, std::wstring& text);

  // Outlets.
  pf::Weak<pf::PopUpButton> sortField1, sortField2, sortField3;
  pf::Weak<pf::Button> okButton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  std::vector<pf::PopUpButton*> popups() const;
  void endSheet(long code);

  std::wstring m_strInputFieldSpec;
  std::wstring m_strOutputFieldSpec;
};
