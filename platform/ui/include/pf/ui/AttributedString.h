#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/ui/Range.h"

namespace pf {

// Attribute names with the platform's texts.
inline constexpr const char* FontAttributeName = "NSFont";                        // Ref<Font>
inline constexpr const char* ForegroundColorAttributeName = "NSForegroundColor";  // Ref<Color>
inline constexpr const char* BackgroundColorAttributeName = "NSBackgroundColor";  // Ref<Color>
inline constexpr const char* UnderlineStyleAttributeName = "NSUnderline";         // integer
inline constexpr const char* SuperscriptAttributeName = "NSSuperScript";          // integer
inline constexpr const char* LinkAttributeName = "NSLink";                        // string
// A paragraph's layout: a dictionary written by ParagraphStyle::toValue.
inline constexpr const char* ParagraphStyleAttributeName = "NSParagraphStyle";

// How the lines of a paragraph are laid out, in points from the text's left edge: the
// first line starts at firstLineHeadIndent, the others at headIndent; a tab goes to the
// next stop (right-aligned stops end the text before the next tab there); paragraphSpacing
// is the room after the paragraph's last line.
struct ParagraphStyle {
  struct TabStop {
    double location = 0;
    bool rightAligned = false;
    bool operator==(const TabStop&) const = default;
  };
  double headIndent = 0;
  double firstLineHeadIndent = 0;
  double paragraphSpacing = 0;
  std::vector<TabStop> tabStops;

  // The default: twelve left stops 28 points apart.
  static ParagraphStyle defaultStyle();
  Value toValue() const;
  // The default where the value holds no style.
  static ParagraphStyle fromValue(const Value& value);
  bool operator==(const ParagraphStyle&) const = default;
};

// Text (UTF-16 units) with attributes in runs. Runs cover the whole text, never have length
// zero, and neighbours always differ, so a run is the largest range where the attributes
// hold. Ranges are in UTF-16 units; one that would cut a surrogate pair is widened to take
// the whole pair. A range or index outside the text throws std::out_of_range.
class AttributedString : public Object {
 public:
  using Attributes = Value::Dictionary;
  struct Run {
    std::size_t length = 0;
    Attributes attributes;
    bool operator==(const Run&) const = default;
  };

  AttributedString();
  explicit AttributedString(const String& text, const Attributes& attributes = {});

  const String& string() const { return text_; }
  std::size_t length() const { return text_.length(); }
  const std::vector<Run>& runs() const { return runs_; }

  // The attributes at index, and the range over which they hold.
  const Attributes& attributesAt(std::size_t index, Range* effectiveRange = nullptr) const;
  // One attribute (null when absent) and the largest range over which it has that value.
  Value attributeAt(std::string_view name, std::size_t index,
                    Range* effectiveRange = nullptr) const;

  void setAttributes(const Attributes& attributes, Range range);
  void addAttribute(const std::string& name, const Value& value, Range range);
  void addAttributes(const Attributes& attributes, Range range);
  void removeAttribute(std::string_view name, Range range);

  // New text takes the attributes of the first character it replaces, or of the character
  // before it when it replaces none (the first character's at the start).
  void replaceCharacters(Range range, const String& text);
  void replaceCharacters(Range range, const AttributedString& text);
  void insert(const AttributedString& text, std::size_t index);
  void append(const AttributedString& text);
  void deleteCharacters(Range range);
  void setAttributedString(const AttributedString& other);
  AttributedString substring(Range range) const;

  // Calls fn for each stretch of range where the attribute (or all attributes) stays the
  // same, in order; fn may set stop.
  void enumerateAttribute(std::string_view name, Range range,
                          const std::function<void(const Value&, Range, bool& stop)>& fn) const;
  void enumerateAttributes(
      Range range, const std::function<void(const Attributes&, Range, bool& stop)>& fn) const;

  // Edits between these report one change.
  void beginEditing() { ++editing_; }
  void endEditing();

  bool operator==(const AttributedString& o) const { return text_ == o.text_ && runs_ == o.runs_; }

  // Every change of the characters gives the text a new version, unique in the process, so
  // that a layout of the text can tell which changes it has not seen. The last few changes
  // are kept: the units replaced (in the text before the change) and how many came in.
  struct TextEdit {
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    Range replaced;
    std::size_t insertedLength = 0;
  };
  static constexpr std::size_t kKeptEdits = 32;
  std::uint64_t textVersion() const { return textVersion_; }
  const std::vector<TextEdit>& recentEdits() const { return edits_; }
  // Every change, of the characters or the attributes, gives a new one, unique in the process.
  std::uint64_t changeVersion() const { return changeVersion_; }

 private:
  Range checked(Range r, const char* what) const;
  Range widened(Range r) const;
  std::size_t runAt(std::size_t index, std::size_t* start) const;
  void splitAt(std::size_t index);
  void spliceRuns(Range range, std::vector<Run> replacement);
  void normalize();
  void changed();

  void textReplaced(Range range, std::size_t insertedLength);
  void textReset();

  String text_;
  std::vector<Run> runs_;
  int editing_ = 0;
  bool pendingChange_ = false;
  std::uint64_t textVersion_ = 0;
  std::uint64_t changeVersion_ = 0;
  std::vector<TextEdit> edits_;
};

}  // namespace pf
