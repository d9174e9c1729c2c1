/*
 * Declares the pages that show and edit import settings, one class for each group of settings. The
 * editor controller drives them: it makes a page when it is first chosen, calls LoadData to fill
 * the controls, and calls commitEditing and then StoreData before another page takes its place.
 * Pages with a table keep its cells in vectors of their own between load and store, and the two
 * personal name pages share one implementation that differs in its first setting id. A page object
 * is kept and used again, even for another document, so its members hold old values until the next
 * LoadData.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/content/Window/Editors/FilterEditorPage.h"
#include "app/core/Window/RadioMatrix.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Button.h"
#include "pf/ui/Font.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TextField.h"
#include "pf/ui/TextView.h"

// A forward declaration is enough because the pages name the document only through pointers and
// pf::Weak; code that calls into it needs its full header.
class ContentEditorDocument;

// The pages of the import settings that filters and connection files share (a connection
// file carries a filter's settings under the same ids), and the two pages of a filter's own.
// Each page reads and writes the document's numbered settings only; the ids are the
// engine's (see engine/src/import/FilterParamTable.h).

// The About page: name, full name (filters only), based on, category, the file's dates and
// the comments.
class ConnectionAboutPage : public FilterEditorPage {
 public:
  // The controller passes its weak document as it stands, so the pointer can be null here. A load
  // also runs again on a page already filled, after a page switch or a refresh, so it has to
  // overwrite what the controls showed before.
  void LoadData(ContentEditorDocument* document) override;
  // Unlike LoadData, this gets a non-null document from the controller, which calls it between the
  // document's beginChanges and endChanges and after commitEditing.
  void StoreData(ContentEditorDocument* document) override;

  pf::Ref<pf::TextField> m_strName, m_strFullName, m_strBasedOn, m_strCategory, m_strCreated,
      m_strModified;
  pf::Ref<pf::TextView> m_strComments;

 protected:
  void buildView() override;

 private:
  pf::Ref<pf::TextField> m_fullNameLabel;
};

// Adds no members, so the type itself is the only difference: the controller makes this class for
// a filter and the base class for a connection file.
class FilterAboutPage : public ConnectionAboutPage {};

// The templates of each reference type: a tag and the field template its text is read
// with (field names in braces, "{IGNORE}" for text left out). One type is shown at a time;
// Return at the end of an edit adds an empty row below (Shift-Return above).
class FilterTemplates : public FilterEditorPage, public OZEditableTableDataSource {
 public:
  FilterTemplates();
  ~FilterTemplates() override;

  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  // Runs just before StoreData whenever the controller stores the page, so that text still open in
  // a cell can reach m_columns first. Without it the last cell typed in could be missing from what
  // is stored.
  void commitEditing() override;

  void OnSelChangedRefType(pf::Object* sender);
  void OnBtnClickedInsertField(pf::Object* sender);
  void OnTableViewSelChanged(pf::Object* sender);
  void OnPrefsChange(pf::Object* sender);

  // The table's data: tags (column "0"), then field templates (column "1").
  std::vector<std::vector<pf::String>>& tableViewData() override { return m_columns; }
  std::string dataSourceClassName() const override { return "FilterTemplates"; }
  // Gives the table the type whose templates are on show. The continuation page does not override
  // this, because its rows do not belong to a reference type.
  std::optional<std::int32_t> referenceType() const override { return m_nReferenceTypes; }
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  void tableView_willDisplayCell_forTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row);
  bool control_textShouldBeginEditing(long column, long row);
  bool control_textShouldEndEditing(long column, long row, const pf::String& text);
  void controlTextDidEndEditing(long column, long row, int movement, bool shift);
  pf::String tagEntryAtIndex(long row) const;
  pf::String fieldEntryAtIndex(long row) const;
  void setGridLines(FilterGridTable& table);
  void setTableRowHeight(FilterGridTable& table);

  std::int32_t shownType() const { return m_nReferenceTypes; }
  const pf::MethodTable& methods() const override;

  // Weak, so a page kept by the controller does not keep a closed document alive. Test the pointer
  // each time it is taken, since it turns null when the document goes.
  pf::Weak<ContentEditorDocument> m_pDoc;
  // Indexed by column first and row second: m_columns[1][3] is the field template of the fourth
  // row, and m_columns[0][3] is its tag. Both columns need the same length for a row to make
  // sense. The braces make two empty columns, because an int does not convert implicitly to a
  // vector of strings and the size constructor is chosen.
  std::vector<std::vector<pf::String>> m_columns{2};
  pf::Ref<pf::PopUpButton> m_refTypePopUp, m_btnInsertField;
  pf::Ref<FilterGridTable> m_tableTemplates;
  // One type, in spite of the plural name: the type whose rows are in m_columns, as shownType()
  // and referenceType() report it. Changing it without reloading m_columns would pair one type's
  // rows with another type's id.
  std::int32_t m_nReferenceTypes = 0;
  std::int32_t m_nDefaultRefType = 0;
  pf::Ref<pf::Font> genFont;

 protected:
  void buildView() override;

 private:
  void _load_tags_to_table(ContentEditorDocument* document);
  void _load_fields_popup();
  // Takes the document as an argument, like the other helpers here, so it can run during a load
  // without going through m_pDoc.
  void setCheckedReftypes(ContentEditorDocument* document);
  void markType(ContentEditorDocument* document, long item, std::int32_t type);
};

// How personal names are read: the author page (settings 22 to 29) and its twin, the editor
// page (30 to 37).
class FilterNameParsingPage : public FilterEditorPage {
 public:
  // firstId shifts the whole page. Both ranges are eight ids long, so one offset reaches the same
  // setting in each: offset 7 gives 22 + 7 = 29 for authors and 30 + 7 = 37 for editors. A setting
  // added to one range alone would break this pairing.
  explicit FilterNameParsingPage(std::int32_t firstId) : m_first(firstId) {}
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnSelChangedParenFieldPopUp(pf::Object* sender);
  std::int32_t parenFieldId() const { return m_parenFieldId; }

  pf::Ref<pf::PopUpButton> m_nameOrder, m_firstNameOption, m_sepBetween, m_sepLastFirst,
      m_parenFieldPopUp;
  pf::Ref<pf::TextField> m_strSepBetweenText, m_strSepLastFirstText;
  pf::Ref<RadioMatrix> m_parenOption;

 protected:
  void buildView() override;
  // The steps of the page, one per setting.
  void getNameOrder(ContentEditorDocument* doc);
  // The steps take the document as a parameter, and the twin pages below expose each of them under
  // a name of their own. A change to a step here therefore alters the author and the editor page
  // together.
  void setNameOrder(ContentEditorDocument* doc);
  void getNameOption(ContentEditorDocument* doc);
  void setNameOption(ContentEditorDocument* doc);
  void getSepBetween(ContentEditorDocument* doc);
  void setSepBetween(ContentEditorDocument* doc);
  void getSepLastFirst(ContentEditorDocument* doc);
  void setSepLastFirst(ContentEditorDocument* doc);
  void getParenOption(ContentEditorDocument* doc);
  void setParenOption(ContentEditorDocument* doc);

  // Set by the constructor from the subclass, 22 or 30. It has to stay fixed for the life of the
  // page, or a load and the store after it would use different settings.
  std::int32_t m_first;
  std::int32_t m_parenFieldId = 0;
};

// The author twin: it supplies the first id and its own names for the shared steps, and holds no
// state.
class FilterAuthorParsingPage : public FilterNameParsingPage {
 public:
  FilterAuthorParsingPage() : FilterNameParsingPage(22) {}
  void OnSelChangedAuthorParenFieldPopUp(pf::Object* sender) {
    OnSelChangedParenFieldPopUp(sender);
  }
  // This and the wrappers below forward unchanged to the shared steps, so behaviour belongs in the
  // base class, where the editor page picks it up too.
  void _get_authorNameOrder(ContentEditorDocument* doc) { getNameOrder(doc); }
  void _set_authorNameOrder(ContentEditorDocument* doc) { setNameOrder(doc); }
  void _get_nameOption(ContentEditorDocument* doc) { getNameOption(doc); }
  void _set_nameOption(ContentEditorDocument* doc) { setNameOption(doc); }
  void _get_authorSepBetweenAuthors(ContentEditorDocument* doc) { getSepBetween(doc); }
  void _set_authorSepBetweenAuthors(ContentEditorDocument* doc) { setSepBetween(doc); }
  void _get_authorSepLastFirst(ContentEditorDocument* doc) { getSepLastFirst(doc); }
  void _set_authorSepLastFirst(ContentEditorDocument* doc) { setSepLastFirst(doc); }
  void _get_authorParenOption(ContentEditorDocument* doc) { getParenOption(doc); }
  void _set_authorParenOption(ContentEditorDocument* doc) { setParenOption(doc); }
  // Declared in each twin and not in the shared base, because the pop-up action has a different
  // name in each.
  const pf::MethodTable& methods() const override;
};

// The editor twin, built on the same steps from id 30. Keep its wrappers in line with those of the
// author page.
class FilterEditorParsingPage : public FilterNameParsingPage {
 public:
  FilterEditorParsingPage() : FilterNameParsingPage(30) {}
  void OnSelChangedEditorParenFieldPopUp(pf::Object* sender) {
    OnSelChangedParenFieldPopUp(sender);
  }
  void _get_editorNameOrder(ContentEditorDocument* doc) { getNameOrder(doc); }
  void _set_editorNameOrder(ContentEditorDocument* doc) { setNameOrder(doc); }
  // Has the same name as the wrapper in the author page, but reaches the editor range, because
  // getNameOption works on the m_first of its own object.
  void _get_nameOption(ContentEditorDocument* doc) { getNameOption(doc); }
  void _set_nameOption(ContentEditorDocument* doc) { setNameOption(doc); }
  void _get_editorSepBetweenEditors(ContentEditorDocument* doc) { getSepBetween(doc); }
  void _set_editorSepBetweenEditors(ContentEditorDocument* doc) { setSepBetween(doc); }
  void _get_editorSepLastFirst(ContentEditorDocument* doc) { getSepLastFirst(doc); }
  void _set_editorSepLastFirst(ContentEditorDocument* doc) { setSepLastFirst(doc); }
  void _get_editorParenOption(ContentEditorDocument* doc) { getParenOption(doc); }
  void _set_editorParenOption(ContentEditorDocument* doc) { setParenOption(doc); }
  // Names the editor page's own pop-up action, so the author page's table cannot stand in for it.
  const pf::MethodTable& methods() const override;
};

// Where the source text comes from (its tag) and whether it is parsed into a field.
class FilterSourceParsingPage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnSelChangedSourceTagPopUp(pf::Object* sender);
  void OnSelChangedImportFieldPopUp(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  // The tag is kept as text while the import field below is kept as a numeric id, so the two
  // pop-ups cannot share one way of matching an item to its setting.
  pf::String m_strSourceTag;
  pf::Ref<RadioMatrix> m_sourceOption;
  pf::Ref<pf::PopUpButton> m_sourceTagPopUp, m_sourceImportFieldPopUp;
  std::int32_t m_sourceImportFieldId = 0;

 protected:
  void buildView() override;

 private:
  void _fill_pop_ups(ContentEditorDocument* document);
  void _init_sourcetag_list(ContentEditorDocument* document);
};

// The default reference type and the tags and texts that name the database and the vendor.
class FilterRefTypePage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void OnSelChangedDefaultRefTypePopUp(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::Ref<pf::TextField> m_strDatabaseTag, m_strVendorTag, m_strDatabaseText, m_strVendorText;
  pf::Ref<pf::PopUpButton> m_defaultRefTypePopUp;
  // A copy held by this page. FilterTemplates has a member of the same name, and the two are
  // separate variables, so a change made here reaches the other page only by way of the document.
  std::int32_t m_nDefaultRefType = 0;

 protected:
  void buildView() override;
};

// Where a record begins and ends.
class FilterRecLayoutPage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnLayoutOptionChanged(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  pf::Ref<RadioMatrix> m_layoutOption;
  pf::Ref<pf::TextField> m_strLayoutFirstTag, m_strLayoutLastTag, m_strLayoutTerminatingText,
      m_strLayoutLeadingText;

 protected:
  void buildView() override;
};

// Continuation lines: recognised by their indentation (smart, or a number of spaces) or
// not, with an indentation of its own for any tag.
class FilterContinuationPage : public FilterEditorPage, public OZEditableTableDataSource {
 public:
  FilterContinuationPage();
  ~FilterContinuationPage() override;
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  // Needed for the same reason as in FilterTemplates: the controller calls it before StoreData, so
  // an indent still being typed can be counted.
  void commitEditing() override;
  void OnBtnPressedClear(pf::Object* sender);
  void OnTableViewSelChanged(pf::Object* sender);

  // The table's data: indents (column "0", the first, the one edited), then tags ("1").
  std::vector<std::vector<pf::String>>& tableViewData() override { return m_columns; }
  std::string dataSourceClassName() const override { return "FilterContinuation"; }
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  bool tableView_shouldSelectRow(long row) const;
  bool tableView_shouldSelectTableColumn(long column) const;
  void tableView_willDisplayCell_forTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row);
  bool control_textShouldBeginEditing(long column, long row);
  bool control_textShouldEndEditing(long column, long row, const pf::String& text);
  // Tags are in the second column on this page and in the first on the templates page, so code
  // copied between the two must swap the index.
  pf::String tagEntryAtIndex(long row) const;
  pf::String indentEntryAtIndex(long row) const;
  void setGridLines(FilterGridTable& table);
  const pf::MethodTable& methods() const override;

  pf::Weak<ContentEditorDocument> m_pDoc;
  pf::Ref<RadioMatrix> m_ignoreIndentOption, m_smartIndentOption;
  pf::Ref<pf::TextField> m_indentedSpacesText, m_labelExceptions, m_labelSpaces;
  pf::Ref<FilterGridTable> m_tableExceptions;
  pf::Ref<pf::Button> m_btnClear;
  // Two empty columns, indexed by column and then by row. For a tag in row 2 the indent is
  // m_columns[0][2] and the tag itself m_columns[1][2], the reverse of the order in
  // FilterTemplates.
  std::vector<std::vector<pf::String>> m_columns{2};
  // Held by value, so it lasts exactly as long as the page whose number fields it serves.
  NumberFieldLinks m_validator;

 protected:
  void buildView() override;

 private:
  void _load_tags_to_table(ContentEditorDocument* document);
};

// The settings of MARC records.
class FilterMARCRecsPage : public FilterEditorPage {
 public:
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;

  pf::Ref<pf::Button> m_processImport, m_processAccessionImport;
  pf::Ref<pf::TextField> m_strMarcSubFieldDelim, m_marcStartColumnText;
  pf::Ref<RadioMatrix> m_marcFirstFieldOption;
  std::int32_t m_marcStartColumn = 8;
  NumberFieldLinks m_validator;

 protected:
  void buildView() override;
};

// Per field: the change of case and the entries left out of its text.
class FilterFieldEditPage : public FilterEditorPage, public pf::TableViewDataSource {
 public:
  FilterFieldEditPage();
  ~FilterFieldEditPage() override;
  void LoadData(ContentEditorDocument* document) override;
  void StoreData(ContentEditorDocument* document) override;
  void OnSelChangedFieldEditing(pf::Object* sender);
  void OnBtnClickedAdd(pf::Object* sender);
  void OnBtnClickedRemove(pf::Object* sender);
  // Takes a row of the omitted entries, which form a single list here and not a pair of columns.
  pf::String entryAtIndex(long row) const;
  long numberOfRowsInTableView(pf::TableView& table) override;
  pf::Value tableView_objectValueForTableColumn_row(pf::TableView& table, pf::TableColumn& column,
                                                    long row) override;
  const pf::MethodTable& methods() const override;

  pf::Weak<ContentEditorDocument> m_pDoc;
  pf::Ref<pf::PopUpButton> m_fieldEditingPopUp, m_fieldCasingPopUp;
  pf::Ref<pf::TableView> m_selOmittedItems;
  pf::Ref<pf::TextField> m_editOmitText;
  pf::Ref<pf::Button> m_btnAdd, m_btnRemove;
  // A flat list with one string for each entry. The page uses the plain table data source and not
  // the editable one, so entries change through the add and remove buttons and the text field.
  std::vector<pf::String> m_arrPunc;
  // Stays at -1 until a field id is recorded, so -1 must not be taken for a field when storing.
  std::int32_t m_iLastFieldID = -1;

 protected:
  void buildView() override;

 private:
  void _populate_omitted_list_fID(ContentEditorDocument* document, std::int32_t fieldId);
  void showCase(ContentEditorDocument* document, std::int32_t fieldId);
  // The field is given by the caller and not read from the pop-up here, which lets a field be
  // stored when it is no longer the one selected.
  void storeField(ContentEditorDocument* document, std::int32_t fieldId);
  void textDidChange();
  void tableViewSelectionDidChange();
};
