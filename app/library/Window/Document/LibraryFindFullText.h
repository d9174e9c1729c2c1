#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "app/references/FindFullText/CFullTextRecsHelper.h"
#include "pf/Ref.h"
#include "pf/ui/Alert.h"

class LibraryDocument;
class LibraryReferenceWindow;
namespace HVServices {
class IFindFullTextCallback;
}

// Find Full Text for one library window: starting a search of references, the queue's
// limit, queueing and cancelling, and writing a found URL into a reference (its open
// reference window's rows when there is one). The searches themselves run in the
// scheduler (CFindFullTextTasks); this object owns the library's record sink.
class LibraryFindFullText final : public CFullTextRecsHelper::Library {
 public:
  explicit LibraryFindFullText(LibraryDocument& document) : m_document(document) {}

  // Starts Find Full Text for the references of a writable library once the user is signed
  // in: 23000 when a session runs and failIfSessionExists is set, else 0.
  HVServices::HVResult start(HVServices::IRecordList* records, bool failIfSessionExists);
  // Starts a session of the engine's with its settings and searches the references: 23000
  // when a session runs already. A session that searches nothing ends at the next idle step.
  HVServices::HVResult startSession(HVServices::IRecordList* records, const char* openURLResolver,
                                    const char* authenticationURL, const char* ozWebServer,
                                    std::uint64_t searchServices, std::uint64_t searchServicesMask,
                                    HVServices::IFindFullTextCallback* callback,
                                    std::uint64_t testMode);
  // The selected references, copied, searched.
  void startWithSelection();
  // Queues the references when the queue's limit takes them all; otherwise asks first
  // (MakeFindFullTextLimitAlert) and the answer decides.
  void FindFullTextCopyrightAlertConfirmed(HVServices::IRecordList* records);
  // The question asked when a start would pass the queue's limit: Continue (1000) searches
  // what fits, Cancel (1001) nothing.
  static pf::Ref<pf::Alert> MakeFindFullTextLimitAlert();
  // The limit question's answer: on Continue, the first references that fit are queued and
  // the others dropped.
  void OnFindFullTextLimitAlertDidEnd_returnCode_contextInfo(pf::Alert* alert, long returnCode,
                                                             HVServices::IRecordList* records);
  // Queues the references for this library's searches.
  void queue(HVServices::IRecordList* records);
  // Cancels this library's searches; nothing without a sink yet.
  void cancel();
  // A URL found for a reference: into the reference window open on it, else stored into the
  // reference's URLs (not again when skip is set and it is there); true when it changed.
  bool attachUrl(const char* recordID, const std::wstring& url, bool skipIfAlreadyAttached);

  // A found file, stored in the library's data folder and linked to the reference (through
  // its open reference window when there is one); its name goes into the download field and
  // its source into the URLs.
  bool attachFile(const char* recordID, const std::wstring& fileName, const std::wstring& url,
                  const char* data, long length);

  // What the record sink asks of the library.
  bool RecordExists(const std::string& recordId) override;
  bool LoadRecord(const std::string& recordId, OZRecord& record, std::string& queryText) override;
  bool AttachFullTextFile(const std::string& recordId, const std::wstring& fileName,
                          const std::wstring& url, const char* data, long length) override {
    return attachFile(recordId.c_str(), fileName, url, data, length);
  }
  bool AttachUrl(const std::string& recordId, const std::wstring& url) override {
    return attachUrl(recordId.c_str(), url, true);
  }
  // To the window's group controller, at once; the searching group's changes also move the
  // window's status line.
  void NotifyGroups(std::int64_t code, std::vector<std::int64_t>& params) override;

  // The record sink, made on first use; existing() does not make one.
  CFullTextRecsHelper* sink();
  CFullTextRecsHelper* existing() const { return m_sink.get(); }

 private:
  // The status line counts the references queued and finished since the searching group
  // last emptied.
  void showProgress(std::int64_t code, const std::vector<std::int64_t>& params);

  LibraryDocument& m_document;
  long m_queued = 0;
  long m_finished = 0;
  // Shared so that the document needs no complete type to drop it; only this holds it.
  std::shared_ptr<CFullTextRecsHelper> m_sink;
};
