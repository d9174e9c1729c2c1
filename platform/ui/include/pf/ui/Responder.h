#pragma once

#include <typeinfo>

#include "pf/Event.h"
#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/Weak.h"

namespace pf {

// Objects a nib builder makes (and the nib's owner) are told when the nib is complete.
class NibAwaking {
 public:
  virtual ~NibAwaking() = default;
  virtual void awakeFromNib() {}
};

// A link of the responder chain: events not handled here pass to the next responder.
//
// Actions and validation reach responders by selector (their method tables); events and
// first-responder questions are plain virtuals.
class Responder : public Object, public NibAwaking {
 public:
  Responder() = default;

  // Views answer their view controller or superview; others the one set here.
  virtual Responder* nextResponder() const { return next_.get(); }
  void setNextResponder(Responder* r) { next_ = Weak<Responder>(r); }

  virtual bool acceptsFirstResponder() const { return false; }
  // Asked when becoming or ceasing to be a window's first responder; false refuses.
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  // Each passes the event on to the next responder; at the chain's end an unhandled key
  // goes to noResponderFor.
  virtual void keyDown(const Event& e);
  virtual void keyUp(const Event& e);
  virtual void mouseDown(const Event& e);
  virtual void mouseUp(const Event& e);
  virtual void mouseDragged(const Event& e);
  virtual void rightMouseDown(const Event& e);
  virtual void scrollWheel(const Event& e);
  // Command and control keys, offered before keyDown; true when handled.
  virtual bool performKeyEquivalent(const Event& e) { return false; }
  // The end of the chain for an event nobody handled: a key makes the beep.
  virtual void noResponderFor(EventType type);

  // Sends action to the first of this responder and its successors that responds; false
  // when none does.
  bool tryToPerform(const Selector& action, Object* sender);

 private:
  Weak<Responder> next_;
};

// True when o's class is exactly T (a subclass does not count).
template <class T>
bool isExactly(const Object& o) {
  return typeid(o) == typeid(T);
}

}  // namespace pf
