/*
 * Gives access to the view settings and the selection of one document. The settings live in the
 * document state, not in the window object, so all window objects on that document share them and
 * a change shows at the next read.
 */
#include "pf/word/Window.h"

#include "pf/word/Selection.h"
#include "platform/word/src/DocState.h"

namespace pf::word {

Window::Window(std::shared_ptr<detail::DocState> doc) : doc_(std::move(doc)) {}

std::shared_ptr<Selection> Window::selection() const {
  return std::make_shared<Selection>(doc_);
}

ViewType Window::viewType() const {
  return doc_->view.type;
}
void Window::setViewType(ViewType t) {
  doc_->view.type = t;
}
bool Window::showFieldCodes() const {
  return doc_->view.showFieldCodes;
}
void Window::setShowFieldCodes(bool on) {
  doc_->view.showFieldCodes = on;
}
int Window::revisionsView() const {
  return doc_->view.revisionsView;
}
void Window::setRevisionsView(int v) {
  doc_->view.revisionsView = v;
}
bool Window::showHiddenText() const {
  return doc_->view.showHiddenText;
}
void Window::setShowHiddenText(bool on) {
  doc_->view.showHiddenText = on;
}

}  // namespace pf::word
