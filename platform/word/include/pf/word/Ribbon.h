#pragma once

#include <string>

// The add-in interface of the word processor stand-in: what an add-in library exports and
// the ribbon objects its callbacks receive. Callbacks are found by the names the add-in's
// ribbon definition gives them; each has C linkage and one of the signatures below.
namespace pf::word {

// The add-in library's entries, by name: open answers 1 when the add-in is ready.
inline constexpr const char* kAddinOpenEntry = "MyAutoOpen";    // short (short argument)
inline constexpr const char* kAddinCloseEntry = "MyAutoClose";  // void ()

// A control of the ribbon definition as its callbacks see it.
class RibbonControl {
 public:
  RibbonControl(std::string id, std::string tag) : id_(std::move(id)), tag_(std::move(tag)) {}
  const std::string& id() const { return id_; }
  const std::string& tag() const { return tag_; }

 private:
  std::string id_;
  std::string tag_;
};

// The loaded ribbon, handed to the definition's onLoad callback.
class RibbonUI {
 public:
  virtual ~RibbonUI() = default;
  virtual void invalidate() = 0;
  virtual void invalidateControl(const std::string& id) = 0;
};

extern "C" {
// onLoad
using RibbonLoadCallback = void (*)(RibbonUI* ribbon);
// getVisible, getEnabled, getPressed: -1 true, 0 false (0 and 1 for check boxes)
using RibbonStateCallback = void (*)(const RibbonControl* control, short* value);
// getLabel, getScreentip
using RibbonTextCallback = void (*)(const RibbonControl* control, std::u16string* text);
// onAction of a button
using RibbonActionCallback = void (*)(const RibbonControl* control);
// onAction of a check box (the new state) or of a drop-down (the chosen index)
using RibbonIndexCallback = void (*)(const RibbonControl* control, short value);
// getItemCount, getSelectedItemIndex
using RibbonCountCallback = void (*)(const RibbonControl* control, short* value);
// getItemLabel
using RibbonItemTextCallback = void (*)(const RibbonControl* control, short index,
                                        std::u16string* text);
}

}  // namespace pf::word
