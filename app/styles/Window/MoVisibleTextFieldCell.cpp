/*
 * Swaps the layout manager of the cell's text view for one that marks invisible characters. The
 * base class sets the cell up first, and a cell without a text view stays plain.
 */
#include "app/styles/Window/MoVisibleTextFieldCell.h"

#include "app/styles/Window/MoVisibleLayoutManager.h"
#include "pf/ui/TextView.h"

void MoVisibleTextFieldCell::initTextCell(const pf::String& text) {
  pf::TextFieldCell::initTextCell(text);
  auto* view = dynamic_cast<pf::TextView*>(controlView());
  if (!view) return;
  view->replaceLayoutManager(pf::make<MoVisibleLayoutManager>());
  view->layoutManager().setTypesetterBehavior(1);
  view->layoutManager().setUsesFontLeading(false);
}
