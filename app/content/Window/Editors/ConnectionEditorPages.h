#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/content/Window/Editors/FilterEditorPage.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"

class ContentEditorDocument;

// The texts of a connection's search attribute rows. An attribute text is
// "/1/use/2/relation/3/position/4/structure/5/truncation/6/completeness", each value as
// typed (possibly empty; none holds "/"); a search field is held as the part before its
// first "*" and the part after it.
namespace SearchAttributeText {
// The six values of a text; a value the text does not name is empty, and of two pairs of
// the same type the later wins. Keys other than the one characters "1" to "6" are ignored.
std::array<pf::String, 6> Parse(const pf::String& text);
pf::String Format(const std::array<pf::String, 6>& values);
// The field text shown: "a*b", "a", or "*" when both parts are empty.
pf::String FieldText(const pf::String& head, const pf::String& tail);
// The two parts of a field text, split at its first "*".
std::pair<pf::String, pf::String> SplitField(const pf::String& text);
}  // namespace SearchAttributeText

// The default reference type of the records a connection retrieves.
class ConnectionRefTypePage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void OnSelChangedDefaultRefTypePopUp(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::Ref<pf::PopUpButton> m_defaultRefTypePopUp;
  std::int32_t m_nDefaultRefType = 0;

 protected:
  void buildView() override;
};

// The catalogue a connection talks to: host, port, database, element set, record syntax,
// text translation and the log-in. The password is typed into a secure field; it is kept
// in the user's keychain, never in the file (the document does that when it writes).
class ConnectionSettingsPage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnSelChangedRecordSyntaxPopUp(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::Weak<ContentEditorDocument> m_pDoc;
  pf::Ref<pf::TextField> m_strRemoteHostDesc, m_strRemoteHostName, m_strRemoteDBDesc,
      m_strRemoteDBName, m_strRemoteElementSetName, m_strRemotePort,
      m_strRemoteIdAuthenticationString, m_strRemoteIdAuthenticationGroupId,
      m_strRemoteIdAuthenticationUserId, m_strRemoteIdAuthenticationPassword;
  pf::Ref<pf::PopUpButton> m_strRemotePreferredRecordSyntaxName, m_strRemoteTextTranslation;
  pf::Ref<pf::Button> m_passwordCheck, m_userIdCheck, m_groupIdCheck, m_customCheck, m_batchCheck;
  NumberFieldLinks m_validator;

 protected:
  void buildView() override;
};

// The search fields of a connection, each with its bib-1 attribute values of the types 1
// to 6 (use, relation, position, structure, truncation, completeness).
class ConnectionSearchAttributes : public FilterEditorPage, public OZEditableTableDataSource {
 public:
  ConnectionSearchAttributes();
  ~ConnectionSearchAttributes() override;
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void commitEditing() override;
  void OnTableViewSelChanged(pf::Object* sender);

  // The seven columns: the field text, then the six attributes ("0" to "6").
  std::vector<std::vector<pf::String>>& tableViewData() override { return m_columns; }
  std::string dataSourceClassName() const override { return "ConnectionSearchAttributes"; }
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  pf::String fieldEntryAtIndex(long row) const { return entry(0, row); }
  pf::String useEntryAtIndex(long row) const { return entry(1, row); }
  pf::String relEntryAtIndex(long row) const { return entry(2, row); }
  pf::String posEntryAtIndex(long row) const { return entry(3, row); }
  pf::String strEntryAtIndex(long row) const { return entry(4, row); }
  pf::String truEntryAtIndex(long row) const { return entry(5, row); }
  pf::String comEntryAtIndex(long row) const { return entry(6, row); }
  bool control_textShouldBeginEditing(long column, long row);
  bool control_textShouldEndEditing(long column, long row, const pf::String& text);
  void controlTextDidEndEditing(long column, long row, int movement, bool shift);
  void setGridLines(FilterGridTable& table);
  const pf::MethodTable& methods() const override;

  pf::Weak<ContentEditorDocument> m_pDoc;
  pf::Ref<FilterGridTable> m_tableSearchAttributes;
  std::vector<std::vector<pf::String>> m_columns{7};

 protected:
  void buildView() override;

 private:
  pf::String entry(std::size_t column, long row) const;
  void _load_data();
  void _save_data();
};
