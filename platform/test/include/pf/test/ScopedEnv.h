#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf::test {

// Sets or removes environment variables, and puts back what each held before when the
// object goes (in reverse order, so a variable set twice gets its first value back).
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, const char* value) { set(name, value); }
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A null value removes the variable.
  void set(const char* name, const char* value);
  void set(const char* name, const std::string& value) { set(name, value.c_str()); }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace pf::test
