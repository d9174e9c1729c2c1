#pragma once

#include <string>

#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Weak.h"

class LibraryDocument;
class LibraryRecordProxy;

// The reference panel under a tab's reference list: it edits the one selected reference
// through the library's shared working copy, so every view of that reference sees the
// same edits. Before the window closes or the reference changes hands it asks the user to
// save what was typed.
class OZQuickEditPanel : public pf::Object {
 public:
  explicit OZQuickEditPanel(LibraryDocument* document);
  ~OZQuickEditPanel() override;

  // Shows the reference of the id (none for an empty id).
  void showRecord(const std::string& recordID);
  const std::string& myRefID() const { return m_recordID; }
  LibraryRecordProxy* recordProxy() const { return m_proxy.get(); }
  // Whether the shown reference has edits not yet saved.
  bool recordEdited() const;
  // Asks the save question when the shown reference was edited: Yes saves, No drops the
  // edits, Cancel (offered with `withCancel`) keeps them and answers false. With
  // `saveWithoutAsking` it saves without a question. A failed save answers false.
  bool saveIfChanged_withCancel(bool saveWithoutAsking, bool withCancel);
  // The tab the panel shows: 0 the preview, 1 the editor.
  void changeTab(int tab) { m_tab = tab; }
  int tab() const { return m_tab; }

 private:
  pf::Weak<LibraryDocument> m_document;
  std::string m_recordID;
  pf::Ref<LibraryRecordProxy> m_proxy;
  int m_tab = 0;
};
