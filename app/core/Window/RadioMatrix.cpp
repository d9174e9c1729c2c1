/*
 * Builds a column of radio buttons that acts as one control, and links numeric text fields to a
 * validator. In the matrix, each button reports to cellClicked, which updates the selection and
 * then sends the matrix's own action. For number fields, a Link listens to the real field and
 * posts its notices again under its own identity, so the validator works on the link while text is
 * read from and written to the field.
 */
#include "app/core/Window/RadioMatrix.h"

#include <string>

#include "foundation/Common/NumberFieldValidator.h"
#include "foundation/Common/NumberTextControl.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/Runtime.h"
#include "pf/Value.h"
#include "pf/Weak.h"

namespace {

constexpr double kRadioRowHeight = 22;

}  // namespace

RadioMatrix::RadioMatrix(pf::Rect frame) : pf::Control(frame) {}

void RadioMatrix::setRows(const std::vector<pf::String>& titles) {
  // The old buttons must leave the view before the list forgets them, or they would stay visible
  // beside the new rows.
  for (auto& cell : m_cells)
    cell->removeFromSuperview();
  m_cells.clear();
  // Rows are laid out from the top down, with y growing upwards: a height of 66 puts three rows at
  // 44, 22 and 0.
  double y = bounds().height() - kRadioRowHeight;
  for (const pf::String& title : titles) {
    auto cell = pf::make<pf::Button>(pf::Rect(0, y, bounds().width(), kRadioRowHeight), title);
    cell->setButtonType(pf::ButtonType::Radio);
    cell->setTarget(this);
    cell->setAction(pf::Selector("cellClicked:"));
    addSubview(cell);
    m_cells.push_back(cell);
    y -= kRadioRowHeight;
  }
}

long RadioMatrix::selectedRow() const {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i]->state() == pf::OnState) return static_cast<long>(i);
  return -1;
}

void RadioMatrix::selectCellAtRow(long row) {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    m_cells[i]->setState(static_cast<long>(i) == row ? pf::OnState : pf::OffState);
}

pf::Button* RadioMatrix::cellAtRow(long row) const {
  // Checked before the cast, since a negative row would turn into a huge index.
  if (row < 0 || row >= numberOfRows()) return nullptr;
  return m_cells[static_cast<std::size_t>(row)].get();
}

void RadioMatrix::setEnabled(bool enabled) {
  pf::Control::setEnabled(enabled);
  for (auto& cell : m_cells)
    cell->setEnabled(enabled);
}

void RadioMatrix::cellClicked(pf::Object* sender) {
  // The selection changes before the action goes out, so a target that reads selectedRow sees the
  // new row. Clicking the row already on leaves it on.
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].get() == sender) selectCellAtRow(static_cast<long>(i));
  if (!action().text().empty()) sendAction(action(), target());
}

const pf::MethodTable& RadioMatrix::methods() const {
  static const auto t = pf::MethodTable::of<RadioMatrix>(pf::Control::classMethods())
                            .action("cellClicked:", &RadioMatrix::cellClicked);
  return t;
}

// Stands for a text field before the validator, which checks text controls of its own
// kind: the field's text notices are passed on with the link as their object.
class NumberFieldLinks::Link : public NumberTextControl {
 public:
  explicit Link(pf::TextField& field) : m_field(&field) {}
  ~Link() override {
    // A link may be destroyed after the runtime has gone, when there is no notification centre
    // left to unregister from.
    if (pf::Runtime::currentOrNull()) pf::NotificationCenter::defaultCenter().removeObserver(this);
  }
  void observe() {
    pf::NotificationCenter& center = pf::NotificationCenter::defaultCenter();
    const pf::Value field{pf::Ref<pf::Object>(m_field.get())};
    // The handler holds only a weak reference, so the registration does not keep the link alive.
    // It listens for notices whose object is the field; those it posts carry the link, so they do
    // not trigger it again.
    pf::Weak<Link> self(this);
    for (const std::string& name :
         {pf::Control::TextDidChangeNotification, pf::Control::TextDidEndEditingNotification})
      center.addObserver(this, name, field, [self, name](const pf::Notification&) {
        if (auto link = self.lock())
          pf::NotificationCenter::defaultCenter().post(name,
                                                       pf::Value(pf::Ref<pf::Object>(link.get())));
      });
  }
  pf::String stringValue() const override { return m_field->stringValue(); }
  void setStringValue(const pf::String& text) override { m_field->setStringValue(text); }

 private:
  pf::Ref<pf::TextField> m_field;
};

NumberFieldLinks::NumberFieldLinks() : m_validator(pf::make<NumberFieldValidator>()) {}

// Defined here because destroying the list of links needs the complete Link type, which the header
// only declares.
NumberFieldLinks::~NumberFieldLinks() = default;

void NumberFieldLinks::reset() {
  m_links.clear();
  m_validator = pf::make<NumberFieldValidator>();
}

void NumberFieldLinks::add(pf::TextField& field, std::int32_t min, std::int32_t max,
                           std::int32_t defaultValue, bool canBeBlank) {
  auto link = pf::make<Link>(field);
  link->observe();
  m_validator->addTextField_min_max_defaultValue_canBeBlank(link.get(), min, max, defaultValue,
                                                            canBeBlank);
  // Keeps the link alive after this method returns; without it the field's notices would no longer
  // be passed on.
  m_links.push_back(link);
}
