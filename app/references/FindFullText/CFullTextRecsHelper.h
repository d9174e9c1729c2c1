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
  void OnComplete() override {}
  // Where the library shows the references being searched. The library has no group for
  // them yet, so they show nowhere else.
  void AddToSearchAutogroup(HVServices::IRecordList* records);

 private:
  bool m_paused = false;
};
