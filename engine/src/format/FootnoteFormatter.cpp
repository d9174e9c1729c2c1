/*
 * Renders notes by choosing a full, short or repeated form for a cited work and joining the
 * results with the style's separator. The choice rests on which works were cited before and which
 * came last, both remembered between calls, so notes must be rendered once and in document order.
 * When footnoteFormat is 1 the whole note goes to the in-text citation formatter instead, and this
 * memory is left alone.
 */
#include "engine/src/format/FootnoteFormatter.h"

#include "engine/src/format/PlainText.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using namespace Ovalith::StyleFields;
using Ovalith::GroupList;

// The short form a style without short-form templates gets: the literal text, the
// authors and the cited pages of the full form, and its title when the style keeps it.
GroupList DefaultShortForm(const GroupList& full, bool keepTitle) {
  // Kept items stay in the order of the full form: author, title, cited pages becomes author,
  // cited pages when keepTitle is false.
  GroupList out;
  for (const Ovalith::GroupRec& g : full) {
    const bool keep = g.fieldId == Ovalith::FieldIDs::kNone || g.fieldId == kAuthor ||
                      g.fieldId == Ovalith::FieldIDs::kCitedPages ||
                      (keepTitle && (g.fieldId == kTitle || g.fieldId == kShortTitle));
    if (keep) out.push_back(g);
  }
  return out;
}

GroupList WithoutTitles(GroupList items) {
  std::erase_if(items, [](const Ovalith::GroupRec& g) {
    return g.fieldId == kTitle || g.fieldId == kShortTitle;
  });
  return items;
}

}  // namespace

EntryContext FootnoteFormatter::Context(const ReferenceState& reference,
                                        const CiteRequest& cite) const {
  const Ovalith::FootFmtRec& f = m_session.Style().footnote;
  EntryContext context;
  if (f.footnoteFormat == 1) {
    context = m_session.CitationContext(reference);
  } else {
    // The formats are pointers into the session's style, so the context must not outlive it.
    context.record = reference.record;
    context.authorFormat = &f.authorFormat;
    context.editorFormat = &f.editorFormat;
    context.titleCapitalization = f.titleCapitalization;
    context.substitutions = &f.fieldSubstitutions;
    context.number = reference.number;
    context.yearLetter = reference.yearLetter;
  }
  context.citedPages = cite.pages;
  return context;
}

CStyledString FootnoteFormatter::Full(const ReferenceState& reference, const CiteRequest& cite,
                                      const EntryContext& base) const {
  const Ovalith::BibStyleRec& style = m_session.Style();
  const Ovalith::FootFmtRec& f = style.footnote;
  // With 0 the items come from the bibliography, but the name formats and substitutions in base
  // remain the footnote's.
  const Ovalith::TemplateMap& templates = f.footnoteFormat == 0   ? style.bibliography.templates
                                          : f.footnoteFormat == 1 ? style.citation.templates
                                                                  : f.templates;
  const GroupList* items = CompiledStyle::TemplateFor(templates, reference.record->LocalType());
  if (!items) return {};
  (void)cite;
  return m_session.Renderer().Render(*items, base);
}

CStyledString FootnoteFormatter::Short(const ReferenceState& reference,
                                       const EntryContext& base) const {
  const Ovalith::BibStyleRec& style = m_session.Style();
  const Ovalith::RepeatRefsRec& repeated = style.footnote.repeatedCitations;
  EntryContext context = base;
  context.authorFormat = &repeated.shortForm.authorFormat;
  context.editorFormat = &repeated.shortForm.editorFormat;
  context.shortTitleFallback = true;
  GroupList items;
  if (const GroupList* own =
          CompiledStyle::TemplateFor(repeated.shortForm.templates, reference.record->LocalType())) {
    // Copied, since titles may be removed below and the style itself must stay unchanged.
    items = *own;
  } else {
    const Ovalith::TemplateMap& full = style.footnote.footnoteFormat == 0
                                           ? style.bibliography.templates
                                           : style.footnote.templates;
    if (const GroupList* f = CompiledStyle::TemplateFor(full, reference.record->LocalType()))
      items = DefaultShortForm(*f, repeated.shortFormOption);
  }
  // Comes last, so excludeTitle wins over shortFormOption and also strips titles from the style's
  // own short template.
  if (repeated.shortForm.excludeTitle) items = WithoutTitles(std::move(items));
  return m_session.Renderer().Render(items, context);
}

CStyledString FootnoteFormatter::Render(const CitationRequest& note) {
  const Ovalith::BibStyleRec& style = m_session.Style();
  const Ovalith::FootFmtRec& f = style.footnote;
  const Ovalith::RepeatRefsRec& repeated = f.repeatedCitations;
  // Notes in the form of the in-text citations: the citation of the note's works.
  if (f.footnoteFormat == 1) {
    CitationRequest asCitation = note;
    asCitation.footnote = false;
    return m_citations.Render(asCitation);
  }
  CStyledString out;
  const CStyledString separator =
      f.footnoteSeparator.IsEmpty() ? CStyledString(L"; ") : f.footnoteSeparator;
  bool first = true;
  for (const CiteRequest& cite : note.cites) {
    const ReferenceState* reference = m_session.Find(cite.key);
    // A key the session doesn't hold is skipped before any separator is added, so no stray one
    // appears.
    if (!reference) continue;
    // Built before the form is chosen, so the repeated and short forms also get this citation's
    // pages.
    EntryContext context = Context(*reference, cite);
    const bool seen = m_cited.count(reference->record->Key()) != 0;
    CStyledString text;
    // With repeatedRefFormat 0 and useShortForm on, citing A, A, B, A gives full, repeated, full,
    // short. With a format other than 0 or 2, a work cited twice running takes the short form even
    // when useShortForm is off.
    if (m_last == reference && repeated.repeatedRefFormat == 0) {
      text = m_session.Renderer().Render(repeated.repeatedRefTemplate, context);
    } else if (m_last == reference && repeated.repeatedRefFormat == 2) {
      text = Full(*reference, cite, context);
    } else if (seen && (repeated.useShortForm || m_last == reference)) {
      text = Short(*reference, context);
    } else {
      // The same source as the note before (another chapter of one book, say).
      if (m_last && m_last != reference && repeated.repeatedSourceFormat != 2) {
        const std::wstring_view source = reference->record->Text(kSecondaryTitle);
        // The empty test keeps two works that both lack a source from passing as sharing one.
        if (!source.empty() && source == m_last->record->Text(kSecondaryTitle))
          context.sourceReplacement = repeated.repeatedSourceText;
      }
      text = Full(*reference, cite, context);
    }
    text = Plain(cite.prefix) + text + Plain(cite.suffix);
    if (!first) out = out + separator;
    out = out + text;
    first = false;
    // Recorded after the form is chosen, otherwise a first citation would count as a repeat.
    // Updating inside the loop lets a citation refer back to the one before it in the same note.
    m_cited.insert(reference->record->Key());
    m_last = reference;
  }
  return out;
}

}  // namespace OZ::Format
