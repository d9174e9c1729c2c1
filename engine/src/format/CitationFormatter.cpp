/*
 * Builds the text of one citation from the references it names. The references are looked up,
 * ordered as the style asks, rendered one by one through the template for their type, and joined
 * with separators or collapsed into number ranges. The numbers it sorts by and prints come from
 * ReferenceState, so the bibliography must have been arranged first. The set m_cited carries over
 * from call to call, so citations have to be rendered in document order for later mentions to be
 * shortened correctly.
 */
#include "engine/src/format/CitationFormatter.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "engine/src/format/PlainText.h"
#include "engine/src/format/ReferenceSorter.h"
#include "formats/stylefile/StyleFieldNumbers.h"

namespace OZ::Format {

namespace {

using Ovalith::GroupList;

// Both pointers are borrowed, request from the group being rendered. Two entries may share a
// reference but not a request.
struct Cite {
  const CiteRequest* request;
  ReferenceState* reference;
};

// The template shows nothing but the bibliography number.
bool NumberOnly(const GroupList& items) {
  // Items without a field are passed over, so their texts do not matter, but at least one number
  // must be present: an empty template gives false.
  bool number = false;
  for (const Ovalith::GroupRec& g : items) {
    if (g.fieldId == Ovalith::FieldIDs::kNone || g.fieldId == Ovalith::FieldIDs::kNoField) continue;
    if (g.fieldId != Ovalith::FieldIDs::kBibliographyNumber) return false;
    number = true;
  }
  return number;
}

bool SameAuthors(const FormatRecord& a, const FormatRecord& b, bool ignoreSuffixes) {
  // These are copies, so clearing the suffixes below leaves the records as they were.
  std::vector<PersonName> x = a.Names(Ovalith::StyleFields::kAuthor);
  std::vector<PersonName> y = b.Names(Ovalith::StyleFields::kAuthor);
  if (x.empty() || x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (ignoreSuffixes) x[i].suffix = y[i].suffix = L"";
    if (!(x[i] == y[i])) return false;
  }
  return true;
}

}  // namespace

CStyledString CitationFormatter::Render(const CitationRequest& group) {
  const Ovalith::CitFmtRec& c = m_session.Style().citation;
  std::vector<Cite> cites;
  for (const CiteRequest& request : group.cites)
    if (ReferenceState* r = m_session.Find(request.key)) cites.push_back({&request, r});
  if (cites.empty()) return {};

  // Mode 2 keeps the bibliography's order; mode 1 keeps the order of appearance, as cited.
  if (c.sort.sortMode == 2) {
    // A stable sort keeps references that share a group number in the order they were cited.
    std::stable_sort(cites.begin(), cites.end(), [](const Cite& a, const Cite& b) {
      return a.reference->number < b.reference->number;
    });
  } else if (c.sort.sortMode == 0) {
    ReferenceSorter sorter(m_session.Style(), c.sort);
    if (sorter.HasKeys()) {
      std::vector<ReferenceState*> refs;
      for (const Cite& cite : cites)
        refs.push_back(cite.reference);
      sorter.Sort(refs);
      // The sorter knows only references, so each one is matched back to its request. When a
      // reference is cited twice, say for pages 5 and 9, the check on used requests gives the
      // first place to the first request and the second to the other, so neither is lost or
      // doubled.
      std::vector<Cite> sorted;
      for (ReferenceState* r : refs)
        for (const Cite& cite : cites)
          if (cite.reference == r && std::none_of(sorted.begin(), sorted.end(), [&](const Cite& s) {
                return s.request == cite.request;
              })) {
            sorted.push_back(cite);
            break;
          }
      cites = std::move(sorted);
    }
  }

  const Ovalith::TemplateMap& templates = group.authorYear ? c.authorYearTemplates : c.templates;
  // The "Author (Year)" form joins its names with the texts made for it ("and" for "&").
  Ovalith::AuthFmt authorYearNames = c.authorFormat;
  if (group.authorYear) {
    // Changes a copy of the style's author format. An empty text leaves the style's own joining
    // word, and missing rows are not added.
    std::vector<Ovalith::AuthSeps>& rows = authorYearNames.separators;
    if (rows.size() > 0 && !c.authorYearBeforeLast1.IsEmpty())
      rows[0].beforeLast = c.authorYearBeforeLast1;
    if (rows.size() > 1 && !c.authorYearBeforeLast2.IsEmpty())
      rows[1].beforeLast = c.authorYearBeforeLast2;
  }
  CStyledString open;
  CStyledString close;
  std::vector<CStyledString> texts;
  std::vector<CStyledString> separators;
  std::vector<std::int64_t> numbers;
  // Starts from the style's switch; one citation that is more than a bare number turns ranges off
  // for the whole group.
  bool allNumbers = c.numberRanges.useNumberRanges;
  for (std::size_t i = 0; i < cites.size(); ++i) {
    const Cite& cite = cites[i];
    const GroupList* items =
        CompiledStyle::TemplateFor(templates, cite.reference->record->LocalType());
    if (!items) continue;
    // The text before the template's first item and after its last one opens and closes
    // the whole group once; in the "Author (Year)" form each citation keeps its own.
    GroupList stripped = *items;
    CStyledString ownOpen;
    CStyledString ownClose;
    // With a template that puts "(" before the number and ")" after it, two references give "(1,
    // 2)" and not "(1), (2)". The edges are cut from a copy, so the style's template stays whole.
    if (!stripped.empty()) {
      ownOpen = stripped.front().prefix;
      ownClose = stripped.back().suffix;
      if (texts.empty()) open = ownOpen;
      close = ownClose;
      stripped.front().prefix = CStyledString();
      stripped.back().suffix = CStyledString();
    }
    EntryContext context = m_session.CitationContext(*cite.reference);
    if (group.authorYear) context.authorFormat = &authorYearNames;
    context.citedPages = cite.request->pages;
    context.omitAuthor = cite.request->excludeAuthor;
    context.omitYear = cite.request->excludeYear;
    const std::string& key = cite.reference->record->Key();
    // True only for references cited in an earlier call, because the set is filled after this
    // loop.
    if (m_cited.count(key) && c.subsequentAbbreviation.abbreviate != 0)
      context.authorOptions.abbreviation = &c.subsequentAbbreviation;
    CStyledString separator = c.citationSeparator;
    // Neighbours by the same authors drop the repeated names, as in "Smith 2001, 2003". Mode 1
    // also treats names as equal when only their suffixes differ.
    if (!group.authorYear && c.abbreviatedCitationMode != 0 && i > 0 &&
        SameAuthors(*cites[i - 1].reference->record, *cite.reference->record,
                    c.abbreviatedCitationMode == 1)) {
      context.omitAuthor = true;
      separator = c.overrideAbbreviatedSeparator ? c.abbreviatedSeparator : CStyledString(L", ");
    }
    CStyledString text = m_session.Renderer().Render(stripped, context);
    // Without its author a citation starts at its first letter or digit.
    if (context.omitAuthor) {
      // Dropping the author can leave its punctuation behind, so ", 2003" becomes "2003". The
      // writer's own prefix is added later and is not cut.
      int start = 0;
      while (start < text.GetLength() &&
             !u_isalnum(static_cast<UChar32>(text.text[static_cast<std::size_t>(start)])))
        ++start;
      text = text.Mid(start, text.GetLength() - start);
    }
    if (group.authorYear) text = ownOpen + text + ownClose;
    const bool plain =
        cite.request->prefix.empty() && cite.request->suffix.empty() && cite.request->pages.empty();
    allNumbers = allNumbers && plain && NumberOnly(*items) && context.numberLetter.empty();
    text = Plain(cite.request->prefix) + text + Plain(cite.request->suffix);
    // References grouped under one number read once when nothing tells them apart.
    if (cite.reference->groupLead || !cite.reference->groupMembers.empty())
      if (std::find(texts.begin(), texts.end(), text) != texts.end()) continue;
    // Added only once the text is sure to be kept, so that separators[i - 1] always belongs before
    // texts[i] and numbers stays in step with texts.
    if (!texts.empty()) separators.push_back(separator);
    texts.push_back(text);
    numbers.push_back(cite.reference->number);
  }
  for (const Cite& cite : cites)
    m_cited.insert(cite.reference->record->Key());
  if (texts.empty()) return {};

  // In this form each text already carries its own opening and closing.
  if (group.authorYear) open = close = CStyledString();
  CStyledString out = open;
  for (std::size_t i = 0; i < texts.size();) {
    // Three or more numbers in a row become a range.
    std::size_t run = i;
    // For 3, 4, 5, 7 the run covers the first three and gives "3–5", then the separator and 7. Two
    // numbers in a row stay separate, and an equal number ends a run.
    while (allNumbers && run + 1 < texts.size() && numbers[run + 1] == numbers[run] + 1)
      ++run;
    if (i > 0) out = out + separators[i - 1];
    if (run >= i + 2) {
      out = out + texts[i] + L"\u2013" + texts[run];
      i = run + 1;
    } else {
      out = out + texts[i];
      ++i;
    }
  }
  return out + close;
}

}  // namespace OZ::Format
