#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/pdfview/Window/PDFContainerBase.h"
#include "app/pdfview/Window/PDFToolbarController.h"
#include "pf/ui/TabView.h"

namespace Refloom {

class PDFViewerHost;

// One attachment of a record: its name and full path, as the attachments field lists them.
struct PDFAttachmentLink {
  std::wstring name;
  std::wstring path;
};

// The record whose PDFs a PDF tab shows (the reference window).
class PDFRecordDataSource {
 public:
  virtual bool hasRecord() const = 0;
  virtual bool isInTrash() const = 0;
  virtual void attachPDF(pf::Object* sender) = 0;
  // Removes the attachment at that position of the attachments field.
  virtual void removePDF(std::int64_t position) = 0;
  // The editor's attachments text with unsaved edits; nullopt when the editor shows none.
  virtual std::optional<std::wstring> currentPDFField() const = 0;
  virtual std::string recordID() const = 0;
  virtual PDFViewerHost* libraryDocument() const = 0;
  // Every attachment of the record (of currentPDFField when it answers), in field order.
  virtual std::vector<PDFAttachmentLink> attachmentLinks() const = 0;

 protected:
  ~PDFRecordDataSource() = default;
};

// The PDF tab of the reference window: the record's PDF attachments, one of them shown,
// chosen in the toolbar's paperclip menu. Note changes are written at the window's save
// points; the first PDF that opens is shown when a record loads.
// The split between the tab and the reference's fields, as the reference window gives
// it: the tab's side is the split's automatic pane. Sizes are along the split (points);
// a limit of -1 is none.
class PDFSplitterDelegate {
 public:
  virtual void lock() = 0;
  virtual void unlock() = 0;
  virtual void openAutomaticView() = 0;
  virtual void closeAutomaticView() = 0;
  virtual void setLimits(double minAutomatic, double maxAutomatic, double minUser,
                         double maxUser) = 0;
  virtual bool validAutomaticViewSize(double size) const = 0;
  virtual void setAutomaticViewSize(double size) = 0;
  // 0 while the pane is not shown.
  virtual double automaticViewSize() const = 0;

 protected:
  ~PDFSplitterDelegate() = default;
};

class PDFContainerController : public PDFContainerBase {
 public:
  static constexpr const char* kTabLabel = "PDF & Quick Edit";
  static constexpr const char* kNoPDFsText = "There are no PDFs attached to this reference";
  static constexpr const char* AppendedPDFLinkNotification = "Appended PDF Link";

  explicit PDFContainerController(pf::Rect frame);
  ~PDFContainerController() override;

  PDFToolbarCommon* toolbar() const override { return m_toolbarController.get(); }
  PDFToolbarController* toolbarController() const { return m_toolbarController.get(); }
  void setDataSource(PDFRecordDataSource* source) {
    m_PDFRecordDataSource = source;
    setLibraryDocument(source ? source->libraryDocument() : nullptr);
  }
  // Forgets the record and its library, giving the shown file back to the library the
  // source names now (the tab's cached library may be going already); nothing is saved.
  void detachDataSource();
  // The split the tab sits in (null: none); its width is kept under "PDF Width".
  void setPdfAndQuickEditDelegate(PDFSplitterDelegate* delegate) {
    pdfAndQuickEditDelegate = delegate;
  }
  static constexpr const char* kPDFWidthKey = "PDF Width";
  static constexpr const char* kPrefsChangeNotification = "REFLOOM_PREFSCHANGE";
  // The preferences changed: the split opens at the stored width (or, without a split,
  // closes and stays so); the tab's label is set again.
  void onPrefsChange(const pf::Notification& notification);
  // The tab's own window is closing: the split's width is stored.
  void windowWillClose(const pf::Notification& notification);
  // The tab whose label names the shown file.
  void setContainingTab(pf::TabViewItem* tab) { m_ContainingTab = pf::Weak<pf::TabViewItem>(tab); }

  // --- the record
  // Saves, closes the shown file, lists the record's PDFs again and shows the first that opens.
  void refresh();
  // Saves, closes the shown file and forgets the record.
  void clearRecordInfo();
  void saveIfChanged();
  void commitChanges() { saveIfChanged(); }
  void trackChangedPDF_recID(const std::string& refID);
  void closeCurrentDoc();
  void revertCurrentDoc() override;

  // --- the list
  // The PDFs of the record: names, paths and their positions in the attachments field.
  void update_filtered_PDF_list();
  const std::vector<std::wstring>& shortNames() const { return m_shortName; }
  const std::vector<std::wstring>& fullPaths() const { return m_fullPath; }
  // Opens the entry; true when shown.
  bool setDoc(int index);
  // p >= 0 that entry; -1 the first that opens; another negative the last that opens.
  void setCurrentDoc(int position);
  void selectPDFItem(int position) override;
  pf::String currentDoc() const override;
  int currentDocIdx() const override { return m_currentDocIdx; }
  void updateTitle(const pf::String& name);
  void setDisplayMessage() {
    PDFContainerBase::setDisplayMessage(pf::String::literal(kNoPDFsText));
  }
  void hideDisplayView_onError(bool hide, bool error) override;
  bool attachedPDF() const { return m_attachedPDF; }
  void setAttachedPDF(bool attached) { m_attachedPDF = attached; }
  // Links were appended in the editor of this window: the last PDF shows.
  void appendedPDF(const pf::Notification& notification);
  void build_paperclip_menu();
  void update_paperclip_menu() { m_toolbarController->updatePaperclipMenu(); }

  // --- commands
  void onPDFSave(pf::Object* sender) override { saveIfChanged(); }
  void onAttachPDF(pf::Object* sender);
  void onPDFRemove(pf::Object* sender);
  void OnOpenLinkPDF(pf::Object* sender);
  // The shown file and the reference to the desktop's mail program.
  void onPDFEmail(pf::Object* sender);
  bool validateAction(const pf::Selector& action) const override;

  void reloadPDFDocument(const std::string& path, const pf::Ref<OZPDFDocument>& document) override;
  const pf::MethodTable& methods() const override;

 private:
  std::string currentPath() const;
  void releaseDoc(std::string path);

  pf::Ref<PDFToolbarController> m_toolbarController;
  PDFRecordDataSource* m_PDFRecordDataSource = nullptr;
  pf::Weak<pf::TabViewItem> m_ContainingTab;
  std::string myRefID;
  std::vector<std::wstring> m_shortName;
  std::vector<std::wstring> m_fullPath;
  // The position of each listed PDF among all attachments of the field.
  std::vector<std::int64_t> m_linkIndex;
  int m_currentDocIdx = -1;
  // The path this tab holds in the registry.
  std::string m_openPath;
  bool m_attachedPDF = false;
  pf::Ref<pf::Object> m_appendObserver;
  PDFSplitterDelegate* pdfAndQuickEditDelegate = nullptr;
};

}  // namespace Refloom
