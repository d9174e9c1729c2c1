// The library document's Find Full Text commands, carried out by its LibraryFindFullText.
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/library/Window/Document/LibraryFindFullText.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"

// Passes the document's full-text search work to m_findFullText and hands its results back
// unchanged; nothing about a search is kept in these methods. The pointer is used without a test,
// so it must be set before any of them runs, and that includes close(), which cancels through
// here. Authentication is the exception: it goes straight to the task class and its result is
// dropped.
CFullTextRecsHelper* LibraryDocument::fullTextRecs() {
  return m_findFullText->sink();
}

void LibraryDocument::OnFindFullText(pf::Object*) {
  m_findFullText->startWithSelection();
}

void LibraryDocument::OnCancelFindFullText(pf::Object*) {
  CancelFindFullText(false);
}

void LibraryDocument::OnFindFullTextAuthenticate(pf::Object*) {
  (void)CFindFullTextTasks::Authenticate(false);
}

// Passes true for failIfSessionExists; a caller that needs the other choice uses the longer
// overload below.
HVServices::HVResult LibraryDocument::startFindFullText(IRecordList* records) {
  return m_findFullText->start(records, true);
}

HVServices::HVResult LibraryDocument::startFindFullText_bFailIfSessionExists(
    IRecordList* records, bool failIfSessionExists) {
  return m_findFullText->start(records, failIfSessionExists);
}

// The flag has no effect: the menu command passes false and the closing code passes true, yet both
// end in the same cancel().
void LibraryDocument::CancelFindFullText(bool) {
  m_findFullText->cancel();
}

bool LibraryDocument::AttachUrl_url_skipIfAlreadyAttached(const char* recordID,
                                                          const std::wstring& url,
                                                          bool skipIfAlreadyAttached) {
  return m_findFullText->attachUrl(recordID, url, skipIfAlreadyAttached);
}

HVServices::HVResult LibraryDocument::
    startFindFullTextSession_openURLResolver_authenticationURL_ozWebServer_searchServices_searchServicesMask_callback_testMode(
        IRecordList* records, const char* openURLResolver, const char* authenticationURL,
        const char* ozWebServer, std::uint64_t searchServices, std::uint64_t searchServicesMask,
        HVServices::IFindFullTextCallback* callback, std::uint64_t testMode) {
  return m_findFullText->startSession(records, openURLResolver, authenticationURL, ozWebServer,
                                      searchServices, searchServicesMask, callback, testMode);
}

bool LibraryDocument::AttachFullTextFile_linkName_url_linkData_linkDataLength(
    const char* recordID, const std::wstring& fileName, const std::wstring& url, const char* data,
    std::int64_t length) {
  return m_findFullText->attachFile(recordID, fileName, url, data, static_cast<long>(length));
}
