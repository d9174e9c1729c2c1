#pragma once

#include <string>
#include <vector>

#include "HVServices/IWideStringList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IWordListService.h"
#include "pf/Object.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/TableView.h"

// A table of the engine's word lists in the preferences window: the words of the user's
// current list or of the factory list, added to and removed from, and written back as a
// new list. Engine failures queue their alert and throw the code, leaving the words as
// they were.
class WordListDataSource : public pf::Object, public pf::TableViewDataSource {
 public:
  using Getter = HVServices::HVResult (Refloom::IWordListService::*)(HVServices::IWideStringList**);

  pf::TableView* table() const { return m_table.get(); }
  void setTable(pf::TableView* table) { m_table = pf::Weak<pf::TableView>(table); }

  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;

  virtual void addNewItem(const pf::String& word);
  void removeItemAt(long row);
  const std::vector<pf::String>& words() const { return m_words; }

 protected:
  // The list the service answers, kept in `into`, and its words into the array.
  void readList(Getter get, Ovalith::CBasePtr<HVServices::IWideStringList>& into);
  // A new engine list of the table's rows, first to last.
  Ovalith::CBasePtr<HVServices::IWideStringList> writeList() const;

  std::vector<pf::String> m_words;

 private:
  pf::Weak<pf::TableView> m_table;
};
