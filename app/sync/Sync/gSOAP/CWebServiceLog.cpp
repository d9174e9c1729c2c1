#include "app/sync/Sync/gSOAP/CWebServiceLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "pf/KnownFolder.h"

namespace {

// The most of one exchange's bytes a log keeps in each direction (attachments are large).
constexpr std::size_t kMaxLoggedBytes = 1024 * 1024;
constexpr char kHidden[] = "[hidden]";

// The values whose text is secret, by the name of the value that carries them.
constexpr const char* kSecretValues[] = {"userName", "password", "devKey", "secret",
                                         "authenticationToken"};
// Header lines whose value is secret.
constexpr const char* kSecretHeaders[] = {"Authorization:", "Proxy-Authorization:"};

void appendToFile(const std::filesystem::path& path, const std::string& text) {
  if (text.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a log that cannot be written costs the log, not the call
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Replaces the text after each `marker` up to the first of `ends` (or the end).
void hideAfter(std::string& text, const std::string& marker, const char* ends) {
  std::size_t at = 0;
  while ((at = text.find(marker, at)) != std::string::npos) {
    const std::size_t from = at + marker.size();
    std::size_t to = text.find_first_of(ends, from);
    if (to == std::string::npos) to = text.size();
    text.replace(from, to - from, kHidden);
    at = from + sizeof kHidden - 1;
  }
}

// Replaces the content of every element whose name attribute is `name`.
void hideValue(std::string& text, const char* name) {
  for (const char quote : {'"', '\''}) {
    const std::string marker = std::string("name=") + quote + name + quote;
    std::size_t at = 0;
    while ((at = text.find(marker, at)) != std::string::npos) {
      const std::size_t close = text.find('>', at);
      if (close == std::string::npos) break;
      if (text[close - 1] == '/') {  // an empty element holds nothing
        at = close;
        continue;
      }
      std::size_t end = text.find('<', close + 1);
      if (end == std::string::npos) end = text.size();
      text.replace(close + 1, end - close - 1, kHidden);
      at = close + 1 + sizeof kHidden - 1;
    }
  }
}

}  // namespace

std::filesystem::path CWebServiceLog::DefaultFolder() {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, true);
  if (!support) return {};
  std::filesystem::path folder = std::filesystem::path(*support);
  for (const char* part : {"Refloom", "Logs", "Refloom Web"}) {
    folder /= part;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  return folder;
}

CWebServiceLog::CWebServiceLog(std::filesystem::path folder) : m_folder(std::move(folder)) {}

CWebServiceLog::~CWebServiceLog() {
  Flush();
}

void CWebServiceLog::keep(std::string& buffer, std::size_t& omitted, const char* bytes,
                          std::size_t length) {
  const std::size_t room = buffer.size() < kMaxLoggedBytes ? kMaxLoggedBytes - buffer.size() : 0;
  const std::size_t taken = std::min(room, length);
  buffer.append(bytes, taken);
  omitted += length - taken;
}

void CWebServiceLog::Sent(const char* bytes, std::size_t length) {
  std::lock_guard guard(m_lock);
  keep(m_sent, m_sentOmitted, bytes, length);
}

void CWebServiceLog::Received(const char* bytes, std::size_t length) {
  std::lock_guard guard(m_lock);
  keep(m_received, m_receivedOmitted, bytes, length);
}

void CWebServiceLog::Trace(std::string_view line) {
  if (m_folder.empty()) return;
  appendToFile(m_folder / "TEST.log", Redacted(std::string(line) + "\n"));
}

void CWebServiceLog::Flush() {
  std::lock_guard guard(m_lock);
  if (m_folder.empty()) return;
  auto write = [&](const char* file, std::string& buffer, std::size_t& omitted) {
    if (buffer.empty() && omitted == 0) return;
    std::string text = Redacted(std::move(buffer));
    if (omitted) text += "\n[" + std::to_string(omitted) + " more bytes not logged]";
    text += "\n";
    appendToFile(m_folder / file, text);
    buffer.clear();
    omitted = 0;
  };
  write("SENT.log", m_sent, m_sentOmitted);
  write("RECV.log", m_received, m_receivedOmitted);
}

std::string CWebServiceLog::Redacted(std::string text) {
  hideAfter(text, "authToken=", "& \t\r\n\"'<>");
  for (const char* header : kSecretHeaders)
    hideAfter(text, header, "\r\n");
  for (const char* name : kSecretValues)
    hideValue(text, name);
  return text;
}
