#pragma once

#include <memory>
#include <string>

#include "pf/word/Object.h"
#include "pf/word/Range.h"

namespace pf::word {

// A bookmark, by name; names beginning with "_" are hidden.
class Bookmark : public Object {
 public:
  Bookmark(std::shared_ptr<detail::DocState> doc, std::string name);
  bool valid() const override;
  const std::string& name() const { return name_; }
  std::int32_t start() const;
  std::int32_t end() const;
  RangePtr range() const;
  void remove();

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::string name_;
};

}  // namespace pf::word
