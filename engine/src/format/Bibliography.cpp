/*
 * Sorts a job's references into sections, numbers them and renders the headings and entries.
 * Grouping and the writer's categories have to be settled first, since Arrange builds the sections
 * from them, and Render then walks those sections. Much of the result lives in the session's
 * shared ReferenceState objects: grouping links members to their lead, and Arrange stores the
 * numbers that entries and citations show. A grouped member has no entry of its own but is written
 * inside its lead's.
 */
#include "engine/src/format/Bibliography.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "engine/src/format/ReferenceSorter.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using namespace Ovalith::StyleFields;

// References without authors never count as repeating each other, or two anonymous works in a row
// would lose or replace their author part.
bool SameNames(const std::vector<PersonName>& a, const std::vector<PersonName>& b) {
  return !a.empty() && a == b;
}

}  // namespace

void Bibliography::GroupCitedTogether(const std::vector<CitationRequest>& citations) {
  if (!m_session.Style().citation.groupedRefs.useGroupedRefs) return;
  // A reference cited before (alone, in a note or in another group) keeps its own number.
  std::set<const ReferenceState*> seen;
  // If A is cited alone and then A, B and C together, A has been seen already, so B becomes the
  // lead and C its member with index 1.
  for (const CitationRequest& group : citations) {
    std::vector<ReferenceState*> fresh;
    for (const CiteRequest& cite : group.cites) {
      ReferenceState* r = m_session.Find(cite.key);
      // A reference is marked as seen even when the citation is a footnote or the reference stays
      // out of the bibliography, so a later citation cannot group it.
      if (!r || !seen.insert(r).second) continue;
      if (!group.footnote && r->inBibliography) fresh.push_back(r);
    }
    // The lead's own groupLead stays null, which is how Arrange tells it from its members. A
    // single fresh reference forms no group.
    for (std::size_t i = 1; i < fresh.size(); ++i) {
      fresh[i]->groupLead = fresh.front();
      fresh[i]->groupIndex = static_cast<int>(i);
      fresh.front()->groupMembers.push_back(fresh[i]);
    }
  }
}

void Bibliography::UseCategories(const std::vector<BibliographyCategory>& categories) {
  // Set even for an empty list, so the style's categories are then left out too. Sections point
  // into m_own, so after a call here Arrange must run again before Render.
  m_useOwn = true;
  m_own.clear();
  for (const BibliographyCategory& c : categories) {
    OwnCategory own;
    own.group.heading = c.heading;
    own.group.headingAlignment = c.alignment;
    for (const std::string& key : c.keys)
      if (const ReferenceState* r = m_session.Find(key)) own.members.push_back(r);
    m_own.push_back(std::move(own));
  }
}

void Bibliography::Arrange(std::int64_t start, bool keepOrder) {
  const Ovalith::BibFmtRec& bib = m_session.Style().bibliography;
  std::vector<ReferenceState*> all;
  // A grouped reference goes where the first of its group goes.
  for (ReferenceState* r : m_session.InOrder())
    if (r->inBibliography && !r->groupLead) all.push_back(r);
  // Order of first citation unless the style sorts by keys.
  const bool byKeys = !keepOrder && bib.sort.sortMode != 2;
  // In sort mode 2, or when the caller keeps the order, the sorter is built but not used.
  ReferenceSorter sorter(m_session.Style(), bib.sort);

  m_sections.clear();
  // The writer's categories apply even when the order is kept, while the style's do not. Sections
  // hold pointers to the headings, so m_own and the style must not change while the sections are
  // in use.
  if (m_useOwn) {
    for (std::size_t i = 0; i < m_own.size(); ++i)
      m_sections.push_back({&m_own[i].group, {}, static_cast<std::int32_t>(i)});
  } else if (!keepOrder) {
    for (const Ovalith::ReferenceGroup& category : bib.categories)
      m_sections.push_back({&category, {}});
  }
  Section rest;
  for (ReferenceState* r : all) {
    bool placed = false;
    for (Section& s : m_sections) {
      // A reference in two of the writer's categories goes under the first.
      if (s.own >= 0) {
        const std::vector<const ReferenceState*>& members =
            m_own[static_cast<std::size_t>(s.own)].members;
        if (std::find(members.begin(), members.end(), r) == members.end()) continue;
        s.references.push_back(r);
        placed = true;
        break;
      }
      // Only style categories get this far, and the section without a category is not in the list
      // yet, so the category pointer is not null here.
      const std::vector<std::int32_t>& types = s.category->refTypes;
      if (std::find(types.begin(), types.end(), r->record->LocalType()) != types.end()) {
        s.references.push_back(r);
        placed = true;
        break;
      }
    }
    if (!placed) rest.references.push_back(r);
  }
  // References that fit no category come last, in a section without a heading.
  m_sections.push_back(std::move(rest));

  m_ordered.clear();
  // Numbers run on across sections, and sorting works only within one. With start 1, a first
  // section holding A with member B and a second holding C, A and B both get 1 and C gets 2.
  std::int64_t number = start;
  for (Section& s : m_sections) {
    if (byKeys) sorter.Sort(s.references);
    for (ReferenceState* r : s.references) {
      r->number = number++;
      m_ordered.push_back(r);
      for (ReferenceState* member : r->groupMembers) {
        member->number = r->number;
        m_ordered.push_back(member);
      }
    }
  }
}

// The context points into the style and the record and copies neither, so it must not outlive the
// session's data.
EntryContext Bibliography::Context(const ReferenceState& reference) const {
  const Ovalith::BibFmtRec& bib = m_session.Style().bibliography;
  EntryContext context;
  context.record = reference.record;
  context.authorFormat = &bib.authorFormat;
  context.editorFormat = &bib.editorFormat;
  context.titleCapitalization = bib.titleCapitalization;
  context.substitutions = &bib.fieldSubstitutions;
  context.number = reference.number;
  context.yearLetter = reference.yearLetter;
  return context;
}

CStyledString Bibliography::RenderEntry(const ReferenceState& reference,
                                        const ReferenceState* previous) const {
  return Entry(reference, previous);
}

CStyledString Bibliography::Body(const ReferenceState& reference,
                                 const ReferenceState* previous) const {
  const Ovalith::BibStyleRec& style = m_session.Style();
  const Ovalith::BibFmtRec& bib = style.bibliography;
  EntryContext context = Context(reference);
  // For an author list equal to the previous entry's, setting 1 drops the authors and setting 2
  // puts the style's text in their place; any other value writes them out again.
  if (previous && SameNames(previous->record->Names(kAuthor), reference.record->Names(kAuthor))) {
    switch (bib.authorFormat.repeatedAuthorFormat) {
      case 1:
        context.omitAuthor = true;
        break;
      case 2:
        context.authorReplacement = bib.authorFormat.repeatedAuthorText;
        break;
      default:
        break;
    }
  }
  // The Citation field shows the reference as the style cites it, in the styles that show it.
  if (const Ovalith::GroupList* cite =
          m_session.Compiled().EntriesShowCitation()
              ? CompiledStyle::TemplateFor(style.citation.templates, reference.record->LocalType())
              : nullptr)
    context.citation = m_session.Renderer().Render(*cite, m_session.CitationContext(reference));

  CStyledString text;
  // The letter sets the members of a group apart under their common number; it stands before the
  // templated text, between the style's two letter texts.
  const std::wstring letter = m_session.GroupLetter(reference);
  if (!letter.empty()) {
    const Ovalith::GroupedRefsRec& grouped = style.citation.groupedRefs;
    text = grouped.letterPrefix + letter.c_str() + grouped.letterSuffix;
  }
  // A type for which no template is found adds nothing, so the letter alone may remain.
  if (const Ovalith::GroupList* items =
          CompiledStyle::TemplateFor(bib.templates, reference.record->LocalType()))
    text += m_session.Renderer().Render(*items, context);
  return text;
}

CStyledString Bibliography::Entry(const ReferenceState& reference,
                                  const ReferenceState* previous) const {
  const Ovalith::BibFmtRec& bib = m_session.Style().bibliography;
  const EntryContext context = Context(reference);
  const TemplateRenderer& renderer = m_session.Renderer();
  CStyledString text = renderer.Render(bib.startWith, context);
  text += Body(reference, previous);
  // The references cited together follow the first under its number.
  const CStyledString& separator = m_session.Style().citation.groupedRefs.groupSeparator;
  // Only the separator's first character decides. With "; " as separator, "Smith 2001." and "Jones
  // 2002." join to "Smith 2001; Jones 2002.".
  const bool separatorPunctuates =
      !separator.IsEmpty() &&
      std::wstring_view(L".,;:").find(separator.text.front()) != std::wstring_view::npos;
  // Each member is compared with the one written just before it, so repeated authors are also
  // handled inside a group.
  const ReferenceState* before = &reference;
  for (const ReferenceState* member : reference.groupMembers) {
    // Spaces go first, or the check for a closing full stop would see a space instead.
    while (!text.IsEmpty() && text.text.back() == L' ')
      text = text.Left(text.GetLength() - 1);
    // A separator that punctuates takes the place of the full stop ending the entry before.
    if (separatorPunctuates && !text.IsEmpty() && text.text.back() == L'.')
      text = text.Left(text.GetLength() - 1);
    text = text + separator + Body(*member, before);
    before = member;
  }
  // The closing text uses the lead's context, as the opening text did, so the whole group is
  // framed once.
  text = renderer.RenderAfter(std::move(text), bib.endWith, context);
  // Punctuation ends an entry, never a space an item left.
  while (!text.IsEmpty() && text.text.back() == L' ')
    text = text.Left(text.GetLength() - 1);
  // A first-line indent is a tab before the entry.
  if (bib.layout.indent == 2) text = CStyledString(L"\t") + text;
  return text;
}

std::vector<FormattedItem> Bibliography::Render() const {
  std::vector<FormattedItem> items;
  items.reserve(m_ordered.size() + m_sections.size());
  const Ovalith::BibFmtRec& bib = m_session.Style().bibliography;
  // Indents 1 and 3 are passed on as a flag for whoever lays out the text; indent 2 is already in
  // the entry as a tab.
  const bool hanging = bib.layout.indent == 1 || bib.layout.indent == 3;
  for (const Section& s : m_sections) {
    // A category without references shows no heading either.
    if (s.references.empty()) continue;
    if (s.category && !s.category->heading.IsEmpty()) {
      FormattedItem heading;
      heading.kind = FormattedItem::Kind::kHeading;
      heading.text = s.category->heading;
      // Line breaks at the end of a heading are cut, since the heading is an item of its own.
      while (!heading.text.IsEmpty() &&
             (heading.text.text.back() == L'\r' || heading.text.text.back() == L'\n'))
        heading.text = heading.text.Left(heading.text.GetLength() - 1);
      heading.alignment = s.category->headingAlignment;
      heading.category = s.own;
      items.push_back(std::move(heading));
    }
    // Starts afresh in each section, so the first entry under a heading always shows its authors
    // in full.
    const ReferenceState* previous = nullptr;
    for (const ReferenceState* r : s.references) {
      FormattedItem entry;
      entry.kind = FormattedItem::Kind::kBibliographyEntry;
      entry.text = Entry(*r, previous);
      entry.hangingIndent = hanging;
      entry.category = s.own;
      entry.number = r->number;
      items.push_back(std::move(entry));
      previous = r;
    }
  }
  return items;
}

}  // namespace OZ::Format
