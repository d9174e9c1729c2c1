#pragma once

#include <vector>

#include "HVServices/Types.h"
#include "Refloom/ITermList.h"
#include "app/core/Window/TitledTextView.h"
#include "app/references/Window/Fields/OZRefAutoCompleteText.h"
#include "pf/Notification.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Menu.h"
#include "pf/ui/Range.h"

// One row of a reference's field table: the field's label as the title and an editor of its
// value. The row tells the table that its field changed (the change flag, which also marks
// the window's document edited) and relays the editor's row jumps with itself as object.
// Hits of search terms can be marked in the text; they go when the user edits the field and
// come back when the table clears the change flags after a save.
class OZRefItemCell : public TitledTextView {
 public:
  explicit OZRefItemCell(pf::Rect frame = {});
  ~OZRefItemCell() override;

  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  // The editor, when the contents view is one.
  OZRefAutoCompleteText* editor() const;

  bool changed() const { return m_changed; }
  void setChanged(bool changed);
  void textChanged();

  HVServices::FieldID fieldID() const { return m_fieldID; }
  void setFieldID(HVServices::FieldID field);

  // The whole field marked (two-reference dialogs mark the fields that differ).
  void setHighlight();
  void resetHighlight();
  bool isHighlighted() const { return m_highlighted; }

  // Leaves the superview and clears text, flags and marks; title, field id and term list stay.
  virtual void prepareToBeCached();

  // (0, 0) without an editor.
  virtual pf::Range selectionRange() const;
  virtual void setSelectionRange(pf::Range range);

  void setAutoCompleteList(Refloom::ITermList* list);
  Ovalith::CBasePtr<Refloom::ITermList> autoCompleteList() const { return {}; }

  // The marker of the selected field row while the focus is inside it.
  bool fieldMarked() const { return m_fieldMarked; }
  void setFieldMarked(bool marked);
  void drawRect(pf::GraphicsContext& context, const pf::Rect& dirty) override;

  void setAttributedTitle(const pf::AttributedString& title) override;
  void setReadOnly(bool readOnly) override;
  void OnPrefsChange();
  void reflectNotification(const pf::Notification& n);

  // Completes the editor's context menu.
  void addContextualMenuItems(OZRefAutoCompleteText& editor);
  void addContextualMenuItems(pf::Menu& menu);
  // The contents view's context menu; null without one.
  virtual pf::Menu* menu() const;

  // --- search-term marks
  void enableSearchHighlight(bool on, const std::vector<pf::String>& terms = {});
  void performSearchHighlight(bool on);
  void clearHighlightedSearchTerms();
  void refreshHighlightedSearchTerms();
  bool highlightSearchTerms() const { return m_highlightSearchTerms; }
  bool searchTermsHighlighted() const { return m_searchTermsHighlighted; }
  const std::vector<pf::String>& searchTerms() const { return m_searchTerms; }

 protected:
  virtual pf::Ref<OZRefAutoCompleteText> makeEditor(pf::Rect frame);
  // The row relays the contents view's row jumps and follows the preferences.
  void relayJumpsAndPrefsOf(pf::View& contents);

 private:
  bool m_changed = false;
  HVServices::FieldID m_fieldID = 0;
  bool m_highlighted = false;
  bool m_fieldMarked = false;
  bool m_highlightSearchTerms = false;
  bool m_searchTermsHighlighted = false;
  std::vector<pf::String> m_searchTerms;
};
