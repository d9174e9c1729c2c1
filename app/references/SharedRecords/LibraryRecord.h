#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/Records/OZRecord.h"
#include "app/references/SharedRecords/PdfFieldHelperDataSource.h"
#include "pf/KeyObservable.h"
#include "pf/Weak.h"

class CImageFieldHelper;
class CPdfFieldHelper;
class LibraryRecordDelegateProtocol;
class LibraryRecordDocument;
class LibraryRecordManager;

// The one working copy of a reference that every view of a library window
// edits: the value being edited, the value as last read from or written to the
// library (the revert frame), the edited and saving flags, the helpers of the
// figure and file-attachment fields, and the views to tell of changes. The
// manager's dictionary holds it; it lives while a proxy on it lives.
//
// Observable keys: "recordEdited", "isSaving", "recordID", "viewCount".
// Main thread only, except that recordID may be read from any thread.
class LibraryRecord : public pf::KeyObservable, public PdfFieldHelperDataSource {
 public:
  LibraryRecord();
  ~LibraryRecord() override;

  OZRecord* ozRecord() override { return &m_ozRecord; }
  OZRecord* ozRecordRevertFrame() { return &m_ozRecordRevertFrame; }
  // The manager's library document, or none.
  LibraryRecordDocument* libraryDocument() const override;
  bool hasValidRecordID() const { return !recordID().empty(); }

  // Saves with the term-list choice of the user default
  // "termsUpdateDuringDataEntry" and the PDF-indexing progress allowed.
  std::string save();
  // Writes the working copy, reads the library's form of it back as the new
  // working copy and revert frame, and answers the id the store gave (empty
  // without a library document). A new record takes that id, and the manager
  // keys it by it, before it is read back. Failures of the write are reported
  // by the document and thrown.
  std::string save_permitPdfIndexProgressDlg(bool updateTerms, bool permitPdfIndexProgressDlg);
  // Discards the edits.
  void revert();
  // Brings the working copy up to date with the library, keeping the user's
  // edits; true when up to date or being saved, false when reading failed.
  bool refreshRecord();

  // Each tells every delegate, with the sender.
  void notfiyRecordChanged(pf::Object* sender);
  void notfiyCommitChanges(pf::Object* sender);
  void notfiyRecordReverted(pf::Object* sender);

  LibraryRecordManager* libraryRecordManager() const { return m_manager.get(); }
  void setLibraryRecordManager(LibraryRecordManager* manager);
  std::string recordID() const override;
  void setRecordID(const std::string& recordID);
  CImageFieldHelper* imageFieldHelper() const { return m_imageFieldHelper.get(); }
  void setImageFieldHelper(std::unique_ptr<CImageFieldHelper> helper);
  CPdfFieldHelper* pdfFieldHelper() const { return m_pdfFieldHelper.get(); }
  void setPdfFieldHelper(std::unique_ptr<CPdfFieldHelper> helper);
  bool recordEdited() const { return m_recordEdited; }
  void setRecordEdited(bool edited);
  bool isSaving() const { return m_isSaving; }
  void setIsSaving(bool saving);
  std::int64_t viewCount() const { return m_viewCount; }
  void setViewCount(std::int64_t count);

  // The live views to tell, in the order they joined; each is a member once
  // however many of its proxies live, and leaves when the last of them ends.
  std::vector<pf::Object*> delegates() const;
  void addDelegate(pf::Object* delegate);
  void removeDelegate(const pf::Weak<pf::Object>& delegate);

  pf::Value valueForKey(const std::string& key) const override;

 private:
  struct DelegateEntry {
    pf::Weak<pf::Object> delegate;
    int proxies = 0;
  };
  void notify(const std::function<void(LibraryRecordDelegateProtocol&)>& send);

  OZRecord m_ozRecord;
  OZRecord m_ozRecordRevertFrame;
  bool m_recordEdited = false;
  bool m_isSaving = false;
  pf::Weak<LibraryRecordManager> m_manager;
  mutable std::mutex m_recordIDLock;
  std::string m_recordID;
  std::unique_ptr<CImageFieldHelper> m_imageFieldHelper;
  std::unique_ptr<CPdfFieldHelper> m_pdfFieldHelper;
  std::vector<DelegateEntry> m_delegates;
  std::int64_t m_viewCount = 0;
};
