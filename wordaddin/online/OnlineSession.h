#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/webcall/CAsyncSoapProxy.h"
#include "formats/webcall/CAsyncSoapWorker.h"
#include "formats/webcall/TSoapServer.h"
#include "formats/webcall/error/CSoapException.h"
#include "formats/webclient/OnlineConnection.h"
#include "wordaddin/dialogs/LoginDialogs.h"
#include "wordaddin/online/OnlineCalls.h"

// The add-in's session with the online library: the progress status of its calls, the
// sign-in dialog, the proxy that runs the sign-in on the main thread and the worker that
// makes the calls on a background queue, and CSoapServer, the synchronous face the add-in's
// commands use.
namespace WT {

// The status of an online call on the add-in's progress meter. Reference-counted: a new
// object holds no reference; the Release that brings the count to 0 deletes it.
class ISoapProgress {
 public:
  virtual ~ISoapProgress() = default;
  virtual long AddRef() = 0;
  virtual long Release() = 0;
  virtual void SetStatusMessage(std::int32_t status) = 0;
  // Lets the meter handle pending events once; false when the user asked to stop.
  virtual bool HandleEvents() = 0;
  // A text handed in this way is not shown.
  virtual void SetStatusMessage(const wchar_t* /*text*/) {}

  static ISoapProgress* CreateInstance(void* context);
};

// Keeps the add-in's one progress meter on (indeterminate) while it lives.
class CSoapProgress final : public ISoapProgress {
 public:
  CSoapProgress();
  ~CSoapProgress() override;
  long AddRef() override { return ++m_references; }
  long Release() override;
  void SetStatusMessage(std::int32_t status) override;
  bool HandleEvents() override;
  using ISoapProgress::SetStatusMessage;

 private:
  long m_references = 0;
};

}  // namespace WT

namespace WT {

class CPenwiseSoapWorker;

using SoapTask = std::function<void()>;
using SoapErrorHandler = std::function<void(const CSoapException&)>;
template <class Result>
using SoapCompletion = std::function<void(const Result&)>;
using SoapDone = std::function<void()>;
using StringList = std::vector<std::string>;

// The main-thread half: the account's credentials and the sign-in dialogue. Every handler
// is called later on the main queue, exactly one of the two.
class CPenwiseSoapProxy : public WebCall::CAsyncSoapProxy<CPenwiseSoapWorker> {
 public:
  explicit CPenwiseSoapProxy(CPenwiseSoapWorker* worker) : CAsyncSoapProxy(worker) {}
  virtual ~CPenwiseSoapProxy();

  void IsAuthenticated(bool reuse, SoapDone done, SoapErrorHandler error);
  void IsSessionUserActive(SoapCompletion<int> done, SoapErrorHandler error);
  void ApplicationUrl(SoapCompletion<std::string> done, SoapErrorHandler error);
  void Authorize(SoapCompletion<std::string> done, SoapErrorHandler error);
  void HelpUrl(const std::string& topic, SoapCompletion<std::string> done, SoapErrorHandler error);
  void GetOutputStyles(SoapCompletion<StringList> done, SoapErrorHandler error);
  void FormatBibliography(const std::string& request, SoapCompletion<std::string> done,
                          SoapErrorHandler error);
  void SearchLibrary(const std::string& query, SoapCompletion<std::string> done,
                     SoapErrorHandler error);
  void SearchSharedGroups(const std::string& query, SoapCompletion<std::string> done,
                          SoapErrorHandler error);
  void ImportEmbeddedLibrary(const std::string& data, SoapCompletion<int> done,
                             SoapErrorHandler error);
  void GetSessionID(SoapCompletion<std::string> done, SoapErrorHandler error);

  bool ProcessAuthenticationException(bool reuse, const CSoapException& error);
  bool ProcessProxyServerException(const CSoapException& error);

  const std::string& UserName() const { return m_userName; }

 protected:
  std::string m_userName;
  std::string m_password;

 private:
  friend class CPenwiseSoapWorker;
  // Signs in first, then runs the worker's part on the global queue.
  void signedIn(std::int32_t status, std::function<void(CPenwiseSoapWorker&)> work,
                SoapErrorHandler error);
  void wipePassword();
};

// The background half: finds the end point, makes the calls, signs in over HTTP, and turns
// every failure into a CSoapException.
class CPenwiseSoapWorker
    : public WebCall::CAsyncSoapWorker<CPenwiseSoapProxy, OZWebSoapServer<olserverSoapBinding>> {
 public:
  static constexpr const char* szVersion = "1.00";
  static constexpr const char* szWsdlPath = "/wsdl?service=olserver";

  explicit CPenwiseSoapWorker(CPenwiseSoapProxy* proxy) : CAsyncSoapWorker(proxy) {}
  virtual ~CPenwiseSoapWorker();

  // Throws for a nonzero code: 10000 whatever the code when the call was cancelled; a fault's
  // code and texts for 12. A request that succeeded returns, cancelled or not.
  void FailSoapError(int code);
  void DoInitEndPoint();
  static std::string ParseEndPoint(const std::string& wsdl);

  void DoIsSessionUserActive(const std::string& user, const SoapCompletion<int>& done);
  void DoApplicationUrl(const SoapCompletion<std::string>& done);
  void DoAuthorize(const std::string& user, const std::string& password,
                   const SoapCompletion<std::string>& done);
  void DoHelpUrl(const std::string& topic, const SoapCompletion<std::string>& done);
  void DoGetOutputStyles(const SoapCompletion<StringList>& done);
  void DoFormatBibliography(const std::string& request, const SoapCompletion<std::string>& done);
  void DoSearchLibrary(const std::string& query, const SoapCompletion<std::string>& done);
  void DoSearchSharedGroups(const std::string& query, const SoapCompletion<std::string>& done);
  void DoImportEmbeddedLibrary(const std::string& data, const SoapCompletion<int>& done);
  void DoGetSessionID(const SoapCompletion<std::string>& done);
};

// The state of one waited call: its status, its progress and the stored failure. The
// progress meter is the waiter's alone, shown while it lives, so it closes on the main thread
// as the wait ends: the handlers hold only the status, and copies of them that the worker
// drops later keep no meter open (and no cancel of this call in it for the next one).
class AwaitSynchronouslyHandler {
 public:
  AwaitSynchronouslyHandler();
  AwaitSynchronouslyHandler(const AwaitSynchronouslyHandler&) = delete;
  AwaitSynchronouslyHandler& operator=(const AwaitSynchronouslyHandler&) = delete;
  ~AwaitSynchronouslyHandler();

  // Returns once the call completed, also when it completed although the user cancelled;
  // throws its failure, 10000 for a call the cancel ended.
  void Await(WebCall::TSoapServer<CPenwiseSoapProxy, CPenwiseSoapWorker>& server);
  [[noreturn]] void onSoapStatusCancelled();
  [[noreturn]] void onSoapStatusFault();

  std::function<void()> completionHandler;
  std::function<void(const CSoapException&)> errorHandler;

 private:
  struct Shared {
    // Set on the main thread by the handlers, read while waiting.
    std::atomic<int> status{0};
    CSoapException error{0, "", ""};
  };
  std::shared_ptr<Shared> m_shared;
  ISoapProgress* m_progress;
};

// The synchronous face of the online library: each operation waits for its call while the
// progress meter shows, and throws the call's CSoapException.
class CSoapServer {
 public:
  // Throws CSoapException 20 when the SOAP library cannot be used in this process.
  CSoapServer();
  static void Terminate();

  StringList GetOutputStyles();
  std::string FormatBibliography(const std::string& request);
  std::string SearchLibrary(const std::string& query);
  std::string SearchSharedGroups(const std::string& query);
  void ImportEmbeddedLibrary(const std::string& data);
  void DisplayHomePage();
  void DisplayHelpTopic(int topic);
  void EditReference(const std::string& recordNumber);
  void GetConnectionInfo(std::string& serverAddress, std::string& proxyUser);
  std::string UserName() const;

  // The clock of the style list's cache (seconds); tests set their own.
  static void SetClock(std::function<std::time_t()> clock);
};

// Opens the address in the browser, every character outside the URL-query set encoded.
void OpenURL(const std::wstring& url);
// Adds one part of a fault text: two carriage returns between parts, each "\n" (backslash,
// n) as two carriage returns.
void AppendOptionElement(std::string& text, const char* part);

}  // namespace WT
