// The steps of writing a format result that reach past the citation fields: the reference
// lists of the document and of its sections, the styles of category titles and headings,
// the stored reference groups, and the links from citations to their references.
#include <string>

#include "pf/TextConversion.h"
#include "pf/word/Bookmark.h"
#include "pf/word/ComError.h"
#include "pf/word/Document.h"
#include "pf/word/Field.h"
#include "pf/word/ParagraphFormat.h"
#include "pf/word/Section.h"
#include "pf/word/Style.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/AddinStyles.h"
#include "wordaddin/document/IDocumentState.h"
#include "wordaddin/document/IReferenceList.h"
#include "wordaddin/document/ScopeGuards.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTProgress.h"

namespace WT {

namespace {
// The one alignment value that ApplyCategoryHeadingStyle turns into centring; other values become
// left alignment.
constexpr int kCentred = 1;

// The style of the first heading of the given kind that has text and does not begin a
// paragraph; centred, with nothing else set, when there is none.
ReferenceHeadingStyle FirstHeadingStyle(const std::vector<GroupedRefListItem>& items, bool titles) {
  for (const GroupedRefListItem& item : items)
    for (const GroupedRefListHeading& heading : item.Headings) {
      // Kind 0 is a title and any other kind a heading, so the comparison passes just the sort
      // that was asked for.
      if ((heading.kind == 0) != titles) continue;
      if (heading.Text.IsEmpty() || heading.Text.text.front() == L'\r') continue;
      CStyleRunElement run;
      if (heading.Text.runs.GetSize() > 0) run = heading.Text.runs[0];
      return MakeCategoryHeadingStyle(run, heading.alignment);
    }
  ReferenceHeadingStyle none;
  none.alignment = kCentred;
  return none;
}

// The font a style inherits: its base style's.
void ResetToBaseFont(const std::shared_ptr<pf::word::Style>& style) {
  // Only the font name is taken over; size and face stay as they are. A style without a base is
  // left alone.
  const std::shared_ptr<pf::word::Style> base = style->baseStyle();
  if (!base) return;
  pf::word::Font font = style->font();
  font.setName(base->font().name());
}

// A field argument in double quotes: a quote or backslash of the text is escaped, so that
// reference data never changes the instruction.
std::u16string QuotedArgument(const std::u16string& text) {
  // For the text say "hi" the result is "say \"hi\"", with the outer quotes included.
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

// Works on a copy, so that the style runs stay with the characters that are kept. The tail is cut
// first, while start still counts from the original beginning. For "(Smith, 2001)" with start 1
// and length 5, end is 6: the cut leaves "(Smith", and removing one character in front leaves
// "Smith". A span that runs past the end is shortened.
CStyledString Substring(const CStyledString& text, int start, int length) {
  CStyledString part = text;
  const int end = std::min(start + length, part.GetLength());
  if (end < part.GetLength()) part.Delete(end, part.GetLength() - end);
  if (start > 0) part.Delete(0, std::min(start, part.GetLength()));
  return part;
}
}  // namespace

// The font name is stored as UTF-8 and the face bits as separate 0 or 1 values, the form that
// ApplyCategoryHeadingStyle reads back.
ReferenceHeadingStyle MakeCategoryHeadingStyle(const CStyleRunElement& run, int alignment) {
  ReferenceHeadingStyle style;
  style.font = pf::wideToUtf8Replacing(run.FontName());
  style.size = run.size;
  style.bold = (run.face & kStyleBold) != 0 ? 1 : 0;
  style.italic = (run.face & kStyleItalic) != 0 ? 1 : 0;
  style.underline = (run.face & kStyleUnderline) != 0 ? 1 : 0;
  style.alignment = alignment;
  return style;
}

// An empty font name or a size of 0 leaves that property of the style untouched. Bold, italic,
// underline and alignment are set in every case, so a zero there switches the property off.
void ApplyCategoryHeadingStyle(const ReferenceHeadingStyle& from, pf::word::Style& style) {
  pf::word::Font font = style.font();
  if (!from.font.empty()) font.setName(ToWord(pf::utf8ToWideReplacing(from.font)));
  if (from.size != 0) font.setSize(from.size);
  font.setBold(from.bold != 0);
  font.setItalic(from.italic != 0);
  font.setUnderline(from.underline != 0 ? 1 : 0);
  style.paragraphFormat().setAlignment(from.alignment == kCentred ? pf::word::Alignment::Center
                                                                  : pf::word::Alignment::Left);
}

// Writes the section lists first, then settles the category styles, then writes the document's
// list and last the stored groups. Failures leave as exceptions; the return value is true whenever
// the end is reached.
bool ResultTask::DoRefList() {
  stDisableScreenUpdating screen(m_document.get());
  stDisableRevisionTracking tracking(m_document.get());
  const pf::word::DocumentPtr word = m_document->GetWordDocument();
  if (!word) throw pf::word::com::Error(pf::word::com::E_POINTER, "the document is gone");
  const LayoutSpec& layout = m_document->GetDocState()->m_formatLayout;
  // Each section's list; a section whose list the result no longer has is emptied.
  for (int i = 1; i <= word->sectionCount(); ++i) {
    const std::shared_ptr<pf::word::Section> section = word->section(i);
    // The result's maps are keyed by the section's own index, not by the loop counter.
    const auto at = static_cast<std::uint32_t>(section->index());
    if (auto list = m_result.SectionRefLists.find(at); list != m_result.SectionRefLists.end()) {
      auto grouped = m_result.SectionGroupedRefLists.find(at);
      const std::vector<GroupedRefListItem> none;
      m_document->GetSectionReferenceList(section)->Update(
          list->second, grouped == m_result.SectionGroupedRefLists.end() ? none : grouped->second,
          0, 0, layout);
    } else if (m_document->SectionReferenceListExists(section) != 0) {
      // Empty lists clear what an earlier result left. A section with neither a result nor an
      // existing list is not touched.
      m_document->GetSectionReferenceList(section)->Update({}, {}, 0, 0, layout);
    }
  }
  const bool categories = layout.EnableBibliographyCategories != 0;
  if (categories && m_document->HasDefaultCategoryHeadingStyles()) {
    // Categories the user set up take back the styles the output style had given.
    const CategoryHeadingStyles stored = m_document->GetDefaultCategoryHeadingStyles();
    ApplyCategoryHeadingStyle(stored.heading, *GetCategoryHeadingStyle(word));
    ApplyCategoryHeadingStyle(stored.title, *GetCategoryTitleStyle(word));
    // Deleted once applied, so that a later run does not overwrite changes the user has since made
    // to these styles.
    m_document->DeleteDefaultCategoryHeadingStyles();
  } else if (!categories && !m_result.GroupedRefList.empty()) {
    // If heading styles are already stored, as a run with DefaultGroupsFlag set leaves them, the
    // fonts are not reset again.
    if (!m_document->HasDefaultCategoryHeadingStyles()) {
      ResetToBaseFont(GetCategoryHeadingStyle(word));
      ResetToBaseFont(GetCategoryTitleStyle(word));
    }
    if (m_document->HasDefaultReferenceGroups()) m_document->DeleteDefaultReferenceGroups();
  }
  // An existing list is updated even when the result is empty, which clears old references. With
  // no references and no list, nothing is done.
  if (!m_result.RefList.empty() || m_document->ReferenceListExists() != 0)
    m_document->GetReferenceList()->Update(m_result.RefList, m_result.GroupedRefList, 0, 0, layout);
  if (!categories && m_result.DefaultGroupsFlag != 0) {
    // Groups the user already has are updated in place, rather than a default set being stored
    // beside them.
    if (m_document->HasCustomReferenceGroups())
      m_document->UpdateCustomReferenceGroups(m_result.DefaultGroups);
    else
      m_document->UpdateDefaultReferenceGroups(m_result.DefaultGroups);
    // These are the styles that the branch for enabled categories applies again, should the user
    // turn categories on later.
    CategoryHeadingStyles styles;
    styles.title = FirstHeadingStyle(m_result.GroupedRefList, true);
    styles.heading = FirstHeadingStyle(m_result.GroupedRefList, false);
    m_document->UpdateDefaultCategoryHeadingStyles(styles);
  } else if (!categories) {
    // The result brings no default groups, so both stored defaults are dropped and a later change
    // to categories finds nothing outdated to restore.
    if (m_document->HasDefaultReferenceGroups()) m_document->DeleteDefaultReferenceGroups();
    if (m_document->HasDefaultCategoryHeadingStyles())
      m_document->DeleteDefaultCategoryHeadingStyles();
  }
  // Does not depend on the categories setting and comes last, so custom groups of the result win
  // over default groups written above.
  if (m_result.CustomGroupsFlag != 0)
    m_document->UpdateCustomReferenceGroups(m_result.CustomGroups);
  return true;
}

// Builds the arguments of a HYPERLINK field: \l names a bookmark inside the document and \o gives
// the screen tip. Both values pass through QuotedArgument.
pf::word::FieldPtr InsertHyperlinkField(const pf::word::RangePtr& range,
                                        const std::u16string& bookmark,
                                        const std::u16string& screenTip) {
  return range->addField(pf::word::FieldType::Hyperlink,
                         u"\\l " + QuotedArgument(bookmark) + u" \\o " + QuotedArgument(screenTip),
                         false);
}

void SetHyperlinkDisplayTextWithoutHyperlinkStyle(const pf::word::FieldPtr& link,
                                                  const pf::word::RangePtr& source) {
  const pf::word::RangePtr shown = link->result();
  // Skipped for an empty range, because Word's delete on an insertion point takes the character
  // after it.
  if (shown->start() < shown->end()) shown->remove();
  shown->setFormattedText(*source);
}

void ResultTask::SetDisplayText(const pf::word::RangePtr& range, const CStyledString& text) {
  InsertStyledText(range, text);
}

// Has the same signature as SetDisplayText, so that DoHyperlink can call either one through
// m_setDisplayText. This one adds the font and the character style of Word's built-in Hyperlink
// style.
void ResultTask::SetHyperlinkDisplayText(const pf::word::RangePtr& range,
                                         const CStyledString& text) {
  const std::shared_ptr<pf::word::Style> link =
      m_document->GetWordDocument()->style(pf::word::BuiltinStyle::Hyperlink);
  InsertStyledText(range, text, link->font().duplicate(), link);
}

// Field pairs and result entries are matched by position, so the iterator and index must move
// together. DoHyperlink advances both by a whole group, at least one step each, which is what ends
// the loop. It stops at the shorter of the two lists.
bool ResultTask::DoHyperlinks() {
  const LayoutSpec& layout = m_document->GetDocState()->m_formatLayout;
  if (layout.HyperlinksEnabled == 0) return true;
  WTProgress::SetMessage(22016u);
  stDisableScreenUpdating screen(m_document.get());
  stDisableRevisionTracking tracking(m_document.get());
  std::vector<CitationFieldPair>& list = m_document->GetDocState()->m_citations;
  auto it = list.begin();
  int index = 0;
  while (it != list.end() && static_cast<std::size_t>(index) < m_result.Citations.size())
    DoHyperlink(it, index);
  return true;
}

// Links the entries of one citation field and leaves the iterator and index at the next group. A
// missing or dead field, or a link without a bookmark, ends the whole step with an exception.
bool ResultTask::DoHyperlink(std::vector<CitationFieldPair>::iterator& it, int& index) {
  std::vector<CitationFieldPair>& list = m_document->GetDocState()->m_citations;
  const Ovalith::CBasePtr<ICitation> citation = it->field;
  pf::word::FieldPtr field = citation ? citation->GetField() : nullptr;
  if (!field || !field->valid())
    throw pf::word::com::Error(pf::word::com::E_POINTER, "the citation has no field");
  // The group: as the citation step wrote it, the pairs that continue it or share its field.
  const int first = index;
  ++it;
  ++index;
  // If the group starts at index 4 and pairs 5 and 6 continue it, first is 4 and index ends at 7,
  // so the loop below visits 6, 5 and 4.
  while (it != list.end() && static_cast<std::size_t>(index) < m_result.Citations.size() &&
         (it->citation.Contiguous != 0 || it->field.get() == citation.get())) {
    ++it;
    ++index;
  }
  // Section 0 stands for the document's own list; with section lists, the bookmark is sought in
  // the section where the citation begins.
  const int section =
      m_result.SectionRefLists.empty() ? 0 : field->result()->sections().front()->index();
  const bool visible = m_document->GetDocState()->m_formatLayout.HyperlinksVisible != 0;
  // From the last entry back, so that each span's offsets still hold when it is linked.
  for (int k = index - 1; k >= first; --k) {
    const FormattedCitationResult& entry = m_result.Citations[static_cast<std::size_t>(k)];
    const HyperlinkItem& link = entry.Hyperlink;
    if (link.length == 0) continue;
    // The reference lists must already be in place, since the link's target is a bookmark in one
    // of them.
    const std::shared_ptr<pf::word::Bookmark> bookmark =
        m_document->GetRefListBookmark(section, link.refNumber);
    if (!bookmark)
      throw pf::word::com::Error(pf::word::com::E_POINTER, "the reference has no bookmark");
    const std::u16string name = ToWord(pf::utf8ToWideReplacing(bookmark->name()));
    const std::u16string tip = ToWord(link.URL.View());
    const pf::word::RangePtr shown = field->result();
    if (link.start == 0 && link.length == shown->end() - shown->start()) {
      // The whole citation goes inside one link.
      const pf::word::RangePtr at = MakeFieldRange(field);
      // The link is inserted in front of the citation field. The field is then copied into the
      // link and the original removed, so the order of these steps matters.
      at->collapse(pf::word::Collapse::Start);
      const pf::word::FieldPtr hyperlink = InsertHyperlinkField(at, name, tip);
      if (visible) {
        // The old text is cleared before the field is copied; otherwise it would appear in the
        // link beside the new display text.
        ClearDisplayText(field->result());
        hyperlink->result()->setFormattedText(*MakeFieldRange(field));
        const pf::word::RangePtr text = hyperlink->result();
        text->collapse(pf::word::Collapse::Start);
        (this->*m_setDisplayText)(text, entry.DisplayText);
      } else {
        SetHyperlinkDisplayTextWithoutHyperlinkStyle(hyperlink, MakeFieldRange(field));
      }
      MakeFieldRange(field)->remove();
      break;  // the citation now lies inside the link: nothing of it is left to link
    }
    const pf::word::RangePtr span = field->result();
    // Offsets count from the start of the field's result: a result at 120 with start 3 and length
    // 4 gives the range 123 to 127.
    const std::int32_t from = span->start() + link.start;
    span->setRange(from, from + link.length);
    // A duplicate is collapsed, so that span still covers the old text. The link goes in behind
    // that text, which is removed once the link has its own.
    const pf::word::RangePtr at = span->duplicate();
    at->collapse(pf::word::Collapse::End);
    const pf::word::FieldPtr hyperlink = InsertHyperlinkField(at, name, tip);
    if (visible) {
      const pf::word::RangePtr text = hyperlink->result();
      (this->*m_setDisplayText)(text, Substring(entry.DisplayText, link.start, link.length));
      ClearDisplayText(span);
    } else {
      // Copies from span, so it must run before span is emptied.
      SetHyperlinkDisplayTextWithoutHyperlinkStyle(hyperlink, span);
      span->setText(u"");
      if (span->start() < span->end()) span->remove();
    }
  }
  return true;
}

}  // namespace WT
