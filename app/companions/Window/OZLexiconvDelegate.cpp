/*
 * Teaches a list of files to the spell checker one after another and reports on each. A file that
 * fails sets the exit status to 1 and the loop goes on, so one bad file does not keep the rest
 * from being taught. Each report goes to a stream, and to a modal alert as well when there is a
 * display.
 */
#include "app/companions/Window/OZLexiconvDelegate.h"

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "app/companions/LexDocument.h"
#include "pf/String.h"
#include "pf/spell/SpellChecker.h"
#include "pf/ui/Alert.h"
#include "pf/ui/Button.h"

// The line is flushed before the alert opens, so it can be read while runModal waits. Text that is
// not valid UTF-8, as a file name may be, leaves the alert's detail empty.
void OZLexiconvDelegate::say(const std::string& text, bool failure, std::ostream& out,
                             std::ostream& errors) {
  (failure ? errors : out) << (failure ? "refloom-dictionary: " : "") << text << std::endl;
  if (!m_onDisplay) return;
  auto alert = pf::make<pf::Alert>();
  alert->setMessageText(pf::String(u"Lexiconv"));
  alert->setInformativeText(pf::String::fromUtf8(text).value_or(pf::String()));
  alert->setAlertStyle(failure ? pf::AlertStyle::Critical : pf::AlertStyle::Informational);
  alert->addButtonWithTitle(pf::String(u"OK"));
  (void)alert->runModal();
}

int OZLexiconvDelegate::applicationDidFinishLaunching(
    const std::vector<std::filesystem::path>& files, pf::spell::SpellChecker& checker,
    std::ostream& out, std::ostream& errors) {
  int status = 0;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // On some systems a directory opens as a stream and reads as empty; without the second test it
    // would be reported as 0 terms added.
    if (!in || std::filesystem::is_directory(file, ec)) {
      say("the file \"" + file.string() + "\" cannot be read", true, out, errors);
      status = 1;
      continue;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A new document for each file keeps one file's count out of the next one's summary.
    LexDocument document;
    std::string why;
    if (!document.readFromData_ofType_error(data, file.extension().string(), checker, &why)) {
      say(why, true, out, errors);
      status = 1;
      continue;
    }
    say(file.filename().string() + ": " + document.summary(), false, out, errors);
  }
  return status;
}
