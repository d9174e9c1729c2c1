/*
 * Downloads an address on a worker and reports back on the main thread. DownloadURLAsyncImp makes
 * a shared task, hands the caller a cancel function and queues the task; HttpGet then drives its
 * observer methods, which choose the names, write the hidden part file and post progress.
 * Afterwards run closes the file, renames it to a free name or removes it, and posts the end
 * handler. DownloadURLSync builds on the same path and runs the main loop until that handler has
 * reported, so it has to be called on the main thread.
 */
#include "app/services/Update/UpdateDownload.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "Ovalith/CBasePtr.h"
#include "Refloom/IProgressExtension.h"
#include "app/core/Http/HttpGet.h"
#include "app/services/Update/UpdateParts.h"
#include "pf/GlobalQueue.h"
#include "pf/Perform.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"

namespace {

namespace fs = std::filesystem;

// A name no other download of this process or another one takes.
std::string uniqueDownloadName() {
  // The counter separates downloads within the process, the process id those of running processes,
  // and the random part those of an earlier process that had the same id.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  return "download-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
         std::to_string(random());
}

// One download, shared by the caller and the worker; it may outlive the caller's interest
// (a cancel).
struct OZAsyncDownloadTask final : HttpGetObserver {
  std::string url;
  HttpGetOptions options;
  bool allowHtml = false;
  // Set by the caller's cancel function and read by the worker, hence atomic. A cancel takes
  // effect at the next check, not at once.
  std::atomic<bool> cancelled{false};
  DownloadUpdateProgress updateProgressHandler;
  DownloadComplete downloadCompleteHandler;
  fs::path downloadedFileLocation;

  // Starts the download on the global queue, handing the caller its cancel first.
  static void downloadUrl_userAgent_allowHtml_initializeProgress_updateProgress_downloadComplete(
      const std::wstring& address, const std::wstring& userAgent, bool html,
      const DownloadInitializeProgress& initializeProgress, DownloadUpdateProgress updateProgress,
      DownloadComplete downloadComplete) {
    auto task = std::make_shared<OZAsyncDownloadTask>();
    task->url = pf::wideToUtf8Replacing(address);
    task->options.userAgent = userAgent.empty() ? "Refloom" : pf::wideToUtf8Replacing(userAgent);
    task->options.maxBytes = kMaxDownloadBytes;
    task->options.acceptErrorPages = false;
    task->allowHtml = html;
    task->updateProgressHandler = std::move(updateProgress);
    task->downloadCompleteHandler = std::move(downloadComplete);
    if (initializeProgress) {
      // The weak pointer lets a window keep the cancel function for as long as it likes without
      // keeping the task alive; once the task is gone, calling it does nothing.
      initializeProgress([weak = std::weak_ptr<OZAsyncDownloadTask>(task)] {
        if (auto running = weak.lock()) running->cancelled = true;
      });
    }
    // On the global queue: the main loop counts the download as work that will report.
    pf::Runtime::current().globalQueue().async([task] { task->run(task); });
  }

  // Chosen in OnResponse. An empty part tells run that the download ended before there was a file
  // to remove.
  fs::path part, target;
  std::FILE* file = nullptr;
  std::uint64_t expected = 0, written = 0;
  // Starts at -1 so that 0 percent counts as a change and is reported too.
  int shownPercent = -1;

  bool OnRedirect(const std::string&) override { return !cancelled; }

  bool OnResponse(std::uint64_t expectedLength, const std::string& finalUrl,
                  const std::string& mimeType, const std::string& fileName) override {
    // The type arrives lowered and without its parameters.
    if (!allowHtml && mimeType.find("text/html") != std::string::npos) return false;
    expected = expectedLength;
    const fs::path folder = DownloadFolder();
    if (folder.empty()) return false;
    target = folder / DownloadFileName(fileName, finalUrl);
    part = folder / ("." + uniqueDownloadName() + ".part");
    // O_EXCL makes the open fail if the name exists, even as a link, so the bytes go only into a
    // file made here, readable by its owner alone.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    file = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it
    // along with the stream.
    if (!file) ::close(fd);
    return file != nullptr;
  }

  bool OnData(const char* bytes, std::size_t length) override {
    // A short write, as on a full disk, ends the transfer instead of leaving a gap in the file.
    if (std::fwrite(bytes, 1, length, file) != length) return false;
    written += length;
    // A server that sends no length gets no progress; the rest is told once a percent.
    if (expected > 0 && updateProgressHandler) {
      // With 4000 bytes expected, 1000 written give 25; further blocks are silent until 1040 bytes
      // make it 26. The report carries copies of both numbers, since the worker goes on changing
      // written.
      const int percent = static_cast<int>(written * 100 / expected);
      if (percent != shownPercent) {
        shownPercent = percent;
        pf::performOnMainThread(
            [report = updateProgressHandler, w = static_cast<std::int64_t>(written),
             e = static_cast<std::int64_t>(expected)] { report(w, e); },
            false);
      }
    }
    return !cancelled;
  }

  // Runs on a worker; hands the end to the main thread.
  void run(const std::shared_ptr<OZAsyncDownloadTask>& self) {
    std::string error;
    bool kept = HttpGet(url, options, *self, cancelled, error);
    // fclose comes first in the condition so that the file is closed after a failure too. It also
    // flushes the last buffered bytes, so its own failure means the file is not whole.
    if (file) kept = std::fclose(file) == 0 && kept;
    file = nullptr;
    std::error_code ec;
    if (kept && !cancelled) {
      kept = false;
      // Never over another download's file: two downloads of one address may end together,
      // and the first one's reader would take the second one's file away.
      const fs::path stem = target.stem(), extension = target.extension();
      // For "notes.txt" the names tried are "notes.txt", "notes-2.txt" and so on up to
      // "notes-100.txt"; if all are taken, the download counts as not kept.
      for (int n = 1; n <= 100 && !kept; ++n) {
        const fs::path candidate =
            n == 1 ? target
                   : target.parent_path() /
                         (stem.string() + "-" + std::to_string(n) + extension.string());
        // RENAME_NOREPLACE tests and takes the name in one step, where a separate existence test
        // would leave a gap for another download. Only a taken name is worth another try; other
        // errors would repeat.
        if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
            0) {
          target = candidate;
          kept = true;
        } else if (errno != EEXIST) {
          break;
        }
      }
    } else {
      kept = false;
    }
    if (!part.empty() && !kept) fs::remove(part, ec);
    if (kept) downloadedFileLocation = target;
    // Read once here, so a cancel that arrives while the end handler waits in the queue does not
    // change what it reports.
    const bool wasCancelled = cancelled;
    pf::performOnMainThread(
        [self, wasCancelled] {
          const std::wstring path =
              self->downloadedFileLocation.empty()
                  ? std::wstring()
                  : pf::utf8ToWideReplacing(self->downloadedFileLocation.string());
          if (self->downloadCompleteHandler) self->downloadCompleteHandler(wasCancelled, path);
        },
        false);
  }
};

}  // namespace

fs::path DownloadFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  fs::path folder = runtime && *runtime ? fs::path(runtime) / "Refloom Downloads"
                                        : fs::temp_directory_path(ec) /
                                              ("refloom-downloads-" + std::to_string(::getuid()));
  // Only the temporary folder's lookup can set this error.
  if (ec) return {};
  (void)::mkdir(folder.c_str(), 0700);
  // Another user's folder, or a link planted in a shared folder, is not ours to write into.
  struct stat info {};
  // The result of mkdir is ignored because the folder usually exists already; this test decides
  // instead. lstat does not follow links, so a link fails the directory test.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return {};
  // A folder of ours that grants the group or others any right is narrowed to the owner, or
  // refused if that fails.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

std::string DownloadFileName(const std::string& suggested, const std::string& url) {
  // The directory part goes first, then control characters, then leading dots and spaces, so
  // "../../.notes.txt" becomes "notes.txt". A long name keeps its last 200 bytes, and with them
  // its extension.
  auto plain = [](std::string name) {
    if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos)
      name = name.substr(slash + 1);
    std::string kept;
    for (const char c : name) {
      // Control characters would make a name the desktop shows oddly or a shell misreads.
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) kept += c;
    }
    while (!kept.empty() && (kept.front() == '.' || kept.front() == ' '))
      kept.erase(0, 1);
    return kept.size() > 200 ? kept.substr(kept.size() - 200) : kept;
  };
  std::string name = plain(suggested);
  if (name.empty()) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    // Cuts off scheme and host, so that an address without a path yields an empty name rather than
    // the host's. A path of "/files/notes.txt" yields "notes.txt".
    if (const std::size_t scheme = path.find("://"); scheme != std::string::npos) {
      const std::size_t slash = path.find('/', scheme + 3);
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    name = plain(path);
  }
  return name.empty() ? uniqueDownloadName() : name;
}

void DownloadURLAsyncImp(const std::wstring& url, const std::wstring& userAgent, bool allowHtml,
                         DownloadInitializeProgress initializeProgress,
                         DownloadUpdateProgress updateProgress, DownloadComplete downloadComplete) {
  OZAsyncDownloadTask::
      downloadUrl_userAgent_allowHtml_initializeProgress_updateProgress_downloadComplete(
          url, userAgent, allowHtml, initializeProgress, std::move(updateProgress),
          std::move(downloadComplete));
}

void DownloadURLAsync(const std::wstring& url, const std::wstring& userAgent, bool allowHtml,
                      DownloadInitializeProgress initializeProgress,
                      DownloadComplete downloadComplete) {
  DownloadURLAsyncImp(url, userAgent, allowHtml, std::move(initializeProgress), {},
                      std::move(downloadComplete));
}

bool DownloadURLSync(const std::wstring& title, const std::wstring& url,
                     const std::wstring& userAgent, bool allowHtml, std::wstring& path) {
  Ovalith::CBasePtr<Refloom::IProgressExtension> progress;
  if (const auto& make = UpdateParts::shared().makeProgress) {
    Refloom::IProgressExtension* made = make();
    progress = made;
    if (made) made->Release();  // the pointer holds its own reference now
  }
  struct Outcome {
    bool done = false;
    bool cancelled = false;
    std::wstring path;
  };
  // Filled in by the end handler during one of the loops below.
  auto outcome = std::make_shared<Outcome>();
  Refloom::IProgressExtension* window = progress.get();
  DownloadURLAsyncImp(
      url, userAgent, allowHtml,
      [window, title](DownloadCancel cancel) {
        if (window) window->CreateAsyncProgress(title.c_str(), std::move(cancel));
      },
      [window](std::int64_t written, std::int64_t expected) {
        if (!window || expected <= 0) return;
        // The window stays indeterminate until the first report with a known length; the range is
        // then set once, and 30 of 120 bytes show as 25.
        if (window->IsIndeterminate()) window->SetRange(0, 100);
        window->SetValue(static_cast<std::int32_t>(written * 100 / expected));
      },
      [window, outcome](bool cancelled, const std::wstring& kept) {
        outcome->done = true;
        outcome->cancelled = cancelled;
        outcome->path = kept;
        if (!window) return;
        std::error_code ec;
        // Stop means the file is really there; a download that ended without a cancel but kept
        // nothing gives Abort.
        const long response =
            cancelled ? Refloom::ModalResponseCancel
            : !kept.empty() && fs::exists(fs::path(pf::wideToUtf8Replacing(kept)), ec)
                ? Refloom::ModalResponseStop
                : Refloom::ModalResponseAbort;
        window->StopModal(static_cast<std::int32_t>(response));
      });
  if (window) {
    (void)window->RunModal();
    (void)window->EndProgress();
  }
  // Without a window (or once its loop has ended early) the loop serves the download's end.
  auto& loop = pf::Runtime::current().mainRunLoop();
  // Returning earlier would release the window while the handlers still hold its plain pointer.
  while (!outcome->done)
    (void)loop.runOnce(pf::RunLoop::Default, 0.5, true);
  path = outcome->path;
  return !outcome->cancelled;
}
