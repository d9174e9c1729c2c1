#pragma once

#include <memory>
#include <optional>

#include "pf/word/Constants.h"

namespace pf::word {

namespace detail {
struct ParaTarget;
}

// Paragraph formatting of the paragraphs of a range, or of a style. Values are in points;
// reading answers the first paragraph's.
class ParagraphFormat {
 public:
  explicit ParagraphFormat(std::shared_ptr<detail::ParaTarget> target);
  ~ParagraphFormat();

  Alignment alignment() const;
  void setAlignment(Alignment a);
  double leftIndent() const;
  void setLeftIndent(double points);
  double firstLineIndent() const;  // negative: hanging
  void setFirstLineIndent(double points);
  double spaceBefore() const;
  void setSpaceBefore(double points);
  double spaceAfter() const;
  void setSpaceAfter(double points);
  // Line spacing in points (a single line is 12 points).
  double lineSpacing() const;
  void setLineSpacing(double points);
  bool pageBreakBefore() const;
  void setPageBreakBefore(bool on);
  // Removes direct paragraph formatting (the style stays).
  void reset();
  // Copies every paragraph setting of another format (a style's) into this one.
  void assign(const ParagraphFormat& other);

 private:
  std::shared_ptr<detail::ParaTarget> target_;
};

}  // namespace pf::word
