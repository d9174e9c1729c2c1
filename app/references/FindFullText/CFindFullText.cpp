/*
 * Runs the downloads and the links service calls of one task and passes their reports to the
 * task's own operations. Each query goes through startJob, which queues a static worker function
 * together with a WorkerChannel; the worker asks to begin, makes its blocking calls and ends in
 * finishJob. Cancellation is kept twice: m_cancelled guards the reports on the object, and the
 * channel's atomic flag is what the worker reads, since the worker may reach the object only
 * through onMain.
 */
#include "app/references/FindFullText/CFindFullText.h"

#include <functional>
#include <vector>

#include "app/core/Http/HttpGet.h"
#include "app/references/FindFullText/FullTextDownloadDelegate.h"
#include "app/references/FindFullText/FullTextLinksService.h"
#include "pf/GlobalQueue.h"
#include "pf/Perform.h"
#include "pf/Runtime.h"

namespace {

namespace Links = FullTextLinksService;

// Answers to a fetch that is read for its cookies only.
struct DiscardingObserver final : HttpGetObserver {
  bool OnRedirect(const std::string&) override { return true; }
  bool OnResponse(std::uint64_t, const std::string&, const std::string&,
                  const std::string&) override {
    return true;
  }
  bool OnData(const char*, std::size_t) override { return true; }
};

// A verified fetch whose body is dropped: what counts are the cookies the answers set, which
// the process's store keeps for the calls that follow.
bool DownloadDataFromURL(const std::string& url, const Links::Options& options,
                         const std::atomic<bool>& cancelled) {
  // Takes over the certificate file and size limit of the service calls, so this fetch runs under
  // the same bounds.
  HttpGetOptions http;
  http.caFile = options.caFile;
  http.maxBytes = options.maxBytes;
  DiscardingObserver discard;
  std::string error;
  return HttpGet(url, http, discard, cancelled, error);
}

// One links query; false only for an authorization fault, which signing in may cure.
bool DoRunQueryLinksService(const std::string& endpoint, const std::vector<Links::Part>& parts,
                            const Links::Options& options, const std::atomic<bool>& cancelled,
                            std::string& result) {
  result.clear();
  Links::Reply reply;
  std::string error;
  // A call that did not get through returns true with an empty result: signing in would not help,
  // so the caller does not try again.
  if (!Links::Call(endpoint, "GetFullText", parts, options, cancelled, reply, error)) return true;
  // npos means the fault is of another kind, which gives true, again with an empty result.
  if (reply.fault) return reply.faultCode.find("Server.Authorization") == std::string::npos;
  result = reply.xml["FullTextLinks"];
  return true;
}

// Fetches the service's sign-in page, whose cookies let the next query through.
void AuthenticateLinksService(const std::string& endpoint, const Links::Part& credentials,
                              const Links::Options& options, const std::atomic<bool>& cancelled) {
  Links::Reply signIn;
  std::string error;
  // Failures are not reported from here. If no address comes back nothing is fetched, and the
  // caller's second query shows whether the sign-in worked.
  if (Links::Call(endpoint, "AuthenticationUrl", {credentials}, options, cancelled, signIn,
                  error) &&
      !signIn.fault && !signIn.text["AuthenticationUrl"].empty())
    DownloadDataFromURL(signIn.text["AuthenticationUrl"], options, cancelled);
}

}  // namespace

// Shared by the task and its job, so it stays valid for the worker after the task is destroyed.
// The flag is atomic because the main thread sets it while the worker reads it.
struct CFindFullText::WorkerChannel {
  IFindFullTextSink* sink = nullptr;  // used on the main thread only
  std::atomic<bool> cancelled{false};
  Links::Options options;

  // Runs on the main thread and waits for it; false once cancelled.
  bool onMain(const std::function<bool()>& call) {
    if (cancelled) return false;
    bool answer = false;
    // The flag is tested again on the main thread, because the task may have been cancelled or
    // destroyed while the call was queued; sink must not be touched then. Waiting for the call
    // keeps the captured references valid.
    pf::performOnMainThread([&] { answer = !cancelled && sink && call(); }, true);
    return answer;
  }
};

CFindFullText::CFindFullText(IFindFullTextRecSink* sink) : m_sink(sink) {}

// A job in flight still holds the channel and its pointer to this object. Setting the flag makes
// onMain turn away before it uses that pointer.
CFindFullText::~CFindFullText() {
  m_cancelled = true;
  if (m_channel) m_channel->cancelled = true;
}

void CFindFullText::Cancel() {
  m_cancelled = true;
  if (m_download) m_download->cancelDownload();
  if (m_channel) m_channel->cancelled = true;
}

void CFindFullText::DownloadURL(const std::wstring& url) {
  m_download = std::make_unique<FullTextDownloadDelegate>(url, this);
  m_download->doDownload();
}

// Starting a job cancels the one before it, whose reports are then dropped. The job is a plain
// function pointer, so it can capture nothing: what it needs comes in the three strings, empty
// where unused, and in the channel.
void CFindFullText::startJob(void (*job)(const std::string&, const std::string&, const std::string&,
                                         WorkerChannel&),
                             std::string a, std::string b, std::string c) {
  if (m_channel) m_channel->cancelled = true;
  m_channel = std::make_shared<WorkerChannel>();
  m_channel->sink = this;
  m_channel->options = Links::DefaultOptions();
  // The lambda copies the shared pointer, not this, and so keeps the channel alive until the job
  // is done.
  pf::Runtime::current().globalQueue().async([channel = m_channel, job, a = std::move(a),
                                              b = std::move(b),
                                              c = std::move(c)] { job(a, b, c, *channel); });
}

void CFindFullText::QueryLinksService(const std::string& query, const std::string& endpoint) {
  startJob([](const std::string& q, const std::string& e, const std::string&,
              WorkerChannel& channel) { DoQueryLinksService(q, e, channel); },
           query, endpoint, {});
}

void CFindFullText::QueryOpenURL(const std::string& query, const std::string& resolver,
                                 const std::string& endpoint) {
  startJob([](const std::string& q, const std::string& r, const std::string& e,
              WorkerChannel& channel) { DoQueryOpenURL(q, r, e, channel); },
           query, resolver, endpoint);
}

void CFindFullText::GetSignatures(const std::string& endpoint) {
  startJob([](const std::string& e, const std::string&, const std::string&,
              WorkerChannel& channel) { DoGetSignatures(e, channel); },
           endpoint, {}, {});
}

namespace {

// Every job ends with its completion, whatever happened before.
void finishJob(CFindFullText::WorkerChannel& channel, const std::function<bool()>& report);

}  // namespace

void CFindFullText::DoQueryLinksService(const std::string& query, const std::string& endpoint,
                                        WorkerChannel& channel) {
  std::string result;
  // If the task declines to begin, or the record gets no root, the service is not called and the
  // job goes straight to finishJob with an empty result.
  if (channel.onMain([&] { return channel.sink->OnQueryLinksServiceBegin(); })) {
    std::string record = query;
    if (Links::AddHvxmlRoot(record)) {
      const std::vector<Links::Part> parts = {{"Credentials", Links::Credentials(), true},
                                              {"RecordData", record, true}};
      // At most two queries. The outcome of the second is not looked at, so a repeated
      // authorization fault simply leaves the result empty.
      if (!DoRunQueryLinksService(endpoint, parts, channel.options, channel.cancelled, result)) {
        AuthenticateLinksService(endpoint, parts[0], channel.options, channel.cancelled);
        DoRunQueryLinksService(endpoint, parts, channel.options, channel.cancelled, result);
      }
    }
  }
  finishJob(channel, [&] { return channel.sink->OnQueryLinksServiceComplete(result); });
}

void CFindFullText::DoQueryOpenURL(const std::string& query, const std::string& resolver,
                                   const std::string& endpoint, WorkerChannel& channel) {
  std::string result;
  if (channel.onMain([&] { return channel.sink->OnQueryOpenURLBegin(); })) {
    std::string record = query;
    if (Links::AddHvxmlRoot(record)) {
      Links::Reply reply;
      std::string error;
      // There is no sign-in and second try here: a failed call or any fault leaves the result
      // empty, and that is what gets reported.
      if (Links::Call(endpoint, "GetOpenURL",
                      {{"Credentials", Links::Credentials(), true},
                       {"RecordData", record, true},
                       {"BaseURL", resolver, false}},
                      channel.options, channel.cancelled, reply, error) &&
          !reply.fault)
        result = reply.xml["OpenURLLinks"];
    }
  }
  finishJob(channel, [&] { return channel.sink->OnQueryOpenURLComplete(result); });
}

void CFindFullText::DoGetSignatures(const std::string& endpoint, WorkerChannel& channel) {
  std::string result;
  if (channel.onMain([&] { return channel.sink->OnGetSignaturesBegin(); })) {
    Links::Reply reply;
    std::string error;
    if (Links::Call(endpoint, "GetFullTextSignature", {{"Credentials", Links::Credentials(), true}},
                    channel.options, channel.cancelled, reply, error) &&
        !reply.fault)
      result = reply.xml["FullTextSignature"];
  }
  finishJob(channel, [&] { return channel.sink->OnGetSignaturesComplete(result); });
}

namespace {

// The result and the completion go out in one turn on the main thread, result first, so nothing
// else queued there comes between them. The answer of report is ignored, and a cancelled channel
// gets neither.
void finishJob(CFindFullText::WorkerChannel& channel, const std::function<bool()>& report) {
  channel.onMain([&] {
    report();
    channel.sink->OnTaskComplete();
    return true;
  });
}

}  // namespace

bool CFindFullText::OnBeginDownload(std::uint64_t expectedSize, const std::wstring& url,
                                    const std::wstring& mimeType, const std::wstring& fileName,
                                    long status) {
  if (m_cancelled) return false;
  DownloadClear(expectedSize, url, mimeType, fileName, status);
  return true;
}

bool CFindFullText::OnReceiveData(const char* bytes, std::uint32_t length) {
  if (m_cancelled) return false;
  DownloadAppend(bytes, length);
  return true;
}

bool CFindFullText::OnDownloadRedirect(const std::wstring& url) {
  // Here the task's operation decides the answer, where the other download reports return true
  // once they are passed on.
  return !m_cancelled && DownloadCanRedirect(url);
}

bool CFindFullText::OnDownloadError(const std::wstring& context, const std::wstring& description) {
  if (m_cancelled) return false;
  DownloadError(context, description);
  return true;
}

bool CFindFullText::OnDownloadComplete() {
  if (m_cancelled) return false;
  DownloadComplete();
  return true;
}

bool CFindFullText::OnQueryLinksServiceComplete(const std::string& result) {
  if (m_cancelled) return false;
  SetQueryLinksServiceResult(result);
  return true;
}

bool CFindFullText::OnQueryOpenURLComplete(const std::string& result) {
  if (m_cancelled) return false;
  SetQueryOpenURLResult(result);
  return true;
}

bool CFindFullText::OnGetSignaturesComplete(const std::string& bytes) {
  if (m_cancelled) return false;
  // Passed with its length, so zero bytes inside the signatures do not cut them short. The pointer
  // is good only during the call.
  SetGetSignaturesResult(bytes.data(), bytes.size());
  return true;
}

void CFindFullText::OnTaskComplete() {
  // Tested anew, because the result delivered just before may have led the task to cancel itself.
  if (!m_cancelled) SetTaskComplete();
}
