#include "app/references/FindFullText/FullTextDownloadDelegate.h"

#include <atomic>

#include "app/references/FindFullText/FullTextText.h"
#include "app/references/FindFullText/IFindFullTextSink.h"
#include "pf/GlobalQueue.h"
#include "pf/Perform.h"
#include "pf/Runtime.h"

// Shared by the worker and the task: the worker may outlive a cancelled delegate.
struct FullTextDownloadDelegate::State final : HttpGetObserver {
  std::wstring url;
  IFindFullTextSink* sink = nullptr;  // read on the main thread only
  HttpGetOptions options;
  std::atomic<bool> cancelled{false};

  // Runs on the main thread and waits for it; false once cancelled.
  bool onMain(const std::function<bool()>& call) {
    if (cancelled) return false;
    bool answer = false;
    pf::performOnMainThread([&] { answer = !cancelled && sink && call(); }, true);
    return answer;
  }

  bool OnRedirect(const std::string& next) override {
    const std::wstring wide = fulltext::FromUtf8(next);
    return onMain([&] { return sink->OnDownloadRedirect(wide); });
  }
  bool OnResponse(std::uint64_t expected, const std::string& finalUrl, const std::string& mime,
                  const std::string& fileName) override {
    const std::wstring wideUrl = fulltext::FromUtf8(finalUrl), wideMime = fulltext::FromUtf8(mime),
                       wideName = fulltext::FromUtf8(fileName);
    return onMain([&] {
      return sink->OnBeginDownload(expected == 0 ? 1024 : expected, wideUrl, wideMime, wideName,
                                   200);
    });
  }
  bool OnData(const char* bytes, std::size_t length) override {
    return onMain([&] { return sink->OnReceiveData(bytes, static_cast<std::uint32_t>(length)); });
  }

  void run(const std::shared_ptr<State>& self) {
    std::string error;
    const bool ok = HttpGet(fulltext::ToUtf8(url), options, *self, cancelled, error);
    if (!ok) {
      const std::wstring description = fulltext::FromUtf8(error);
      onMain([&] {
        sink->OnDownloadError(L"", description);
        // What arrived so far is dropped: the task starts again from an empty download.
        sink->OnBeginDownload(0, url, L"", L"", 200);
        return true;
      });
    }
    onMain([&] {
      sink->OnDownloadComplete();
      sink->OnTaskComplete();
      return true;
    });
  }
};

FullTextDownloadDelegate::FullTextDownloadDelegate(std::wstring url, IFindFullTextSink* sink,
                                                   HttpGetOptions options)
    : m_state(std::make_shared<State>()) {
  m_state->url = std::move(url);
  m_state->sink = sink;
  m_state->options = std::move(options);
}

FullTextDownloadDelegate::FullTextDownloadDelegate(std::wstring url, IFindFullTextSink* sink)
    : FullTextDownloadDelegate(std::move(url), sink, DefaultOptions()) {}

FullTextDownloadDelegate::~FullTextDownloadDelegate() {
  cancelDownload();
}

HttpGetOptions& FullTextDownloadDelegate::DefaultOptions() {
  static HttpGetOptions options;
  return options;
}

void FullTextDownloadDelegate::doDownload() {
  // On the global queue: the main loop counts the download as work that will report.
  pf::Runtime::current().globalQueue().async([state = m_state] { state->run(state); });
}

void FullTextDownloadDelegate::cancelDownload() {
  m_state->cancelled = true;
}
