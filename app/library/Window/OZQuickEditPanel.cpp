#include "app/library/Window/OZQuickEditPanel.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/library/SharedRecords/LibraryRecord.h"
#include "app/library/SharedRecords/LibraryRecordManager.h"
#include "app/library/SharedRecords/LibraryRecordProxy.h"
#include "app/library/Window/LibraryDocument.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"

OZQuickEditPanel::OZQuickEditPanel(LibraryDocument* document) : m_document(document) {}

OZQuickEditPanel::~OZQuickEditPanel() = default;

void OZQuickEditPanel::showRecord(const std::string& recordID) {
  if (recordID == m_recordID && (m_proxy || recordID.empty())) return;
  m_proxy = nullptr;
  m_recordID = recordID;
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (recordID.empty() || !document || !document->libraryRecordManager()) return;
  try {
    m_proxy = document->libraryRecordManager()->libraryRecordProxy_delegate(recordID.c_str(), this);
  } catch (...) {
    // The engine's failure was reported; the panel shows nothing.
    m_proxy = nullptr;
  }
}

bool OZQuickEditPanel::recordEdited() const {
  return m_proxy && m_proxy->libraryRecord() && m_proxy->libraryRecord()->recordEdited();
}

bool OZQuickEditPanel::saveIfChanged_withCancel(bool saveWithoutAsking, bool withCancel) {
  if (!recordEdited()) return true;
  pf::Ref<LibraryRecordProxy> keep = m_proxy;
  LibraryRecord* record = keep->libraryRecord();
  long answer = 1000;  // Yes
  if (!saveWithoutAsking) {
    auto alert = pf::make<pf::Alert>();
    alert->setMessageText(
        Common::localized("Do you want to save the changes you made to this reference?"));
    alert->setAlertStyle(pf::AlertStyle::Warning);
    (void)alert->addButtonWithTitle(Common::localized("Yes"));
    (void)alert->addButtonWithTitle(Common::localized("No"));
    if (withCancel) (void)alert->addButtonWithTitle(Common::localized("Cancel"));
    answer = alert->runModal();
  }
  if (answer == 1001) {
    record->revert();
    return true;
  }
  if (answer != 1000) return false;
  try {
    (void)record->save();
  } catch (...) {
    // The failure was reported; the edits stay for another try.
    return false;
  }
  return true;
}
