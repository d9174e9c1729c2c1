#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "HVServices/IRecordList.h"
#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "pf/MethodTable.h"
#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/Weak.h"
#include "pf/ui/Geometry.h"
#include "pf/ui/WindowController.h"

class CImageFieldHelper;
class CPdfFieldHelper;
class LibraryDocument;
class OZRecord;
class OZRefItemTable;
namespace pf {
class Button;
class NibContext;
class TextField;
class View;
}  // namespace pf

// The window controller under the dialogs that show two references of one library side by
// side, each in a field table, and save one of them: the record list's element 0 is the
// left side, element 1 the right. It fills a table from a record (the generic type's
// fields, labelled by the record's own type), labels a record (its type, its citation and
// its dates), saves either side into the library and ends the modal run with the answer.
// Subclasses load their window and run it.
class DualRefItemViewsDialogBase : public pf::WindowController {
 public:
  DualRefItemViewsDialogBase();
  ~DualRefItemViewsDialogBase() override;

  // Keeps the pair (with a reference of its own), the document and the differing fields.
  void init_document_list(HVServices::IRecordList* records, LibraryDocument* document,
                          const std::vector<HVServices::FieldID>& differing);

  // A side's field table in the frame given, inside a scroll view of that frame added to
  // the content: a table grows with its rows, and only the scroll view keeps it from
  // growing over the labels above it.
  static pf::Ref<OZRefItemTable> makeSideTable(pf::NibContext& nib, pf::View& content,
                                               pf::Rect frame);

  // Fills a field table with a record. A failure to read the generic type throws its code.
  void _init_view_view(const OZRecord& record, OZRefItemTable& table);
  // The record's added and updated dates, as the text field shows them.
  void setTimestamps_textField(const OZRecord& record, pf::TextField& field);
  // The name of the record's reference type; nothing when it cannot be had.
  std::optional<pf::String> _get_ref_type(const OZRecord& record);
  // The temporary citation of one side without its delimiters.
  pf::String _get_citation_header(long index);
  // 2 saves the left side, 3 the right; any other code only sets the answer to 0.
  void _save_record(long side);

  void onCancel(pf::Object* sender);
  void onHelpButton(pf::Object* sender);

  long result() const { return m_ret; }
  const std::vector<HVServices::FieldID>& differingFields() const { return m_diffList; }

  // Outlets.
  pf::Weak<pf::Button> cancelButton;
  pf::Weak<OZRefItemTable> leftRefItemTable;
  pf::Weak<OZRefItemTable> rightRefItemTable;

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 protected:
  long m_ret = 0;
  Ovalith::CBasePtr<HVServices::IRecordList> m_recordList;
  pf::Ref<LibraryDocument> m_document;
  std::vector<HVServices::FieldID> m_diffList;
  // One pair of helpers a side (0 left, 1 right), made from that side's record each time it
  // is shown: each row lists its own reference's files, and keeping a side commits only
  // what was done to that side.
  std::array<std::unique_ptr<CImageFieldHelper>, 2> m_pDupImageFieldHelper;
  std::array<std::unique_ptr<CPdfFieldHelper>, 2> m_pDupPdfFieldHelper;
};
