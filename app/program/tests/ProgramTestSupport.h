#pragma once

#include <string>
#include <vector>

#include "app/testsupport/RealEngine.h"
#include "app/testsupport/ScopedHome.h"

namespace programtest {

// The program the tests run, and whether its output holds a text.
inline const std::string kProgram = REFLOOM_PROGRAM;
inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What a finished run of a program gave.
struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
  // The program's peak resident memory, as the system counts it for the ended process: an
  // upper bound, which counts the test's own memory at the start too (the program shares
  // it until it is loaded).
  double peakMB = 0;
};
// Runs a program with arguments (the environment of this process) and waits for it, for
// at most a generous guard time (then it is killed).
ProgramRun RunProgram(const std::vector<std::string>& args);

// A program running in the background, its standard output read line by line.
class RunningProgram {
 public:
  // With readErrors what the program writes to standard error (the headless agent's
  // alerts) is read with its output.
  explicit RunningProgram(const std::vector<std::string>& args, bool readErrors = false);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads until a line containing text arrives; false when the program ends first or the
  // guard time passes.
  bool waitForLine(const std::string& text);
  void signal(int sig);
  // Waits for the end; the exit status, -1 when it did not exit normally.
  int wait();
  const std::string& out() const { return m_out; }

 private:
  bool readSome(int timeoutMs);
  int m_pid = -1;
  int m_outFd = -1;
  std::string m_out;
  bool m_reaped = false;
  int m_status = -1;
};

}  // namespace programtest
