/*
 * Moves references between record lists, pasteboards and libraries. A copy has the scrap serialize
 * the records into byte buffers and puts those on the pasteboard; paste and the promised plain
 * text read the serialized bytes back through the same kind of sink. Drags only declare types up
 * front, and ProvideDragData makes the data from the records when asked. Formatted output comes
 * from ReferenceExport, while the plain forms start from RecordsPlainText.
 */
#include "app/library/Window/Document/ReferencePasteboard.h"

#include <sstream>
#include <vector>

#include "HVServices/IDatabase.h"
#include "HVServices/IRecordList.h"
#include "HVServices/IString.h"
#include "HVServices/IWideString.h"
#include "HVServices/ResultCodes.h"
#include "app/core/Services/EngineServices.h"
#include "app/library/IDatabaseScrapSinkImp.h"
#include "app/library/Window/Document/ReferenceExport.h"
#include "app/library/Window/List/InitRecordListHelpers.h"
#include "app/library/controllers/CDatabaseScrapQuery.h"
#include "app/styles/BibliographyWriter.h"
#include "app/styles/Output/PrintStream.h"
#include "pf/Runtime.h"
#include "pf/TextConversion.h"

namespace ReferencePasteboard {

using HVServices::HVResult;

namespace {

// Comes back null when no scrap is available, which the callers turn into kErrNotImplemented.
Ovalith::CBasePtr<Refloom::IDatabaseScrap> DatabaseScrapRef() {
  Ovalith::CBasePtr<Refloom::IDatabaseScrap> scrap;
  GetDatabaseScrap(scrap);
  return scrap;
}

}  // namespace

void InstallClipboardReader() {
  // Deleting records asks the clipboard which of them it still holds.
  CDatabaseScrapQuery::SetClipboardIdsReader([]() -> std::optional<std::vector<std::uint8_t>> {
    // The question may come when no runtime exists, and the general pasteboard is then not asked
    // for; nullopt stands for "nothing known".
    if (!pf::Runtime::currentOrNull()) return std::nullopt;
    return pf::Pasteboard::general()->dataForType(kRecordIdsType);
  });
}

HVResult CopyRecords(pf::Pasteboard& pasteboard, HVServices::IRecordList* records,
                     pf::Object* owner, HVServices::IProgress* progress, bool& promisedText) {
  // Cleared first, so every early return reports that no text was promised.
  promisedText = false;
  if (!records) return HVServices::kErrNullParameter;
  auto scrap = DatabaseScrapRef();
  if (!scrap) return HVServices::kErrNotImplemented;
  pf::Value::Data serialized, ids;
  IDatabaseScrapSinkImp serializedSink(serialized), idsSink(ids);
  // Both forms are made before declareTypes clears the pasteboard, so an engine failure leaves the
  // earlier contents in place.
  if (HVResult rc = scrap->SerializeRecords(records, &serializedSink, progress)) return rc;
  if (HVResult rc = scrap->WriteRecordIds(records, &idsSink)) return rc;
  InstallClipboardReader();
  // Types must be declared before setData. Both forms get their data at once; the owner matters
  // for the plain text promised below.
  pasteboard.declareTypes({kSerializedType, kRecordIdsType}, owner);
  if (!pasteboard.setData(serialized, kSerializedType) || !pasteboard.setData(ids, kRecordIdsType))
    return HVServices::kErrGeneric;
  // The limit is inclusive: 250 records promise text, 251 do not. No text is made here;
  // ProvideText does that when a reader asks.
  if (records->GetCount() <= kPlainTextLimit) {
    pasteboard.addTypes({pf::Pasteboard::kStringType}, owner);
    promisedText = true;
  }
  return HVServices::kNoError;
}

void DeclareDragTypes(pf::Pasteboard& pasteboard, pf::Object* owner, bool withOption,
                      std::int64_t count) {
  // An Option drag offers no plain text, whatever the count, and ProvideDragData must later be
  // given the same withOption value to match what was declared.
  if (withOption) {
    pasteboard.declareTypes({pf::Pasteboard::kRtfType, RecordListCachedDataType()}, owner);
    return;
  }
  pasteboard.declareTypes({RecordListCachedDataType()}, owner);
  if (count <= kPlainTextLimit) pasteboard.addTypes({pf::Pasteboard::kStringType}, owner);
}

HVResult ProvideDragData(pf::Pasteboard& pasteboard, const std::string& type,
                         HVServices::IRecordList* records, bool withOption,
                         const std::wstring& style, const std::wstring& font, double pointSize) {
  if (!records) return HVServices::kErrNullParameter;
  // Plain text ignores the style, font and size; it is the same text with or without Option.
  if (type == pf::Pasteboard::kStringType) {
    std::wstring text;
    if (HVResult rc = RecordsPlainText(records, text)) return rc;
    return pasteboard.setString(pf::wideToUtf8Replacing(text), type) ? HVServices::kNoError
                                                                     : HVServices::kErrGeneric;
  }
  // The cached record-list type is not provided here and ends in kErrNoProperty like any other
  // type.
  if (type != pf::Pasteboard::kRtfType) return HVServices::kErrNoProperty;
  std::string rtf;
  // With Option the records are formatted in the output style and font and pointSize go unused;
  // without it the reverse holds and style is ignored.
  if (withOption) {
    std::ostringstream out;
    if (HVResult rc = ReferenceExport::SaveRecordList(records, ReferenceExport::kRtf, style, out))
      return rc;
    rtf = out.str();
  } else if (HVResult rc = RecordsRtf(records, font, pointSize, rtf)) {
    return rc;
  }
  return pasteboard.setData(pf::Value::Data(rtf.begin(), rtf.end()), type)
             ? HVServices::kNoError
             : HVServices::kErrGeneric;
}

HVResult CopyFormatted(pf::Pasteboard& pasteboard, HVServices::IRecordList* records,
                       const std::wstring& style) {
  if (!records) return HVServices::kErrNullParameter;
  // Both renderings are finished before the pasteboard is declared anew, so a style or engine
  // failure cannot clear what the user had copied.
  std::ostringstream rtf, text;
  if (HVResult rc = ReferenceExport::SaveRecordList(records, ReferenceExport::kRtf, style, rtf))
    return rc;
  // ReferenceExport has no constant for this format, but its SaveRecordList accepts the whole
  // print range from RTF to tagged text.
  if (HVResult rc = ReferenceExport::SaveRecordList(records, PrintStream::kUtf8Text, style, text))
    return rc;
  const std::string plain = text.str();
  const std::string formatted = rtf.str();
  // No owner is needed, since both types receive their data straight away and nothing is left
  // promised.
  pasteboard.declareTypes({pf::Pasteboard::kRtfType, pf::Pasteboard::kStringType}, nullptr);
  return pasteboard.setData(pf::Value::Data(formatted.begin(), formatted.end()),
                            pf::Pasteboard::kRtfType) &&
                 pasteboard.setString(plain, pf::Pasteboard::kStringType)
             ? HVServices::kNoError
             : HVServices::kErrGeneric;
}

// Checks the serialized form alone, the one InsertRecords reads; record IDs or plain text by
// themselves cannot be pasted as references.
bool CanPaste(pf::Pasteboard& pasteboard) {
  return pasteboard.hasType(kSerializedType);
}

// Works from the serialized bytes on the pasteboard and not from a record list, so the text
// matches what was copied even if the selection has changed since.
HVResult ProvideText(pf::Pasteboard& pasteboard) {
  std::optional<pf::Value::Data> data = pasteboard.dataForType(kSerializedType);
  if (!data) return HVServices::kErrNoProperty;
  auto scrap = DatabaseScrapRef();
  if (!scrap) return HVServices::kErrNotImplemented;
  IDatabaseScrapSinkImp sink(*data);
  Ovalith::CBasePtr<HVServices::IWideString> text;
  if (HVResult rc = scrap->RecordsText(&sink, text.Out())) return rc;
  // A null string from the scrap is set as empty text and counts as success.
  return pasteboard.setString(pf::wideToUtf8Replacing(text ? text->c_str() : L""),
                              pf::Pasteboard::kStringType)
             ? HVServices::kNoError
             : HVServices::kErrGeneric;
}

HVResult InsertRecords(pf::Pasteboard& pasteboard, HVServices::IDatabase* database,
                       HVServices::IProgress* progress,
                       Ovalith::CBasePtr<HVServices::IRecordList>& inserted) {
  // Reset first, so a caller never sees a list left from an earlier call when this one returns
  // early.
  inserted = nullptr;
  std::optional<pf::Value::Data> data = pasteboard.dataForType(kSerializedType);
  if (!data) return HVServices::kErrNoProperty;
  auto scrap = DatabaseScrapRef();
  if (!scrap) return HVServices::kErrNotImplemented;
  IDatabaseScrapSinkImp sink(*data);
  return scrap->InsertRecords(&sink, database, progress, inserted.Out());
}

// The source library is looked up from the first record and used for the entire list, so the
// records should all come from one library. PostCopyRecords works on the list that CopyRecords
// fills and therefore has to follow it.
HVResult InsertRecordsFromList(HVServices::IRecordList* source, HVServices::IDatabase* destination,
                               HVServices::IProgress* progress,
                               Ovalith::CBasePtr<HVServices::IRecordList>& inserted) {
  inserted = nullptr;
  // The empty list is refused here because record 0 is read below to find the source library.
  if (!source || source->GetCount() == 0 || !destination) return HVServices::kErrNullParameter;
  Refloom::IDatabaseExtension* extension = GetDatabaseExtension();
  if (!extension) return HVServices::kErrNotImplemented;
  Ovalith::CBasePtr<HVServices::IString> first;
  if (HVResult rc = source->GetRecordKey(0, first.Out())) return rc;
  Ovalith::CBasePtr<HVServices::IDatabase> from;
  if (HVResult rc = source->GetRecordDatabase(first->c_str(), from.Out())) return rc;
  if (HVResult rc =
          extension->CopyRecords(from.get(), source, destination, inserted.Out(), progress))
    return rc;
  // The copies get files of their own in the destination.
  if (HVResult rc = extension->PostCopyRecords(destination, inserted.get(), 1)) return rc;
  return HVServices::kNoError;
}

HVResult RecordsPlainText(HVServices::IRecordList* records, std::wstring& text) {
  text.clear();
  Refloom::IRecordListExtension* lists = GetRecordListExtension();
  if (!lists) return HVServices::kErrNotImplemented;
  Ovalith::CBasePtr<HVServices::IWideString> made;
  if (HVResult rc = lists->TextOfRecords(records, made.Out(), nullptr)) return rc;
  // A null result leaves the text empty and still answers kNoError.
  if (made) text = made->c_str();
  return HVServices::kNoError;
}

HVResult RecordsRtf(HVServices::IRecordList* records, const std::wstring& font, double pointSize,
                    std::string& rtf) {
  rtf.clear();
  std::wstring text;
  if (HVResult rc = RecordsPlainText(records, text)) return rc;
  // The whole text goes in as a single paragraph with no output style applied; only the font and
  // size shape it.
  FormattedParagraph paragraph;
  paragraph.text = CStyledString(text.c_str());
  std::ostringstream out;
  BibliographyWriter(BibliographyWriter::Format::kRtf, font, static_cast<int>(pointSize))
      .Write({paragraph}, out);
  rtf = AddRtfStylesheet(out.str(), pointSize);
  return HVServices::kNoError;
}

std::string AddRtfStylesheet(std::string rtf, double pointSize) {
  // An existing style sheet is kept, which also makes a second call on the same RTF harmless.
  if (rtf.find("{\\stylesheet") != std::string::npos) return rtf;
  const std::size_t colours = rtf.find("{\\colortbl");
  if (colours == std::string::npos) return rtf;
  // RTF counts font sizes in half points, hence the doubling: 12 points gives \fs24 and 12.5 gives
  // \fs25.
  const std::string sheet = "{\\stylesheet{\\f0\\fs" +
                            std::to_string(static_cast<long>(pointSize * 2)) +
                            "\\snext0 Normal;}}\r";
  rtf.insert(colours, sheet);
  return rtf;
}

}  // namespace ReferencePasteboard
