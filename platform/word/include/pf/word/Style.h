#pragma once

#include <memory>
#include <string>

#include "pf/word/Constants.h"
#include "pf/word/Font.h"
#include "pf/word/Object.h"
#include "pf/word/ParagraphFormat.h"

namespace pf::word {

namespace detail {
class DocState;
}

// A style of the document's style sheet, by its identifier.
class Style : public Object {
 public:
  Style(std::shared_ptr<detail::DocState> doc, std::string styleId);
  bool valid() const override;

  const std::string& styleId() const { return id_; }
  std::u16string name() const;
  std::u16string nameLocal() const { return name(); }
  StyleType type() const;
  std::shared_ptr<Style> baseStyle() const;
  void setBaseStyle(const Style& base);
  Font font() const;
  void setFont(const Font& f);
  ParagraphFormat paragraphFormat() const;
  bool hidden() const;
  void setHidden(bool on);
  bool automaticallyUpdate() const;
  void setAutomaticallyUpdate(bool on);
  int languageID() const;
  void setLanguageID(int id);
  int languageIDFarEast() const;
  void setLanguageIDFarEast(int id);
  // LinkToListTemplate with no template: the style leaves any list.
  void unlinkFromList();
  // Copies borders (paragraph borders) of another style.
  void copyBorders(const Style& from);

 private:
  std::shared_ptr<detail::DocState> doc_;
  std::string id_;
};

}  // namespace pf::word
