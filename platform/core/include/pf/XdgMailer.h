#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pf/Workspace.h"

namespace pf {

// A new message for the user's mail program to open: no recipient yet, a subject, a body
// and the files to attach.
struct MailMessage {
  std::string subject;
  std::string body;
  std::vector<std::filesystem::path> attachments;
};

// Hands a message to the desktop's mail program through xdg-email. Every text is one
// argument of its own, given by posix_spawn and never through a shell, so nothing in a
// subject, a body or a file name is read as an option or a command.
class XdgMailer {
 public:
  // program: the composer to run ("xdg-email", found on PATH).
  explicit XdgMailer(std::string program = "xdg-email") : program_(std::move(program)) {}
  // Opened once the program took the message; NoHandler when it could not run or failed.
  [[nodiscard]] Workspace::OpenResult compose(const MailMessage& message);
  // The program's arguments for a message (after its name).
  static std::vector<std::string> arguments(const MailMessage& message);

 private:
  std::string program_;
};

}  // namespace pf
