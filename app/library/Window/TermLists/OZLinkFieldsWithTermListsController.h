#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/ITermLists.h"
#include "app/core/Application/RefTypeLookup.h"
#include "pf/Ref.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/View.h"
#include "pf/ui/WindowController.h"

namespace pf {
class NibRegistry;
}
class LibraryDocument;

// Which term list serves each linkable field, library by library. A library's links are
// read the first time it is shown and the user's choices are kept while others are shown;
// OK writes the links of every library shown that may be written, Cancel writes nothing.
// Each row's choice of lists is the shown library's own.
class OZLinkFieldsWithTermListsController : public pf::WindowController {
 public:
  static constexpr const char* kNibName = "LinkFieldsWithTermsListsDialog";

  // Runs the dialog on the open libraries, the key one first; false when it could not be
  // loaded (logged).
  static bool run();

  void loadPopups();
  // The shown library's lists and the rows of the linkable fields.
  void initLinkTermsDialog();
  void initTermListFields();
  void onChangeDbSelection(pf::Object* sender);
  void onChangeLink(pf::Object* sender);
  void onOK(pf::Object* sender);
  void onCancel(pf::Object* sender);
  void save();

  bool userCancelled() const { return m_userCancelled; }
  pf::Window* linkFieldsWindow() { return window(); }
  std::size_t numberOfFields() const { return m_fieldList.size(); }
  const std::vector<TERM_LIST>& fields() const { return m_fieldList; }
  // The popup of a field's row.
  pf::PopUpButton* linkPopup(std::size_t row) const;

  pf::Weak<pf::PopUpButton> m_dbNames;
  pf::Weak<pf::View> rowsView;
  pf::Weak<pf::Button> okButtton;

  static void registerNibs(pf::NibRegistry& nibs);
  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 private:
  LibraryDocument* libraryAt(long index) const;
  void setTermListsArray();
  void setFieldAssociations();
  void showAssociations();
  std::int32_t termListLookup(const std::wstring& name);
  // Links the field at that place of the ids to the list at that position; whether stored.
  static bool setLinkToField_fieldsArray_index_curField(Refloom::ITermLists* lists,
                                                        const std::vector<HVServices::FieldID>& ids,
                                                        std::int32_t index, std::size_t field);
  void finish();

  Ovalith::CBasePtr<Refloom::ITermLists> m_pTermsList;
  bool m_userCancelled = true;
  long m_curDBSelection = 0;
  long m_numLibraries = 0;
  std::vector<TERM_LIST> m_fieldList;
  std::map<long, std::vector<std::int32_t>> m_dbFields;
  std::map<long, std::vector<HVServices::FieldID>> m_dbFieldIDs;
  std::vector<pf::Ref<pf::PopUpButton>> m_rowPopups;
};
