#pragma once

#include "pf/Object.h"

// The managers of output styles, import filters and connection files: where their
// folders are, and the filter picker.
class ContentManagerFactory : public pf::Object {
 public:
  // The current runtime's instance, made on first use.
  static ContentManagerFactory& shared();

  // With on YES, YES at once. Otherwise hands the folder of the preference to the engine's
  // service; when it is refused, says so (alert YES) and answers NO.
  bool SetConnectionFolder_on(bool alert, bool on);
  bool SetFilterFolder_on(bool alert, bool on);
  // YES (with on YES) when the default "Styles" folder exists; otherwise loads the
  // styles of the preference's folder, which must exist (else "StyleFolderInvalid" when
  // alert is YES, and NO).
  bool SetStyleFolder_on(bool alert, bool on);
  // Runs the filter picker; the pick arrives as "FilterSelectionChanged" with the
  // filter's name before the call returns. No picker is built yet: nothing is picked.
  void showFilterPicker(pf::Object* owner);
  // The same for connection files ("ConnectionSelectionChanged") and output styles
  // ("StyleSelectionChanged"); nothing is picked yet either.
  void showConnectionPicker(pf::Object* owner);
  void showStylePicker(pf::Object* owner);
  // Whether showStylePicker shows a picker: commands that open it stay disabled until then.
  bool hasStylePicker() const { return false; }
};
