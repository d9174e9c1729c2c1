#pragma once

#include <cstdint>

#include "formats/stylefile/BibStyleRec.h"

// Members a style reader derives from members read just before them. Writers put every
// derived member after its sources, so a file that carries the member overrides the
// derived value and one that lacks it keeps it.
namespace Ovalith {

// The default item of a substitution: the field, linked, prefix ", ".
GroupRec MakeDefaultSubstitutionGroup(std::int32_t fieldId);
// One item: the first item of the list with the source field retyped to the target, in a
// plain style; the default item of the target when the list has none.
GroupList SubstituteField(const GroupList& items, std::int32_t sourceField,
                          std::int32_t targetField);
// The four substitutions (all switched off) that a template map implies. (Spelled so.)
FieldSubstitutions MakeDefaultFieldSubstiutions(const TemplateMap& templates);

// After the citation templates: the generic Author (Year) template from the generic one.
void DeriveAuthorYearTemplate(CitFmtRec& citation);
// After the citation author format: the Author (Year) texts before the last author.
void DeriveAuthorYearSeparators(CitFmtRec& citation);
// After the footnote author (editor) format: the short form's author (editor) format.
void DeriveShortFormAuthorFormat(FootFmtRec& footnote);
void DeriveShortFormEditorFormat(FootFmtRec& footnote);
// After the repeated citations: the short form's separators and repeated-author settings.
void DeriveShortFormSeparators(FootFmtRec& footnote);
// After the footnote record, when the repeated-citation template is empty.
void DeriveRepeatedCitationTemplate(BibStyleRec& style);

// The text around a page item of a repeated-citation template: ", " and a no-break space,
// then an opening parenthesis or bracket when the item had them, then the rest of the old
// prefix from its first letter or digit; the suffix closes what the prefix opened.
void FixSeparatingPunctuation(GroupRec& item);

}  // namespace Ovalith
