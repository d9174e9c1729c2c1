/*
 * Writes a list of records to a print stream as one XML document, a record at a time. Begin opens
 * the stream, resets the counter and the failure, and writes the opening wrappers. DoNext is then
 * called until it answers false, exporting one record per call and closing the stream at the end
 * or on failure. m_count holds the position between calls, and m_failure tells a failed run from a
 * finished one.
 */
#include "app/library/Window/Document/COZVProgressiveXMLDS.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <string_view>

#include "HVServices/IDatabase.h"
#include "HVServices/IString.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IDatabaseExtension.h"
#include "Refloom/RecordExportFormats.h"
#include "app/core/Services/EngineServices.h"
#include "app/core/Services/FailOnError.h"
#include "app/core/Window/DisplayFonts.h"
#include "foundation/Common/CaughtFailure.h"
#include "pf/TextConversion.h"

namespace {

constexpr std::wstring_view kXmlExportDeclaration = L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
// The engine writes its declaration without the space.
constexpr std::wstring_view kEngineXmlDeclaration = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Removes the first occurrence only, and leaves the text alone when there is none.
void EraseFirstXmlPart(std::wstring& text, std::wstring_view part) {
  if (const std::size_t at = text.find(part); at != std::wstring::npos) text.erase(at, part.size());
}

// The record elements of one record's export: its declaration and its "xml" and "records"
// wrappers go, since the document has its own.
std::wstring RecordElementsOfExport(std::wstring xml) {
  EraseFirstXmlPart(xml, kXmlExportDeclaration);
  EraseFirstXmlPart(xml, kEngineXmlDeclaration);
  if (const std::size_t open = xml.find(L"<records>"); open != std::wstring::npos) {
    std::size_t from = open;
    // The outer "xml" tag goes too, but only if it is all that stands before "records"; other text
    // there is kept. The 9 is the length of the opening "records" tag.
    if (xml.compare(0, open, L"<xml>") == 0) from = 0;
    xml.erase(from, open + 9 - from);
  }
  // Searched from the end, so the last closing tag is taken. The 10 is its length, and a closing
  // "xml" tag goes with it only if nothing else follows.
  if (const std::size_t close = xml.rfind(L"</records>"); close != std::wstring::npos) {
    std::size_t to = close + 10;
    if (xml.compare(to, std::wstring::npos, L"</xml>") == 0) to = xml.size();
    xml.erase(close, to - close);
  }
  return xml;
}

}  // namespace

bool COZVProgressiveXMLDS::Begin(PrintStream::IStream& stream) {
  try {
    PrintStream::PageLayout layout;
    layout.pageNumberAlignment = 1;
    std::wcsncpy(layout.fontName, L"Helvetica Neue", std::size(layout.fontName) - 1);
    layout.fontSize = static_cast<int>(defaultFontSize());
    layout.paragraph.spaceAfter = 1;
    stream.Open(layout);
    // Reset here so that a second run starts again from the first record.
    m_count = 0;
    m_failure.reset();
    stream.Write(kXmlExportDeclaration.data(), kXmlExportDeclaration.size());
    // The number is the length of the literal, 5 + 9 characters, and must change with it.
    stream.Write(L"<xml><records>", 14);
    return true;
  } catch (...) {
    Common::LogCaught();
    return false;
  }
}

bool COZVProgressiveXMLDS::DoNext(PrintStream::IStream& stream) {
  try {
    // A missing list is treated like an empty one: the wrappers are closed and the document has no
    // records.
    if (!m_list || m_count >= m_list->GetCount()) {
      stream.Write(L"</records></xml>", 16);
      stream.Close();
      return false;
    }
    Ovalith::CBasePtr<HVServices::IString> key;
    HVServices::FailOnError(m_list->GetRecordKey(m_count, key.Out()));
    Ovalith::CBasePtr<HVServices::IDatabase> database;
    HVServices::FailOnError(m_list->GetRecordDatabase(key->c_str(), database.Out()));
    Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
    // FailOnError throws, so the extension is not used below when it is null.
    if (!extension) HVServices::FailOnError(HVServices::kErrNotImplemented);
    Ovalith::CBasePtr<HVServices::IString> xml;
    HVServices::FailOnError(extension->ExportRecord(
        database.get(), key->c_str(), Refloom::RecordExportFormat::kRecordXml, xml.Out()));
    // The export is UTF-8 and the stream takes wide text. A null export becomes empty text: it
    // adds nothing but still counts as done.
    const std::wstring elements =
        RecordElementsOfExport(pf::utf8ToWideReplacing(xml ? xml->c_str() : ""));
    stream.Write(elements.data(), elements.size());
    // Advanced only after the write, so on failure it still points at the record that failed.
    ++m_count;
    // An engine failure is thrown as a short code and kept as it is; other exceptions are logged
    // and become kErrGeneric.
    return true;
  } catch (short code) {
    m_failure = code;
  } catch (...) {
    Common::LogCaught();
    m_failure = HVServices::kErrGeneric;
  }
  // Both failures end here, with the stream closed but the closing wrappers not written.
  stream.Close();
  return false;
}
