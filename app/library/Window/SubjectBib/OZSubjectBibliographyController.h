#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextView.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"
#include "pf/ui/WindowController.h"

class OZSubjectBibliographyFactory;

namespace pf {
class NibRegistry;
class Notification;
class SavePanel;
}  // namespace pf

// The accessory of the Save As panel: the kind of file, which restricts the panel to its
// extension.
class OZSBSaveAsController : public pf::Object {
 public:
  enum FileType : long { kRtf = 0, kText = 1, kHtml = 2 };

  std::vector<std::string> allowedFileTypes() const;
  void onFileTypeChanged(pf::Object* sender);
  pf::View* view() const { return m_view.get(); }
  // The panel the accessory sits in, while it runs.
  void setPanel(pf::SavePanel* panel);

  pf::Weak<pf::PopUpButton> fileTypes;
  pf::Ref<pf::View> m_view;

  const pf::MethodTable& methods() const override;

 private:
  pf::Weak<pf::SavePanel> m_panel;
};

// The subject bibliography window: the finished subject bibliography, generated a term at
// a time while the window stays responsive, in the output style of its pop-up; Terms and
// Layout go back to their dialogs; Save, Print and Print Preview write it anew. Modal: a
// run of the sequence ends when it closes.
class OZSubjectBibliographyController : public pf::WindowController, public pf::WindowDelegate {
 public:
  static constexpr const char* kNibName = "SubjectBibliographyWindow";
  static constexpr const char* kStreamAttributedText = "StreamAttributedText";
  // The style used when the program has no current style.
  static constexpr const wchar_t* kFallbackStyle = L"Annotated";

  OZSubjectBibliographyController();
  ~OZSubjectBibliographyController() override;

  // Shows the window and runs it until it closes.
  void showDialog(pf::Object* sender);
  // The subject bibliography anew into the text view; a generation started meanwhile (a
  // style chosen during it) takes over, and this one stops.
  void regenerate();
  void StopRTFGeneration();
  bool isGenerating() const { return m_generating > 0; }

  void onStyleChanged(pf::Object* sender);
  void doSelectedStyleNotification(const pf::Notification& n);
  void streamTextNotification(const pf::Notification& n);
  void onTermsButton(pf::Object* sender);
  void onLayoutButton(pf::Object* sender);
  void layoutTermsClicked();
  void onCloseButton(pf::Object* sender);
  void onHelpButton(pf::Object* sender);
  void onSaveButton(pf::Object* sender);
  void onPrintButton(pf::Object* sender);
  void onPrintPreviewButton(pf::Object* sender);
  void subscribeToNotifications();
  void unSubscribeToNotifications();
  std::string secretIdentity() const { return "Subject Bibliography"; }
  // The close box closes as the Close button does.
  std::optional<bool> windowShouldClose(pf::Window& window) override;

  // The title of a window over a library's file.
  static pf::String windowTitleFor(const std::string& libraryPath);
  // The format a file is saved in: by its extension, whatever its case, else the kind
  // chosen in the panel.
  static int outputFormatFor(const std::filesystem::path& file, long chosenType);

  pf::Window* SubjectBibWindow() { return window(); }
  pf::Weak<pf::PopUpButton> stylePopup;
  pf::TextView* textView = nullptr;
  pf::Ref<OZSBSaveAsController> saveAsController;
  pf::Weak<pf::Button> termsButton, layoutButton, saveButton, printButton, previewButton,
      closeButton;
  // Whether a save, print or preview is being written: the window's buttons wait for it.
  bool isWritingOutput() const { return m_writing; }

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  std::string libraryPath() const;
  // Print (false) or preview (true) the subject bibliography as it is set now.
  void printOrPreview(bool preview);
  // The Terms or Layout dialog over the window; afterwards the window listens again.
  void awayTo(void (OZSubjectBibliographyFactory::*show)());

  // While it lives the window's controls are off: the progress window lets events through.
  class StWritingOutput;

  pf::Ref<pf::TextView> m_textView;
  bool m_writing = false;
  std::uint64_t m_generation = 0;
  int m_generating = 0;
  int m_runs = 0;
  bool m_subscribed = false;
};
