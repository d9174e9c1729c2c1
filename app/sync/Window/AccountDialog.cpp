/*
 * Shows a bare OK and Cancel window and turns the button pressed into a bool. doModal builds the
 * window, blocks in the application's modal loop and returns once okHit or cancelHit stops that
 * loop with a code. The buttons reach those two methods by selector name, through the table in
 * classMethods.
 */
#include "app/sync/Window/AccountDialog.h"

#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/View.h"
#include "pf/ui/Window.h"

AccountDialog::AccountDialog(pf::String title) : m_title(std::move(title)) {}

AccountDialog::~AccountDialog() {
  // Takes the window off the screen if the dialog goes while m_window still holds one.
  if (m_window) m_window->orderOut(nullptr);
}

bool AccountDialog::doModal() {
  // Each run makes a new window, so a title set between runs shows in the next one. m_window keeps
  // it after the run, for window().
  m_window = pf::make<pf::Window>(pf::Rect(0, 0, 420, 160), pf::WindowStyleTitled);
  m_window->setTitle(m_title);
  auto ok = pf::make<pf::Button>(pf::Rect(316, 16, 88, 32), pf::String(u"OK"));
  ok->setKeyEquivalent(u"\r");
  ok->setTarget(this);
  ok->setAction(pf::Selector("okHit:"));
  auto cancel = pf::make<pf::Button>(pf::Rect(216, 16, 88, 32), pf::String(u"Cancel"));
  cancel->setKeyEquivalent(u"\x1b");
  cancel->setTarget(this);
  cancel->setAction(pf::Selector("cancelHit:"));
  m_window->contentView()->addSubview(ok);
  m_window->contentView()->addSubview(cancel);
  const long code = pf::Application::shared().runModalForWindow(*m_window);
  m_window->orderOut(nullptr);
  // Only okHit stops the loop with 1; another code counts as Cancel.
  return code == 1;
}

void AccountDialog::okHit(pf::Object*) {
  pf::Application::shared().stopModalWithCode(1);
}

void AccountDialog::cancelHit(pf::Object*) {
  pf::Application::shared().stopModalWithCode(0);
}

const pf::MethodTable& AccountDialog::classMethods() {
  // The names here have to match the selectors given to the buttons in doModal, or a click finds
  // no method.
  static const auto t = pf::MethodTable::of<AccountDialog>(pf::Object::classMethods())
                            .action("okHit:", &AccountDialog::okHit)
                            .action("cancelHit:", &AccountDialog::cancelHit);
  return t;
}

const pf::MethodTable& AccountDialog::methods() const {
  return classMethods();
}
