/*
 * Implements the shared working copy as a pair of records, the edited one and its revert frame; an
 * edit is whatever differs between the two. Saving writes the working copy, reads it back into
 * both, then lets the field helpers settle their files; reverting copies the frame back;
 * refreshing carries the differences over onto a newer library record. Views register as weakly
 * held delegates, counted per proxy, and are told of refreshes and reverts, while flag and id
 * changes go out through key observation. The document is reached through the weakly held manager,
 * so save and refresh give up early when either is gone.
 */
#include "app/references/SharedRecords/LibraryRecord.h"

#include <algorithm>
#include <charconv>

#include "HVServices/FieldIds.h"
#include "app/references/MergeSyncRecordWithUserEdits.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/SharedRecords/LibraryRecordDelegateProtocol.h"
#include "app/references/SharedRecords/LibraryRecordDocument.h"
#include "app/references/SharedRecords/LibraryRecordManager.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/UserDefaults.h"

namespace {

// The user default read as a whole number: present and not 0.
bool UpdateTermsDuringDataEntry() {
  auto* defaults = pf::UserDefaults::standardIfAny();
  if (!defaults) return false;
  const auto text = defaults->stringForKey("termsUpdateDuringDataEntry");
  if (!text) return false;
  const char* first = text->data();
  const char* last = first + text->size();
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
  // first: " +1" gives 1. Text without a leading number, or a number too large for long long,
  // leaves value at 0 and so reads as off.
  while (first != last && (*first == ' ' || *first == '\t'))
    ++first;
  if (first != last && *first == '+') ++first;
  long long value = 0;
  std::from_chars(first, last, value);
  return value != 0;
}

}  // namespace

LibraryRecord::LibraryRecord() = default;
LibraryRecord::~LibraryRecord() = default;

LibraryRecordDocument* LibraryRecord::libraryDocument() const {
  LibraryRecordManager* manager = m_manager.get();
  return manager ? manager->libraryDocument() : nullptr;
}

void LibraryRecord::setLibraryRecordManager(LibraryRecordManager* manager) {
  m_manager = pf::Weak<LibraryRecordManager>(manager);
}

std::string LibraryRecord::recordID() const {
  std::lock_guard lock(m_recordIDLock);
  return m_recordID;
}

void LibraryRecord::setRecordID(const std::string& recordID) {
  {
    // The lock ends with this block, before didChange: an observer that asks for the id again
    // locks the same non-recursive mutex and would deadlock.
    std::lock_guard lock(m_recordIDLock);
    if (m_recordID == recordID) return;
    m_recordID = recordID;
  }
  didChange("recordID");
}

void LibraryRecord::setImageFieldHelper(std::unique_ptr<CImageFieldHelper> helper) {
  m_imageFieldHelper = std::move(helper);
}

void LibraryRecord::setPdfFieldHelper(std::unique_ptr<CPdfFieldHelper> helper) {
  m_pdfFieldHelper = std::move(helper);
}

void LibraryRecord::setRecordEdited(bool edited) {
  m_recordEdited = edited;
  didChange("recordEdited");
}

void LibraryRecord::setIsSaving(bool saving) {
  m_isSaving = saving;
  didChange("isSaving");
}

void LibraryRecord::setViewCount(std::int64_t count) {
  m_viewCount = count;
  didChange("viewCount");
}

pf::Value LibraryRecord::valueForKey(const std::string& key) const {
  if (key == "recordEdited") return m_recordEdited;
  if (key == "isSaving") return m_isSaving;
  if (key == "recordID") return recordID();
  if (key == "viewCount") return m_viewCount;
  return {};
}

std::vector<pf::Object*> LibraryRecord::delegates() const {
  std::vector<pf::Object*> live;
  for (const auto& entry : m_delegates)
    if (pf::Object* d = entry.delegate.get()) live.push_back(d);
  return live;
}

void LibraryRecord::addDelegate(pf::Object* delegate) {
  if (!delegate) return;
  const pf::Weak<pf::Object> weak(delegate);
  for (auto& entry : m_delegates) {
    // A delegate already present only gains a proxy: added twice, it stands at 2 and needs two
    // removals to leave.
    if (entry.delegate == weak) {
      ++entry.proxies;
      return;
    }
  }
  m_delegates.push_back({weak, 1});
}

void LibraryRecord::removeDelegate(const pf::Weak<pf::Object>& delegate) {
  for (auto it = m_delegates.begin(); it != m_delegates.end(); ++it) {
    if (it->delegate == delegate) {
      // erase invalidates the iterator, so the loop must end here.
      if (--it->proxies <= 0) m_delegates.erase(it);
      break;
    }
  }
  // Entries of views that are gone are of no use to anyone.
  std::erase_if(m_delegates, [](const DelegateEntry& e) { return e.delegate.expired(); });
}

void LibraryRecord::notify(const std::function<void(LibraryRecordDelegateProtocol&)>& send) {
  // Delegates must not change the set while they are told; a snapshot of weak
  // references keeps the walk safe even when one does.
  std::vector<pf::Weak<pf::Object>> snapshot;
  snapshot.reserve(m_delegates.size());
  for (const auto& entry : m_delegates)
    snapshot.push_back(entry.delegate);
  for (const auto& weak : snapshot) {
    // The strong reference keeps the delegate alive for the length of its call. One that has died
    // since the snapshot locks to null, which the cast passes on as null, and is skipped like one
    // that lacks the protocol.
    pf::Ref<pf::Object> delegate = weak.lock();
    if (auto* view = dynamic_cast<LibraryRecordDelegateProtocol*>(delegate.get())) send(*view);
  }
}

void LibraryRecord::notfiyRecordChanged(pf::Object* sender) {
  notify([&](LibraryRecordDelegateProtocol& d) { d.notifyLibraryRecordChanged(sender); });
}

void LibraryRecord::notfiyCommitChanges(pf::Object* sender) {
  notify([&](LibraryRecordDelegateProtocol& d) { d.notifyLibraryRecordCommitChanges(sender); });
}

void LibraryRecord::notfiyRecordReverted(pf::Object* sender) {
  notify([&](LibraryRecordDelegateProtocol& d) { d.notifyLibraryRecordReverted(sender); });
}

std::string LibraryRecord::save() {
  return save_permitPdfIndexProgressDlg(UpdateTermsDuringDataEntry(), true);
}

std::string LibraryRecord::save_permitPdfIndexProgressDlg(bool updateTerms,
                                                          bool permitPdfIndexProgressDlg) {
  LibraryRecordDocument* document = libraryDocument();
  if (!document) return {};
  const std::string before = recordID();
  const std::string saved = document->writeRecord_record_updateTerms_permitPdfIndexProgressDlg(
      before.c_str(), &m_ozRecord, updateTerms, permitPdfIndexProgressDlg);
  // A new record is read back under the id the store gave it, and from now
  // on its views share it under that id.
  if (!saved.empty() && saved != before) {
    // The manager is rekeyed before the id changes, so observers of "recordID" already find the
    // record under its new key.
    if (LibraryRecordManager* manager = m_manager.get()) manager->rekeyLibraryRecord(this, saved);
    setRecordID(saved);
  }
  // The id is fetched anew because setRecordID may just have replaced it; before still holds the
  // old one, empty for a new record.
  document->readRecord_record(recordID().c_str(), &m_ozRecord);
  m_ozRecordRevertFrame = m_ozRecord;
  if (m_imageFieldHelper)
    m_imageFieldHelper->CommitChanges(m_ozRecord.GetField(HVServices::Fields::kFigure).text);
  if (m_pdfFieldHelper)
    m_pdfFieldHelper->CommitChanges(m_ozRecord.GetField(HVServices::Fields::kFileAttachments).text);
  setRecordEdited(false);
  return saved;
}

void LibraryRecord::revert() {
  // The record is restored before the delegates are told, so they read the reverted values.
  m_ozRecord = m_ozRecordRevertFrame;
  if (m_imageFieldHelper) m_imageFieldHelper->RevertChanges();
  if (m_pdfFieldHelper) m_pdfFieldHelper->RevertChanges();
  setRecordEdited(false);
  notfiyRecordReverted(this);
}

bool LibraryRecord::refreshRecord() {
  if (m_isSaving) return true;
  LibraryRecordDocument* document = libraryDocument();
  if (!document || !document->getDatabase() || !hasValidRecordID()) return false;
  try {
    OZRecord fresh;
    document->readRecord_record(recordID().c_str(), &fresh);
    // The library still matches the frame, so there is nothing to merge and pending edits stay as
    // they are.
    if (fresh == m_ozRecordRevertFrame) return true;

    // Must precede the comparison below, so that whatever delegates write into the working copy on
    // this call counts as an edit.
    notfiyCommitChanges(this);
    // 0 stands for a reference type the user left unchanged.
    const HVServices::ReferenceTypeID type =
        m_ozRecord.GetReferenceType() != m_ozRecordRevertFrame.GetReferenceType()
            ? m_ozRecord.GetReferenceType()
            : 0;
    // Only fields that differ from the frame are collected: with title "A" in the frame and "B" in
    // the working copy, title alone goes into the merge, and a year changed in the library comes
    // from fresh.
    OZRecord edits;
    for (const auto& [id, value] : m_ozRecord.Fields())
      if (!(value == m_ozRecordRevertFrame.GetField(id))) edits.SetField(id, value);

    OZRecord merged = MergeSyncRecordWithUserEdits(fresh, edits, type, m_pdfFieldHelper.get(),
                                                   m_imageFieldHelper.get());
    m_ozRecord = std::move(merged);
    // The frame takes the library's record, not the merged one, so the user's edits still show as
    // differences at the next refresh. Both members are replaced only after the merge succeeds; an
    // exception before that leaves them without a half-merged state.
    m_ozRecordRevertFrame = std::move(fresh);
  } catch (...) {
    Common::LogCaught();
    return false;
  }
  notfiyRecordChanged(this);
  return true;
}
