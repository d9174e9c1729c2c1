#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pf/FourCC.h"
#include "pf/ae/Constants.h"

// The application's side of making a new word-processor document from a manuscript
// template: one do-script event to the word processor, found by its signature.

// The word processor's signature, and its do-script event.
inline constexpr pf::FourCC kWordSignature = pf::fourcc("MSWD");
inline constexpr pf::FourCC kWordDoScript = pf::fourcc("dovb");
// The name of the empty document that starts the word processor.
inline constexpr const char* kLaunchingDocumentName = "_launching_";

// A text as a string literal of the script: in quotes, a quote inside doubled, a control
// character joined in as Chr(n), so that no name can end the literal or the statement.
std::string ScriptStringLiteral(std::string_view text);
// A path in the script's style: the components from the root joined by ':' (a ':' inside a
// name written as '/'); the root volume has no name here.
std::string HfsStylePath(const std::filesystem::path& path);
// The script: when the word processor was not running it first closes the placeholder
// document and removes it from the recent files; then it adds a document from the template.
std::string ManuscriptTemplateScript(const std::filesystem::path& templatePath,
                                     std::string_view closeFirst, bool wordWasRunning);

// Sends the script without waiting for an answer; the status of the last step that ran.
pf::ae::Status OpenWordDocTemplate(const std::filesystem::path& templatePath,
                                   std::string_view closeFirst, bool wordWasRunning);
// Makes the running application with that executable the front one; nothing when none runs.
void BringAppToFront(const std::filesystem::path& applicationPath);

// An empty placeholder document named kLaunchingDocumentName in a new folder of the
// temporary folder that only this user can enter; nothing when it cannot be made.
std::optional<std::filesystem::path> MakeLaunchPlaceholder(std::string* error = nullptr);
