// The add-in's entry points, the only symbols its module exports: the word processor's
// load and unload, and the link check.

#include <cstdio>
#include <string>

#include "wordaddin/addin/src/LinkReport.h"
#include "wordaddin/addin/src/PenwiseAddin.h"

extern "C" {

__attribute__((visibility("default"))) short MyAutoOpen(short argument) {
  return WT::PenwiseAddin::MyAutoOpen(argument);
}

__attribute__((visibility("default"))) void MyAutoClose() {
  WT::PenwiseAddin::MyAutoClose();
}

// Prints to the word processor's standard output.
__attribute__((visibility("default"))) void PenwiseLinkReport(const char* request) {
  WT::LinkReport report([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  report.Run(request ? request : "");
}

}  // extern "C"
