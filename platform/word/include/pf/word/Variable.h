#pragma once

#include <memory>
#include <string>

#include "pf/word/Object.h"

namespace pf::word {

namespace detail {
class DocState;
}

// A document variable, by name (names compare exactly). A value holds at most kMaxValue
// characters, as in the word processor; longer ones are refused.
class Variable : public Object {
 public:
  static constexpr std::size_t kMaxValue = 65280;

  Variable(std::shared_ptr<detail::DocState> doc, std::u16string name);
  bool valid() const override;
  const std::u16string& name() const { return name_; }
  std::u16string value() const;
  void setValue(const std::u16string& value);
  void remove();

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::u16string name_;
};

}  // namespace pf::word
