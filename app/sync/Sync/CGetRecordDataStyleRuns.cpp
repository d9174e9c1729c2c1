// The style-run document: the character styles of a reference's fields, which travel
// beside the plain texts.
#include <string>
#include <vector>

#include "HVServices/IFormatServiceCallback.h"
#include "HVServices/ResultCodes.h"
#include "Ovalith/CBasePtr.h"
#include "Refloom/IParsedRecord.h"
#include "app/core/Common/CXmlWriter.h"
#include "app/core/Records/CLoadStyledString.h"
#include "app/core/Services/FailOnError.h"
#include "app/sync/Sync/CGetRecordData.h"
#include "app/sync/Sync/CStyleRunDocument.h"
#include "app/sync/Sync/SyncRecordFields.h"
#include "foundation/Common/CStyledString.h"
#include "pf/TextConversion.h"

namespace {

// A stretch of a text, counted in wide characters from its start; flags and size of 0 mean plain.
struct StyledPiece {
  std::size_t from = 0;
  std::size_t count = 0;
  std::uint16_t flags = 0;
  std::uint16_t size = 0;
};

// Lays a text out in pieces by its runs: plain text before, between and after them.
// False when a run does not fit the text or goes back over an earlier one; the caller
// then keeps the whole text plain.
bool layOut(const std::wstring& text, const std::vector<CStyleRunDocument::Run>& runs,
            std::vector<StyledPiece>& pieces) {
  // For a text of 10 characters and one run with start 3 and length 4, the pieces are 0 to 3
  // plain, 3 to 7 styled and 7 to 10 plain.
  pieces.clear();
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t position = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const CStyleRunDocument::Run& run = runs[i];
    // Start and length are each checked against the text before they are added, so the sum stays
    // small. Runs must come in ascending order; one may begin exactly where the last ended. After
    // a false return the pieces may be half filled and must not be used.
    if (run.start < 0 || run.length < 0 || run.start > length || run.length > length ||
        run.start + run.length > length || run.start < position) {
      return false;
    }
    if (run.start > position)
      pieces.push_back({static_cast<std::size_t>(position),
                        static_cast<std::size_t>(run.start - position), 0, 0});
    // An empty run adds no piece, though the position still moves up to its start.
    if (run.length > 0)
      pieces.push_back({static_cast<std::size_t>(run.start), static_cast<std::size_t>(run.length),
                        run.flags, run.size});
    // When the first run covers everything, the loop stops, so a later overlapping run cannot make
    // the layout fail and cost the field its style.
    position = run.start + run.length;
    // A first run over the whole text is the whole field.
    if (i == 0 && run.start == 0 && run.length == length) break;
  }
  // Without any runs this makes the whole text one plain piece; an empty text gets none.
  if (position < length)
    pieces.push_back(
        {static_cast<std::size_t>(position), static_cast<std::size_t>(length - position), 0, 0});
  return true;
}

HVServices::IFormatServiceCallback::TextAttributes attributesOf(const StyledPiece& piece) {
  HVServices::IFormatServiceCallback::TextAttributes attributes{};
  attributes.style = piece.flags;
  attributes.size = piece.size;
  return attributes;
}

}  // namespace

namespace {

// Writes one field's styled runs as a "field" element; false (nothing written) when the
// text has no styled run. Opens the document's "fields" element before the first field.
bool writeStyledField(Common::CXmlWriter& writer, const std::wstring& name,
                      const CStyledString& value, bool& anyField) {
  if (value.text.empty()) return false;
  struct Written {
    long start;
    long length;
    std::uint16_t flags;
  };
  // Collected before anything is written, because an element once opened could not be taken back
  // for a text that turns out to be plain.
  std::vector<Written> runs;
  long position = 0;
  for (int i = 0; i < value.runs.GetSize(); ++i) {
    const CStyleRunElement& run = value.runs[i];
    // A run stores only its length, so its start is the sum of the lengths before it and plain
    // runs must be counted too: 5 plain characters followed by 3 bold ones give start 5, length 3.
    // A run that differs only in size is not written.
    if (run.face != 0) runs.push_back({position, run.length, run.face});
    position += run.length;
  }
  if (runs.empty()) return false;
  // Opened once for the whole document and left open here, so that further fields can follow
  // inside it.
  if (!anyField) writer.OpenElement(L"fields");
  anyField = true;
  writer.OpenElement(L"field");
  writer.AddAttribute(L"id", name.c_str());
  writer.OpenElement(L"runs");
  for (const Written& run : runs) {
    writer.OpenElement(L"run");
    writer.AddAttribute(L"start", run.start);
    writer.AddAttribute(L"length", run.length);
    if (run.flags & kStyleBold) writer.AddAttribute(L"bold", L"1");
    if (run.flags & kStyleItalic) writer.AddAttribute(L"italic", L"1");
    if (run.flags & kStyleUnderline) writer.AddAttribute(L"underline", L"1");
    if (run.flags & kStyleSmallCaps) writer.AddAttribute(L"smallcaps", L"1");
    // One position only: a run marked both ways is written as superscript.
    if (run.flags & kStyleSuperscript)
      writer.AddAttribute(L"position", L"super");
    else if (run.flags & kStyleSubscript)
      writer.AddAttribute(L"position", L"sub");
    writer.CloseElement();
  }
  writer.CloseElement();
  writer.CloseElement();
  return true;
}

// Closes the "fields" element that writeStyledField left open, so it may be called only after at
// least one field was written.
std::wstring closedDocument(Common::CXmlWriter& writer) {
  writer.CloseElement();
  std::string output;
  writer.GetOutput(output);
  return pf::utf8ToWideReplacing(output);
}

}  // namespace

bool CGetRecordData::SetParseStyleRun(Refloom::IParsedRecord* record, std::wstring& document) {
  if (!record) HVServices::FailOnError(HVServices::kErrNullParameter);
  Common::CXmlWriter writer(true);
  bool anyField = false;
  for (const SyncRecordFields::NamedField& entry : SyncRecordFields::StyleRunNames()) {
    // Each field gets a collector of its own, so the runs of one field cannot mix with those of
    // the next.
    Ovalith::CBasePtr<CLoadStyledString> collector(CLoadStyledString::CreateInstance());
    HVServices::FailOnError(record->GetField(entry.field, collector.get()));
    (void)writeStyledField(writer, pf::utf8ToWideReplacing(entry.name), collector->Value(),
                           anyField);
  }
  // Returning before the assignment leaves the caller's document as it was.
  if (!anyField) return false;
  document = closedDocument(writer);
  return true;
}

bool CGetRecordData::SetParseStyleRun(const std::wstring& fieldName, const CStyledString& styled,
                                      std::wstring& document) {
  Common::CXmlWriter writer(true);
  bool anyField = false;
  if (!writeStyledField(writer, fieldName, styled, anyField)) return false;
  document = closedDocument(writer);
  return true;
}

void CGetRecordData::GetParseStyleRun(HVServices::FieldID field, const CStyleRunDocument* document,
                                      Refloom::IParsedRecord* record, const std::wstring& plain) {
  std::vector<StyledPiece> pieces;
  // The order of the tests matters: the document is used only once it is known to exist. A field
  // without runs still passes layOut and is written below as a single plain piece.
  if (!document || plain.empty() ||
      !layOut(plain, document->RunsOf(SyncRecordFields::StyleRunNameOf(field)), pieces)) {
    SetPlainField(record, field, plain);
    return;
  }
  // The pieces go in between BeginField and EndField, in text order and without gaps, so together
  // they give back the plain text exactly.
  HVServices::FailOnError(record->BeginField(field));
  for (const StyledPiece& piece : pieces) {
    const std::wstring text = plain.substr(piece.from, piece.count);
    HVServices::FailOnError(record->AddFieldText(field, text.c_str(), attributesOf(piece)));
  }
  HVServices::FailOnError(record->EndField(field));
}

void CGetRecordData::GetParseStyleRun(const std::wstring& fieldName, CStyledString& styled,
                                      const std::wstring& document, const std::wstring& plain) {
  if (plain.empty()) return;
  CStyleRunDocument parsed;
  std::vector<StyledPiece> pieces;
  // Parsing has to succeed before RunsOf is asked, which the left-to-right evaluation ensures.
  if (document.empty() || !parsed.Parse(pf::wideToUtf8Replacing(document)) ||
      !layOut(plain, parsed.RunsOf(fieldName), pieces)) {
    // Replaces whatever a failed layOut left behind with one plain piece over the whole text.
    pieces = {{0, plain.size(), 0, 0}};
  }
  for (const StyledPiece& piece : pieces) {
    CStyleRunElement run;
    run.length = static_cast<std::int32_t>(piece.count);
    run.face = piece.flags;
    run.size = piece.size;
    // Text already in the styled string stays, and the pieces are added after it.
    styled.AddStyledText(plain.c_str() + piece.from, static_cast<int>(piece.count), run);
  }
}
