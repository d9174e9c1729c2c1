#pragma once

#include <cstdint>
#include <string>

namespace Common {

// The names of the search operators, one table per process, shared by the
// flat query and the storable form.
class CSearchOps {
 public:
  static constexpr std::int32_t kAnd = 20000;
  static constexpr std::int32_t kOr = 20001;
  static constexpr std::int32_t kNot = 20002;
  static constexpr std::int32_t kOmit = 20003;
  static constexpr std::int32_t kUnknown = 20004;
  static constexpr std::int32_t kContains = 20005;
  static constexpr std::int32_t kIs = 20006;
  static constexpr std::int32_t kLessThan = 20007;
  static constexpr std::int32_t kLessThanOrEqual = 20008;
  static constexpr std::int32_t kGreaterThan = 20009;
  static constexpr std::int32_t kGreaterThanOrEqual = 20010;
  static constexpr std::int32_t kAnyField = 20015;
  static constexpr std::int32_t kQueryRoot = 20016;  // "OZQuery"
  static constexpr std::int32_t kFlatQuery = 20017;  // "FlatQuery"

  // Fills the table unless it was filled before.
  CSearchOps();
  virtual ~CSearchOps();

  // The name of an operator; an id the table lacks leaves the output as it
  // was. True when the output is not empty afterwards.
  virtual bool get_string(std::int32_t id, std::wstring& name) const;

  // Adds the pair unless the id is present; true when it was added.
  static bool register_op(std::int32_t id, const wchar_t* name);
  static bool register_op(std::int32_t id, const std::wstring& name);
  // Registers the twelve operators once; whether that has succeeded.
  static bool load();
};

}  // namespace Common
