#pragma once

#include <cstdint>
#include <string>

#include "HVServices/Types.h"
#include "Ovalith/CBasePtr.h"
#include "pf/ui/Pasteboard.h"

namespace HVServices {
class IDatabase;
class IProgress;
class IRecordList;
}  // namespace HVServices

namespace pf {
class Object;
}

// References on a pasteboard. The records travel in the engine's own forms,
// which the scrap writes and reads: "Refloom.RecordListSerializedData" (the
// records with their files) and "Refloom.RecordIDs" (which records they are);
// plain text is promised for a small copy and made when a reader asks. The
// reference list calls these for Copy, Cut, Paste, drags and drops.
namespace ReferencePasteboard {

inline const std::string kSerializedType = "Refloom.RecordListSerializedData";
inline const std::string kRecordIdsType = "Refloom.RecordIDs";
// A copy of more records than this carries no plain text.
inline constexpr std::int64_t kPlainTextLimit = 250;

// Copy: clears the pasteboard and declares the two record forms, owned by
// `owner`, with their data; at most kPlainTextLimit records also promise the
// plain-string type (owner provides it through ProvideText). Answers the
// engine's code; `promisedText` tells whether text was promised.
// Points the clipboard questions of deleting (which records does it still hold?) at the
// general pasteboard; done at start-up and by every copy.
void InstallClipboardReader();
HVServices::HVResult CopyRecords(pf::Pasteboard& pasteboard, HVServices::IRecordList* records,
                                 pf::Object* owner, HVServices::IProgress* progress,
                                 bool& promisedText);

// The start of a drag of `count` references: declares the process's cached
// record-list type (the library controller's drag writes its token) and, with
// the Option key, RTF of the references in the output style; without it, plain
// text for at most kPlainTextLimit references. All promised by `owner`.
void DeclareDragTypes(pf::Pasteboard& pasteboard, pf::Object* owner, bool withOption,
                      std::int64_t count);
// Provides a promised type of a drag from the dragged records: plain text, or
// RTF (formatted in the output style `style` after an Option drag, the
// records' plain text in the display font otherwise). Answers the engine's
// code; other types get nothing and answer 23008.
HVServices::HVResult ProvideDragData(pf::Pasteboard& pasteboard, const std::string& type,
                                     HVServices::IRecordList* records, bool withOption,
                                     const std::wstring& style, const std::wstring& font,
                                     double pointSize);

// Copy Formatted: the records formatted in the output style `style` (empty for the current
// one) replace what the pasteboard held, as RTF and as plain text. On a failure the
// pasteboard is left as it was. Answers the engine's code.
HVServices::HVResult CopyFormatted(pf::Pasteboard& pasteboard, HVServices::IRecordList* records,
                                   const std::wstring& style);

// Whether the pasteboard holds references to paste.
bool CanPaste(pf::Pasteboard& pasteboard);

// Sets the promised plain text from the pasteboard's serialized records: their
// temporary citations. Answers the engine's code.
HVServices::HVResult ProvideText(pf::Pasteboard& pasteboard);

// Paste: inserts the pasteboard's serialized records, with copies of their
// files, into a library; `inserted` gets the new records. A pasteboard without
// them answers 23008 and inserts nothing.
HVServices::HVResult InsertRecords(pf::Pasteboard& pasteboard, HVServices::IDatabase* database,
                                   HVServices::IProgress* progress,
                                   Ovalith::CBasePtr<HVServices::IRecordList>& inserted);

// Copies records of another library (those of a drag) into a library, with
// copies of their files. An empty list answers 23005.
HVServices::HVResult InsertRecordsFromList(HVServices::IRecordList* source,
                                           HVServices::IDatabase* destination,
                                           HVServices::IProgress* progress,
                                           Ovalith::CBasePtr<HVServices::IRecordList>& inserted);

// The records' plain text (their temporary citations) and RTF of that text in
// a font and size.
HVServices::HVResult RecordsPlainText(HVServices::IRecordList* records, std::wstring& text);
HVServices::HVResult RecordsRtf(HVServices::IRecordList* records, const std::wstring& font,
                                double pointSize, std::string& rtf);

// RTF without a style sheet gains one before its colour table, so that word
// processors take the text's size as the Normal style: "{\stylesheet{\f0\fs<2 x
// size>\snext0 Normal;}}" and a carriage return. RTF with a style sheet, or
// without a colour table, comes back unchanged.
std::string AddRtfStylesheet(std::string rtf, double pointSize);

}  // namespace ReferencePasteboard
