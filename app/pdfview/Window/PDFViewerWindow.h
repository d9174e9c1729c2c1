#pragma once

#include <optional>
#include <string>

#include "app/core/Window/OZNotifyingWindow.h"
#include "app/pdfview/Window/PDFDocumentRegistry.h"
#include "pf/Ref.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/Window.h"

namespace Refloom {

class PDFViewerWindow;
class PDFWindowContainerController;
class PDFWindowController;

// What a separate PDF window needs of the library that opens it: the library's shared
// documents, and to be told when a window opens and closes.
class PDFViewerHost {
 public:
  virtual PDFDocumentRegistry& pdfDocumentRegistry() = 0;
  virtual void registerPDFViewer_onOpen(pf::Window* window, bool open) = 0;
  // The window of the file brought to the front, or a new one for the reference; null
  // (the user told why) when the file is no readable PDF.
  virtual PDFViewerWindow* showPDFViewer_refID(const std::string& path,
                                               const std::string& refID) = 0;
  // Whether the reference is in the trash: its PDF is then never written.
  virtual bool isRecordInTrash(const std::string& refID) { return false; }
  // A PDF of the record was written: its text is indexed again, and the change reported to
  // what keeps the library's files in step.
  virtual void UpdatePDFTextCache(const std::string& refID) {}
  virtual void trackChangedPDF_recID(const std::string& path, const std::string& refID) {}
  // Before a PDF of the record is mailed: an open editor of the record saves its changes.
  virtual void saveBeforeEmailingPDF(const char* refID) {}
  // The record as the current output style formats it, the body of a message; nullopt when
  // it cannot be formatted.
  virtual std::optional<std::string> formattedRecordForMail(const std::string& refID) {
    return std::nullopt;
  }

 protected:
  ~PDFViewerHost() = default;
};

// A separate window showing one PDF attachment of a reference. Its pane answers for it, so
// the pane's commands and their validation reach it wherever the keyboard is in the window.
// Closing it offers to save changed notes; closeWithoutSave drops them (a reference going to
// the trash).
class PDFViewerWindow : public OZNotifyingWindow {
 public:
  // A window over the file (not shown yet); null with the reason when the file is no
  // readable PDF.
  static pf::Ref<PDFViewerWindow> windowForFile(PDFViewerHost& host, const std::string& path,
                                                const std::string& refID,
                                                std::string* error = nullptr);
  PDFViewerWindow(PDFViewerHost& host, std::string refID);
  ~PDFViewerWindow() override;

  // The record id of the reference whose attachment is shown.
  const std::string& getRefID() const { return m_strRefID; }
  const std::string& PDFURL() const;
  // The pane shown in the window, and the window's controller (its delegate).
  PDFWindowContainerController* controller() const;
  PDFWindowContainerController* m_windowContainerController() const { return controller(); }
  PDFWindowController* windowController() const { return m_controller.get(); }

  void close() override;
  void closeWithoutSave();
  // Command-1: no field of the window takes terms, so the library's term lists open on the
  // first list, as Open Term List does without a field.
  void OnToolsTermslistsSubmenuDefaultAction(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  // Print (the window's own command) prints the shown PDF with its notes.
  void print(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);

 private:
  PDFViewerHost* m_host;
  std::string m_strRefID;
  pf::Ref<PDFWindowController> m_controller;
  bool m_withoutSave = false;
};

}  // namespace Refloom
