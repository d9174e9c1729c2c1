/*
 * Rewrites the result of a bibliography field in a Word document from formatted references. Update
 * empties the result and then moves one range through it, collapsing the range to its end after
 * each insertion so that title, headings and runs of references follow one another. Within a run,
 * offsets from its start place the indents, spacing and bookmarks. Web links are added last, since
 * they shift positions in the text. Delete and Unlink give up the field, so no update can follow
 * them.
 */
#include "wordaddin/document/WTReferenceListImp.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "Ovalith/CBaseObject.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Section.h"
#include "wordaddin/document/AddinContext.h"
#include "wordaddin/document/AddinStyles.h"
#include "wordaddin/document/StyledText.h"
#include "wordaddin/document/WTFormattedCitation.h"

namespace WT {

namespace {

// Lower case only, because FindLinks compares them with a lower-cased copy of the text.
constexpr std::array<std::u16string_view, 5> kLinkPrefixes = {u"http://", u"https://", u"www.",
                                                              u"ftp://", u"mailto:"};
constexpr std::u16string_view kLinkContinues =
    u"abcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
// Lacks the stop, comma, colon, closing brackets and similar marks of the set above, so
// punctuation after an address is cut from the link.
constexpr std::u16string_view kLinkEnds = u"abcdefghijklmnopqrstuvwxyz0123456789-_~/#@$&'(*%";

// The spacing after a reference, in lines, by the layout's SpaceAfter.
constexpr std::array<double, 4> kSpaceAfterLines = {0, 1, 1.5, 2};

// Measures the text before a character position with WordLength, since Word's offsets need not
// equal wide-character counts. A position outside the text is clamped: 12 in a text of 10
// characters measures all 10.
std::int32_t UnitsOf(const CStyledString& text, int characters) {
  characters = std::clamp(characters, 0, text.GetLength());
  return WordLength(std::wstring_view(text.text).substr(0, static_cast<std::size_t>(characters)));
}

}  // namespace

// Word hides bookmarks whose names start with an underscore. Section 2 with number 4 gives
// "_OZREF_2_5"; section 0 with number 0 gives "_OZREF_1".
std::string MakeReflistBookmarkName(int section, int referenceNumber) {
  if (section != 0)
    return "_OZREF_" + std::to_string(section) + "_" + std::to_string(referenceNumber + 1);
  return "_OZREF_" + std::to_string(referenceNumber + 1);
}

WTReferenceListImp::WTReferenceListImp(IDocument* document, pf::word::FieldPtr field, bool section)
    : m_field(std::move(field)), m_wordDocument(document->GetWordDocument()), m_section(section) {}

Ovalith::CBasePtr<IReferenceList> WTReferenceListImp::Make(IDocument* document,
                                                           pf::word::FieldPtr field, bool section) {
  return Ovalith::CBasePtr<IReferenceList>(
      new Ovalith::CBaseObject<WTReferenceListImp>(document, std::move(field), section));
}

const pf::word::FieldPtr& WTReferenceListImp::Field() const {
  return pf::word::com::required(m_field);
}

void WTReferenceListImp::Update(const std::vector<RefListItem>& items,
                                const std::vector<GroupedRefListItem>& categories, int /*count1*/,
                                int /*count2*/, const LayoutSpec& layout) {
  auto result = Field()->result();
  // Both styles are fetched before the result is emptied, while the range passed below still has
  // its old content.
  auto titleStyle = GetBibliographyTitleStyle(m_wordDocument, layout);
  auto style = GetBibliographyStyle(m_wordDocument, result, layout);
  result->setText(u"");
  ClearFormatting(result);
  // Without references the field itself stays, but its result is left empty, with no title either.
  if (items.empty()) return;
  if (!layout.ReflistTitle.IsEmpty()) {
    // The first return ends the title's paragraph, the second leaves an empty one below it.
    InsertStyledTextEx(result, layout.ReflistTitle + L"\r\r", titleStyle->font(), titleStyle);
    result->collapse(pf::word::Collapse::End);
  }
  if (categories.empty()) {
    InsertReferenceListText(result, items, 0, items.size(), nullptr, layout, style);
  } else {
    std::size_t next = 0;
    for (const GroupedRefListItem& category : categories) {
      InsertReferenceListGroupHeading(result, category, layout);
      // A negative count is taken as 0, and the end never passes the list: with 5 items, counts of
      // 3 and 4 give the runs 0 to 3 and 3 to 5.
      const std::size_t end = std::min(
          items.size(), next + static_cast<std::size_t>(std::max(category.ReferenceCount, 0)));
      InsertReferenceListText(result, items, next, end, &category.RefNumbers, layout, style);
      next = end;
    }
  }
  // Links follow Word's own setting for turning addresses into hyperlinks as the user types.
  if (WordApp().autoFormatAsYouTypeReplaceHyperlinks) ActivateLinks();
  DisableProofing(m_field);
}

void WTReferenceListImp::InsertReferenceListGroupHeading(const pf::word::RangePtr& range,
                                                         const GroupedRefListItem& category,
                                                         const LayoutSpec& /*layout*/) {
  // The first heading alone decides the style, which then applies to all headings of the category.
  const bool title = !category.Headings.empty() && category.Headings.front().kind == 0;
  auto style =
      title ? GetCategoryTitleStyle(m_wordDocument) : GetCategoryHeadingStyle(m_wordDocument);
  for (const GroupedRefListHeading& heading : category.Headings) {
    InsertStyledTextEx(range, heading.Text, style->font(), style);
    // An alignment of -1 keeps the one the style brings.
    if (heading.alignment != -1)
      range->paragraphFormat().setAlignment(MapAlignment(heading.alignment));
    range->collapse(pf::word::Collapse::End);
  }
}

void WTReferenceListImp::InsertReferenceListText(const pf::word::RangePtr& range,
                                                 const std::vector<RefListItem>& items,
                                                 std::size_t first, std::size_t end,
                                                 const std::vector<int>* numbers,
                                                 const LayoutSpec& layout,
                                                 const std::shared_ptr<pf::word::Style>& style) {
  // All references of the run go in with one insertion; each keeps its offset and length.
  CStyledString text;
  // Relative to the run's start: references of 30 and 25 units get offsets 0 and 30.
  std::vector<std::int32_t> offsets, lengths;
  std::int32_t at = 0;
  for (std::size_t i = first; i < end; ++i) {
    offsets.push_back(at);
    lengths.push_back(WordLength(items[i].Text.text));
    at += lengths.back();
    text = text + items[i].Text;
  }
  // The last entry of the list shares its paragraph with the field's end, so that no empty
  // paragraph follows the bibliography; every other run ends its last paragraph.
  const bool closesList = end == items.size();
  if (closesList) {
    // The lengths recorded above still count a return removed here. That does no harm below:
    // spacing skips the list's last item, and a bookmark stops one unit short of the length.
    while (!text.IsEmpty() && text.text.back() == L'\r')
      text.Delete(text.GetLength() - 1, 1);
  } else if (!text.IsEmpty() && text.text.back() != L'\r') {
    text += L'\r';
  }
  InsertStyledTextEx(range, text, style->font(), style);
  // Every offset of the run is added to this position, so it is read before the range is collapsed
  // at the end.
  const std::int32_t start = range->start();

  if (layout.HangingIndent != 0) {
    std::vector<std::int32_t> hanging;
    for (std::size_t i = first; i < end; ++i)
      for (int position : items[i].Indents)
        hanging.push_back(offsets[i - first] + UnitsOf(items[i].Text, position));
    // Sorted for the binary search in hangs.
    std::sort(hanging.begin(), hanging.end());
    const auto paragraphs = range->paragraphs();
    const std::size_t n = paragraphs.size();
    // Twentieths of a point, whose fraction a paragraph keeps.
    const double h1 = (layout.FirstLineIndent - layout.HangingIndent) / 20.0;
    // The first line is measured from the left indent, hence the subtraction above.
    // FirstLineIndent 0 and HangingIndent 720 give a left indent of 36 points and a first line of
    // -36.
    const double hl = layout.HangingIndent / 20.0;
    const double p1 = layout.FirstLineIndent / 20.0;
    // A first paragraph that begins before the inserted text counts as offset 0.
    auto hangs = [&](const pf::word::RangePtr& paragraph) {
      return std::binary_search(hanging.begin(), hanging.end(),
                                std::max(0, paragraph->start() - start));
    };
    auto set = [](const pf::word::RangePtr& r, double firstLine, double left) {
      pf::word::ParagraphFormat format = r->paragraphFormat();
      format.setFirstLineIndent(firstLine);
      format.setLeftIndent(left);
    };
    // The majority is set on every paragraph at once, the others one by one.
    if (hanging.size() >= n / 2) {
      set(range, h1, hl);
      // When the counts are equal, the setting above already covers every paragraph.
      if (hanging.size() != n)
        for (const auto& paragraph : paragraphs)
          if (!hangs(paragraph)) set(paragraph, p1, 0);
    } else {
      set(range, p1, 0);
      if (!hanging.empty())
        for (const auto& paragraph : paragraphs)
          if (hangs(paragraph)) set(paragraph, h1, hl);
    }
  }

  const int spaceIndex = layout.SpaceAfter >= 0 && layout.SpaceAfter <= 3 ? layout.SpaceAfter : 0;
  // SpaceAfter 2 selects 1.5 lines, 18 points at Word's 12 points a line. The cast drops any
  // fraction of a point.
  const double spaceAfter = static_cast<int>(
      WordApp().linesToPoints(kSpaceAfterLines[static_cast<std::size_t>(spaceIndex)]));
  for (std::size_t i = first; i < end; ++i) {
    // The list's last reference gets no space after it, and an empty one has no last character to
    // find its paragraph by.
    if (i + 1 == items.size() || lengths[i - first] == 0) continue;
    auto last = range->duplicate();
    // The last unit of the reference, so that only its final paragraph gets the space: start 100,
    // offset 20 and length 30 give 149.
    const std::int32_t p = start + offsets[i - first] + lengths[i - first] - 1;
    last->setRange(p, p);
    last->paragraphs().front()->paragraphFormat().setSpaceAfter(spaceAfter);
  }

  if (layout.HyperlinksEnabled != 0) {
    // Word counts sections from 1, which leaves 0 free for the whole document's list.
    const int section = m_section ? range->sections().front()->index() : 0;
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t k = i - first;
      // Grouping reorders references, so a category brings their numbers; otherwise the position
      // in the run serves.
      const int number = numbers && k < numbers->size() ? (*numbers)[k] : static_cast<int>(k);
      auto marked = range->duplicate();
      const std::int32_t from = start + offsets[k];
      // Stops before the last unit, normally the paragraph mark, to keep the bookmark within one
      // paragraph.
      marked->setRange(from, from + std::max(lengths[k] - 1, 0));
      m_wordDocument->addBookmark(MakeReflistBookmarkName(section, number), *marked);
    }
  }
  range->collapse(pf::word::Collapse::End);
}

std::vector<LinkRange> WTReferenceListImp::FindLinks(std::u16string_view shown) {
  std::u16string text(shown);
  // Lower-casing unit by unit keeps the length, so offsets also fit the original text. Surrogate
  // halves are not characters by themselves and stay as they are.
  for (auto& c : text)
    if (c < 0xD800 || c >= 0xE000) c = static_cast<char16_t>(std::towlower(c));
  std::vector<LinkRange> links;
  constexpr std::size_t kNone = std::u16string::npos;
  std::array<std::size_t, kLinkPrefixes.size()> next;
  std::array<bool, kLinkPrefixes.size()> searched{};
  std::size_t w = 0;
  for (;;) {
    std::size_t earliest = kNone, which = 0;
    for (std::size_t k = 0; k < kLinkPrefixes.size(); ++k) {
      // A cached position is looked for again only once the search has passed it.
      if (!searched[k] || (next[k] != kNone && next[k] < w)) {
        next[k] = text.find(kLinkPrefixes[k], w);
        searched[k] = true;
      }
      if (next[k] != kNone && next[k] < earliest) earliest = next[k], which = k;
    }
    if (earliest == kNone) break;
    std::size_t e = earliest + kLinkPrefixes[which].size();
    while (e < text.size() && kLinkContinues.find(text[e]) != std::u16string_view::npos)
      ++e;
    std::size_t linkEnd = e;
    while (linkEnd > earliest && kLinkEnds.find(text[linkEnd - 1]) == std::u16string_view::npos)
      --linkEnd;
    // A bare prefix with nothing after it is no link.
    if (linkEnd > earliest + kLinkPrefixes[which].size())
      links.emplace_back(static_cast<std::int64_t>(earliest), static_cast<std::int64_t>(linkEnd));
    // The unit at e has just ended the run, so no link can start there. Past the end of the text,
    // find returns npos and the loop stops.
    w = e + 1;
  }
  return links;
}

void WTReferenceListImp::ActivateLinks() {
  auto result = Field()->result();
  const auto links = FindLinks(result->text());
  const std::int32_t base = result->start();
  // From the last to the first, so that the earlier offsets stay where they were.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    auto anchor = m_field->result();
    anchor->setRange(base + static_cast<std::int32_t>(it->first),
                     base + static_cast<std::int32_t>(it->second));
    // Read from the document, not from the lower-cased copy, so the address keeps its case.
    const std::u16string address = anchor->text();
    m_wordDocument->addHyperlink(*anchor, address);
  }
}

// Keeps the field, so that a later Update can fill it again.
void WTReferenceListImp::Empty() {
  auto result = Field()->result();
  result->setText(u"");
  result->paragraphFormat().reset();
}

void WTReferenceListImp::Delete() {
  Field()->remove();
  m_field.reset();
}

// The replacement goes in while the field still has a result; unlinking then leaves it as ordinary
// text. A null text keeps the current result.
void WTReferenceListImp::Unlink(const CString* text) {
  if (text != nullptr) Field()->result()->setText(ToWord(text->View()));
  Field()->unlink();
  m_field.reset();
}

}  // namespace WT
