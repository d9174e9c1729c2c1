#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// Downloads of one web address into a file of the user's private download folder, over the
// program's HTTP stack (app/core/Http). Only a success answer (2xx) is kept; an HTML page is
// refused unless allowHtml (a server's error or sign-in page is not the file that was asked
// for); a body over the cap fails. The file is written under a hidden name and renamed once
// whole, so a refused, failed or cancelled download leaves nothing behind; a name another
// download holds gets a number ("notes-2.txt") rather than taking its file. Handlers run on
// the main thread.

namespace Refloom {
// The responses that end a modal download's progress window.
inline constexpr long ModalResponseStop = -1000;
inline constexpr long ModalResponseCancel = 0;
inline constexpr long ModalResponseAbort = -1001;
}  // namespace Refloom

// The most bytes a download takes.
inline constexpr std::uint64_t kMaxDownloadBytes = 512ull << 20;

using DownloadCancel = std::function<void()>;
using DownloadInitializeProgress = std::function<void(DownloadCancel)>;
using DownloadUpdateProgress = std::function<void(std::int64_t written, std::int64_t expected)>;
// cancelled, and the path of the downloaded file (empty when nothing was kept).
using DownloadComplete = std::function<void(bool cancelled, const std::wstring& path)>;

void DownloadURLAsyncImp(const std::wstring& url, const std::wstring& userAgent, bool allowHtml,
                         DownloadInitializeProgress initializeProgress,
                         DownloadUpdateProgress updateProgress, DownloadComplete downloadComplete);
void DownloadURLAsync(const std::wstring& url, const std::wstring& userAgent, bool allowHtml,
                      DownloadInitializeProgress initializeProgress,
                      DownloadComplete downloadComplete);
// Waits, in a modal progress window titled `title` whose Cancel cancels the download, until
// the download ends. False only when the user cancelled; `path` is then empty, and otherwise
// names the file, or is empty when nothing was kept.
bool DownloadURLSync(const std::wstring& title, const std::wstring& url,
                     const std::wstring& userAgent, bool allowHtml, std::wstring& path);

// The folder downloads go to: "Refloom Downloads" in the user's runtime folder (else the
// temporary folder), made for the user alone.
std::filesystem::path DownloadFolder();
// A plain file name for a download: the server's suggested name, else the address's last
// path component before its query, reduced to a name that cannot leave the folder (no "/",
// no "..", no leading "."); a name of the process's own when nothing usable is left.
std::string DownloadFileName(const std::string& suggested, const std::string& url);
