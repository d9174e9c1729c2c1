#pragma once

#include <cstdint>

#include "app/core/Window/OZNotifyingWindow.h"
#include "app/core/Window/TermListFieldHelper.h"
#include "pf/Selector.h"
#include "pf/Weak.h"
#include "pf/ui/Document.h"
#include "pf/ui/DraggingDestination.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Pasteboard.h"
#include "pf/ui/Window.h"

class ReferenceWindowController;
namespace pf {
class TextView;
}  // namespace pf

// The window of one reference being edited. It answers the menu commands while it is the
// key window and enables them by the state of its reference and library; closing runs the
// controller's save question first. Files dragged in from other programs and dropped on it
// (where no row takes them itself) are attached to the reference.
class OZReferenceWindow : public OZNotifyingWindow, public pf::DraggingDestination {
 public:
  using OZNotifyingWindow::OZNotifyingWindow;

  void setController_document(ReferenceWindowController* controller, pf::Document* document);
  ~OZReferenceWindow() override;
  ReferenceWindowController* myController() const { return m_myController.get(); }
  pf::Document* parentDocument() const { return m_myParentDocument.get(); }
  // The help system asks the key window who it is.
  static constexpr const char* kSecretIdentity = "Refloom Reference Window";

  // Whether a command may run now.
  bool validateSelector(const pf::Selector& action);
  bool validateMenuItem(pf::MenuItem& item);
  // Whether the item is the window's own entry in the main menu's "Window" menu.
  bool isMyWindowItem(const pf::MenuItem& item) const;

  void save(pf::Object* sender);
  void doOZRevert(pf::Object* sender);
  void OnNextReference(pf::Object* sender);
  void OnPreviousReference(pf::Object* sender);
  void OnChangeReadStatus(pf::Object* sender);
  // Record Update, View Source Record and View Related Records are the library's commands
  // for its selected reference, which a saved reference window keeps selected; enabled as
  // the library enables them, never without a library that answers them.
  void forwardToLibrary(pf::Object* sender);
  bool libraryValidates(pf::MenuItem& item);
  // E-mail, Rename Attached Files and Find Full Text: the controller's commands.
  void OnReferencesEmail(pf::Object* sender);
  void OnRenamePDFs(pf::Object* sender);
  // A PDF command of the menu, for the preview pane.
  void forwardToPdfPane(pf::Object* sender);
  // Opens the preview's file in the library's PDF window for this reference (the one
  // already showing it comes to the front), where notes are made and saved.
  void OnOpenPDFWindow(pf::Object* sender);
  void OnFindFullText(pf::Object* sender);
  void OnFindFullTextAuthenticate(pf::Object* sender);
  void setDocumentReverted();
  // Opens the selected text of the selected row, else the URL field's first link.
  void OnOpenLink(pf::Object* sender);
  // Opens the reference's OpenURL link at the user's link resolver.
  void OnOpenURLLink(pf::Object* sender);
  const pf::String& lastURL() const { return m_strURLField; }
  // Prints the reference as the window shows it, unsaved edits included: the reference
  // type, then each row's label (underlined) and plain value.
  void print(pf::Object* sender);
  // Spelling...: the spelling panel over the reference's fields, from the field with the
  // caret; not in a read-only library.
  void showGuessPanel(pf::Object* sender);
  // Page Setup: the paper of every print, in the program's page-setup panel.
  void runPageLayout(pf::Object* sender);
  // A figure prints as a thumbnail: its longer side at most 100 points, the ratio kept.
  static pf::Size restrictToThumbnailSize(pf::Size size);
  // The drag's pasteboard when the drop would be taken: files from another program over a
  // writable library's window; null for a drag from inside the program (the library's own
  // list, an attachment of a reference), one without files, or a read-only library.
  pf::Pasteboard* getPasteboardForDrop(const pf::DraggingInfo& info) const;
  pf::DragOperation draggingEntered(const pf::DraggingInfo& info) override;
  bool prepareForDragOperation(const pf::DraggingInfo& info) override;
  bool performDragOperation(const pf::DraggingInfo& info) override;
  // Attaches the pasteboard's files to the reference: through the attachments row when it
  // is shown, else into the reference's attachments, the rows then built again with that
  // row marked changed. None in a read-only library.
  bool doDropPdf(pf::Pasteboard& pasteboard);
  // The figure: attached and opened by the field table; converted into a file attachment
  // (a copy in the data folder), the figure emptied, when the library is writable.
  void OnReferencesAttachFigure(pf::Object* sender);
  void OnReferencesOpenFigure(pf::Object* sender);
  bool canConvertFigures();
  bool doConvertFigures(std::int64_t& converted, std::int64_t& unconverted);
  void OnReferencesConvertFigures(pf::Object* sender);
  // Closes after the controller's save question; stays open when it was cancelled or the
  // store failed.
  void close() override;
  // The window keeps no text view of its own as the one being edited.
  pf::TextView* activeTextView() const { return nullptr; }
  // The Term Lists commands, for the row being edited.
  TermListFieldHelper& termListFieldHelper() { return m_termListFieldHelper; }
  void OnTermsSubmenuUpdate(pf::Object*) {}
  void OnToolsTermslistsSubmenuAction(pf::Object* sender);
  void OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender);
  void OnToolsDefineTermlists(pf::Object* sender);
  void OnToolsLinkTermLists(pf::Object* sender);
  void OnGroupSelectTerm(pf::Object*) {}
  // Closes and answers whether the window went.
  bool close_RefWindow();

  // While the window is key or main, the File menu's Revert and Close name the reference.
  void becomeKeyWindow() override;
  void resignKeyWindow() override;
  void becomeMainWindow() override;
  void resignMainWindow() override;
  void retitleFileMenu(bool mine);

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  pf::Weak<ReferenceWindowController> m_myController;
  pf::Weak<pf::Document> m_myParentDocument;
  bool m_appWillTerminate = false;
  pf::String m_strURLField;
  TermListFieldHelper m_termListFieldHelper;
};
