#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/LayoutConfigurationManager.h"
#include "app/core/Window/SplitterLayoutArranger.h"
#include "app/pdfview/Window/PDFContainerController.h"
#include "app/pdfview/Window/PDFViewerWindow.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/View.h"

class ReferenceWindowController;
class ReferenceWindowPDFSplitter;

// The reference of a window as its PDF tab asks for it. A window without a library
// document (made alone, as in tests) shares its PDFs through a registry of its own.
class ReferenceWindowPDFSource final : public Refloom::PDFRecordDataSource,
                                       private Refloom::PDFViewerHost {
 public:
  explicit ReferenceWindowPDFSource(ReferenceWindowController& controller)
      : m_controller(controller) {}
  bool hasRecord() const override;
  bool isInTrash() const override;
  void attachPDF(pf::Object* sender) override;
  void removePDF(std::int64_t position) override;
  std::optional<std::wstring> currentPDFField() const override;
  std::string recordID() const override;
  Refloom::PDFViewerHost* libraryDocument() const override;
  std::vector<Refloom::PDFAttachmentLink> attachmentLinks() const override;

 private:
  Refloom::PDFDocumentRegistry& pdfDocumentRegistry() override { return m_registry; }
  void registerPDFViewer_onOpen(pf::Window*, bool) override {}
  Refloom::PDFViewerWindow* showPDFViewer_refID(const std::string&, const std::string&) override {
    return nullptr;
  }

  ReferenceWindowController& m_controller;
  Refloom::PDFDocumentRegistry m_registry;
};

// The layouts of the reference window: the reference's fields alone, the fields beside the
// PDF tab (split, the divider kept with the window's settings), or the PDF tab alone.
// One tab per layout holds the containers; switching moves the fields' view and the
// PDF tab into the chosen tab's containers. A segmented control, one segment per layout
// (tag = index), switches them.
class ReferenceWindowLayout : public pf::Object {
 public:
  enum Configuration : long { kReferenceOnly = 0, kReferenceAndPDF = 1, kPDFOnly = 2 };
  static constexpr long kDefaultConfiguration = kReferenceAndPDF;
  static constexpr const char* kSplitterKey = "ReferencePDF";

  // Takes the fields' place in their superview (and their frame).
  explicit ReferenceWindowLayout(pf::View& fields);
  ~ReferenceWindowLayout() override;

  pf::TabView* tabs() const { return m_tabs.get(); }
  pf::SplitView* splitter() const { return m_split.get(); }
  pf::SegmentedControl* segments() const { return m_segments.get(); }
  LayoutConfigurationManager* manager() const { return m_manager.get(); }
  // The PDF tab: the reference's PDFs, one shown with its notes.
  Refloom::PDFContainerController* pdfPane() const { return m_pane.get(); }
  // The tab asks the controller for the reference, until disconnected.
  void connectPDF(ReferenceWindowController& controller);
  // Gives the shown file back to the library (when it is still there), nothing saved, and
  // forgets the controller.
  void disconnectPDF();

  long activeConfiguration() const { return m_manager->activeConfiguration(); }
  // Puts the layout in place and selects its segment; an index out of range changes nothing.
  void setConfigurationAtIndex(long index);
  // {key: [edges]} of the split; set from what layoutSizes gave, anything else ignored.
  pf::Value layoutSizes() const { return m_manager->layoutSizes(); }
  void setLayoutSizes(const pf::Value& sizes) { m_manager->setLayoutSizes(sizes); }
  // Whether the preview is on screen in the active layout.
  bool showsPdfPane() const;

 private:
  pf::Ref<pf::TabView> m_tabs;
  pf::Ref<pf::SplitView> m_split;
  pf::Ref<pf::SegmentedControl> m_segments;
  pf::Ref<LayoutConfigurationManager> m_manager;
  pf::Ref<SplitterLayoutArranger> m_arranger;
  pf::Ref<Refloom::PDFContainerController> m_pane;
  std::unique_ptr<ReferenceWindowPDFSource> m_source;
  // The split as the PDF tab sizes it ("PDF Width").
  std::unique_ptr<ReferenceWindowPDFSplitter> m_splitter;
};
