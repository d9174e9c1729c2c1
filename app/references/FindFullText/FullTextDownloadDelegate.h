#pragma once

#include <memory>
#include <string>

#include "app/core/Http/HttpGet.h"

class IFindFullTextSink;

// One download of a Find Full Text task: fetched on a worker, reported to the task's sink on
// the main thread in order (expected size 1024 when the server gives none). A download that
// cannot start or fails reports an empty begin (size 0) and completes, after the error.
class FullTextDownloadDelegate {
 public:
  FullTextDownloadDelegate(std::wstring url, IFindFullTextSink* sink);
  FullTextDownloadDelegate(std::wstring url, IFindFullTextSink* sink, HttpGetOptions options);
  // Cancels a running download.
  ~FullTextDownloadDelegate();
  FullTextDownloadDelegate(const FullTextDownloadDelegate&) = delete;
  FullTextDownloadDelegate& operator=(const FullTextDownloadDelegate&) = delete;

  void doDownload();
  // No callback reaches the sink afterwards.
  void cancelDownload();

  // What every download of the process is given (tests trust their own authorities here).
  static HttpGetOptions& DefaultOptions();

 private:
  struct State;
  std::shared_ptr<State> m_state;
};
