#pragma once

#include <cstdint>
#include <map>

#include <optional>
#include <string>
#include <vector>

#include "app/core/Window/FocusBrodcastingTV.h"
#include "app/core/Window/TiledMultiviewColumn.h"
#include "app/core/Window/TitledTextView.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/GlyphGenerator.h"

namespace pf {
class Menu;
class MenuItem;
class Pasteboard;
}  // namespace pf

// Small caps in template text: the attribute OZSmallCapsAttributeName with the number 1.
// The handler turns it on (apply) or off in one run's attributes.
class SmallCapsAttributeHandler : public pf::Object {
 public:
  explicit SmallCapsAttributeHandler(bool apply) : _bApplySmallCaps(apply) {}
  pf::AttributedString::Attributes convertAttributes(
      const pf::AttributedString::Attributes& attributes) const;
  bool _bApplySmallCaps;
};

// What a template row shows of small caps: the stored text keeps its case, the glyphs are
// upper case. While it generates, the generator is the storage the platform's generation
// reads (the upper-cased text), and the glyphs go on to the real storage.
class RefTemplateGlyphGenerator : public pf::GlyphGenerator, public pf::GlyphStorage {
 public:
  // The text with its small-caps runs upper-cased; null when no run is small caps, and
  // null (the stored case shown) when a run's upper case has another length, as a sharp s.
  static pf::Ref<pf::AttributedString> makeModifiedAttrString(const pf::AttributedString& text);

  void generateGlyphsForGlyphStorage_desiredNumberOfCharacters_glyphIndex_characterIndex(
      pf::GlyphStorage& storage, std::size_t count, std::size_t* glyphIndex,
      std::size_t* characterIndex) override;

  // The storage's side, valid only while glyphs are generated.
  const pf::AttributedString& attributedString() const override {
    return _modifiedAttrStr ? *_modifiedAttrStr : _noText;
  }
  void insertGlyphs_length_forStartingGlyphAtIndex_characterIndex(
      const pf::Glyph* glyphs, std::size_t length, std::size_t glyphIndex,
      std::size_t characterIndex) override;
  void setIntAttribute_value_forGlyphAtIndex(int attribute, int value,
                                             std::size_t glyphIndex) override;
  unsigned layoutOptions() const override;

 private:
  pf::GlyphStorage* _destination = nullptr;
  pf::Ref<pf::AttributedString> _modifiedAttrStr;
  pf::AttributedString _noText;
};

// What may take over the pasteboard work of a template row's text. Each operation answers
// "not handled" (no value, or null) by default, and the text view then does its own work.
class TemplatePasteboardDelegate {
 public:
  virtual ~TemplatePasteboardDelegate() = default;
  // Final whatever it is, when given.
  virtual std::optional<std::string> preferredPasteboardTypeFromArray_restrictedToTypesFromArray(
      const std::vector<std::string>& /*types*/, const std::vector<std::string>& /*allowed*/) {
    return std::nullopt;
  }
  // True is final; false lets the text view read or write.
  virtual bool readSelectionFromPasteboard(pf::Pasteboard& /*pasteboard*/) { return false; }
  virtual bool readSelectionFromPasteboard_type(pf::Pasteboard& /*pasteboard*/,
                                                const std::string& /*type*/) {
    return false;
  }
  virtual bool writeSelectionToPasteboard_type(pf::Pasteboard& /*pasteboard*/,
                                               const std::string& /*type*/) {
    return false;
  }
  virtual bool writeSelectionToPasteboard_types(pf::Pasteboard& /*pasteboard*/,
                                                const std::vector<std::string>& /*types*/) {
    return false;
  }
  // Non-null is final.
  virtual pf::Object* validRequestorForSendType_returnType(const std::string& /*sendType*/,
                                                           const std::string& /*returnType*/) {
    return nullptr;
  }
};

// The text view of a template row: template text is plain text with character styles of
// its own, so the pasteboard carries plain text (what it reads goes in as typed, never
// with foreign styles), and an owner may take the pasteboard work over. Small caps is
// toggled on the selection.
class CopyPasteDeferringTV : public FocusBrodcastingTV {
 public:
  using FocusBrodcastingTV::FocusBrodcastingTV;

  // Held weakly; an object that is also a TemplatePasteboardDelegate, or any other (which
  // then handles nothing).
  void setPasteboardDelegate(pf::Object* delegate) { m_pasteboardDelegate = pf::Weak(delegate); }
  pf::Object* pasteboardDelegate() const { return m_pasteboardDelegate.get(); }

  std::optional<std::string> preferredPasteboardTypeFromArray_restrictedToTypesFromArray(
      const std::vector<std::string>& types, const std::vector<std::string>& allowed);
  bool readSelectionFromPasteboard(pf::Pasteboard& pasteboard);
  bool readSelectionFromPasteboard_type(pf::Pasteboard& pasteboard, const std::string& type);
  bool writeSelectionToPasteboard_type(pf::Pasteboard& pasteboard, const std::string& type);
  bool writeSelectionToPasteboard_types(pf::Pasteboard& pasteboard,
                                        const std::vector<std::string>& types);
  pf::Object* validRequestorForSendType_returnType(const std::string& sendType,
                                                   const std::string& returnType);

  // The edit actions through the operations above, on the general pasteboard.
  void copy(pf::Object* sender);
  void cut(pf::Object* sender);
  void paste(pf::Object* sender);
  void pasteAsPlainText(pf::Object* sender) { paste(sender); }

  // Whether what is typed next is in small caps.
  bool smallCapsTypingAttributeValue() const;
  // Turns small caps on over the selection (and for typing), or off when typing has it.
  void smallcaps(pf::Object* sender);
  bool validateMenuItem(pf::MenuItem& item);

  // The context menu of a right click; null for none.
  pf::Menu* menu() const { return m_menu.get(); }
  void setMenu(pf::Ref<pf::Menu> menu) { m_menu = std::move(menu); }
  pf::Ref<pf::Menu> menuForEvent(const pf::Event& e) override;

  const pf::MethodTable& methods() const override;

 private:
  TemplatePasteboardDelegate* deferTo() const;

  pf::Ref<pf::Menu> m_menu;
  pf::Weak<pf::Object> m_pasteboardDelegate;
};

// One row of template text: a title (the reference type) over the template. A row whose
// text gets the focus announces itself ("RefTemplateSelectionChanged", the row as object),
// so the template pages can set up their Insert Field menus for its type.
class RefTemplateField : public TitledTextView {
 public:
  static constexpr const char* kSelectionChanged = "RefTemplateSelectionChanged";
  using TitledTextView::TitledTextView;
  pf::Ref<pf::View> makeContentViewWithFrame(pf::Rect frame) override;
  void subviewBecameFR() override;
  // A change of the text marks the window edited.
  void textChanged(const pf::Notification& n);
  // The pasteboard delegate of the row's text view (nothing, or null, without one).
  void setPasteboardDelegate(pf::Object* delegate);
  pf::Object* pasteboardDelegate() const;
  // The text view's context menu made fit for templates: Paste pastes plain text, and the
  // Font submenu's Outline item becomes Small Caps. A view without a menu gets the edit
  // items and a Font submenu first.
  static void addContextualMenuItems(CopyPasteDeferringTV& text);
};

// The column of template rows of a template page. Rows are addressed by index; an index
// outside the rows is ignored.
class RefTemplateTable : public TiledMultiviewColumn {
 public:
  using TiledMultiviewColumn::TiledMultiviewColumn;
  pf::Ref<TitledTextView> createCellViewWithFrame(pf::Rect frame) override;
  // Types the text into the row at its insertion point, replacing its selection.
  void insert_into(const pf::String& text, std::int32_t row);
  void setPBDelegate_forRow(pf::Object* delegate, std::int32_t row);
  pf::Object* pBDelegateForRow(std::int32_t row) const;
  void setReadOnly_forRow(bool readOnly, std::int32_t row);
  void setReadOnly(bool readOnly) { m_bIsReadOnly = readOnly; }
  bool getReadOnly() const { return m_bIsReadOnly; }
  // The row with the focus, else the one that had it last; -1 for none.
  std::int32_t chosenRow() const;
  // Makes a row the chosen one, with the focus when the table is in a window.
  void chooseRow(std::int32_t row);
  void deleteRow(std::int32_t row) override;
  void deleteAllRows() override;

 private:
  bool m_bIsReadOnly = false;
  std::int32_t m_chosen = -1;
};
