/*
 * Fills and saves the two record views of a dialog that compares two references side by side.
 * init_document_list sets the record list, document and differing fields; _init_view_view then
 * turns one record into table rows, with image and file helpers kept per side. _save_record writes
 * the chosen side back to the database and leaves the outcome in m_ret. That value is 0 for
 * cancelled or no valid side, 1 for an empty record, and 2 or 3 for the left or right side.
 */
#include "app/library/Window/Dialogs/DualRefItemViewsDialogBase.h"

#include <ctime>
#include <string>

#include "Coreshelf/OZHelpContext.h"
#include "HVServices/FieldIds.h"
#include "HVServices/IReferenceTypeInfo.h"
#include "HVServices/IReferenceTypeTable.h"
#include "HVServices/IString.h"
#include "HVServices/RefTypeIds.h"
#include "HVServices/ResultCodes.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/IImageCollection.h"
#include "Refloom/IPdfCollection.h"
#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Records/OZRecord.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZBasicAlert.h"
#include "app/library/Window/Document/LibraryDocument.h"
#include "app/references/SharedRecords/CImageFieldHelper.h"
#include "app/references/SharedRecords/CPdfFieldHelper.h"
#include "app/references/Window/Fields/OZRefItemTable.h"
#include "foundation/Common/CaughtFailure.h"
#include "foundation/Common/Preferences.h"
#include "pf/TextConversion.h"
#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/Window.h"

namespace {

using HVServices::Fields;
using TypeEntry = Ovalith::CBasePtr<HVServices::IReferenceTypeInfo>;

using Common::localized;

// Null and malformed UTF-8 both become the empty string, so callers need no check of their own.
pf::String fromUtf8OrEmpty(const char* text) {
  return text ? pf::String::fromUtf8(text).value_or(pf::String()) : pf::String();
}

// The label a type gives a field; nothing when the type lacks it.
std::optional<pf::String> labelIn(HVServices::IReferenceTypeInfo* type, HVServices::FieldID field) {
  // An empty label counts as a missing one, which lets the row loop treat both as a field the type
  // lacks.
  Ovalith::CBasePtr<HVServices::IString> label;
  if (!type || type->GetFieldLabel(field, label.Out()) != 0 || !label || !*label->c_str())
    return std::nullopt;
  return fromUtf8OrEmpty(label->c_str());
}

// A date in the short form of the user's locale.
pf::String shortDate(std::int64_t secondsSince1970) {
  const std::time_t when = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  char text[64] = {};
  // localtime_r fills the local struct rather than a shared buffer. A failed conversion, or a date
  // that does not fit in the 64 bytes, gives an empty string.
  if (!localtime_r(&when, &local) || std::strftime(text, sizeof text, "%x", &local) == 0) return {};
  return fromUtf8OrEmpty(text);
}

std::wstring fieldText(const OZRecord& record, HVServices::FieldID field) {
  return record.GetField(field).text;
}

}  // namespace

DualRefItemViewsDialogBase::DualRefItemViewsDialogBase() = default;

DualRefItemViewsDialogBase::~DualRefItemViewsDialogBase() = default;

pf::Ref<OZRefItemTable> DualRefItemViewsDialogBase::makeSideTable(pf::NibContext& nib,
                                                                  pf::View& content,
                                                                  pf::Rect frame) {
  // The table starts at the size of the frame and follows the width from then on. It goes into the
  // scroll view, and the scroll view into the content, so the returned table is already in place.
  auto scroll = nib.make<pf::ScrollView>(frame);
  auto table = nib.make<OZRefItemTable>(pf::Rect(0, 0, frame.width(), frame.height()));
  table->setAutoresizingMask(pf::View::WidthSizable);
  scroll->setDocumentView(table);
  content.addSubview(scroll);
  return table;
}

void DualRefItemViewsDialogBase::init_document_list(
    HVServices::IRecordList* records, LibraryDocument* document,
    const std::vector<HVServices::FieldID>& differing) {
  // Starts as cancelled, so the answer is 0 until _save_record sets another.
  m_ret = 0;
  m_recordList = records;
  m_document = pf::Ref<LibraryDocument>(document);
  // The order matters: every field listed is highlighted, but the first one is also the row
  // selected.
  m_diffList = differing;
}

// Rebuilds one side from scratch. The generic type supplies the fields and their order, the
// record's own type supplies the labels, and each field shown gets a row carrying its id.
void DualRefItemViewsDialogBase::_init_view_view(const OZRecord& record, OZRefItemTable& table) {
  HVServices::HVResult why = 0;
  auto types = GetReferenceTypeTable(&why);
  HVServices::FailOnError(why);
  TypeEntry generic, own;
  HVServices::FailOnError(types->GetTypeByID(HVServices::RefTypes::kGeneric, generic.Out()));
  // The generic type can't be done without: the walk over the fields below runs on it, so a
  // missing entry is treated as an error even when the lookup reported success.
  if (!generic) HVServices::FailOnError(HVServices::kErrGeneric);
  // A type the engine does not know is shown as the generic type.
  if (types->GetTypeByID(getReferenceTypeId(record), own.Out()) != 0 || !own) own = generic;

  table.deleteAllRows();
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      m_document ? m_document->getDatabase() : Ovalith::CBasePtr<HVServices::IDatabase>();
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  // Index 0 is the left side and 1 the right; a table that is not the right one counts as left.
  // Each side has its own pair of helpers, so refilling one leaves the other's alone.
  const std::size_t side = &table == rightRefItemTable.get() ? 1 : 0;
  Ovalith::CBasePtr<Refloom::IImageCollection> figures;
  Ovalith::CBasePtr<Refloom::IPdfCollection> files;
  // Without an extension or a database both collections stay null, and the helpers are made with
  // null.
  if (extension && database) {
    (void)extension->GetImageCollection(database.get(), figures.Out());
    (void)extension->GetPdfCollection(database.get(), files.Out());
  }
  // The rows let go of the side's old helpers with deleteAllRows above.
  m_pDupImageFieldHelper[side] =
      std::make_unique<CImageFieldHelper>(figures.get(), fieldText(record, Fields::kFigure));
  // Like the image helper, this one starts from the record's present field text, against which the
  // commit in _save_record sets the new text.
  m_pDupPdfFieldHelper[side] = std::make_unique<CPdfFieldHelper>(
      files.get(), fieldText(record, Fields::kFileAttachments), nullptr);
  table.setRecord(record);
  table.setImageFieldHelper(m_pDupImageFieldHelper[side].get());
  table.setPdfFieldHelper(m_pDupPdfFieldHelper[side].get());

  const pf::Ref<pf::Font> font = generalDisplayFont();
  HVServices::FieldID field = 0;
  HVServices::FailOnError(generic->GetFirstField(&field));
  while (field != 0) {
    // For each field there are three cases: a label in the record's own type shows the row even
    // when empty, text without such a label shows it under the generic label, and neither leaves
    // it out.
    const CStyledString value = record.GetField(field);
    std::optional<pf::String> title = labelIn(own.get(), field);
    // A field the record's type lacks shows only when the record has text in it.
    if (title || !value.text.empty()) {
      // If the generic type has no label either, the row appears with an empty title, so the
      // record's text is still visible.
      if (!title) title = labelIn(generic.get(), field).value_or(pf::String());
      pf::Ref<pf::AttributedString> contents = attributedStringFromStyledString(value, font);
      // The row methods below get an object in any case, an empty one when the conversion yields
      // nothing.
      if (!contents) contents = pf::make<pf::AttributedString>();
      long row = 0;
      // Attachments and figures need their own kind of row and the helper that goes with it; other
      // fields are rows of links.
      if (field == Fields::kFileAttachments) {
        row = table.addPdfLinksWithTitle_attributedContents(*title, contents);
        table.setFieldHelper_forRow(table.pdfFieldHelper(), row);
      } else if (field == Fields::kFigure) {
        row = table.addImageWithTitle_attributedContents(*title, contents);
        table.setFieldHelper_forRow(table.imageFieldHelper(), row);
      } else {
        row = table.addLinksWithTitle_attributedContents(*title, contents);
      }
      // The id ties the row to its field, since row numbers shift with the fields left out.
      table.setFieldID_forRow(field, row);
      // With Year and Author listed in that order, both rows are highlighted and the Year row is
      // selected, even if Author stands above it.
      for (std::size_t i = 0; i < m_diffList.size(); ++i)
        if (m_diffList[i] == field) {
          table.setHighlight(row);
          if (i == 0) table.selectRow(row);
        }
    }
    HVServices::FieldID next = 0;
    // The walk ends on an error code or on a next field of 0, which the loop condition catches.
    if (generic->GetNextField(field, &next) != 0) break;
    field = next;
  }
  // Done once, after the last row has been added, rather than for each row.
  table.reshuffleViews();
  table.setNeedsDisplay(true);
}

void DualRefItemViewsDialogBase::setTimestamps_textField(const OZRecord& record,
                                                         pf::TextField& text) {
  // Zero means a time is not known. With both known the text has two parts; with only the change
  // known it uses a wording that does not lean on a preceding date; with neither, the field is
  // emptied.
  std::int64_t added = 0, modified = 0;
  record.GetTimestamps(added, modified);
  pf::String shown;
  if (added != 0) shown = localized("IDS_REF_TIMESTAMP_ADDED") + shortDate(added);
  if (modified != 0)
    shown =
        shown +
        localized(added != 0 ? "IDS_REF_TIMESTAMP_UPDATED" : "IDS_REF_TIMESTAMP_UPDATED_NOADDED") +
        shortDate(modified);
  text.setStringValue(shown);
}

std::optional<pf::String> DualRefItemViewsDialogBase::_get_ref_type(const OZRecord& record) {
  try {
    // Unlike the table, this has no generic type to fall back on: an unknown type, a missing name
    // or an exception gives nothing.
    auto types = GetReferenceTypeTable();
    TypeEntry entry;
    if (!types || types->GetTypeByID(getReferenceTypeId(record), entry.Out()) != 0 || !entry)
      return std::nullopt;
    Ovalith::CBasePtr<HVServices::IString> name;
    if (entry->GetName(name.Out()) != 0 || !name) return std::nullopt;
    return fromUtf8OrEmpty(name->c_str());
  } catch (...) {
    Common::LogCaught();
    return std::nullopt;
  }
}

pf::String DualRefItemViewsDialogBase::_get_citation_header(long index) {
  // The reference's temporary citation, "{Author, Year #Number}", without its delimiters.
  try {
    if (!m_recordList) return {};
    OZRecord record;
    LoadXML(m_recordList.get(), index, record);
    // With "Smith" from FirstAuthor, year 2001, marker "#" and number 12 the result is "Smith,
    // 2001 #12"; without a year it is "Smith #12". The comma is added only between two texts that
    // are both there.
    std::wstring citation = FirstAuthor(fieldText(record, Fields::kAuthor));
    const std::wstring year = fieldText(record, Fields::kYear);
    if (!year.empty()) citation += (citation.empty() ? L"" : L", ") + year;
    // The sign before the number is the user's preference, not fixed, and is synchronised before
    // it is read.
    Common::Preferences::strRecNumMarker.Synch();
    citation += L" " +
                std::wstring(static_cast<const wchar_t*>(Common::Preferences::strRecNumMarker)) +
                fieldText(record, Fields::kRecordNumber);
    return pf::String::fromWide(citation).value_or(pf::String());
  } catch (...) {
    Common::LogCaught();
    return {};
  }
}

void DualRefItemViewsDialogBase::_save_record(long side) {
  m_ret = side;
  // Only 2 (left) and 3 (right) name a side; any other value is answered with 0 and saves nothing.
  if (side != 2 && side != 3) {
    m_ret = 0;
    return;
  }
  OZRefItemTable* table = (side == 3 ? rightRefItemTable : leftRefItemTable).get();
  if (!table) return;
  // Has to come before getRecord, so that the record read back includes what was edited in the
  // views.
  table->commitRecordViews();
  const OZRecord record = table->getRecord();
  if (record.IsEmpty()) {
    // An empty reference is not stored. The answer 1 sets this case apart from both a cancel and a
    // chosen side.
    m_ret = 1;
    (void)OZBasicAlert(localized("IDS_CANNOT_SAVE_EMPTY_REF"), pf::String(), std::nullopt,
                       std::nullopt, std::nullopt);
    return;
  }
  Ovalith::CBasePtr<HVServices::IDatabase> database =
      m_document ? m_document->getDatabase() : Ovalith::CBasePtr<HVServices::IDatabase>();
  // Nothing can be stored without a database or list, yet m_ret keeps the chosen side.
  if (!database || !m_recordList) return;
  try {
    Ovalith::CBasePtr<HVServices::IString> key;
    // The list holds the left record at 0 and the right one at 1, so side 3 reads the key at 1.
    HVServices::FailOnError(m_recordList->GetRecordKey(side == 3 ? 1 : 0, key.Out()));
    (void)StoreXML(database.get(), key ? key->c_str() : nullptr, record, false);
    // The helpers are committed after the record is stored. An exception from the key lookup or
    // from StoreXML skips both, so images and files are not changed for a record whose storing was
    // broken off.
    if (CImageFieldHelper* figure = table->imageFieldHelper())
      figure->CommitChanges(fieldText(record, Fields::kFigure));
    if (CPdfFieldHelper* files = table->pdfFieldHelper())
      files->CommitChanges(fieldText(record, Fields::kFileAttachments));
  } catch (...) {
    // The failure was reported where it happened; the answer stays the side's.
    Common::LogCaught();
  }
}

void DualRefItemViewsDialogBase::onCancel(pf::Object*) {
  // Resets whatever an earlier save left, then hides the window before the modal loop is released.
  m_ret = 0;
  if (pf::Window* w = window()) w->orderOut(nullptr);
  pf::Application::shared().stopModalWithCode(0);
}

void DualRefItemViewsDialogBase::onHelpButton(pf::Object*) {
  (void)OZHelpContext::shared().onHelpbutton();
}

const pf::MethodTable& DualRefItemViewsDialogBase::classMethods() {
  // Static, so that a derived dialog can start its own table from this one, as this one starts
  // from the window controller's. It is built once, on first use.
  static const auto t =
      pf::MethodTable::of<DualRefItemViewsDialogBase>(pf::WindowController::classMethods())
          .action("onCancel:", &DualRefItemViewsDialogBase::onCancel)
          .action("onHelpButton:", &DualRefItemViewsDialogBase::onHelpButton);
  return t;
}

const pf::MethodTable& DualRefItemViewsDialogBase::methods() const {
  return classMethods();
}
