#pragma once

#include <string>

#include "app/core/Window/LayoutConfigurationManager.h"
#include "app/core/Window/SplitterLayoutArranger.h"
#include "app/references/Window/OZRefPdfPane.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/ui/SegmentedControl.h"
#include "pf/ui/SplitView.h"
#include "pf/ui/TabView.h"
#include "pf/ui/View.h"

// The layouts of the reference window: the reference's fields alone, the fields beside the
// PDF preview (split, the divider kept with the window's settings), or the preview alone.
// One tab per layout holds the containers; switching moves the fields' view and the
// preview into the chosen tab's containers. A segmented control, one segment per layout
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
  OZRefPdfPane* pdfPane() const { return m_pane.get(); }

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
  pf::Ref<OZRefPdfPane> m_pane;
};
