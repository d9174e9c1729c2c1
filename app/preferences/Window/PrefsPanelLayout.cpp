/*
 * Makes the controls of a preferences panel through the nib context, adds them to the panel's view
 * and returns them for the caller to keep or connect. Titles are looked up as localized texts, and
 * actions are selector names sent to the one target given at construction. The caller supplies the
 * frames and moves down the panel itself; heading is the exception, taking the next line and
 * advancing past it.
 */
#include "app/preferences/Window/PrefsPanelLayout.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/preferences/Window/PreferencesController.h"
#include "pf/ui/ScrollView.h"

namespace {

std::vector<pf::String> PrefsTitles(const std::vector<const char*>& keys) {
  std::vector<pf::String> titles;
  for (const char* key : keys)
    titles.push_back(Common::localized(key));
  return titles;
}

}  // namespace

// A text field that can be neither edited nor selected, so it serves as fixed text.
pf::Ref<pf::TextField> PrefsPanelLayout::label(pf::Rect frame, const char* text) {
  auto l = m_nib.make<pf::TextField>(frame, Common::localized(text));
  l->setEditable(false);
  l->setSelectable(false);
  m_panel.addSubview(l);
  return l;
}

pf::Ref<pf::TextField> PrefsPanelLayout::heading(const char* text) {
  // On a new layout the top is 440 - 20 = 420, so the heading gets x 20, y 398, width 520 and
  // height 22. Moving down 26 leaves a gap of 4 before the next line.
  auto l = label(line(kMargin, kWidth - 2 * kMargin), text);
  down(kLine);
  return l;
}

pf::Ref<pf::TextField> PrefsPanelLayout::field(pf::Rect frame) {
  auto f = m_nib.make<pf::TextField>(frame);
  m_panel.addSubview(f);
  return f;
}

pf::Ref<pf::Button> PrefsPanelLayout::check(pf::Rect frame, const char* title, const char* action) {
  auto b = m_nib.make<pf::Button>(frame, Common::localized(title));
  b->setButtonType(pf::ButtonType::Switch);
  // An empty string means no action, and the box then only holds its state. The pointer is read
  // here, so it must not be null.
  if (*action) {
    b->setTarget(&m_target);
    b->setAction(pf::Selector(action));
  }
  m_panel.addSubview(b);
  return b;
}

pf::Ref<pf::Button> PrefsPanelLayout::button(pf::Rect frame, const char* title,
                                             const char* action) {
  auto b = m_nib.make<pf::Button>(frame, Common::localized(title));
  b->setTarget(&m_target);
  b->setAction(pf::Selector(action));
  m_panel.addSubview(b);
  return b;
}

pf::Ref<pf::Button> PrefsPanelLayout::chooser(pf::Rect frame, const char* title,
                                              const char* action) {
  auto b = button(frame, title, action);
  // The tag is the only thing that sets a chooser apart from a plain button.
  b->setTag(PreferencesController::kSelfMarkingTag);
  return b;
}

pf::Ref<pf::PopUpButton> PrefsPanelLayout::popup(pf::Rect frame,
                                                 const std::vector<const char*>& items,
                                                 const char* action) {
  auto p = m_nib.make<pf::PopUpButton>(frame);
  // An empty list leaves the pop-up without items, for the caller to fill later.
  if (!items.empty()) p->addItemsWithTitles(PrefsTitles(items));
  if (*action) {
    p->setTarget(&m_target);
    p->setAction(pf::Selector(action));
  }
  m_panel.addSubview(p);
  return p;
}

pf::Ref<RadioMatrix> PrefsPanelLayout::matrix(pf::Rect frame, const std::vector<const char*>& rows,
                                              const char* action) {
  auto m = m_nib.make<RadioMatrix>(frame);
  m->setRows(PrefsTitles(rows));
  if (*action) {
    m->setTarget(&m_target);
    m->setAction(pf::Selector(action));
  }
  m_panel.addSubview(m);
  return m;
}

void PrefsPanelLayout::place(const pf::Ref<pf::TableView>& table, pf::Rect frame) {
  auto scroll = m_nib.make<pf::ScrollView>(frame);
  // The table becomes the content of the scroll view and is not added to the panel directly; only
  // the scroll view takes the given frame.
  scroll->setDocumentView(table);
  m_panel.addSubview(scroll);
}
