#pragma once

#include "HVServices/IRecordList.h"
#include "app/references/FindFullText/CFindFullTextTasks.h"

// One library's Find Full Text batch: the sink its searches report to, paused and resumed
// from the library window. Its queued references are cancelled when it goes.
class CFullTextRecsHelper final : public IFindFullTextRecSink {
 public:
  CFullTextRecsHelper() = default;
  ~CFullTextRecsHelper();
  CFullTextRecsHelper(const CFullTextRecsHelper&) = delete;
  CFullTextRecsHelper& operator=(const CFullTextRecsHelper&) = delete;

  bool IsPaused() override { return m_paused; }
  void setPaused(bool paused) { m_paused = paused; }
  // The library's side of a search is not joined up yet: records are not handed out.
  bool OnGetRec(const std::string&, OZRecord&, std::string&) override { return false; }
  bool OnAttachFile(const std::string&, const std::wstring&, const std::wstring&, const char*, long,
                    bool) override {
    return false;
  }
  bool OnAttachUrl(const std::string&, const std::wstring&) override { return false; }
  void OnNotFound(const std::string&) override {}
  void OnRecComplete(const std::string&, bool) override {}
  void OnComplete() override {}
  // Where the library shows the references being searched. The library has no group for
  // them yet, so they show nowhere else.
  void AddToSearchAutogroup(HVServices::IRecordList* records);

 private:
  bool m_paused = false;
};
