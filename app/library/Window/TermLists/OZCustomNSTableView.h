#pragma once

#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"

namespace pf {
class MenuItem;
}
class OZTermListDialogController;

// The terms table of the term lists window. Keys typed within 0.75 seconds of each other
// search the list together (type-ahead); Return does not search. Delete, Cut, Copy, Paste
// and Select All act on the window's shown list, which it tells directly (never another
// window's list); in a read-only library the commands that write are refused.
class OZCustomNSTableView : public pf::TableView {
 public:
  explicit OZCustomNSTableView(pf::Rect frame = {});

  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const pf::Event& e) override;
  bool validateMenuItem(pf::MenuItem& item);
  void selectAll_(pf::Object* sender);
  void delete_(pf::Object* sender);
  void copy(pf::Object* sender);
  void cut(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender);

  void setController(OZTermListDialogController* controller) { m_controller = controller; }
  const pf::String& groupKeys() const { return m_groupKeys; }
  void setGroupKeys(const pf::String& keys) { m_groupKeys = keys; }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  bool writable() const;

  pf::String m_groupKeys;
  double m_startTime = 0;
  pf::Weak<OZTermListDialogController> m_controller;
};
