#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "mfc/CString.h"
#include "pf/word/Application.h"

// What the document model takes from the add-in around it: the word processor's
// application object, the add-in's state with its background tasks, and the few
// services of the commands that the model calls. The commands fill the hooks; until they
// do, each does nothing.
namespace WT {

class IDocument;
class IFormatResult;

// The word processor's application object, set when the add-in connects and cleared when
// it disconnects; null before.
extern pf::word::Application* gWordApp;
// gWordApp, or the COM error E_POINTER when the add-in holds none.
pf::word::Application& WordApp();

// The word processor's major version (the leading digits of its version text), read once.
int GetWordVersion();

// Texts between the add-in (wide) and the word processor (UTF-16).
std::u16string ToWord(std::wstring_view text);
CString FromWord(std::u16string_view text);
// Word's text of a localized string of the add-in's table; the id in decimal when the table
// lacks it.
std::u16string LoadWordString(unsigned id);

// The add-in's single state: whether instant formatting's background scan runs. Commands
// hold the tasks suspended while they run (a nesting count); the timer itself is theirs
// (SetTimerControl).
class WTAddinState {
 public:
  void SuspendBackgroundTasks();
  void ResumeBackgroundTasks();
  bool BackgroundTasksRunning() const { return running_; }
  // The delay of the full background scan, in seconds; the scan reads it when it schedules.
  std::int32_t OnChangeFullScanDelay(std::int32_t seconds);
  std::int32_t FullScanDelay() const { return fullScanDelay_; }

  // Held by a running command: suspend and resume do nothing meanwhile.
  int m_commandNesting = 0;

  // Starts (true) or stops (false) the scan timer.
  void SetTimerControl(std::function<void(bool)> control) { timer_ = std::move(control); }

 private:
  bool running_ = false;
  std::int32_t fullScanDelay_ = 30;
  std::function<void(bool)> timer_;
};

// Null until the add-in has started.
extern WTAddinState* gAddinState;

// Binds the add-in's keyboard shortcuts; the commands set what it does.
void BindCommandKeys();
void SetBindCommandKeys(std::function<void()> bind);

// The file name the word processor is given for a picture or object: the POSIX path as it is.
std::filesystem::path PosixPathToOffice(const std::wstring& path);

// Applies a format result to its document now, or as soon as the document can be changed;
// the commands set how.
void QueueFormatResult(IDocument* document, IFormatResult* result);
void SetFormatResultQueue(std::function<void(IDocument*, IFormatResult*)> queue);

// The preference "DefaultOutputStyle" when set, else the active reference source's current
// style (empty without a source).
CString GetDefaultOutputStyle();

}  // namespace WT
