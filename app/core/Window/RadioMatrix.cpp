#include "app/core/Window/RadioMatrix.h"

#include "pf/MethodTable.h"

namespace {
constexpr double kRadioRowHeight = 22;
}

RadioMatrix::RadioMatrix(pf::Rect frame) : pf::Control(frame) {}

void RadioMatrix::setRows(const std::vector<pf::String>& titles) {
  for (auto& cell : m_cells)
    cell->removeFromSuperview();
  m_cells.clear();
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
  if (row < 0 || row >= numberOfRows()) return nullptr;
  return m_cells[static_cast<std::size_t>(row)].get();
}

void RadioMatrix::setEnabled(bool enabled) {
  pf::Control::setEnabled(enabled);
  for (auto& cell : m_cells)
    cell->setEnabled(enabled);
}

void RadioMatrix::cellClicked(pf::Object* sender) {
  for (std::size_t i = 0; i < m_cells.size(); ++i)
    if (m_cells[i].get() == sender) selectCellAtRow(static_cast<long>(i));
  if (!action().text().empty()) sendAction(action(), target());
}

const pf::MethodTable& RadioMatrix::methods() const {
  static const auto t = pf::MethodTable::of<RadioMatrix>(pf::Control::classMethods())
                            .action("cellClicked:", &RadioMatrix::cellClicked);
  return t;
}
