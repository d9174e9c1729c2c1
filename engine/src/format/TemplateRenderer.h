#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/src/format/CompiledStyle.h"
#include "engine/src/format/FormatRecord.h"
#include "engine/src/format/NameListFormatter.h"
#include "formats/stylefile/BibStyleRec.h"
#include "foundation/Common/CStyledString.h"

namespace OZ::Store {
struct WordLists;
}

namespace OZ::Format {

// What one rendering of a template needs beyond the record: the part of the style it
// belongs to and what the bibliography, the citation or the note decided for the entry.
struct EntryContext {
  const FormatRecord* record = nullptr;
  // The name formats and title capitalization of the part (bibliography, citation, note).
  const Ovalith::AuthFmt* authorFormat = nullptr;
  const Ovalith::AuthFmt* editorFormat = nullptr;
  int titleCapitalization = 0;
  const Ovalith::FieldSubstitutions* substitutions = nullptr;
  bool twoDigitYear = false;

  std::int64_t number = 0;    // the Bibliography Number field
  std::wstring numberLetter;  // after the number: a grouped reference's letter in citations
  std::wstring citedPages;    // the Cited Pages field
  std::wstring yearLetter;    // after the year, when the entry needs telling apart
  CStyledString citation;     // the Citation field
  NameListFormatter::Options authorOptions;
  // Repeated authors: the author list replaced by a text, or left out.
  std::optional<CStyledString> authorReplacement;
  bool omitAuthor = false;
  // The citation leaves its year out.
  bool omitYear = false;
  // Repeated source: the secondary title replaced by a text.
  std::optional<CStyledString> sourceReplacement;
  // Ambiguity: the title, in the form given, after the author list (0: none).
  int titleAfterAuthor = 0;
  // Short forms: an empty Short Title field shows the title instead.
  bool shortTitleFallback = false;
};

// Evaluates a template (a list of GroupRec items) for one reference. See
// docs/formatter/templates.md for the rules: an item prints its prefix, value and suffix
// when its field has a value; literal items print unless linked to an item that printed
// nothing; "^" chooses singular or plural; a period is not doubled.
class TemplateRenderer {
 public:
  explicit TemplateRenderer(const CompiledStyle& style);
  ~TemplateRenderer();

  CStyledString Render(const Ovalith::GroupList& items, const EntryContext& context) const;
  // The items written on after a text: their punctuation meets that text's end, and a
  // space they start with is kept.
  CStyledString RenderAfter(CStyledString before, const Ovalith::GroupList& items,
                            const EntryContext& context) const;
  // The value of a field for the entry; none when it is empty.
  std::optional<CStyledString> Value(std::int32_t fieldId, const EntryContext& context) const;
  // The author list as the entry shows it (empty for none).
  CStyledString Authors(const EntryContext& context) const;
  // Whether the field holds more than one of what it holds (names, pages).
  bool IsPlural(std::int32_t fieldId, const EntryContext& context) const;

  // "X^Y" marks: the singular or plural form of each choice in the text.
  // X^Y in a prefix or suffix: X for one, Y for more. A "^" in backquoted text (`quotes`,
  // the item's hidden backquote positions) is text.
  static CStyledString ChooseNumber(const CStyledString& text,
                                    const std::vector<std::uint16_t>& quotes, bool plural);

 private:
  // The template with the style's substitutions for the record made; the template itself
  // when none applies, else `made`.
  const Ovalith::GroupList& Substituted(const Ovalith::GroupList& items,
                                        const EntryContext& context,
                                        Ovalith::GroupList& made) const;
  bool IsPeriodical(const FormatRecord& record) const;
  // The work has no author and the style puts its title in the author's place.
  bool TitleLeads(const EntryContext& context) const;
  // The translators' field when they stand in the author's place; 0 when they do not.
  std::int32_t TranslatorsLead(const EntryContext& context) const;
  CStyledString Title(const EntryContext& context, std::int32_t field) const;

  const Ovalith::BibStyleRec& m_style;
  // The user's word lists, read when the renderer is made, as the sorter reads them.
  std::shared_ptr<const Store::WordLists> m_lists;
  // The style cites by author and year: an undated work has the year "n.d.".
  bool m_authorDate = false;
  // Dates as the medical styles write them, year first and months abbreviated.
  bool m_medicalDates = false;
};

}  // namespace OZ::Format
