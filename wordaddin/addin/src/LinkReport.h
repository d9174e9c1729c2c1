#pragma once

#include <functional>
#include <string>

namespace WT {

// The add-in's link check, for support and tests: it asks the running application what
// the add-in's commands would ask and prints what came back, one "link ..." line each.
// Requests: "libraries"; "search WORDS"; "resolve TEXT" (a temporary citation, kept for
// the next format); "format STYLE" (the kept citations; the bibliography is printed when
// its event arrives). Failures print "link error ...".
class LinkReport {
 public:
  using Printer = std::function<void(const std::string& line)>;
  explicit LinkReport(Printer printer);

  void Run(const std::string& request);

 private:
  Printer print_;
};

}  // namespace WT
