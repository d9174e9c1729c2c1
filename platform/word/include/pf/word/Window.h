#pragma once

#include <memory>

#include "pf/word/Constants.h"

namespace pf::word {

namespace detail {
class DocState;
}
class Selection;

// A document's window: its selection and its view (kept in memory, never saved).
class Window {
 public:
  explicit Window(std::shared_ptr<detail::DocState> doc);

  std::shared_ptr<Selection> selection() const;

  ViewType viewType() const;
  void setViewType(ViewType t);
  bool showFieldCodes() const;
  void setShowFieldCodes(bool on);
  int revisionsView() const;
  void setRevisionsView(int v);
  bool showHiddenText() const;
  void setShowHiddenText(bool on);

 private:
  std::shared_ptr<detail::DocState> doc_;
};

}  // namespace pf::word
