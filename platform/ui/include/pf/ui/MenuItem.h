#pragma once

#include <cstdint>
#include <string>

#include "pf/Event.h"
#include "pf/Object.h"
#include "pf/Ref.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Value.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/ValidatedItem.h"

namespace pf {

class Menu;
class Image;

// One entry of a menu: a title and an action (sent to its target, or along the responder
// chain when it has none), or a submenu, or a separator.
class MenuItem : public Object, public ValidatedItem {
 public:
  explicit MenuItem(const String& title = {}, const Selector& action = {},
                    std::u16string keyEquivalent = {});
  ~MenuItem() override;
  static Ref<MenuItem> separatorItem();

  const String& title() const { return title_; }
  void setTitle(const String& title);
  // The title with styles of its own (the bold one of a list's items), shown in place of
  // the plain title; null: the plain title. The plain title stays the item's name.
  AttributedString* attributedTitle() const { return attributedTitle_.get(); }
  void setAttributedTitle(const Ref<AttributedString>& title) { attributedTitle_ = title; }
  Selector action() const override { return action_; }
  void setAction(const Selector& action) { action_ = action; }
  Object* target() const { return target_.get(); }
  void setTarget(Object* target) { target_ = Weak<Object>(target); }
  long tag() const override { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const Value& representedObject() const { return represented_; }
  void setRepresentedObject(const Value& v) { represented_ = v; }

  // One character; an upper-case letter implies Shift. The mask defaults to Command.
  const std::u16string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::u16string k);
  std::uint64_t keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(std::uint64_t mask) { keyMask_ = mask; }
  bool matchesKeyEquivalent(const Event& e) const;

  // -1 mixed, 0 off, 1 on (a check mark).
  int state() const { return state_; }
  void setState(int state);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  const String& toolTip() const { return toolTip_; }
  void setToolTip(const String& s) { toolTip_ = s; }
  Image* image() const { return image_.get(); }
  void setImage(const Ref<Image>& image);
  long indentationLevel() const { return indentation_; }
  void setIndentationLevel(long level) { indentation_ = level; }

  bool isSeparatorItem() const { return separator_; }
  bool hasSubmenu() const { return static_cast<bool>(submenu_); }
  Menu* submenu() const { return submenu_.get(); }
  void setSubmenu(const Ref<Menu>& submenu);
  // The menu that holds the item, or null.
  Menu* menu() const { return menu_.get(); }

  // What choosing the item does: it is validated first; a disabled or hidden item does
  // nothing, an enabled one sends its action.
  void performClick();
  // The item chosen with the pointer in its shown menu: the application's
  // MenuWillSendActionNotification goes out first (a field being edited ends its edit, as
  // the desktop's focus leaving it would), then performClick. A key equivalent never posts
  // it: its keys may be the editor's own.
  void performChosen();
  // Posted with the chosen item as object.
  static constexpr const char* WillSendActionNotification = "NSMenuWillSendActionNotification";

 private:
  friend class Menu;
  String title_;
  Ref<AttributedString> attributedTitle_;
  Selector action_;
  Weak<Object> target_;
  long tag_ = 0;
  Value represented_;
  std::u16string keyEquivalent_;
  std::uint64_t keyMask_ = CommandKeyMask;
  int state_ = 0;
  bool enabled_ = true;
  bool hidden_ = false;
  String toolTip_;
  Ref<Image> image_;
  long indentation_ = 0;
  bool separator_ = false;
  Ref<Menu> submenu_;
  Weak<Menu> menu_;
};

}  // namespace pf
