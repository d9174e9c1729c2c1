#include "pf/test/PeakMemory.h"

#include <fstream>
#include <string>

namespace pf::test {

namespace {

// A "Name:  1234 kB" line of /proc/self/status; 0 when missing.
std::size_t statusKB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(name + ":", 0) == 0) return std::stoul(line.substr(name.size() + 1));
  return 0;
}

}  // namespace

PeakMemory::PeakMemory() {
  // "5" resets the peak to the current size.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  m_reset = static_cast<bool>(clear);
  m_startKB = statusKB("VmRSS");
}

std::size_t PeakMemory::growthKB() const {
  const std::size_t peak = statusKB("VmHWM");
  return peak > m_startKB ? peak - m_startKB : 0;
}

}  // namespace pf::test
