#pragma once

#include <string>
#include <vector>

#include "app/core/Window/RadioMatrix.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

// Lays a preferences panel out from its top, line by line: labels, check boxes, fields,
// buttons, pop-ups and tables made by the nib, their actions sent to the controller.
class PrefsPanelLayout {
 public:
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 440;
  static constexpr double kMargin = 20;
  static constexpr double kLine = 26;

  PrefsPanelLayout(pf::NibContext& nib, pf::Object& target, pf::View& panel)
      : m_nib(nib), m_target(target), m_panel(panel), m_top(kHeight - kMargin) {}

  // The top edge of the next line; moving down by a height.
  double top() const { return m_top; }
  void down(double height) { m_top -= height; }
  // A frame of the height whose top is the next line's, at x.
  pf::Rect line(double x, double width, double height = 22) const {
    return pf::Rect(x, m_top - height, width, height);
  }

  pf::Ref<pf::TextField> label(pf::Rect frame, const char* text);
  pf::Ref<pf::TextField> heading(const char* text);
  pf::Ref<pf::TextField> field(pf::Rect frame);
  pf::Ref<pf::Button> check(pf::Rect frame, const char* title, const char* action = "");
  pf::Ref<pf::Button> button(pf::Rect frame, const char* title, const char* action);
  // A button whose action marks the panel itself, only when it changed something.
  pf::Ref<pf::Button> chooser(pf::Rect frame, const char* title, const char* action);
  pf::Ref<pf::PopUpButton> popup(pf::Rect frame, const std::vector<const char*>& items,
                                 const char* action = "");
  pf::Ref<RadioMatrix> matrix(pf::Rect frame, const std::vector<const char*>& rows,
                              const char* action = "");
  // A table of columns (identifier, width) in a scroll view of the frame.
  template <class Table>
  pf::Ref<Table> table(pf::Rect frame, const std::vector<std::pair<std::string, double>>& columns) {
    auto t = m_nib.make<Table>(pf::Rect(0, 0, frame.width() - 4, frame.height()));
    for (const auto& [id, width] : columns)
      t->addTableColumn(pf::make<pf::TableColumn>(id, width));
    place(t, frame);
    return t;
  }

 private:
  void place(const pf::Ref<pf::TableView>& table, pf::Rect frame);

  pf::NibContext& m_nib;
  pf::Object& m_target;
  pf::View& m_panel;
  double m_top;
};
