#pragma once

#include <string>

#include "Ovalith/CBaseObject.h"
#include "pf/word/Hyperlink.h"
#include "wordaddin/document/ICitation.h"
#include "wordaddin/document/IDocument.h"

// Citation fields: an ADDIN field whose code is the citation tag followed by the citation
// XML (inline, up to 2048 bytes) or by nested data fields holding the XML's bytes in their
// Data (chunks of at most 31744 bytes). The tags and the thresholds are the add-in's
// storage format in documents.
namespace WT {

inline constexpr std::size_t kInlineCitationLimit = 2048;
inline constexpr std::size_t kCitationChunkSize = 31744;  // 0x7C00

// The code text the word processor gives a new, empty ADDIN field, learned once per process
// from the active document (which is left as it was).
const std::u16string& GetAddinTag();
// The add-in tag followed by "OZ.CITE " and by "OZ.CITE.DATA ".
const std::u16string& GetOZCitationTag();
const std::u16string& GetCitationSubfieldTag();

// Makes the range's characters text by replacing only what differs between them (the
// characters before and after the change keep their place and formatting). False, with
// nothing changed, when the range holds fields.
bool ReplaceChangedText(const pf::word::RangePtr& range, const std::u16string& text);
// The field's result, emptied.
pf::word::RangePtr GetEmptyResult(const pf::word::FieldPtr& field);
// Keeps the result out of proofing (word processors newer than version 10).
void DisableProofing(const pf::word::FieldPtr& field);

class WTFormattedCitation : public ICitation {
 public:
  WTFormattedCitation(pf::word::FieldPtr field, IDocument* document,
                      CitationFieldPredicate predicate);

  void Update(bool updateText, const CStyledString& text, bool storeData,
              const std::vector<Citation>& citations) override;
  std::string GetXML() override;
  bool GetData(std::vector<Citation>& citations) override;
  Ovalith::CBasePtr<ICitation> Next() override;
  void Delete() override;
  void Select() override;
  void Unlink(const CString* text) override;
  pf::word::RangePtr GetRange() override;
  std::int32_t GetStart() override;
  std::int32_t GetEnd() override;
  pf::word::FieldPtr GetField() override { return m_field; }
  void ClearHyperlinks() override;
  void StoreSubfield(const char* bytes, std::size_t length) override;
  void SetFieldData(std::string_view xml) override;
  std::string GetAddinFieldData() override;
  std::string GetInlineFieldData() override;

  // True when the citation lies inside a hyperlink, which is handed out.
  bool GetEnclosingHyperlink(std::shared_ptr<pf::word::Hyperlink>& hyperlink);

  // A new object with one reference for the caller.
  static Ovalith::CBasePtr<ICitation> Make(pf::word::FieldPtr field, IDocument* document,
                                           CitationFieldPredicate predicate);

 protected:
  ~WTFormattedCitation() override = default;

 private:
  const pf::word::FieldPtr& Field() const;

  pf::word::FieldPtr m_field;
  IDocument* m_document;
  CitationFieldPredicate m_predicate;
};

}  // namespace WT
