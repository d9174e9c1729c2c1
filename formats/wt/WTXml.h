#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/wt/Citation.h"
#include "formats/wt/DocumentSpecs.h"
#include "formats/wt/XMLArchive.h"
#include "foundation/Common/CStyleRunElement.h"
#include "foundation/Common/CStyledString.h"

// The XML the add-in keeps in documents: citation lists (root "Refloom"), the
// layout ("OZLayout"), layout defaults, instant formatting, libraries used,
// the library key map ("Libraries"), heading styles, reference groups,
// retracted references, and figures (read only); and styled text inside them.
// LoadXML answers whether the text was well-formed to its end; it never empties
// the target, and a text of another root reads nothing.
namespace WT {

// Styled text: each plain run as its text, any other as <style face="bold
// italic" font="…" charset="n" size="n">text</style>.
void WriteStyledText(CXMLWriter& writer, const CStyledString& text);
// The element only when the text is not empty.
void WriteOptimizedElement(CXMLWriter& writer, const char* name, const CStyledString& text);
void WriteElement(CXMLWriter& writer, const char* name, const CStyledString& text);

// Reads styled text from an element and every element nested in it: "face",
// "font", "size" and "charset" attributes change the style that its text and
// its children's text get.
class XMLStyledTextReader : public IXMLPersist {
 public:
  // The longest font name a style of the reader holds.
  static constexpr int kMaxFontName = 31;

  XMLStyledTextReader(CStyledString& target, const CStyleRunElement& style);
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override;
  void OnAttribute(CXMLReader& reader, const wchar_t* name, const wchar_t* value) override;
  void OnCharData(CXMLReader& reader, const wchar_t* text, int length) override;

 private:
  CStyledString& target_;
  CStyleRunElement style_;
};

// Reads one citation element ("Cite", or "citation" in a retracted reference).
class XMLCitationReader : public IXMLPersist {
 public:
  explicit XMLCitationReader(Citation& target) : target_(target) {}
  void OnStartElem(CXMLReader& reader, const wchar_t* name) override;
  void OnAttribute(CXMLReader& reader, const wchar_t* name, const wchar_t* value) override;
  void OnEndElem(CXMLReader& reader, const wchar_t* name) override;

 private:
  Citation& target_;
  std::wstring raw_;
};

void WriteCitation(CXMLWriter& writer, const char* name, const Citation& citation);

// The citation that stands for one that could not be read.
Citation MakeWarningCite(const wchar_t* text = nullptr);

bool LoadXML(std::string_view text, std::vector<Citation>& citations);
std::string StoreXML(const std::vector<Citation>& citations);
// The same content under the root "Quillon".
bool LoadQVXML(std::string_view text, std::vector<Citation>& citations);
std::string StoreQVXML(const std::vector<Citation>& citations);

bool LoadXML(std::string_view text, LayoutSpec& layout);
// The hyperlink and category elements only while the desktop application is
// the active reference source.
std::string StoreXML(const LayoutSpec& layout);
bool LoadXML(std::string_view text, LayoutDefaultsSpec& spec);
std::string StoreXML(const LayoutDefaultsSpec& spec);
bool LoadXML(std::string_view text, InstantFormatSpec& spec);
std::string StoreXML(const InstantFormatSpec& spec);
bool LoadXML(std::string_view text, LibrariesUsedSpec& spec);
std::string StoreXML(const LibrariesUsedSpec& spec);
// The first entry of a library id wins.
bool LoadXML(std::string_view text, LibraryKeysSpec& spec);
std::string StoreXML(const LibraryKeysSpec& spec);
bool LoadXML(std::string_view text, DefaultCategoryHeadingStylesSpec& spec);
std::string StoreXML(const DefaultCategoryHeadingStylesSpec& spec);
bool LoadXML(std::string_view text, ReferenceGroupsSpec& spec);
std::string StoreXML(const ReferenceGroupsSpec& spec);
bool LoadXML(std::string_view text, RetractedReferencesSpec& spec);
std::string StoreXML(const RetractedReferencesSpec& spec);
bool LoadXML(std::string_view text, Figure& figure);

}  // namespace WT
