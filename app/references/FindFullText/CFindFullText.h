#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/references/FindFullText/IFindFullTextSink.h"

class FullTextDownloadDelegate;
class IFindFullTextRecSink;

// The network side of one Find Full Text task: downloads on a worker reported on the main
// thread, and the links web service's calls as jobs on the global queue, one at a time,
// each answer handed back to the main thread while the job waits for it. Once the task is
// cancelled every report is dropped. The task's own operations (the engine's) take the
// reports.
class CFindFullText : public IFindFullTextSink {
 public:
  explicit CFindFullText(IFindFullTextRecSink* sink);
  virtual ~CFindFullText();
  CFindFullText(const CFindFullText&) = delete;
  CFindFullText& operator=(const CFindFullText&) = delete;

  // Main thread. Texts of the calls are UTF-8.
  void DownloadURL(const std::wstring& url);
  void QueryLinksService(const std::string& query, const std::string& endpoint);
  void QueryOpenURL(const std::string& query, const std::string& resolver,
                    const std::string& endpoint);
  void GetSignatures(const std::string& endpoint);
  // Drops every later report; a call in flight ends unheard.
  virtual void Cancel();
  virtual IFindFullTextRecSink* GetRecSink() const { return m_sink; }
  bool IsCancelled() const { return m_cancelled; }

  // The reports, forwarded to the task's operations unless cancelled.
  bool OnBeginDownload(std::uint64_t expectedSize, const std::wstring& url,
                       const std::wstring& mimeType, const std::wstring& fileName,
                       long status) override;
  bool OnReceiveData(const char* bytes, std::uint32_t length) override;
  bool OnDownloadRedirect(const std::wstring& url) override;
  bool OnDownloadError(const std::wstring& context, const std::wstring& description) override;
  bool OnDownloadComplete() override;
  bool OnQueryLinksServiceBegin() override { return !m_cancelled; }
  bool OnQueryLinksServiceComplete(const std::string& result) override;
  bool OnQueryOpenURLBegin() override { return !m_cancelled; }
  bool OnQueryOpenURLComplete(const std::string& result) override;
  bool OnGetSignaturesBegin() override { return !m_cancelled; }
  bool OnGetSignaturesComplete(const std::string& bytes) override;
  void OnTaskComplete() override;
  void OnTaskError(const std::wstring&) override {}

  // The worker's side of each call: asks to begin, calls, reports the result. The
  // credentials carry the client id; record data gets its "<xml>" root, and without
  // "<records>" nothing is sent. An authorization fault of the links query signs in once
  // (the service's sign-in page is fetched) and asks again.
  struct WorkerChannel;
  static void DoQueryLinksService(const std::string& query, const std::string& endpoint,
                                  WorkerChannel& channel);
  static void DoQueryOpenURL(const std::string& query, const std::string& resolver,
                             const std::string& endpoint, WorkerChannel& channel);
  static void DoGetSignatures(const std::string& endpoint, WorkerChannel& channel);

 protected:
  virtual void DownloadClear(std::uint64_t expectedSize, const std::wstring& url,
                             const std::wstring& mimeType, const std::wstring& fileName,
                             long status) = 0;
  virtual void DownloadAppend(const char* bytes, std::uint32_t length) = 0;
  virtual bool DownloadCanRedirect(const std::wstring& url) = 0;
  virtual void DownloadError(const std::wstring& context, const std::wstring& description) = 0;
  virtual void DownloadComplete() = 0;
  virtual void SetQueryLinksServiceResult(const std::string& reply) = 0;
  virtual void SetQueryOpenURLResult(const std::string& reply) = 0;
  virtual void SetGetSignaturesResult(const char* bytes, std::size_t count) = 0;
  virtual void SetTaskComplete() = 0;

  IFindFullTextRecSink* m_sink;
  bool m_cancelled = false;

 private:
  void startJob(void (*job)(const std::string&, const std::string&, const std::string&,
                            WorkerChannel&),
                std::string a, std::string b, std::string c);

  std::unique_ptr<FullTextDownloadDelegate> m_download;
  // Shared with the job in flight, which may outlive the task.
  std::shared_ptr<WorkerChannel> m_channel;
};
