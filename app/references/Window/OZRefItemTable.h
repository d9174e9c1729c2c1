#pragma once

#include <vector>

#include "HVServices/Types.h"
#include "app/core/Records/OZRecord.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/View.h"

class CImageFieldHelper;
class CPdfFieldHelper;

// The field table of the reference editor as the two-reference dialogs use it: one row per
// field (a title, its contents and its field id), rows highlighted or selected, the
// contents written back into the record, and the scroll position shared with another
// table. Rows of file attachments and of the figure are bound to the field helpers of the
// record shown.
class OZRefItemTable : public pf::View {
 public:
  enum class RowKind { kText, kFileAttachments, kFigure };
  struct Row {
    pf::String title;
    pf::Ref<pf::AttributedString> contents;
    RowKind kind = RowKind::kText;
    HVServices::FieldID field = 0;
    bool highlighted = false;
  };

  OZRefItemTable();
  ~OZRefItemTable() override;

  void deleteAllRows();
  void setRecord(const OZRecord& record) { m_record = record; }
  // The record as the table holds it: as set, with what commitRecordViews wrote into it.
  const OZRecord& getRecord() const { return m_record; }

  // Each answers the new row's index.
  long addLinksWithTitle_attributedContents(const pf::String& title,
                                            const pf::Ref<pf::AttributedString>& contents);
  long addPdfLinksWithTitle_attributedContents(const pf::String& title,
                                               const pf::Ref<pf::AttributedString>& contents);
  long addImageWithTitle_attributedContents(const pf::String& title,
                                            const pf::Ref<pf::AttributedString>& contents);
  void setFieldID_forRow(HVServices::FieldID field, long row);
  void setHighlight(long row);
  void selectRow(long row);
  long selectedRow() const { return m_selected; }
  // Lays the rows out one under the other again.
  void reshuffleViews();

  const std::vector<Row>& rows() const { return m_rows; }
  // What the user typed into a row.
  void setRowText(long row, const pf::String& text);
  // Writes every row's contents back into the record's fields.
  void commitRecordViews();

  void setPdfFieldHelper(CPdfFieldHelper* helper) { m_pdfHelper = helper; }
  void setImageFieldHelper(CImageFieldHelper* helper) { m_imageHelper = helper; }
  CPdfFieldHelper* pdfFieldHelper() const { return m_pdfHelper; }
  CImageFieldHelper* imageFieldHelper() const { return m_imageHelper; }

  // Scrolling: the first row shown; a synchronized table follows.
  void scrollToRow(long row);
  long firstVisibleRow() const { return m_firstVisible; }
  void setSynchronizedScrollView(OZRefItemTable* other) { m_synchronized = other; }
  OZRefItemTable* synchronizedScrollView() const { return m_synchronized.get(); }
  void stopSynchronizing() { m_synchronized = nullptr; }

 private:
  long addRow(const pf::String& title, const pf::Ref<pf::AttributedString>& contents, RowKind kind);

  OZRecord m_record;
  std::vector<Row> m_rows;
  long m_selected = -1;
  long m_firstVisible = 0;
  pf::Weak<OZRefItemTable> m_synchronized;
  CPdfFieldHelper* m_pdfHelper = nullptr;
  CImageFieldHelper* m_imageHelper = nullptr;
};
