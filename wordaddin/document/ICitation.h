#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ovalith/CBasePtr.h"
#include "Ovalith/IBase.h"
#include "formats/wt/Citation.h"
#include "foundation/Common/CStyledString.h"
#include "mfc/CString.h"
#include "pf/word/Field.h"
#include "pf/word/Range.h"

namespace WT {

// A citation field of a document: an ADDIN field whose code holds the XML of its citation
// group and whose result shows the formatted citation. After Delete or Unlink it holds no
// field; calls that need one raise E_POINTER (GetField answers null).
class ICitation : public Ovalith::IBase {
 public:
  // Rewrites the result with text and/or stores the citations, then keeps the result out
  // of proofing.
  virtual void Update(bool updateText, const CStyledString& text, bool storeData,
                      const std::vector<Citation>& citations) = 0;
  // The citation XML as UTF-8; empty when there is none or it cannot be read.
  virtual std::string GetXML() = 0;
  // Appends the field's citations (one warning citation when its data cannot be read).
  virtual bool GetData(std::vector<Citation>& citations) = 0;
  // The next citation field of the same walk, or null.
  virtual Ovalith::CBasePtr<ICitation> Next() = 0;
  virtual void Delete() = 0;
  virtual void Select() = 0;
  // Replaces the field by text, or by its result when text is null.
  virtual void Unlink(const CString* text) = 0;
  // The citation's range: the hyperlink around it when it sits in one, else the field
  // with its marks.
  virtual pf::word::RangePtr GetRange() = 0;
  virtual std::int32_t GetStart() = 0;
  virtual std::int32_t GetEnd() = 0;
  virtual pf::word::FieldPtr GetField() = 0;
  virtual void ClearHyperlinks() = 0;
  // Appends one nested data field holding the bytes.
  virtual void StoreSubfield(const char* bytes, std::size_t length) = 0;
  // Writes the code: inline up to 2048 bytes of XML, else in nested data fields.
  virtual void SetFieldData(std::string_view xml) = 0;
  virtual std::string GetAddinFieldData() = 0;
  virtual std::string GetInlineFieldData() = 0;
};

}  // namespace WT
