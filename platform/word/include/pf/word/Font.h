#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf::word {

namespace detail {
struct FontTarget;
}

// Character formatting. A font read from a range or a style applies every change to it at
// once; duplicate() gives a detached copy holding the values of that moment, which a range
// or style takes with setFont. Reading a range's font answers the values at its first
// character.
class Font {
 public:
  // Tri-state values as the add-in passes them: true is -1 when read.
  static constexpr int kTrue = -1;

  Font();  // detached, nothing set
  explicit Font(std::shared_ptr<detail::FontTarget> target);
  ~Font();
  Font(const Font&);
  Font& operator=(const Font&);

  std::u16string name() const;
  void setName(const std::u16string& name);
  double size() const;  // points
  void setSize(double points);
  int bold() const;
  void setBold(bool on);
  int italic() const;
  void setItalic(bool on);
  int underline() const;  // 0 none, 1 single
  void setUnderline(int kind);
  int smallCaps() const;
  void setSmallCaps(bool on);
  int allCaps() const;
  void setAllCaps(bool on);
  int superscript() const;
  void setSuperscript(bool on);
  int subscript() const;
  void setSubscript(bool on);
  int hidden() const;
  void setHidden(bool on);

  // Removes direct character formatting (character styles stay).
  void reset();
  Font duplicate() const;

  // The values this font sets, for setFont.
  struct Values {
    std::optional<std::u16string> name;
    std::optional<double> size;
    std::optional<bool> bold, italic, smallCaps, allCaps, superscript, subscript, hidden;
    std::optional<int> underline;
  };
  Values values() const;

 private:
  Values own_;  // detached values
  std::shared_ptr<detail::FontTarget> target_;
};

}  // namespace pf::word
