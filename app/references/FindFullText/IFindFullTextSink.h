#pragma once

#include <cstdint>
#include <string>

// The callbacks of one Find Full Text task, on the main thread. Each answers false once the
// task has been cancelled, and then does nothing.
class IFindFullTextSink {
 public:
  virtual bool OnBeginDownload(std::uint64_t expectedSize, const std::wstring& url,
                               const std::wstring& mimeType, const std::wstring& fileName,
                               long status) = 0;
  virtual bool OnReceiveData(const char* bytes, std::uint32_t length) = 0;
  // Its answer decides whether the redirect is followed.
  virtual bool OnDownloadRedirect(const std::wstring& url) = 0;
  virtual bool OnDownloadError(const std::wstring& context, const std::wstring& description) = 0;
  virtual bool OnDownloadComplete() = 0;
  virtual bool OnQueryLinksServiceBegin() = 0;
  virtual bool OnQueryLinksServiceComplete(const std::string& result) = 0;
  virtual bool OnQueryOpenURLBegin() = 0;
  virtual bool OnQueryOpenURLComplete(const std::string& result) = 0;
  virtual bool OnGetSignaturesBegin() = 0;
  virtual bool OnGetSignaturesComplete(const std::string& bytes) = 0;
  virtual void OnTaskComplete() = 0;
  virtual void OnTaskError(const std::wstring& message) = 0;

 protected:
  ~IFindFullTextSink() = default;
};
