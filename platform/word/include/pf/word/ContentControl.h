#pragma once

#include <memory>
#include <string>

#include "pf/word/Constants.h"
#include "pf/word/Object.h"

namespace pf::word {

class Range;

// A content control (a w:sdt of the file) as its properties were read: its type, whether
// its contents or the control itself are locked, its title and tag, and its content.
class ContentControl : public Object {
 public:
  struct Properties {
    ContentControlType type = ContentControlType::RichText;
    bool lockContents = false;        // w:lock contentLocked or sdtContentLocked
    bool lockContentControl = false;  // w:lock sdtLocked or sdtContentLocked
    std::u16string title;             // w:alias
    std::u16string tag;               // w:tag
  };
  ContentControl(Properties properties, std::shared_ptr<Range> range)
      : properties_(std::move(properties)), range_(std::move(range)) {}

  bool valid() const override;
  ContentControlType type() const { return properties_.type; }
  bool lockContents() const { return properties_.lockContents; }
  bool lockContentControl() const { return properties_.lockContentControl; }
  const std::u16string& title() const { return properties_.title; }
  const std::u16string& tag() const { return properties_.tag; }
  // The control's content, following edits.
  std::shared_ptr<Range> range() const { return range_; }

 private:
  Properties properties_;
  std::shared_ptr<Range> range_;
};

}  // namespace pf::word
