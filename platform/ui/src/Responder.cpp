/*
 * Passes unhandled events along the chain of next responders until an override takes them. At the
 * end of the chain a key press beeps and the other events are dropped. Actions walk the same chain
 * in tryToPerform.
 */
#include "pf/ui/Responder.h"

#include "pf/Ref.h"
#include "pf/Value.h"
#include "pf/ui/Application.h"

namespace pf {

void Responder::keyDown(const Event& e) {
  if (Responder* n = nextResponder()) {
    n->keyDown(e);
  } else {
    noResponderFor(EventType::KeyDown);
  }
}

void Responder::keyUp(const Event& e) {
  if (Responder* n = nextResponder()) n->keyUp(e);
}

void Responder::mouseDown(const Event& e) {
  if (Responder* n = nextResponder()) n->mouseDown(e);
}

void Responder::mouseUp(const Event& e) {
  if (Responder* n = nextResponder()) n->mouseUp(e);
}

void Responder::mouseDragged(const Event& e) {
  if (Responder* n = nextResponder()) n->mouseDragged(e);
}

void Responder::rightMouseDown(const Event& e) {
  if (Responder* n = nextResponder()) n->rightMouseDown(e);
}

void Responder::scrollWheel(const Event& e) {
  if (Responder* n = nextResponder()) n->scrollWheel(e);
}

void Responder::noResponderFor(EventType type) {
  if (type == EventType::KeyDown) Application::shared().beep();
}

// The first responder that knows the action settles it: its result is returned, and later ones are
// not tried even if it is false.
bool Responder::tryToPerform(const Selector& action, Object* sender) {
  Value arg = sender ? Value(Ref<Object>(sender)) : Value();
  int guard = 0;
  // The limit of 1000 steps ends the search if the chain loops back on itself.
  for (Responder* r = this; r && guard < 1000; r = r->nextResponder(), ++guard) {
    if (r->respondsTo(action)) return r->performAction(action, arg);
  }
  return false;
}

}  // namespace pf
