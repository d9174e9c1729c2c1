/*
 * Turns a mail message into command-line options and runs the mail program with them. compose puts
 * the program's name before the result of arguments and maps the outcome of the run to an open
 * result.
 */
#include "pf/XdgMailer.h"

#include <chrono>

#include "pf/Runtime.h"
#include "platform/core/src/BriefProgram.h"

namespace pf {

std::vector<std::string> XdgMailer::arguments(const MailMessage& message) {
  std::vector<std::string> args{"--utf8", "--subject", message.subject, "--body", message.body};
  for (const std::filesystem::path& file : message.attachments) {
    std::error_code ec;
    // An absolute path never starts with '-'.
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // Leaves out an attachment whose path cannot be made absolute; the message still goes ahead
    // with the others.
    if (ec) continue;
    args.push_back("--attach");
    args.push_back(absolute.string());
  }
  return args;
}

Workspace::OpenResult XdgMailer::compose(const MailMessage& message) {
  std::vector<std::string> argv{program_};
  for (std::string& a : arguments(message))
    argv.push_back(std::move(a));
  switch (runBriefProgram(argv, std::chrono::seconds(5))) {
    case BriefProgramOutcome::NotStarted:
      Runtime::current().log("mail: cannot run " + program_);
      return Workspace::OpenResult::NoHandler;
    case BriefProgramOutcome::Failed:
      return Workspace::OpenResult::NoHandler;
    // Every outcome other than the two above counts as opened.
    default:
      return Workspace::OpenResult::Opened;
  }
}

}  // namespace pf
