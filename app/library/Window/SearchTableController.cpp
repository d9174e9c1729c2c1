#include "app/library/Window/SearchTableController.h"

#include <algorithm>

#include "app/library/Window/LibraryDocument.h"
#include "app/library/Window/LibraryRecordList.h"
#include "app/search/CSearchController.h"
#include "pf/MethodTable.h"
#include "pf/Notification.h"
#include "pf/ui/Button.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"

namespace {

pf::String text(const std::wstring& wide) {
  return pf::String::fromWide(wide).value_or(pf::String());
}

void load(pf::PopUpButton& popUp, const std::vector<SearchCriteriaTableModel::Item>& items,
          std::size_t chosen) {
  popUp.removeAllItems();
  for (const auto& item : items) {
    if (item.separator) {
      popUp.menu()->addItem(pf::MenuItem::separatorItem());
      continue;
    }
    popUp.addItemWithTitle(text(item.name));
    popUp.lastItem()->setTag(static_cast<long>(item.id));
  }
  popUp.selectItemAtIndex(static_cast<long>(chosen));
}

}  // namespace

SearchTableController::SearchTableController(LibraryDocument* document, LibraryRecordList& list,
                                             CSearchController& controller)
    : m_document(document), m_list(list), m_controller(controller) {
  m_model = std::make_unique<SearchCriteriaTableModel>(controller);
  m_model->loadDefaults();
}

SearchTableController::~SearchTableController() = default;

long SearchTableController::rowOf(pf::Object* sender) {
  auto* view = dynamic_cast<pf::View*>(sender);
  return view ? view->tag() : -1;
}

void SearchTableController::installIn(pf::View& grid, pf::View& panel) {
  m_grid = pf::Weak<pf::View>(&grid);
  grid.setIdentifier(kIdentifier);
  const double y = panel.frame().height() - kCommandsHeight + 2;
  double x = 8;
  auto command = [&](const char16_t* title, const char* identifier, const char* action,
                     double width) {
    auto button = pf::make<pf::Button>(pf::Rect(x, y, width, 26), pf::String(title));
    button->setIdentifier(identifier);
    button->setTarget(this);
    button->setAction(action);
    panel.addSubview(button);
    x += width + 6;
    return button;
  };
  m_options = pf::make<pf::PopUpButton>(pf::Rect(x, y, 190, 26));
  m_options->setIdentifier("searchOptions");
  m_options->setTarget(this);
  m_options->setAction("searchOptionChanged:");
  panel.addSubview(m_options);
  x += 196;
  m_search = command(u"Search", "searchButton", "search:", 72);
  m_clear = command(u"Clear", "clearSearchButton", "clearSearch:", 64);
  m_save = command(u"Save\u2026", "saveSearchButton", "saveQuery:", 60);
  m_open = command(u"Open\u2026", "openSearchButton", "loadQuery:", 60);
  updateButtons();
}

void SearchTableController::showRows() {
  if (m_rowsShown) return;
  m_rowsShown = true;
  reloadData();
}

void SearchTableController::reloadData() {
  pf::Ref<pf::View> grid = m_grid.lock();
  if (!grid) return;
  m_rowsShown = true;
  for (RowViews& row : m_rows)
    for (pf::View* v :
         std::initializer_list<pf::View*>{row.joins.get(), row.fields.get(), row.operators.get(),
                                          row.term.get(), row.add.get(), row.remove.get()})
      if (v) v->removeFromSuperview();
  m_rows.clear();

  const double width = grid->frame().width();
  const double height = static_cast<double>(m_model->numberOfRows()) * kRowHeight + 2;
  grid->setFrame(pf::Rect(grid->frame().minX(), grid->frame().minY(), width, height));
  for (std::size_t r = 0; r < m_model->numberOfRows(); ++r) {
    const SearchCriteriaTableModel::Row shown = m_model->FillRow(r);
    // The first row at the top.
    const double y = height - static_cast<double>(r + 1) * kRowHeight;
    const long tag = static_cast<long>(r);
    RowViews row;
    auto popUp = [&](double x, double w, const char* action) {
      auto p = pf::make<pf::PopUpButton>(pf::Rect(x, y, w, 26));
      p->setTag(tag);
      p->setTarget(this);
      p->setAction(action);
      grid->addSubview(p);
      return p;
    };
    row.joins = popUp(8, 60, "operatorChanged:");
    load(*row.joins, shown.joins, shown.join);
    row.joins->setHidden(!shown.joinShown);
    row.fields = popUp(74, 140, "fieldChanged:");
    load(*row.fields, shown.fields, shown.field);
    row.operators = popUp(220, 150, "qualifierChanged:");
    load(*row.operators, shown.operators, shown.comparison);
    constexpr double kTermX = 376;
    const double termWidth = std::max(80.0, width - kTermX - 70);
    row.term = pf::make<pf::TextField>(pf::Rect(kTermX, y + 2, termWidth, 22), text(shown.text));
    row.term->setTag(tag);
    row.term->setIdentifier("searchTerm" + std::to_string(r));
    row.term->setAutoresizingMask(pf::View::WidthSizable);
    row.term->setTarget(this);
    row.term->setAction("termChanged:");
    row.term->setDelegate(this);
    grid->addSubview(row.term);
    auto small = [&](double x, const char16_t* title, const char* action, bool enabled) {
      auto b = pf::make<pf::Button>(pf::Rect(x, y, 28, 26), pf::String(title));
      b->setTag(tag);
      b->setTarget(this);
      b->setAction(action);
      b->setEnabled(enabled);
      b->setAutoresizingMask(pf::View::MinXMargin);
      grid->addSubview(b);
      return b;
    };
    row.add = small(kTermX + termWidth + 6, u"+", "addRow:", shown.canAdd);
    row.remove = small(kTermX + termWidth + 36, u"-", "removeRow:", shown.canRemove);
    m_rows.push_back(std::move(row));
  }
  updateButtons();
}

void SearchTableController::updateButtons() {
  if (m_options) {
    std::vector<std::int32_t> ids;
    std::vector<std::wstring> names;
    m_controller.GetSearchOptionList(ids, names, m_model->searchSpec());
    const auto chosen = static_cast<std::size_t>(std::max(0, m_model->searchSpec().action));
    load(*m_options, SearchCriteriaTableModel::ItemList(ids, names), chosen);
  }
  if (m_search) m_search->setEnabled(m_model->searchEnabled());
  if (m_clear) m_clear->setEnabled(m_model->clearEnabled());
}

void SearchTableController::operatorChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  m_model->operatorChanged(static_cast<std::size_t>(rowOf(sender)),
                           static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  updateButtons();
}

void SearchTableController::fieldChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  m_model->fieldChanged(static_cast<std::size_t>(rowOf(sender)),
                        static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  // The operators and the term editor follow the field.
  reloadData();
}

void SearchTableController::qualifierChanged(pf::Object* sender) {
  auto* popUp = dynamic_cast<pf::PopUpButton*>(sender);
  if (!popUp || rowOf(sender) < 0) return;
  m_model->qualifierChanged(static_cast<std::size_t>(rowOf(sender)),
                            static_cast<std::size_t>(std::max(0L, popUp->indexOfSelectedItem())));
  updateButtons();
}

void SearchTableController::termChanged(pf::Object* sender) {
  auto* field = dynamic_cast<pf::TextField*>(sender);
  if (!field || rowOf(sender) < 0) return;
  m_model->termChanged(static_cast<std::size_t>(rowOf(sender)),
                       field->stringValue().wide().value_or(std::wstring()));
  updateButtons();
}

void SearchTableController::controlTextDidChange(const pf::Notification& n) {
  termChanged(n.object().objectValue().get());
}

void SearchTableController::addRow(pf::Object* sender) {
  if (rowOf(sender) < 0 || !m_model->addRow(static_cast<std::size_t>(rowOf(sender)))) return;
  reloadData();
}

void SearchTableController::removeRow(pf::Object* sender) {
  if (rowOf(sender) < 0 || !m_model->removeRow(static_cast<std::size_t>(rowOf(sender)))) return;
  reloadData();
}

void SearchTableController::searchOptionChanged(pf::Object*) {
  if (m_options)
    m_model->setSearchOption(static_cast<std::int32_t>(m_options->indexOfSelectedItem()));
}

void SearchTableController::search(pf::Object*) {
  pf::Ref<LibraryDocument> document = m_document.lock();
  if (!document) return;
  Ovalith::CBasePtr<HVServices::IDatabase> database = document->getUserDatabase();
  (void)m_model->search(database.get(), m_list.currentRecordList());
  updateButtons();
}

void SearchTableController::clearSearch(pf::Object*) {
  m_model->clearSearch();
  reloadData();
  m_list.showLibraryRecordsAgain();
}

void SearchTableController::saveQuery(pf::Object*) {
  m_model->saveQuery([this] { updateButtons(); });
}

void SearchTableController::loadQuery(pf::Object*) {
  m_model->loadQuery([this] { reloadData(); });
}

const pf::MethodTable& SearchTableController::methods() const {
  static const auto table =
      pf::MethodTable::of<SearchTableController>(pf::Object::classMethods())
          .action("operatorChanged:", &SearchTableController::operatorChanged)
          .action("fieldChanged:", &SearchTableController::fieldChanged)
          .action("qualifierChanged:", &SearchTableController::qualifierChanged)
          .action("termChanged:", &SearchTableController::termChanged)
          .action("addRow:", &SearchTableController::addRow)
          .action("removeRow:", &SearchTableController::removeRow)
          .action("search:", &SearchTableController::search)
          .action("clearSearch:", &SearchTableController::clearSearch)
          .action("saveQuery:", &SearchTableController::saveQuery)
          .action("loadQuery:", &SearchTableController::loadQuery)
          .action("searchOptionChanged:", &SearchTableController::searchOptionChanged);
  return table;
}
