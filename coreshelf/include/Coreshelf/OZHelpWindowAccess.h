#pragma once

#include <optional>
#include <string>

#include "pf/Object.h"

// What context help needs of the window layer: the key and main windows, a window's
// controller and title, and the help topic a window or controller answers with
// `secretIdentity`. The window layer installs its implementation with
// OZHelpContext::setWindowAccess; until then there is no window.
class OZHelpWindowAccess {
 public:
  virtual ~OZHelpWindowAccess() = default;
  virtual pf::Object* keyWindow() = 0;
  virtual pf::Object* mainWindow() = 0;
  virtual pf::Object* windowController(pf::Object& window) = 0;
  virtual std::string title(pf::Object& window) = 0;
  // The topic key of a window or window controller; nothing when it does not answer
  // `secretIdentity`. By default: the selector "secretIdentity" with the signature
  // std::string() or pf::String() in the object's method table.
  virtual std::optional<std::string> secretIdentity(pf::Object& object);
  // Nothing on the desktop showed the book's page of the anchor (empty: its contents): the
  // window layer tells the user, as the Help menu does. By default nothing is said.
  virtual void helpNotOpened(const std::string& book, const std::string& anchor) {
    (void)book;
    (void)anchor;
  }
};
