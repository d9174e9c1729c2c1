/*
 * Shows rows of labels and computed figures in a modal window and copies them as text. The
 * constructor fetches the settings object that supplies the figures. buildWindow lays out one
 * label and one value field per row, and its connect callback stores them in labelFields and
 * valueFields; awakeFromNib can fill the values only after that. Index i means the same row in
 * m_rows, labelFields and valueFields, so their order must stay in step.
 */
#include "app/core/Window/OZSummaryWindowController.h"

#include "app/core/Common/Text/LocalString.h"
#include "app/core/Controllers/CBaseController.h"
#include "app/core/Window/OZPasteboardSeam.h"
#include "pf/MethodTable.h"
#include "pf/ui/Application.h"
#include "pf/ui/Button.h"
#include "pf/ui/Window.h"

OZSummaryWindowController::OZSummaryWindowController(const char* nibName, std::int64_t partCode,
                                                     std::vector<Row> rows,
                                                     Controller::CBaseController* summary)
    : pf::WindowController(nibName), m_rows(std::move(rows)) {
  // Without a summary controller, or when the request fails or yields nothing, m_pInfo stays empty
  // and awakeFromNib leaves the fields as they were built.
  if (summary) {
    Controller::ISettings* info = nullptr;
    if (summary->GetSettings(partCode, -1, &info) && info) m_pInfo.Attach(info);
  }
}

OZSummaryWindowController::~OZSummaryWindowController() = default;

void OZSummaryWindowController::awakeFromNib() {
  if (m_pInfo) {
    // The shorter of the two lists ends the loop, so nothing is filled while the fields are not
    // connected.
    for (std::size_t i = 0; i < m_rows.size() && i < valueFields.size(); ++i) {
      std::wstring text;
      if (!m_pInfo->GetDisplayString(m_rows[i].number, text)) continue;
      if (pf::TextField* field = valueFields[i].get())
        field->setStringValue(pf::String::fromWide(text).value_or(pf::String()));
    }
  }
  pf::WindowController::awakeFromNib();
}

void OZSummaryWindowController::onOK(pf::Object*) {
  close();
  if (pf::Application* app = pf::Application::sharedIfAny()) app->stopModal();
}

pf::String OZSummaryWindowController::copyText() const {
  pf::String text;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    // A missing field counts as empty text, so there is still one line per row: label "Words" and
    // value "120" give "Words 120".
    pf::TextField* label = i < labelFields.size() ? labelFields[i].get() : nullptr;
    pf::TextField* value = i < valueFields.size() ? valueFields[i].get() : nullptr;
    text.append(pf::String::format(pf::String(u"%@ %@\n"),
                                   label ? label->stringValue() : pf::String(),
                                   value ? value->stringValue() : pf::String()));
  }
  return text;
}

void OZSummaryWindowController::onCopy(pf::Object*) {
  OZPasteboardSeam::general()->write(
      {{OZPasteboardSeam::kPlainTextType, copyText().displayUtf8()}});
}

void OZSummaryWindowController::runModal() {
  if (!isWindowLoaded()) loadWindow();
  pf::Window* w = window();
  if (!w) return;
  // Holds the controller through the modal run, so that close() below still has a live object if
  // other holders let go of it meanwhile.
  pf::Ref<pf::WindowController> keep(this);
  (void)pf::Application::shared().runModalForWindow(*w);
  // onOK has already closed the window; this covers a run that ended in another way.
  if (w->isVisible()) close();
}

bool OZSummaryWindowController::buildWindow(pf::NibContext& nib, const char* title,
                                            const char* okAction, const char* copyAction) {
  auto& owner = nib.owner<OZSummaryWindowController>();
  // With 5 rows the height is 20 + 5 * 24 + 60 = 200. The first row then sits at y = 200 - 20 - 24
  // = 156 and the last at 60, clear of the buttons, which reach up to 16 + 28 = 44.
  const double rowHeight = 24, top = 20,
               height = top + rowHeight * double(owner.m_rows.size()) + 60;
  auto window = nib.make<pf::Window>(pf::Rect(0, 0, 520, height));
  window->setTitle(Common::localized(title));
  pf::View* content = window->contentView();
  std::vector<pf::Ref<pf::TextField>> labels, values;
  double y = height - top - rowHeight;
  for (const Row& row : owner.m_rows) {
    auto label = nib.make<pf::TextField>(pf::Rect(20, y, 180, 20), Common::localized(row.label));
    auto value = nib.make<pf::TextField>(pf::Rect(210, y, 290, 20));
    label->setEditable(false);
    value->setEditable(false);
    content->addSubviews({label, value});
    labels.push_back(label);
    values.push_back(value);
    y -= rowHeight;
  }
  auto ok = nib.make<pf::Button>(pf::Rect(410, 16, 90, 28), Common::localized("OK"));
  ok->setKeyEquivalent(u"\r");
  ok->setTarget(&owner);
  ok->setAction(pf::Selector(okAction));
  auto copy = nib.make<pf::Button>(pf::Rect(310, 16, 90, 28), Common::localized("Copy"));
  copy->setTarget(&owner);
  copy->setAction(pf::Selector(copyAction));
  content->addSubviews({ok, copy});
  // The lists are cleared first so that a second run replaces the fields instead of doubling them,
  // which would break the shared index.
  nib.connect([&owner, window, labels, values] {
    owner.setWindow(window);
    owner.labelFields.clear();
    owner.valueFields.clear();
    for (auto& l : labels)
      owner.labelFields.emplace_back(l.get());
    for (auto& v : values)
      owner.valueFields.emplace_back(v.get());
  });
  return true;
}
