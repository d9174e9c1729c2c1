// The installer's log, its administrator rights and its questions.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>

#include "installer/src/ecController.h"
#include "pf/Bundle.h"
#include "pf/String.h"
#include "pf/ui/Alert.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"

namespace {

// "2024-05-17 14:03:22 +0200": the date, the time of day and the offset from UTC.
std::string logDateDescription() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // localtime_r fills this local struct rather than a shared one, so threads that log at once do
  // not disturb each other.
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 if the text does not fit, and the buffer must not be read then. A
  // four-digit year gives 25 characters, well within 64.
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local) ? text : "";
}

std::string logModeWord(std::int32_t mode) {
  switch (mode) {
    case ecController::kModeCheck:
      return "mode_check";
    case ecController::kModeCopy:
      return "mode_copy";
    case ecController::kModeRemove:
      return "mode_remove";
    default:
      return "mode_invalid";
  }
}

std::string logResultWord(std::int32_t result) {
  switch (result) {
    case -1:
      return "Disable";
    case 0:
      return "No";
    case 1:
      return "Yes";
    default:
      return "Invalid";
  }
}

std::string installerText(const std::string& text) {
  pf::Ref<pf::Bundle> main = pf::Bundle::mainBundle();
  return main ? main->localizedString(text) : text;
}

}  // namespace

void ecController::logMessage(const std::string& message) {
  const std::string line = logDateDescription() + " " + message + "\n";
  std::lock_guard lock(m_logLock);
  // The echo gets the message without date or line end, while the lock is held. It comes before
  // the path check, so it works with no log file set.
  if (m_echo) m_echo(message);
  // Opened, written and closed for every line, so that the log is whole up to the last
  // line even when the program stops. It is the user's own: others may not read it.
  if (m_logFile.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(m_logFile.parent_path(), ec);
  // If the folder could not be made, this open fails and the line is dropped without telling the
  // caller. The mode 0600 applies when the file is created, not to one already there.
  const int fd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
  // repeated; another error drops the rest of the line.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void ecController::logMessage_result(const std::string& message, bool result) {
  logMessage(message + ":" + (result ? "Succeeded" : "Failed"));
}

// The log gets fixed English words, while the prefix shown on the page goes through the bundle's
// translations.
void ecController::logInstall_mode(const std::string& component, std::int32_t mode) {
  logMessage("State: " + component + " Mode: " + logModeWord(mode));
  if (processingText) {
    processingText->setStringValue(
        pf::String::fromUtf8(installerText("Processing: ") + component).value_or(pf::String()));
    processingText->setNeedsDisplay(true);
  }
}

void ecController::logResult_message(std::int32_t result, const std::string& message) {
  logMessage(message + " Result= " + logResultWord(result));
}

void ecController::logException(const std::string& what) {
  logMessage("Exception Raised " + what);
}

// Blocks until the descriptor reaches its end or fails, and leaves closing it to the caller. A
// last line without a newline is logged too.
void ecController::dumpFDToLog(int fd) {
  std::string line;
  line.reserve(1024);
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 1) break;
    if (c == '\n') {
      logMessage(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) logMessage(line);
}

void ecController::logBanner(const std::string& title) {
  const std::string stars(54, '*');
  const std::string frame = "**" + std::string(50, ' ') + "**";
  std::string named = "**  " + title;
  // Pads to 52 and adds two stars, to match the frame's width of 54. "Initial install" makes 4 +
  // 15 = 19 characters, so 33 spaces follow; a title over 48 bytes gets none and sticks out.
  named += std::string(named.size() < 52 ? 52 - named.size() : 0, ' ') + "**";
  logMessage(stars);
  logMessage(stars);
  logMessage(frame);
  logMessage(named);
  logMessage(frame);
  logMessage(frame);
  if (title == "Initial install") logMessage(frame);
  logMessage("**    Build number: " + std::to_string(kBuildNumber));
  logMessage(frame);
  logMessage(stars);
  logMessage(stars);
}

bool ecController::authenticate() {
  // Asked once: the answer, granted or refused, holds until the rights are given up.
  if (m_authAsked) return m_bDidAuthenticate;
  logMessage("Authenticate");
  std::string why;
  m_bDidAuthenticate = m_ops.beginAdministratorSession(&why) == PlatformOps::Grant::kGranted;
  m_authAsked = true;
  logMessage_result("Authentication status ", m_bDidAuthenticate);
  if (!m_bDidAuthenticate && !why.empty()) logMessage("Authentication: " + why);
  return m_bDidAuthenticate;
}

void ecController::dethenticate() {
  // Tests m_authAsked, not the grant, so a refused session is ended too. Clearing both flags makes
  // the next authenticate ask again.
  if (!m_authAsked) return;
  m_ops.endAdministratorSession();
  m_authAsked = false;
  m_bDidAuthenticate = false;
}

std::int32_t ecController::askUserTitle_msg_defBtn_altBtn_othBtn(
    const std::string& title, const std::string& message, const std::optional<std::string>& def,
    const std::optional<std::string>& alt, const std::optional<std::string>& oth) {
  auto text = [](const std::string& s) { return pf::String::fromUtf8(s).value_or(pf::String()); };
  // A button that was not asked for stays nullopt, which is different from a button with an empty
  // title.
  std::optional<pf::String> a, o;
  if (alt) a = text(installerText(*alt));
  if (oth) o = text(installerText(*oth));
  const long answer = pf::Alert::runClassicPanel(
      text(installerText(title)), text(installerText(message)),
      def ? std::optional<pf::String>(text(installerText(*def))) : std::nullopt, a, o);
  return static_cast<std::int32_t>(answer);
}
