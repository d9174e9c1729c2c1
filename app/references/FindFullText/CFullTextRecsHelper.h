#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HVServices/IRecordList.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"

// One library's Find Full Text batch: the sink its searches report to, paused and resumed
// from the library window. It hands the library's references to the searches, files what
// they find into the library, and tells the window's group controller which of the four
// result groups each reference goes to. Its queued references are cancelled when it goes.
class CFullTextRecsHelper final : public IFindFullTextRecSink {
 public:
  // The result groups.
  enum GroupCode : int { kSearching = 1, kFoundPdf = 2, kFoundUrl = 3, kNotFound = 4 };

  // What the library does for the sink (the library window's document).
  class Library {
   public:
    virtual bool RecordExists(const std::string& recordId) = 0;
    virtual bool LoadRecord(const std::string& recordId, OZRecord& record,
                            std::string& queryText) = 0;
    // Stores the full text in the library's data folder and links it to the reference.
    virtual bool AttachFullTextFile(const std::string& recordId, const std::wstring& fileName,
                                    const std::wstring& url, const char* data, long length) = 0;
    virtual bool AttachUrl(const std::string& recordId, const std::wstring& url) = 0;
    // A result-group message for the window's group controller: add to or take out of a
    // group (record list, group code), or delete a group (group code).
    virtual void NotifyGroups(std::int64_t code, std::vector<std::int64_t>& params) = 0;

   protected:
    ~Library() = default;
  };

  explicit CFullTextRecsHelper(Library* library = nullptr) : m_library(library) {}
  ~CFullTextRecsHelper();
  CFullTextRecsHelper(const CFullTextRecsHelper&) = delete;
  CFullTextRecsHelper& operator=(const CFullTextRecsHelper&) = delete;

  bool IsPaused() override { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  bool OnGetRec(const std::string& recordId, OZRecord& record, std::string& queryText) override;
  bool OnAttachFile(const std::string& recordId, const std::wstring& fileName,
                    const std::wstring& url, const char* data, long length,
                    bool alreadyAttached) override;
  bool OnAttachUrl(const std::string& recordId, const std::wstring& url) override;
  void OnNotFound(const std::string& recordId) override;
  void OnRecComplete(const std::string& recordId, bool flag) override;
  // Ends the search group.
  void OnComplete() override;
  // The references go into the search group; a new search is not paused.
  void AddToSearchAutogroup(HVServices::IRecordList* records);

 private:
  // The record into (or, with remove, out of) a group; an empty list for a record gone.
  void PutRecord(std::int64_t code, const std::string& recordId, GroupCode group);
  void PutList(std::int64_t code, HVServices::IRecordList* records, GroupCode group);

  Library* m_library;
  bool m_paused = false;
};
