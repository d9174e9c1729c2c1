/*
 * Puts an alert to one process-wide presenter, or to the user agent while none is installed, and
 * answers with the result code of a button. The choice is made on each PresentAlert call, so
 * SetAlertPresenter takes effect from the next alert.
 */
#include "app/core/Controllers/ControllerAlert.h"

#include <utility>

#include "pf/Question.h"
#include "pf/String.h"
#include "pf/TextConversion.h"
#include "pf/UserAgent.h"

namespace Controller {

namespace {

AlertPresenter& InstalledPresenter() {
  // Allocated once and never deleted, so it outlives static destruction.
  static auto* presenter = new AlertPresenter();
  return *presenter;
}

std::optional<std::int32_t> AskUserAgent(const AlertContent& content) {
  pf::Question q;
  q.kind = pf::Question::Kind::Alert;
  q.messageText = pf::wideToUtf8Replacing(content.messageText);
  q.informativeText = pf::wideToUtf8Replacing(content.informativeText);
  q.hasAccessory = content.scrolling;
  q.style = content.style;
  for (std::size_t i = 0; i < content.buttons.size(); ++i) {
    pf::Question::Button b;
    b.title = pf::wideToUtf8Replacing(content.buttons[i].title);
    // Responses count up in button order: the third button gets AlertFirstButtonReturn + 2, and
    // the subtraction after ask() turns that back into index 2.
    b.response = pf::AlertFirstButtonReturn + static_cast<long>(i);
    // One character appended: gcc 12 at -O2 sees a false overlap (or overflow) in the
    // inlined copy of a one-character literal.
    if (i == 0) b.keyEquivalent.push_back('\r');
    q.buttons.push_back(std::move(b));
  }
  q.defaultResponse = pf::AlertFirstButtonReturn;
  q.cancelResponse = pf::AlertFirstButtonReturn + static_cast<long>(content.buttons.size()) - 1;
  const pf::Answer answer = pf::UserAgent::current().ask(q);
  const long index = answer.response - pf::AlertFirstButtonReturn;
  // Tested only after asking: an alert without buttons is still put to the user agent but has no
  // result.
  if (content.buttons.empty()) return std::nullopt;
  if (index >= 1 && index < static_cast<long>(content.buttons.size())) {
    return content.buttons[static_cast<std::size_t>(index)].result;
  }
  // Index 0 and any response outside the buttons end here; front() relies on the empty check
  // above.
  return content.buttons.front().result;
}

}  // namespace

void SetAlertPresenter(AlertPresenter presenter) {
  InstalledPresenter() = std::move(presenter);
}

std::optional<std::int32_t> PresentAlert(const AlertContent& content) {
  const AlertPresenter& presenter = InstalledPresenter();
  return presenter ? presenter(content) : AskUserAgent(content);
}

}  // namespace Controller
