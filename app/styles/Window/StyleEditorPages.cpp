#include "app/styles/Window/StyleEditorPages.h"

#include <algorithm>
#include <ctime>

#include "app/core/Application/RefTypeLookup.h"
#include "app/core/Common/Text/LocalString.h"
#include "app/core/Window/AttributedStyledText.h"
#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/GUIPopupLoaders.h"
#include "app/styles/Window/MoVisibleLayoutManager.h"
#include "app/styles/Window/RefTemplateTable.h"
#include "app/styles/Window/StyleEditorDocument.h"
#include "formats/stylefile/StyleFieldNumbers.h"
#include "formats/stylefile/StyleTemplateText.h"
#include "pf/FileInfo.h"
#include "pf/MethodTable.h"
#include "pf/NotificationCenter.h"
#include "pf/ui/Menu.h"
#include "pf/ui/MenuItem.h"
#include "pf/ui/ScrollView.h"
#include "pf/ui/Window.h"

namespace {

using Common::localized;
using Ovalith::BibStyleRec;

std::vector<pf::String> Localized(std::initializer_list<const char*> keys) {
  std::vector<pf::String> out;
  for (const char* key : keys)
    out.push_back(localized(key));
  return out;
}

// A number field: its decimal text, and back as a 16-bit integer.
std::int16_t NumberOf(const pf::TextField& field) {
  return static_cast<std::int16_t>(field.integerValue());
}

void SelectIndex(pf::PopUpButton& popup, long index) {
  if (index >= 0 && index < popup.numberOfItems()) popup.selectItemAtIndex(index);
}

// Types text into a text field at its insertion point; a field not being edited gets the
// insertion point at its end first.
void TypeIntoField(pf::TextField& field, const pf::String& text) {
  pf::Range at = field.selectedRange();
  if (!field.isEditing() || at.end() > field.stringValue().length())
    at = pf::Range{field.stringValue().length(), 0};
  const std::u16string value = field.stringValue().units();
  field.setStringValue(
      pf::String(value.substr(0, at.location) + text.units() + value.substr(at.end())));
  field.setSelectedRange(pf::Range{at.location + text.length(), 0});
}

pf::Ref<pf::AttributedString> AttributedOf(const CStyledString& text,
                                           const pf::Ref<pf::Font>& font) {
  pf::Ref<pf::AttributedString> shown = attributedStringFromStyledString(text, font);
  return shown ? shown : pf::make<pf::AttributedString>();
}

// Template text of a text field: the field holds its characters plainly.
CStyledString StyledOfField(const pf::TextField& field) {
  return StyleEditorPage::PlainStyled(field.stringValue());
}

// A file date as the page shows it, in universal time.
pf::String DateText(const timespec& when) {
  if (when.tv_sec == 0) return pf::String();
  std::tm parts{};
  const std::time_t seconds = when.tv_sec;
  if (!gmtime_r(&seconds, &parts)) return pf::String();
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return pf::String::fromUtf8(std::string(text, n)).value_or(pf::String());
}

constexpr std::int32_t kGenericGlobal = 13;
constexpr std::int16_t kGenericLocal = 31;

// The special characters of the Insert Field menus, by tag.
pf::String SpecialText(long tag) {
  switch (tag) {
    case 9:
      return pf::String(u"\t");
    case 10:
      return pf::String(u"\r");
    case 94:
      return pf::String(u"^");
    case 124:
      return pf::String(u"|");
    case 160:
      return pf::String(u"\u00A0");
    default:
      return pf::String();
  }
}

void AddSpecialItems(pf::PopUpButton& popup, bool withReturn) {
  struct Item {
    const char* title;
    long tag;
  };
  const Item items[] = {{"Tab", 9},
                        {"Carriage Return", 10},
                        {"Singular/Plural", 94},
                        {"Link", 124},
                        {"Non-breaking Space", 160}};
  for (const Item& item : items) {
    if (!withReturn && item.tag == 10) continue;
    popup.addItemWithTitle(localized(item.title));
    popup.lastItem()->setTag(item.tag);
  }
}

}  // namespace

// --- information

void StyleAboutPage::buildView() {
  m_strName = addField(localized("Style:"));
  m_strName->setEditable(false);
  m_strFullName = addField(localized("Full Name:"));
  m_strBasedOn = addField(localized("Based On:"));
  m_strCategory = addField(localized("Category:"));
  m_strPublisher = addField(localized("Publisher:"));
  m_strPublisherUrl = addField(localized("Publisher URL:"));
  m_strCreated = addField(localized("Created:"));
  m_strCreated->setEditable(false);
  m_strModified = addField(localized("Modified:"));
  m_strModified->setEditable(false);
  addLabel(localized("Comments:"));
  m_strComments = addTextView(140);
}

void StyleAboutPage::OnEnChangeStyleAboutFullName(pf::Object*) {
  MarkEdited(*view());
}

void StyleAboutPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_strName->setStringValue(document->displayName());
  m_strFullName->setStringValue(Text(style->info.fullName));
  m_strBasedOn->setStringValue(Text(style->info.basedOn));
  m_strCategory->setStringValue(Text(style->info.category));
  m_strPublisher->setStringValue(Text(style->info.publisher));
  m_strPublisherUrl->setStringValue(Text(style->info.publisherUrl));
  pf::String created, modified;
  const pf::String file = document->fileName();
  if (!file.empty()) {
    if (std::optional<pf::FileInfo> info = pf::FileInfo::of(file.utf8().value_or(std::string()))) {
      created = DateText(info->created());
      modified = DateText(info->modified());
    }
  }
  m_strCreated->setStringValue(created);
  m_strModified->setStringValue(modified);
  m_strComments->textStorage().setAttributedString(
      *AttributedOf(style->info.comments, generalDisplayFont()));
}

void StyleAboutPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  style->info.fullName = Wide(m_strFullName->stringValue());
  style->info.basedOn = Wide(m_strBasedOn->stringValue());
  style->info.category = Wide(m_strCategory->stringValue());
  style->info.publisher = Wide(m_strPublisher->stringValue());
  style->info.publisherUrl = Wide(m_strPublisherUrl->stringValue());
  style->info.comments =
      styledStringFromAttributedString(&m_strComments->textStorage(), generalDisplayFont());
}

// --- general settings

void StylePunctuationPage::buildView() {
  m_languageMenuButton =
      addPopUp(localized("Punctuation:"), Localized({"As typed", "American English"}));
  m_languageMenuButton->itemAtIndex(0)->setTag(0);
  m_languageMenuButton->itemAtIndex(1)->setTag(1);
  m_languageMenuButton->setTarget(this);
  m_languageMenuButton->setAction(pf::Selector("OnChangeLanguage:"));
  m_languageDescriptionText = addLabel(pf::String());
}

const pf::MethodTable& StylePunctuationPage::methods() const {
  static const auto t = pf::MethodTable::of<StylePunctuationPage>(StyleEditorPage::classMethods())
                            .action("OnChangeLanguage:", &StylePunctuationPage::OnChangeLanguage);
  return t;
}

void StylePunctuationPage::UpdateButtons() {
  // The description of the selected item, by its tag, from the editor's own table.
  const std::string key = std::to_string(m_languageMenuButton->selectedTag());
  m_languageDescriptionText->setStringValue(
      Common::PlatformText(Common::LocalizedText(key, {}, "StyleEditorDialog")));
}

void StylePunctuationPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  (void)m_languageMenuButton->selectItemWithTag(style->punctuationLanguage);
  UpdateButtons();
}

void StylePunctuationPage::StoreData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document))
    style->punctuationLanguage = static_cast<std::int32_t>(m_languageMenuButton->selectedTag());
}

void StyleAnonymousPage::buildView() {
  addLabel(localized("When a reference has no author:"));
  m_nAuthorFormat = addMatrix(Localized(
      {"Leave the author blank", "Move the title to the author's place",
       "Use the editors in the author's place",
       "Use the translators in the author's place, else the title",
       "Move the secondary title to the author's place", "Use this text in the author's place:"}));
  dependsOn(*m_nAuthorFormat);
  m_strTitleText = addField(pf::String(), 24);
}

long StyleAnonymousPage::RowOfValue(long value) {
  using enum StyleChoice::AnonymousAuthor;
  static constexpr StyleChoice::AnonymousAuthor kRows[] = {kBlank, kTitle,   kSecondaryTitle,
                                                           kText,  kEditors, kTranslatorsElseTitle};
  return static_cast<long>(value >= 0 && value < 6 ? kRows[value] : kBlank);
}

long StyleAnonymousPage::ValueOfRow(long row) {
  // By row: blank, title, editors, translators (else the title), secondary title, text.
  static constexpr long kValues[] = {0, 1, 4, 5, 2, 3};
  return row >= 0 && row < 6 ? kValues[row] : 0;
}

void StyleAnonymousPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_nAuthorFormat->selectCellAtRow(RowOfValue(style->anonymousWorks.authorFormat));
  m_strTitleText->setStringValue(PlainText(style->anonymousWorks.anonymousText));
  UpdateControlStates(this);
}

void StyleAnonymousPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  style->anonymousWorks.authorFormat =
      static_cast<std::int16_t>(ValueOfRow(m_nAuthorFormat->selectedRow()));
  style->anonymousWorks.anonymousText = PlainStyled(m_strTitleText->stringValue());
}

void StyleAnonymousPage::UpdateControlStates(pf::Object*) {
  m_strTitleText->setEnabled(m_nAuthorFormat->selected<StyleChoice::AnonymousAuthor>() ==
                             StyleChoice::AnonymousAuthor::kText);
}

void StylePageNumbersPage::buildView() {
  addLabel(localized("Page numbers:"));
  m_nFormat = addMatrix(Localized(
      {"Do not change page numbers", "Show the full range: 321-328",
       "Abbreviate the last page: 321-8", "Do not change them, with an en dash",
       "Show only the first page: 321", "Abbreviate the last page, keeping two digits: 321-28"}));
}

long StylePageNumbersPage::RowOfValue(long value) {
  using enum StyleChoice::PageNumbers;
  static constexpr StyleChoice::PageNumbers kRows[] = {
      kUnchanged,      kFullRange, kAbbreviated, kFirstPageOnly, kAbbreviatedTwoDigits,
      kUnchangedEnDash};
  return static_cast<long>(value >= 0 && value < 6 ? kRows[value] : kUnchanged);
}

long StylePageNumbersPage::ValueOfRow(long row) {
  // By row: unchanged, full range, abbreviated, unchanged with an en dash, first page only,
  // abbreviated to two digits.
  static constexpr long kValues[] = {0, 1, 2, 5, 3, 4};
  return row >= 0 && row < 6 ? kValues[row] : 0;
}

void StylePageNumbersPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_nFormat->selectCellAtRow(RowOfValue(style->pageNumberFormat));
}

void StylePageNumbersPage::StoreData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document))
    style->pageNumberFormat = static_cast<std::int32_t>(ValueOfRow(m_nFormat->selectedRow()));
}

void StyleJournalPage::buildView() {
  addLabel(localized("Journal names:"));
  m_nFormat =
      addMatrix(Localized({"Use the full journal name", "Use abbreviation 1", "Use abbreviation 2",
                           "Use abbreviation 3", "Do not change the journal name"}));
  m_bArticlesOnly = addCheckBox(localized("Only in journal articles"));
  m_bStripPeriods = addCheckBox(localized("Remove periods"));
}

long StyleJournalPage::RowOfValue(long value) {
  using enum StyleChoice::JournalName;
  static constexpr StyleChoice::JournalName kRows[] = {kUnchanged, kFull, kAbbreviation1,
                                                       kAbbreviation2, kAbbreviation3};
  return static_cast<long>(value >= 0 && value < 5 ? kRows[value] : kUnchanged);
}

long StyleJournalPage::ValueOfRow(long row) {
  // By row: full, abbreviations 1 to 3, unchanged.
  static constexpr long kValues[] = {1, 2, 3, 4, 0};
  return row >= 0 && row < 5 ? kValues[row] : 0;
}

void StyleJournalPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_nFormat->selectCellAtRow(RowOfValue(style->journalNames.format));
  SetOn(*m_bArticlesOnly, style->journalNames.articlesOnly);
  SetOn(*m_bStripPeriods, style->journalNames.stripPeriods);
}

void StyleJournalPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  style->journalNames.format = static_cast<std::int32_t>(ValueOfRow(m_nFormat->selectedRow()));
  style->journalNames.articlesOnly = IsOn(*m_bArticlesOnly);
  style->journalNames.stripPeriods = IsOn(*m_bStripPeriods);
}

void StyleSectionsPage::buildView() {
  addLabel(localized("A document with sections:"));
  m_nSectionFormatting = addMatrix(Localized(
      {"One bibliography for the whole document", "A bibliography at the end of each section",
       "Both: one per section and one for the whole document"}));
  dependsOn(*m_nSectionFormatting);
  m_bAsIfBothButNot = addCheckBox(localized("Format citations as if there were both"), 24);
}

void StyleSectionsPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_nSectionFormatting->selectCellAtRow(style->sections.sectionFormatting);
  SetOn(*m_bAsIfBothButNot, style->sections.asIfBothButNot);
  UpdateControlStates(this);
}

void StyleSectionsPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  style->sections.sectionFormatting =
      static_cast<std::int32_t>(m_nSectionFormatting->selectedRow());
  style->sections.asIfBothButNot = IsOn(*m_bAsIfBothButNot);
}

void StyleSectionsPage::UpdateControlStates(pf::Object*) {
  m_bAsIfBothButNot->setEnabled(
      m_nSectionFormatting->selected<StyleChoice::SectionBibliographies>() ==
      StyleChoice::SectionBibliographies::kEachSection);
}

void StyleSeparationPage::buildView() {
  m_PageBreak = addMatrix(Localized(
      {"No page break before figures and tables", "A page break before figures and tables"}));
  const std::vector<pf::String> lines = Localized({"None", "One blank line", "Two blank lines"});
  m_SepFromText = addPopUp(localized("Separation from the text:"), lines);
  m_SepBetween = addPopUp(localized("Separation between them:"), lines);
  m_bPeriodAfterLabel = addCheckBox(localized("A period after the label"));
  m_bPeriodAfterCaption = addCheckBox(localized("A period after the caption"));
}

void StyleSeparationPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::ImageFmtRec& f = style->figuresAndTables;
  m_PageBreak->select(f.noPageBreak ? StyleChoice::PageBreak::kNone
                                    : StyleChoice::PageBreak::kBefore);
  SelectIndex(*m_SepFromText, f.separationFromText);
  SelectIndex(*m_SepBetween, f.separationBetween);
  SetOn(*m_bPeriodAfterLabel, f.periodAfterLabel);
  SetOn(*m_bPeriodAfterCaption, f.periodAfterCaption);
}

void StyleSeparationPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::ImageFmtRec& f = style->figuresAndTables;
  f.noPageBreak = m_PageBreak->selected<StyleChoice::PageBreak>() == StyleChoice::PageBreak::kNone;
  f.separationFromText = static_cast<std::int16_t>(m_SepFromText->indexOfSelectedItem());
  f.separationBetween = static_cast<std::int16_t>(m_SepBetween->indexOfSelectedItem());
  f.periodAfterLabel = IsOn(*m_bPeriodAfterLabel);
  f.periodAfterCaption = IsOn(*m_bPeriodAfterCaption);
}

// --- ambiguous citations

void StyleCiteAmbiguousPage::buildView() {
  addLabel(localized("Make citations that look alike distinct:"));
  m_bInitials = addCheckBox(localized("Add initials"));
  dependsOn(*m_bInitials);
  m_nInitialsFormat =
      addPopUp(localized("Initials:"), Localized({"A.", "A", "A. B.", "AB", "A.B.", "A. B"}), 24);
  m_bExpandAuthors = addCheckBox(localized("Include more authors"));
  m_bAddTitle = addCheckBox(localized("Add the title"));
  dependsOn(*m_bAddTitle);
  m_nTitleFormat = addPopUp(localized("Title:"), Localized({"Full title", "Short title"}), 24);
  m_bAddLetter = addCheckBox(localized("Add a letter after the year"));
  dependsOn(*m_bAddLetter);
  m_nLetterFormat = addPopUp(localized("Letter:"), Localized({"2019a", "2019A"}), 24);
}

void StyleCiteAmbiguousPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::CitFmtRec& c = style->citation;
  auto fromOne = [](std::int32_t word) {
    const std::int32_t value = word & ~kSwitch;
    return value <= 0 ? 0L : static_cast<long>(value - 1);
  };
  SetOn(*m_bInitials, (c.ambiguousInitialsFormat & kSwitch) != 0);
  SelectIndex(*m_nInitialsFormat, c.ambiguousInitialsFormat & ~kSwitch);
  SetOn(*m_bExpandAuthors, c.ambiguousExpandAuthors);
  SetOn(*m_bAddTitle, (c.ambiguousTitleFormat & kSwitch) != 0);
  SelectIndex(*m_nTitleFormat, fromOne(c.ambiguousTitleFormat));
  SetOn(*m_bAddLetter, (c.ambiguousLetterFormat & kSwitch) != 0);
  SelectIndex(*m_nLetterFormat, fromOne(c.ambiguousLetterFormat));
  UpdateControlStates(this);
}

void StyleCiteAmbiguousPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::CitFmtRec& c = style->citation;
  auto pack = [](const pf::PopUpButton& popup, const pf::Button& box, std::int32_t base) {
    std::int32_t word = static_cast<std::int32_t>(std::max(0L, popup.indexOfSelectedItem())) + base;
    if (IsOn(box)) word |= kSwitch;
    return word;
  };
  c.ambiguousInitialsFormat = pack(*m_nInitialsFormat, *m_bInitials, 0);
  c.ambiguousExpandAuthors = IsOn(*m_bExpandAuthors);
  c.ambiguousTitleFormat = pack(*m_nTitleFormat, *m_bAddTitle, 1);
  c.ambiguousLetterFormat = pack(*m_nLetterFormat, *m_bAddLetter, 1);
}

void StyleCiteAmbiguousPage::UpdateControlStates(pf::Object*) {
  m_nInitialsFormat->setEnabled(IsOn(*m_bInitials));
  m_nTitleFormat->setEnabled(IsOn(*m_bAddTitle));
  m_nLetterFormat->setEnabled(IsOn(*m_bAddLetter));
}

// --- author lists

namespace {

Ovalith::AuthFmt& NameFormat(BibStyleRec& style, StyleNameList list) {
  switch (list) {
    case StyleNameList::kCitationAuthors:
      return style.citation.authorFormat;
    case StyleNameList::kBibAuthors:
      return style.bibliography.authorFormat;
    case StyleNameList::kBibEditors:
      return style.bibliography.editorFormat;
    case StyleNameList::kFootAuthors:
      return style.footnote.authorFormat;
    case StyleNameList::kFootEditors:
      break;
  }
  return style.footnote.editorFormat;
}

Ovalith::AuthFmt& ShortFormat(BibStyleRec& style, StyleNameList list) {
  Ovalith::ShortformFmtRec& s = style.footnote.repeatedCitations.shortForm;
  return list == StyleNameList::kFootEditors ? s.editorFormat : s.authorFormat;
}

}  // namespace

void StyleAuthorListPage::buildView() {
  addLabel(localized("Separators between names:"));
  const double x2 = 150;
  m_strBetweenTwo1 = addFieldAt(localized("Between names:"), 16, 60);
  m_strBeforeLast1 = addFieldAt(pf::String(), 16 + 196 + 70, 60);
  m_strMin1 = addFieldAt(pf::String(), 16 + 196 + 140, 40);
  m_strMax1 = addFieldAt(pf::String(), 16 + 196 + 190, 40);
  newLine(28);
  m_strBetweenTwo2 = addFieldAt(localized("Between names (second):"), 16, 60);
  m_strBeforeLast2 = addFieldAt(pf::String(), 16 + 196 + 70, 60);
  m_strMin2 = addFieldAt(pf::String(), 16 + 196 + 140, 40);
  m_strMax2 = addFieldAt(pf::String(), 16 + 196 + 190, 40);
  newLine(28);
  if (isCitation()) {
    m_strBeforeLast3 = addField(localized("Author-year, before last:"), 0, x2);
    m_strBeforeLast4 = addField(localized("Author-year, before last (second):"), 0, x2);
  }
  addLabel(localized("Abbreviated author list:"));
  m_nAbbrList =
      addMatrix(isBibliography()
                    ? Localized({"List all names", "Abbreviate the list", "Use the ellipsis form"})
                    : Localized({"List all names", "Abbreviate the list"}));
  dependsOn(*m_nAbbrList);
  m_nAbbrListMin = addField(localized("If there are at least (names):"), 24, 60);
  m_nAbbrListCount = addField(localized("List the first (names):"), 24, 60);
  m_strAbbrListText = addField(localized("Then add:"), 24, 120);
  m_bItalicFirst = addCheckBox(localized("In italics"), 24);
  if (isBibliography()) {
    if (m_list == StyleNameList::kBibAuthors) {
      m_nEllipsesMin = addField(localized("Ellipsis when at least (names):"), 24, 60);
      m_nEllipsesCount = addField(localized("Ellipsis after the first (names):"), 24, 60);
    }
    m_strEllipses = addField(localized("Ellipsis text:"), 24, 120);
  }
  if (isCitation()) {
    addLabel(localized("Subsequent citations:"));
    m_nAbbrSubsequent = addMatrix(Localized({"List all names", "Abbreviate the list"}));
    dependsOn(*m_nAbbrSubsequent);
    m_nSubsequentMin = addField(localized("If there are at least (names):"), 24, 60);
    m_nSubsequentCount = addField(localized("List the first (names):"), 24, 60);
    m_strSubsequentAbbr = addField(localized("Then add:"), 24, 120);
    m_bItalicSubsequent = addCheckBox(localized("In italics"), 24);
  }
  if (isFootnote()) {
    addLabel(localized("Short form:"));
    m_nShortformAbbrList = addMatrix(Localized({"List all names", "Abbreviate the list"}));
    dependsOn(*m_nShortformAbbrList);
    m_nShortformAbbrListMin = addField(localized("If there are at least (names):"), 24, 60);
    m_nShortformAbbrListCount = addField(localized("List the first (names):"), 24, 60);
    m_strShortformAbbrListText = addField(localized("Then add:"), 24, 120);
    m_bShortformItalics = addCheckBox(localized("In italics"), 24);
  }
  if (hasRepeatedAuthor()) {
    m_nSubsequentWorksFormat = addMatrix(Localized(
        {"Repeat the author's name", "Omit the author's name", "Replace the author's name with:"}));
    dependsOn(*m_nSubsequentWorksFormat);
    m_strSubsequentWorks = addField(pf::String(), 24, 120);
  }
}

void StyleAuthorListPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::AuthFmt& f = NameFormat(*style, m_list);
  m_numberFields.reset();
  auto showSeps = [this](const Ovalith::AuthSeps& s, pf::TextField& between, pf::TextField& last,
                         pf::TextField& min, pf::TextField& max) {
    between.setStringValue(PlainText(s.betweenAuthors));
    last.setStringValue(PlainText(s.beforeLast));
    m_numberFields.show(min, s.minAuthors);
    m_numberFields.show(max, s.maxAuthors);
  };
  if (!f.separators.empty())
    showSeps(f.separators[0], *m_strBetweenTwo1, *m_strBeforeLast1, *m_strMin1, *m_strMax1);
  if (f.separators.size() > 1)
    showSeps(f.separators[1], *m_strBetweenTwo2, *m_strBeforeLast2, *m_strMin2, *m_strMax2);
  const Ovalith::AuthListAbb& a = f.listAbbreviation;
  using StyleChoice::ListAbbreviation;
  if (isBibliography())
    m_nAbbrList->select(a.abbreviate == 0   ? ListAbbreviation::kListAll
                        : a.abbreviate == 1 ? ListAbbreviation::kAbbreviate
                                            : ListAbbreviation::kEllipsis);
  else
    m_nAbbrList->select(a.abbreviate != 0 ? ListAbbreviation::kAbbreviate
                                          : ListAbbreviation::kListAll);
  m_numberFields.show(*m_nAbbrListMin, a.minAuthors);
  m_numberFields.show(*m_nAbbrListCount, a.listFirst);
  m_strAbbrListText->setStringValue(Text(a.abbreviationText));
  SetOn(*m_bItalicFirst, a.italicAbbreviation);
  if (m_nEllipsesMin) {
    m_numberFields.show(*m_nEllipsesMin, a.ellipsisMinAuthors);
    m_numberFields.show(*m_nEllipsesCount, a.ellipsisListFirst);
  }
  if (m_strEllipses) m_strEllipses->setStringValue(Text(a.ellipsisText));
  if (isCitation()) {
    m_strBeforeLast3->setStringValue(PlainText(style->citation.authorYearBeforeLast1));
    m_strBeforeLast4->setStringValue(PlainText(style->citation.authorYearBeforeLast2));
    const Ovalith::AuthListAbb& s = style->citation.subsequentAbbreviation;
    m_nAbbrSubsequent->select(s.abbreviate != 0 ? ListAbbreviation::kAbbreviate
                                                : ListAbbreviation::kListAll);
    m_numberFields.show(*m_nSubsequentMin, s.minAuthors);
    m_numberFields.show(*m_nSubsequentCount, s.listFirst);
    m_strSubsequentAbbr->setStringValue(Text(s.abbreviationText));
    SetOn(*m_bItalicSubsequent, s.italicAbbreviation);
  }
  if (isFootnote()) {
    const Ovalith::AuthListAbb& b = ShortFormat(*style, m_list).listAbbreviation;
    m_nShortformAbbrList->select(b.abbreviate != 0 ? ListAbbreviation::kAbbreviate
                                                   : ListAbbreviation::kListAll);
    m_numberFields.show(*m_nShortformAbbrListMin, b.minAuthors);
    m_numberFields.show(*m_nShortformAbbrListCount, b.listFirst);
    m_strShortformAbbrListText->setStringValue(Text(b.abbreviationText));
    SetOn(*m_bShortformItalics, b.italicAbbreviation);
  }
  if (hasRepeatedAuthor()) {
    // The bibliography's authors know no other choice: anything else repeats the name.
    if (m_list == StyleNameList::kBibAuthors)
      m_nSubsequentWorksFormat->selectCellAtRow(
          f.repeatedAuthorFormat == static_cast<long>(StyleChoice::RepeatedAuthor::kOmit) ||
                  f.repeatedAuthorFormat == static_cast<long>(StyleChoice::RepeatedAuthor::kReplace)
              ? f.repeatedAuthorFormat
              : static_cast<long>(StyleChoice::RepeatedAuthor::kRepeat));
    else
      m_nSubsequentWorksFormat->selectCellAtRow(f.repeatedAuthorFormat);
    m_strSubsequentWorks->setStringValue(PlainText(f.repeatedAuthorText));
  }
  UpdateControlStates(this);
}

void StyleAuthorListPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::AuthFmt& f = NameFormat(*style, m_list);
  auto seps = [](const pf::TextField& between, const pf::TextField& last, const pf::TextField& min,
                 const pf::TextField& max) {
    Ovalith::AuthSeps s;
    s.betweenAuthors = PlainStyled(between.stringValue());
    s.beforeLast = PlainStyled(last.stringValue());
    s.minAuthors = NumberOf(min);
    s.maxAuthors = NumberOf(max);
    return s;
  };
  const Ovalith::AuthSeps first =
      seps(*m_strBetweenTwo1, *m_strBeforeLast1, *m_strMin1, *m_strMax1);
  const Ovalith::AuthSeps second =
      seps(*m_strBetweenTwo2, *m_strBeforeLast2, *m_strMin2, *m_strMax2);
  // A row is added only when it holds something: the formatter falls back on the last
  // row for a count no row covers, so an empty row added by a visit would join names
  // with nothing.
  const Ovalith::AuthSeps empty;
  if (isFootnote() && f.separators.size() > 2) f.separators.resize(2);
  if (!f.separators.empty())
    f.separators[0] = first;
  else if (!(first == empty) || !(second == empty))
    f.separators.push_back(first);
  if (f.separators.size() >= 2)
    f.separators[1] = second;
  else if (!(second == empty) && !f.separators.empty())
    f.separators.push_back(second);
  Ovalith::AuthListAbb& a = f.listAbbreviation;
  a.abbreviate = static_cast<std::int16_t>(m_nAbbrList->selectedRow());
  a.minAuthors = NumberOf(*m_nAbbrListMin);
  a.listFirst = NumberOf(*m_nAbbrListCount);
  a.abbreviationText = Wide(m_strAbbrListText->stringValue());
  a.italicAbbreviation = IsOn(*m_bItalicFirst);
  if (m_nEllipsesMin) {
    a.ellipsisMinAuthors = NumberOf(*m_nEllipsesMin);
    a.ellipsisListFirst = NumberOf(*m_nEllipsesCount);
  }
  if (m_strEllipses) a.ellipsisText = Wide(m_strEllipses->stringValue());
  if (hasRepeatedAuthor()) {
    f.repeatedAuthorFormat = static_cast<std::int32_t>(m_nSubsequentWorksFormat->selectedRow());
    f.repeatedAuthorText = PlainStyled(m_strSubsequentWorks->stringValue());
  }
  if (isCitation()) {
    style->citation.authorYearBeforeLast1 = PlainStyled(m_strBeforeLast3->stringValue());
    style->citation.authorYearBeforeLast2 = PlainStyled(m_strBeforeLast4->stringValue());
    Ovalith::AuthListAbb& s = style->citation.subsequentAbbreviation;
    s.abbreviate = static_cast<std::int16_t>(m_nAbbrSubsequent->selectedRow());
    s.minAuthors = NumberOf(*m_nSubsequentMin);
    s.listFirst = NumberOf(*m_nSubsequentCount);
    s.abbreviationText = Wide(m_strSubsequentAbbr->stringValue());
    s.italicAbbreviation = IsOn(*m_bItalicSubsequent);
  }
  if (isFootnote()) {
    Ovalith::AuthFmt& g = ShortFormat(*style, m_list);
    Ovalith::AuthListAbb& b = g.listAbbreviation;
    b.abbreviate = static_cast<std::int16_t>(m_nShortformAbbrList->selectedRow());
    b.minAuthors = NumberOf(*m_nShortformAbbrListMin);
    b.listFirst = NumberOf(*m_nShortformAbbrListCount);
    b.abbreviationText = Wide(m_strShortformAbbrListText->stringValue());
    b.italicAbbreviation = IsOn(*m_bShortformItalics);
    // The short form has no separators or repeated-author settings of its own.
    g.separators = f.separators;
    g.repeatedAuthorFormat = f.repeatedAuthorFormat;
    g.repeatedAuthorText = f.repeatedAuthorText;
  }
}

void StyleAuthorListPage::UpdateControlStates(pf::Object*) {
  using StyleChoice::ListAbbreviation;
  const auto row = m_nAbbrList->selected<ListAbbreviation>();
  const bool abbreviate =
      isCitation() ? row != ListAbbreviation::kListAll : row == ListAbbreviation::kAbbreviate;
  for (pf::Control* c : {static_cast<pf::Control*>(m_nAbbrListMin.get()),
                         static_cast<pf::Control*>(m_nAbbrListCount.get()),
                         static_cast<pf::Control*>(m_strAbbrListText.get()),
                         static_cast<pf::Control*>(m_bItalicFirst.get())})
    c->setEnabled(abbreviate);
  if (m_strEllipses) m_strEllipses->setEnabled(row == ListAbbreviation::kEllipsis);
  if (m_nSubsequentWorksFormat)
    m_strSubsequentWorks->setEnabled(
        m_nSubsequentWorksFormat->selected<StyleChoice::RepeatedAuthor>() ==
        StyleChoice::RepeatedAuthor::kReplace);
  if (m_nAbbrSubsequent) {
    const bool on = m_nAbbrSubsequent->selected<ListAbbreviation>() != ListAbbreviation::kListAll;
    for (pf::Control* c : {static_cast<pf::Control*>(m_nSubsequentMin.get()),
                           static_cast<pf::Control*>(m_nSubsequentCount.get()),
                           static_cast<pf::Control*>(m_strSubsequentAbbr.get()),
                           static_cast<pf::Control*>(m_bItalicSubsequent.get())})
      c->setEnabled(on);
  }
  if (m_nShortformAbbrList) {
    const bool on =
        m_nShortformAbbrList->selected<ListAbbreviation>() == ListAbbreviation::kAbbreviate;
    for (pf::Control* c : {static_cast<pf::Control*>(m_nShortformAbbrListMin.get()),
                           static_cast<pf::Control*>(m_nShortformAbbrListCount.get()),
                           static_cast<pf::Control*>(m_strShortformAbbrListText.get()),
                           static_cast<pf::Control*>(m_bShortformItalics.get())})
      c->setEnabled(on);
  }
}

// --- author names

long StyleAuthorNamesPage::InitialsItemOfCode(std::int32_t code) {
  using enum StyleChoice::Initials;
  static constexpr StyleChoice::Initials kItems[] = {
      kFullName, kSpacedWithPeriods, kJoinedWithPeriods, kSpaced, kJoined, kFullFirstName};
  // Codes the menu does not list show as the first item and are stored as what it chooses.
  return static_cast<long>(code >= 0 && code < 6 ? kItems[code] : kFullName);
}

std::int32_t StyleAuthorNamesPage::InitialsCodeOfItem(long item) {
  // By item: full name, full first name, J. J., J.J., J J, JJ.
  static constexpr std::int32_t kCodes[] = {0, 5, 1, 2, 3, 4};
  return item >= 0 && item < 6 ? kCodes[item] : 0;
}

StyleAuthorNamesPage::NameControls StyleAuthorNamesPage::addNameControls(
    const pf::String& heading) {
  NameControls c;
  if (!heading.empty()) addLabel(heading);
  const std::vector<pf::String> orders = Localized({"Smith, John", "John Smith", "Smith John"});
  c.firstAuthorFormat = addPopUp(localized("First name:"), orders);
  c.otherAuthorsFormat = addPopUp(localized("Other names:"), orders);
  c.capitalizationFormat =
      addPopUp(localized("Capitalization:"),
               Localized({"As entered", "Smith", "SMITH", "Smith (small caps)"}));
  c.capitalizeLastNameOnly = addCheckBox(localized("Capitalize only the last name"));
  c.initialsFormat = addPopUp(localized("Initials:"),
                              Localized({"Full name", "Full first name, initials of others",
                                         "J. J.", "J.J.", "J J", "JJ"}));
  return c;
}

void StyleAuthorNamesPage::buildView() {
  const bool foot = m_list == StyleNameList::kFootAuthors || m_list == StyleNameList::kFootEditors;
  m_names = addNameControls(foot ? localized("Full form:") : pf::String());
  if (foot) m_shortform = addNameControls(localized("Short form:"));
  if (m_list == StyleNameList::kCitationAuthors) {
    m_bPrimaryAuthorsOnly = addCheckBox(localized("Use initials only for primary authors"));
    m_bAbbreviatedCitations = addCheckBox(localized("Abbreviated citations"));
    dependsOn(*m_bAbbreviatedCitations);
    m_bExcludeSuffixes = addCheckBox(localized("Exclude suffixes"), 24);
    m_bOverrideSeparator = addCheckBox(localized("Override the separator"), 24);
    dependsOn(*m_bOverrideSeparator);
    m_strAbbreviatedSeparator = addField(localized("Separator:"), 24, 80);
  }
}

void StyleAuthorNamesPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  auto show = [](const NameControls& c, const Ovalith::AuthFmt& f) {
    SelectIndex(*c.firstAuthorFormat, f.firstAuthorFormat);
    SelectIndex(*c.otherAuthorsFormat, f.otherAuthorsFormat);
    SelectIndex(*c.capitalizationFormat, f.capitalization);
    SetOn(*c.capitalizeLastNameOnly, f.capitalizeLastNameOnly);
    SelectIndex(*c.initialsFormat, InitialsItemOfCode(f.initialsFormat));
  };
  show(m_names, NameFormat(*style, m_list));
  if (m_shortform.firstAuthorFormat) show(m_shortform, ShortFormat(*style, m_list));
  if (m_list == StyleNameList::kCitationAuthors) {
    const Ovalith::CitFmtRec& c = style->citation;
    SetOn(*m_bPrimaryAuthorsOnly, (c.namesInitialsFormat & 64) != 0);
    SetOn(*m_bAbbreviatedCitations, c.abbreviatedCitationMode != 0);
    SetOn(*m_bExcludeSuffixes, c.abbreviatedCitationMode == 1);
    SetOn(*m_bOverrideSeparator, c.overrideAbbreviatedSeparator);
    m_strAbbreviatedSeparator->setStringValue(PlainText(c.abbreviatedSeparator));
    UpdateControlStates(this);
  }
}

void StyleAuthorNamesPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  auto store = [](const NameControls& c, Ovalith::AuthFmt& f) {
    f.firstAuthorFormat = static_cast<std::int32_t>(c.firstAuthorFormat->indexOfSelectedItem());
    f.otherAuthorsFormat = static_cast<std::int32_t>(c.otherAuthorsFormat->indexOfSelectedItem());
    f.capitalization = static_cast<std::int32_t>(c.capitalizationFormat->indexOfSelectedItem());
    f.capitalizeLastNameOnly = IsOn(*c.capitalizeLastNameOnly);
    f.initialsFormat = InitialsCodeOfItem(c.initialsFormat->indexOfSelectedItem());
  };
  store(m_names, NameFormat(*style, m_list));
  if (m_shortform.firstAuthorFormat) store(m_shortform, ShortFormat(*style, m_list));
  if (m_list == StyleNameList::kCitationAuthors) {
    Ovalith::CitFmtRec& c = style->citation;
    c.namesInitialsFormat = InitialsCodeOfItem(m_names.initialsFormat->indexOfSelectedItem()) +
                            (IsOn(*m_bPrimaryAuthorsOnly) ? 64 : 0);
    c.abbreviatedCitationMode = !IsOn(*m_bAbbreviatedCitations) ? 0
                                : IsOn(*m_bExcludeSuffixes)     ? 1
                                                                : 2;
    c.overrideAbbreviatedSeparator = IsOn(*m_bOverrideSeparator);
    c.abbreviatedSeparator = PlainStyled(m_strAbbreviatedSeparator->stringValue());
  }
}

void StyleAuthorNamesPage::UpdateControlStates(pf::Object*) {
  if (m_list != StyleNameList::kCitationAuthors) return;
  const bool abbreviated = IsOn(*m_bAbbreviatedCitations);
  m_bOverrideSeparator->setEnabled(abbreviated);
  m_strAbbreviatedSeparator->setEnabled(abbreviated && IsOn(*m_bOverrideSeparator));
  m_bExcludeSuffixes->setEnabled(abbreviated);
}

// --- citation numbering

long StyleCiteNumbersPage::ItemOfLetterNumberFormat(std::int32_t value) {
  using enum StyleChoice::LetterNumber;
  static constexpr StyleChoice::LetterNumber kItems[] = {kSpaced, kLetterOnly, kJoined,
                                                         kParenthesized};
  return static_cast<long>(value >= 0 && value <= 3 ? kItems[value] : kJoined);
}

std::int32_t StyleCiteNumbersPage::LetterNumberFormatOfItem(long item) {
  // By item: 1a, 1 a, a, 1(a).
  static constexpr std::int32_t kValues[] = {2, 0, 1, 3};
  return item >= 0 && item <= 3 ? kValues[item] : 2;
}

void StyleCiteNumbersPage::buildView() {
  m_bUseNumberRanges = addCheckBox(localized("Join consecutive numbers into ranges: [1-3]"));
  m_bUseGroupReferences =
      addCheckBox(localized("Group references cited together under one number"));
  dependsOn(*m_bUseGroupReferences);
  m_strGroupSeparator = addField(localized("Separator between the group's members:"), 24, 80);
  m_bUseLetters = addCheckBox(localized("Tell the members apart with letters"), 24);
  dependsOn(*m_bUseLetters);
  m_letterLabel = addLabel(localized("Letters:"), 48);
  m_nLetterStyle = addPopUp(localized("Letter style:"), Localized({"a, b, c", "A, B, C"}), 48);
  m_nLetterNumberFormat =
      addPopUp(localized("Numbers and letters:"), Localized({"1a", "1 a", "a", "1(a)"}), 48);
  m_strLetterPrefix = addField(localized("Before the letter:"), 48, 60);
  m_strLetterSuffix = addField(localized("After the letter:"), 48, 60);
}

void StyleCiteNumbersPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::GroupedRefsRec& g = style->citation.groupedRefs;
  SetOn(*m_bUseNumberRanges, style->citation.numberRanges.useNumberRanges);
  SetOn(*m_bUseGroupReferences, g.useGroupedRefs);
  m_strGroupSeparator->setStringValue(PlainText(g.groupSeparator));
  SetOn(*m_bUseLetters, g.useLetters);
  SelectIndex(*m_nLetterStyle, g.letterStyle);
  SelectIndex(*m_nLetterNumberFormat, ItemOfLetterNumberFormat(g.letterNumberFormat));
  m_strLetterPrefix->setStringValue(PlainText(g.letterPrefix));
  m_strLetterSuffix->setStringValue(PlainText(g.letterSuffix));
  UpdateControlStates(this);
}

void StyleCiteNumbersPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::GroupedRefsRec& g = style->citation.groupedRefs;
  style->citation.numberRanges.useNumberRanges = IsOn(*m_bUseNumberRanges);
  g.useGroupedRefs = IsOn(*m_bUseGroupReferences);
  g.groupSeparator = PlainStyled(m_strGroupSeparator->stringValue());
  g.useLetters = IsOn(*m_bUseLetters);
  g.letterStyle = static_cast<std::int32_t>(std::max(0L, m_nLetterStyle->indexOfSelectedItem()));
  g.letterNumberFormat = LetterNumberFormatOfItem(m_nLetterNumberFormat->indexOfSelectedItem());
  g.letterPrefix = PlainStyled(m_strLetterPrefix->stringValue());
  g.letterSuffix = PlainStyled(m_strLetterSuffix->stringValue());
}

void StyleCiteNumbersPage::UpdateControlStates(pf::Object*) {
  const bool grouped = IsOn(*m_bUseGroupReferences);
  m_strGroupSeparator->setEnabled(grouped);
  m_bUseLetters->setEnabled(grouped);
  const bool letters = grouped && IsOn(*m_bUseLetters);
  for (pf::Control* c : {static_cast<pf::Control*>(m_nLetterStyle.get()),
                         static_cast<pf::Control*>(m_nLetterNumberFormat.get()),
                         static_cast<pf::Control*>(m_strLetterPrefix.get()),
                         static_cast<pf::Control*>(m_strLetterSuffix.get()),
                         static_cast<pf::Control*>(m_letterLabel.get())})
    c->setEnabled(letters);
  m_bUseNumberRanges->setEnabled(true);
}

// --- figures, tables and titles

void StyleFiguresPage::buildView() {
  addLabel(m_tables ? localized("Tables:") : localized("Figures:"));
  m_Placement = addMatrix(Localized({"In the text", "As a list at the end"}));
  m_Caption = addMatrix(Localized({"Caption above", "Caption below"}));
  m_bSeparateLines = addCheckBox(localized("Label and caption on separate lines"));
}

void StyleFiguresPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::ImageFmtRec& f = style->figuresAndTables;
  m_Placement->selectCellAtRow(m_tables ? f.tablePlacement : f.figurePlacement);
  m_Caption->selectCellAtRow(m_tables ? f.tableCaption : f.figureCaption);
  SetOn(*m_bSeparateLines, m_tables ? f.tableSeparateLines : f.figureSeparateLines);
}

void StyleFiguresPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::ImageFmtRec& f = style->figuresAndTables;
  (m_tables ? f.tablePlacement : f.figurePlacement) =
      static_cast<std::int32_t>(m_Placement->selectedRow());
  (m_tables ? f.tableCaption : f.figureCaption) =
      static_cast<std::int32_t>(m_Caption->selectedRow());
  (m_tables ? f.tableSeparateLines : f.figureSeparateLines) = IsOn(*m_bSeparateLines);
}

void StyleTitlePage::buildView() {
  addLabel(localized("Title capitalization:"));
  m_nTitleCapitalization =
      addMatrix(Localized({"Leave titles as entered", "Headline Style Capitalization",
                           "Sentence style capitalization"}));
}

void StyleTitlePage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_nTitleCapitalization->selectCellAtRow(m_footnotes ? style->footnote.titleCapitalization
                                                      : style->bibliography.titleCapitalization);
}

void StyleTitlePage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (m_footnotes ? style->footnote.titleCapitalization : style->bibliography.titleCapitalization) =
      static_cast<std::int32_t>(m_nTitleCapitalization->selectedRow());
}

// --- field substitutions

void StyleFieldSubstitutionPage::buildView() {
  struct RowSpec {
    const char* title;
    std::int32_t type;
  };
  const RowSpec specs[] = {{"Replace a missing DOI with:", 17},
                           {"Replace a missing PMCID with:", 17},
                           {"Replace missing volume and pages with:", 17},
                           {"Replace a missing editor or translator with:", 6}};
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    Row& row = m_rows[i];
    row.globalType = specs[i].type;
    row.enable = addCheckBox(localized(specs[i].title));
    dependsOn(*row.enable);
    row.fields = addFieldAt(pf::String(), 40, 300);
    row.fieldList = pf::make<pf::PopUpButton>(pf::Rect(350, m_y, 180, 24), true);
    row.fieldList->addItemWithTitle(localized("Insert Field"));
    AddSpecialItems(*row.fieldList, false);
    row.fieldList->setTarget(this);
    row.fieldList->setAction(pf::Selector("OnInsertField:"));
    m_view->addSubview(row.fieldList);
    newLine(34);
    // The fields of the row's reference type follow the fixed items.
    try {
      const std::wstring name = Ovalith::StyleUtils::RefTypeNameFromID(
          m_catalog, Ovalith::StyleUtils::GlobaltoLocalRefType(m_catalog, row.globalType));
      for (const auto& field : m_catalog.TypeFields(row.globalType)) {
        row.fieldList->addItemWithTitle(Text(field.name));
        row.fieldList->lastItem()->setRepresentedObject(pf::Value(std::int64_t(field.globalId)));
      }
      (void)name;
    } catch (int) {
      // The catalog's failure (no engine, no such type): the list keeps its fixed items.
    }
  }
}

const pf::MethodTable& StyleFieldSubstitutionPage::methods() const {
  static const auto t =
      pf::MethodTable::of<StyleFieldSubstitutionPage>(StyleEditorPage::classMethods())
          .action("OnInsertField:", &StyleFieldSubstitutionPage::OnInsertField);
  return t;
}

void StyleFieldSubstitutionPage::LoadData(Ovalith::FieldSubstitutions& record) {
  (void)view();
  const std::pair<bool*, Ovalith::GroupList*> fields[] = {
      {&record.doiEnabled, &record.doiGroups},
      {&record.pmcidEnabled, &record.pmcidGroups},
      {&record.volumePagesEnabled, &record.volumePagesGroups},
      {&record.editorTranslatorEnabled, &record.editorTranslatorGroups}};
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    SetOn(*m_rows[i].enable, *fields[i].first);
    std::wstring label;
    CStyledString text;
    Ovalith::StyleUtils::GroupsToLabelAndText(
        m_catalog,
        static_cast<std::int16_t>(
            Ovalith::StyleUtils::GlobaltoLocalRefType(m_catalog, m_rows[i].globalType)),
        *fields[i].second, label, text, true);
    m_rows[i].fields->setStringValue(PlainText(text));
    m_rows[i].loadedText = m_rows[i].fields->stringValue();
  }
  UpdateControlStates(this);
}

void StyleFieldSubstitutionPage::StoreData(Ovalith::FieldSubstitutions& record) {
  (void)view();
  const std::pair<bool*, Ovalith::GroupList*> fields[] = {
      {&record.doiEnabled, &record.doiGroups},
      {&record.pmcidEnabled, &record.pmcidGroups},
      {&record.volumePagesEnabled, &record.volumePagesGroups},
      {&record.editorTranslatorEnabled, &record.editorTranslatorGroups}};
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    *fields[i].first = IsOn(*m_rows[i].enable);
    // Text and items are not one to one (a prefix becomes text of its own, items the type
    // cannot name are not shown): only an edited template is read again.
    if (m_rows[i].fields->stringValue() == m_rows[i].loadedText) continue;
    Ovalith::StyleUtils::TextToGroups(m_catalog, StyledOfField(*m_rows[i].fields),
                                      *fields[i].second, m_rows[i].globalType);
    m_rows[i].loadedText = m_rows[i].fields->stringValue();
  }
}

void StyleFieldSubstitutionPage::UpdateControlStates(pf::Object*) {
  for (Row& row : m_rows) {
    row.fields->setEnabled(IsOn(*row.enable));
    row.fieldList->setEnabled(IsOn(*row.enable));
  }
}

void StyleFieldSubstitutionPage::OnInsertField(pf::Object* sender) {
  auto* list = dynamic_cast<pf::PopUpButton*>(sender);
  if (!list) return;
  pf::MenuItem* item = list->selectedItem();
  if (!item || list->indexOfSelectedItem() <= 0) return;
  pf::String text = SpecialText(item->tag());
  if (text.empty()) text = item->title();
  for (Row& row : m_rows)
    if (row.fieldList.get() == list) TypeIntoField(*row.fields, text);
}

void StyleRefFieldSubstitutionPage::LoadData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document)) LoadData(style->bibliography.fieldSubstitutions);
}

void StyleRefFieldSubstitutionPage::StoreData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document)) StoreData(style->bibliography.fieldSubstitutions);
}

void StyleFootFieldSubstitutionPage::LoadData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document)) LoadData(style->footnote.fieldSubstitutions);
}

void StyleFootFieldSubstitutionPage::StoreData(StyleEditorDocument* document) {
  if (BibStyleRec* style = StyleOf(document)) StoreData(style->footnote.fieldSubstitutions);
}

// --- repeated citations

void StyleFootnoteRepeatedPage::buildView() {
  addLabel(localized("A repeated reference:"));
  m_nRepeatedReferenceFormat =
      addMatrix(Localized({"Replace it with:", "Use the short form", "Use the full form"}));
  dependsOn(*m_nRepeatedReferenceFormat);
  m_strRepeatedReferenceReplacement = addFieldAt(pf::String(), 40, 300);
  m_Fields = pf::make<pf::PopUpButton>(pf::Rect(350, m_y, 180, 24), true);
  m_Fields->addItemWithTitle(localized("Insert Field"));
  using enum StyleChoice::RepeatedInsert;
  const std::pair<const char*, StyleChoice::RepeatedInsert> specials[] = {
      {"Tab", kTab},
      {"Link", kLink},
      {"Non-breaking Space", kNonBreakingSpace},
      {"Singular/Plural", kSingularPlural}};
  for (const auto& [title, tag] : specials) {
    m_Fields->addItemWithTitle(localized(title));
    m_Fields->lastItem()->setTag(static_cast<long>(tag));
  }
  for (const char* field : {"Cited Pages", "Author", "Year", "Title", "Short Title"})
    m_Fields->addItemWithTitle(localized(field));
  m_Fields->setTarget(this);
  m_Fields->setAction(pf::Selector("OnBnClickedStyleFootField:"));
  m_view->addSubview(m_Fields);
  newLine(34);
  addLabel(localized("A repeated source:"));
  m_nRepeatedSourceFormat = addMatrix(Localized({"Replace it with:", "Use the full form"}));
  dependsOn(*m_nRepeatedSourceFormat);
  m_strRepeatedSourceText = addField(pf::String(), 24, 160);
  m_bReplaceSecondaryTitleOnly = addCheckBox(localized("Replace only the secondary title"), 24);
}

const pf::MethodTable& StyleFootnoteRepeatedPage::methods() const {
  static const auto t =
      pf::MethodTable::of<StyleFootnoteRepeatedPage>(StyleEditorPage::classMethods())
          .action("OnBnClickedStyleFootField:",
                  &StyleFootnoteRepeatedPage::OnBnClickedStyleFootField);
  return t;
}

CStyledString StyleFootnoteRepeatedPage::GetTemplateFromGroup(
    const Ovalith::RepeatRefsRec& record) {
  std::wstring label;
  CStyledString text;
  Ovalith::StyleUtils::GroupsToLabelAndText(m_catalog, kGenericLocal, record.repeatedRefTemplate,
                                            label, text, true);
  return text;
}

void StyleFootnoteRepeatedPage::GetGroupFromTemplate_RepeatRefsRec(const CStyledString& text,
                                                                   Ovalith::RepeatRefsRec& record) {
  Ovalith::GroupList groups;
  Ovalith::StyleUtils::TextToGroups(m_catalog, text, groups, kGenericGlobal);
  record.repeatedRefTemplate = groups;
  for (const Ovalith::GroupRec& g : record.repeatedRefTemplate)
    if (g.fieldId == 0) {
      record.repeatedRefText = g.prefix;
      break;
    }
}

void StyleFootnoteRepeatedPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const Ovalith::RepeatRefsRec& r = style->footnote.repeatedCitations;
  m_nRepeatedReferenceFormat->selectCellAtRow(r.repeatedRefFormat);
  m_strRepeatedReferenceReplacement->setStringValue(PlainText(GetTemplateFromGroup(r)));
  m_loadedReplacement = m_strRepeatedReferenceReplacement->stringValue();
  m_nRepeatedSourceFormat->select(r.repeatedSourceFormat == 2
                                      ? StyleChoice::RepeatedSource::kFullForm
                                      : StyleChoice::RepeatedSource::kReplace);
  SetOn(*m_bReplaceSecondaryTitleOnly, r.repeatedSourceFormat == 1);
  m_strRepeatedSourceText->setStringValue(PlainText(r.repeatedSourceText));
  UpdateControlStates(this);
}

void StyleFootnoteRepeatedPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::RepeatRefsRec& r = style->footnote.repeatedCitations;
  r.repeatedRefFormat = static_cast<std::int32_t>(m_nRepeatedReferenceFormat->selectedRow());
  // An unedited template keeps its items, those the generic type cannot name among them.
  if (m_strRepeatedReferenceReplacement->stringValue() != m_loadedReplacement) {
    GetGroupFromTemplate_RepeatRefsRec(StyledOfField(*m_strRepeatedReferenceReplacement), r);
    m_loadedReplacement = m_strRepeatedReferenceReplacement->stringValue();
  }
  r.repeatedSourceFormat = m_nRepeatedSourceFormat->selected<StyleChoice::RepeatedSource>() ==
                                   StyleChoice::RepeatedSource::kFullForm
                               ? 2
                           : IsOn(*m_bReplaceSecondaryTitleOnly) ? 1
                                                                 : 0;
  r.repeatedSourceText = PlainStyled(m_strRepeatedSourceText->stringValue());
}

void StyleFootnoteRepeatedPage::UpdateControlStates(pf::Object*) {
  const bool replace = m_nRepeatedReferenceFormat->selected<StyleChoice::RepeatedReference>() ==
                       StyleChoice::RepeatedReference::kReplace;
  m_strRepeatedReferenceReplacement->setEnabled(replace);
  m_Fields->setEnabled(replace);
  const bool source = m_nRepeatedSourceFormat->selected<StyleChoice::RepeatedSource>() ==
                      StyleChoice::RepeatedSource::kReplace;
  m_strRepeatedSourceText->setEnabled(source);
  m_bReplaceSecondaryTitleOnly->setEnabled(source);
}

void StyleFootnoteRepeatedPage::OnBnClickedStyleFootField(pf::Object* sender) {
  auto* list = dynamic_cast<pf::PopUpButton*>(sender);
  pf::MenuItem* item = list ? list->selectedItem() : nullptr;
  if (!item || list->indexOfSelectedItem() <= 0) return;
  // By tag, from StyleChoice::RepeatedInsert::kTab on.
  static const char16_t* const kTexts[] = {u"\t", u"|", u"\u00A0", u"^"};
  const long first = static_cast<long>(StyleChoice::RepeatedInsert::kTab);
  const long last = static_cast<long>(StyleChoice::RepeatedInsert::kSingularPlural);
  const long tag = item->tag();
  const pf::String text =
      tag >= first && tag <= last ? pf::String(std::u16string(kTexts[tag - first])) : item->title();
  TypeIntoField(*m_strRepeatedReferenceReplacement, text);
}

// --- bibliography layout

void StyleRefCommonPage::buildView() {
  m_IndentControl = addPopUp(localized("Hanging indent:"),
                             Localized({"None", "All paragraphs", "First paragraph only",
                                        "All but the first paragraph", "Every line"}));
  addLabel(localized("Start each reference with:"));
  m_PrefixGrid = addTextView(60);
  // Tabs, line ends and spaces show.
  m_PrefixGrid->replaceLayoutManager(pf::make<MoVisibleLayoutManager>());
  m_PrefixPopup = addPopUp(
      pf::String(), Localized({"Insert Field", "End of Paragraph", "Tab", "Link",
                               "Non-breaking Space", "Singular/Plural", "-", "Reference Type",
                               "Label", "Citation", "Bibliography Number", "Record Number"}));
  m_PrefixPopup->setPullsDown(true);
  m_PrefixPopup->setTarget(this);
  m_PrefixPopup->setAction(pf::Selector("OnBnClickedStyleRefLayoutField1:"));
  addLabel(localized("End each reference with:"));
  m_SuffixGrid = addTextView(60);
  // Tabs, line ends and spaces show.
  m_SuffixGrid->replaceLayoutManager(pf::make<MoVisibleLayoutManager>());
  m_SuffixPopup =
      addPopUp(pf::String(), Localized({"Insert Field", "End of Paragraph", "Tab", "Link",
                                        "Non-breaking Space", "Singular/Plural", "-", "Label",
                                        "Keywords", "Abstract", "Notes", "Record Number"}));
  m_SuffixPopup->setPullsDown(true);
  m_SuffixPopup->setTarget(this);
  m_SuffixPopup->setAction(pf::Selector("OnBnClickedStyleRefLayoutField2:"));
}

const pf::MethodTable& StyleRefCommonPage::methods() const {
  static const auto t = pf::MethodTable::of<StyleRefCommonPage>(StyleEditorPage::classMethods())
                            .action("OnBnClickedStyleRefLayoutField1:",
                                    &StyleRefCommonPage::OnBnClickedStyleRefLayoutField1)
                            .action("OnBnClickedStyleRefLayoutField2:",
                                    &StyleRefCommonPage::OnBnClickedStyleRefLayoutField2);
  return t;
}

pf::String StyleRefCommonPage::InsertedText(bool suffix, long index) {
  static const char* const kPrefix[] = {"Reference Type", "Label", "Citation",
                                        "Bibliography Number", "Record Number"};
  static const char* const kSuffix[] = {"Label", "Keywords", "Abstract", "Notes", "Record Number"};
  using enum StyleChoice::LayoutInsert;
  switch (static_cast<StyleChoice::LayoutInsert>(index)) {
    case kEndOfParagraph:
      return pf::String(u"\r");
    case kTab:
      return pf::String(u"\t");
    case kLink:
      return pf::String(u"|");
    case kNonBreakingSpace:
      return pf::String(u"\u00A0");
    case kSingularPlural:
      return pf::String(u"^");
    default:
      break;
  }
  const long first = static_cast<long>(kFirstField);
  if (index < first || index > static_cast<long>(kLastField)) return pf::String();
  return pf::String::fromUtf8((suffix ? kSuffix : kPrefix)[index - first]).value_or(pf::String());
}

void StyleRefCommonPage::OnBnClickedStyleRefLayoutField1(pf::Object*) {
  const pf::String text = InsertedText(false, m_PrefixPopup->indexOfSelectedItem());
  if (text.empty()) return;
  m_PrefixGrid->insertText(text);
  MarkEdited(*view());
}

void StyleRefCommonPage::OnBnClickedStyleRefLayoutField2(pf::Object*) {
  const pf::String text = InsertedText(true, m_SuffixPopup->indexOfSelectedItem());
  if (text.empty()) return;
  m_SuffixGrid->insertText(text);
  MarkEdited(*view());
}

bool StyleRefCommonPage::textShouldBeginEditing(pf::TextView& textView) {
  m_PrefixPopup->setEnabled(&textView == m_PrefixGrid.get());
  m_SuffixPopup->setEnabled(&textView == m_SuffixGrid.get());
  return true;
}

void StyleRefCommonPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  SelectIndex(*m_IndentControl, style->bibliography.layout.indent);
  const CStyledString bar(L"|");
  // Group by group: an item whose field the generic type cannot name (a style from a
  // newer table) is left out of the text instead of failing the page; it stays stored, as
  // an unedited text is not read back.
  auto shown = [&](const Ovalith::GroupList& groups) {
    CStyledString text;
    for (const Ovalith::GroupRec& group : groups) {
      try {
        Ovalith::StyleUtils::GroupsToStyledString(m_catalog, {group}, text, bar);
      } catch (int) {
      }
    }
    return text;
  };
  const CStyledString start = shown(style->bibliography.startWith);
  const CStyledString end = shown(style->bibliography.endWith);
  m_PrefixGrid->textStorage().setAttributedString(*AttributedOf(start, fixedWidthFont()));
  m_SuffixGrid->textStorage().setAttributedString(*AttributedOf(end, fixedWidthFont()));
  m_loadedPrefix.setAttributedString(m_PrefixGrid->textStorage());
  m_loadedSuffix.setAttributedString(m_SuffixGrid->textStorage());
}

void StyleRefCommonPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  style->bibliography.layout.indent =
      static_cast<std::int32_t>(std::max(0L, m_IndentControl->indexOfSelectedItem()));
  // Only an edited template is read again: the text of an unedited one may read back
  // otherwise than its items.
  if (!(m_PrefixGrid->textStorage() == m_loadedPrefix)) {
    Ovalith::StyleUtils::TextToGroups(
        m_catalog, styledStringFromAttributedString(&m_PrefixGrid->textStorage(), fixedWidthFont()),
        style->bibliography.startWith, kGenericGlobal);
    m_loadedPrefix.setAttributedString(m_PrefixGrid->textStorage());
  }
  if (!(m_SuffixGrid->textStorage() == m_loadedSuffix)) {
    Ovalith::StyleUtils::TextToGroups(
        m_catalog, styledStringFromAttributedString(&m_SuffixGrid->textStorage(), fixedWidthFont()),
        style->bibliography.endWith, kGenericGlobal);
    m_loadedSuffix.setAttributedString(m_SuffixGrid->textStorage());
  }
}

// --- bibliography categories

namespace {

constexpr const char* kAlignmentAttribute = "NSParagraphAlignment";
constexpr std::int64_t kCentred = 2;
constexpr std::int64_t kNatural = 4;

std::int64_t AlignmentAt(const pf::AttributedString& text, std::size_t index) {
  if (index >= text.length()) return 0;
  return text.attributeAt(kAlignmentAttribute, index).integerValue();
}

}  // namespace

void StyleRefCategoriesPage::buildView() {
  m_referenceTypesButton =
      addPopUp(localized("Insert a reference type:"), {localized("Reference Types")});
  m_referenceTypesButton->setPullsDown(true);
  (void)LoadRefTypesIntoPopup(*m_referenceTypesButton, -1);
  m_referenceTypesButton->insertItemWithTitle_atIndex(localized("Reference Types"), 0);
  m_referenceTypesButton->setTarget(this);
  m_referenceTypesButton->setAction(pf::Selector("OnBnClickedInsertRefType:"));
  m_alignmentControl = pf::make<pf::SegmentedControl>(pf::Rect(16, m_y, 160, 24));
  m_alignmentControl->setSegmentCount(2);
  m_alignmentControl->setLabel(localized("Left"), 0);
  m_alignmentControl->setLabel(localized("Centre"), 1);
  m_alignmentControl->setSelectedSegment(0);
  m_alignmentControl->setTarget(this);
  m_alignmentControl->setAction(pf::Selector("OnBnClickedChangeAlignment:"));
  m_view->addSubview(m_alignmentControl);
  newLine(30);
  m_categoriesTemplate = addTextView(kHeight - m_y - 16);
  // Tabs, line ends and spaces show.
  m_categoriesTemplate->replaceLayoutManager(pf::make<MoVisibleLayoutManager>());
}

const pf::MethodTable& StyleRefCategoriesPage::methods() const {
  static const auto t =
      pf::MethodTable::of<StyleRefCategoriesPage>(StyleEditorPage::classMethods())
          .action("OnBnClickedInsertRefType:", &StyleRefCategoriesPage::OnBnClickedInsertRefType)
          .action("OnBnClickedChangeAlignment:",
                  &StyleRefCategoriesPage::OnBnClickedChangeAlignment);
  return t;
}

bool StyleRefCategoriesPage::IsPlainText(const CStyledString& text, std::int32_t alignment) {
  if (alignment != 0 || text.runs.GetSize() != 1) return false;
  const CStyleRunElement& run = text.runs[0];
  return run.face == 0 && run.size == 0 && run.FontName().empty() && run.charSet == 0;
}

std::int32_t StyleRefCategoriesPage::MatchReferenceType(const CStyledString& text) {
  std::wstring name = text.text;
  while (!name.empty() && (name.back() == L'\r' || name.back() == L'\n'))
    name.pop_back();
  if (name.empty()) return 0;
  return static_cast<std::int32_t>(RefTypeNameToID(Text(name)));
}

void StyleRefCategoriesPage::OnBnClickedInsertRefType(pf::Object*) {
  if (m_referenceTypesButton->indexOfSelectedItem() <= 0) return;
  m_categoriesTemplate->insertText(m_referenceTypesButton->titleOfSelectedItem() +
                                   pf::String(u"\n"));
}

void StyleRefCategoriesPage::OnBnClickedChangeAlignment(pf::Object*) {
  pf::AttributedString& text = m_categoriesTemplate->textStorage();
  if (text.length() == 0) return;
  // The paragraphs the selection touches.
  const std::u16string& s = text.string().units();
  const pf::Range selected = m_categoriesTemplate->selectedRange();
  std::size_t start = std::min(selected.location, s.length());
  while (start > 0 && s[start - 1] != u'\n' && s[start - 1] != u'\r')
    --start;
  std::size_t end = std::min(selected.end(), s.length());
  while (end < s.length() && s[end] != u'\n' && s[end] != u'\r')
    ++end;
  if (end < s.length()) ++end;
  if (end <= start) return;
  const bool centre = m_alignmentControl->selectedSegment() != 0;
  text.addAttribute(kAlignmentAttribute, pf::Value(centre ? kCentred : kNatural),
                    pf::Range{start, end - start});
  MarkEdited(*view());
}

void StyleRefCategoriesPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  const pf::Ref<pf::Font> font = fixedWidthFont();
  auto all = pf::make<pf::AttributedString>();
  for (const Ovalith::ReferenceGroup& category : style->bibliography.categories) {
    if (!category.heading.IsEmpty()) {
      CStyledString heading = category.heading;
      if (IsPlainText(heading, category.headingAlignment) && MatchReferenceType(heading) != 0) {
        heading.Insert(0, L"`", 1);
      }
      pf::Ref<pf::AttributedString> shown = AttributedOf(heading, font);
      shown->addAttribute(kAlignmentAttribute,
                          pf::Value(category.headingAlignment == 1 ? kCentred : kNatural),
                          pf::Range{0, shown->length()});
      all->append(*shown);
    }
    for (std::int32_t local : category.refTypes) {
      const std::wstring name = Ovalith::StyleUtils::RefTypeNameFromID(m_catalog, local) + L"\n";
      all->append(*AttributedOf(CStyledString(name.c_str()), font));
    }
  }
  m_categoriesTemplate->textStorage().setAttributedString(*all);
}

void StyleRefCategoriesPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  const pf::Ref<pf::Font> font = fixedWidthFont();
  const pf::AttributedString& text = m_categoriesTemplate->textStorage();
  const std::u16string& s = text.string().units();
  Ovalith::ReferenceGroupLayout categories;
  std::size_t at = 0;
  while (at < s.length()) {
    std::size_t end = at;
    while (end < s.length() && s[end] != u'\n' && s[end] != u'\r')
      ++end;
    if (end < s.length()) {
      // A carriage return and line feed end one paragraph.
      if (s[end] == u'\r' && end + 1 < s.length() && s[end + 1] == u'\n') ++end;
      ++end;
    }
    const pf::AttributedString paragraph = text.substring(pf::Range{at, end - at});
    const CStyledString styled = styledStringFromAttributedString(&paragraph, font);
    const std::int64_t alignment = AlignmentAt(text, at);
    const std::int32_t plainAlignment = alignment == kCentred ? 1 : 0;
    const std::int32_t type = IsPlainText(styled, plainAlignment) ? MatchReferenceType(styled) : 0;
    if (type != 0) {
      if (categories.empty()) categories.push_back(Ovalith::ReferenceGroup{});
      categories.back().refTypes.push_back(
          Ovalith::StyleUtils::GlobaltoLocalRefType(m_catalog, type));
    } else {
      Ovalith::ReferenceGroup category;
      category.heading = styled;
      category.headingAlignment = plainAlignment;
      if (!styled.text.empty() && styled.text[0] == L'`') {
        CStyledString rest = styled;
        rest.Delete(0, 1);
        if (MatchReferenceType(rest) != 0) category.heading = rest;
      }
      categories.push_back(std::move(category));
    }
    at = end;
  }
  style->bibliography.categories = std::move(categories);
}

// --- templates

namespace {

constexpr long kFixedFieldItems = 9;
constexpr long kCitedPagesTag = 16390;
const char16_t* const kShortFormSuffix = u" - Short form";

}  // namespace

StyleTemplatePage::StyleTemplatePage(Kind kind) : m_kind(kind) {
  pf::Weak<StyleTemplatePage> self(this);
  pf::NotificationCenter::defaultCenter().addObserver(
      this, RefTemplateField::kSelectionChanged, pf::Value(), [self](const pf::Notification& n) {
        if (auto page = self.lock()) page->selectionChanged(n);
      });
}

StyleTemplatePage::~StyleTemplatePage() {
  pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void StyleTemplatePage::buildView() {
  if (m_kind == Kind::kFootnote) {
    m_nFootnoteFormat = addPopUp(
        localized("Footnotes:"),
        Localized({"Same as bibliography", "Citations only", "Use the footnote templates"}));
    for (long i = 0; i < 3; ++i)
      m_nFootnoteFormat->itemAtIndex(i)->setTag(i);
    m_nFootnoteFormat->setTarget(this);
    m_nFootnoteFormat->setAction(pf::Selector("OnSelchangeStyleFootFormat:"));
    m_bIncludeReferences = addCheckBox(localized("Include the references in the bibliography"));
    m_bExcludeTitle = addCheckBox(localized("Short form: leave out the title"));
  }
  if (m_kind != Kind::kBibliography)
    m_strSeparator = addField(localized("Separator between citations:"), 0, 80);
  if (m_kind == Kind::kCitation) m_Use2DigitYear = addCheckBox(localized("Two-digit years"));
  const double top = m_y;
  m_Fields = pf::make<pf::PopUpButton>(pf::Rect(16, top, 200, 24), true);
  m_Fields->setTarget(this);
  m_Fields->setAction(pf::Selector(m_kind == Kind::kCitation   ? "OnBnClickedStyleCiteField:"
                                   : m_kind == Kind::kFootnote ? "OnBnClickedStyleFootField:"
                                                               : "OnBnClickedStyleRefField:"));
  m_view->addSubview(m_Fields);
  ClearFieldsMenu();
  if (m_kind != Kind::kCitation) {
    m_RefTypes = pf::make<pf::PopUpButton>(pf::Rect(230, top, 200, 24), true);
    m_RefTypes->addItemWithTitle(localized("Reference Types"));
    m_RefTypes->setTarget(this);
    m_RefTypes->setAction(pf::Selector(m_kind == Kind::kFootnote
                                           ? "OnBnClickedStyleFootInsertTemplate:"
                                           : "OnBnClickedStyleRefInsertTemplate:"));
    m_view->addSubview(m_RefTypes);
  }
  newLine(32);
  const pf::Rect frame(16, m_y, kWidth - 32, kHeight - m_y - 12);
  auto scroll = pf::make<pf::ScrollView>(frame);
  m_Grid = pf::make<RefTemplateTable>(pf::Rect(0, 0, frame.width() - 16, frame.height()));
  scroll->setDocumentView(m_Grid);
  m_view->addSubview(scroll);
}

const pf::MethodTable& StyleTemplatePage::methods() const {
  static const auto t =
      pf::MethodTable::of<StyleTemplatePage>(StyleEditorPage::classMethods())
          .action("OnBnClickedStyleCiteField:", &StyleTemplatePage::OnBnClickedStyleCiteField)
          .action("OnBnClickedStyleRefField:", &StyleTemplatePage::OnBnClickedStyleRefField)
          .action("OnBnClickedStyleFootField:", &StyleTemplatePage::OnBnClickedStyleFootField)
          .action("OnBnClickedStyleRefInsertTemplate:",
                  &StyleTemplatePage::OnBnClickedStyleRefInsertTemplate)
          .action("OnBnClickedStyleFootInsertTemplate:",
                  &StyleTemplatePage::OnBnClickedStyleFootInsertTemplate)
          .action("OnSelchangeStyleFootFormat:", &StyleTemplatePage::OnSelchangeStyleFootFormat);
  return t;
}

void StyleTemplatePage::ClearFieldsMenu() {
  if (m_Fields->numberOfItems() == 0) {
    m_Fields->addItemWithTitle(localized("Insert Field"));
    AddSpecialItems(*m_Fields, true);
    if (m_kind == Kind::kCitation) {
      m_Fields->addItemWithTitle(localized("Cited Pages"));
      m_Fields->lastItem()->setTag(kCitedPagesTag);
    }
    m_Fields->menu()->addItem(pf::MenuItem::separatorItem());
    while (m_Fields->numberOfItems() < kFixedFieldItems)
      m_Fields->menu()->addItem(pf::MenuItem::separatorItem());
  }
  while (m_Fields->numberOfItems() >= kFixedFieldItems + 1)
    m_Fields->removeItemAtIndex(m_Fields->numberOfItems() - 1);
}

void StyleTemplatePage::loadTypeFields(const pf::String& typeName) {
  const std::string name = typeName.utf8().value_or(std::string());
  (void)LoadSpecialFieldsIntoPopup(*m_Fields, name.c_str(), true, 0);
}

pf::Ref<pf::AttributedString> StyleTemplatePage::shown(const CStyledString& text) const {
  return AttributedOf(text, fixedWidthFont());
}

CStyledString StyleTemplatePage::rowText(std::int32_t row) const {
  return styledStringFromAttributedString(m_Grid->getAttributedContentsForRow(row),
                                          fixedWidthFont());
}

void StyleTemplatePage::addRow_contents(const pf::String& title,
                                        const pf::AttributedString& contents) {
  m_Grid->addRowWithTitle_attributedContents(title, &contents);
  const std::int32_t row = m_Grid->countRows() - 1;
  if (m_kind != Kind::kFootnote) m_Grid->setPBDelegate_forRow(this, row);
}

void StyleTemplatePage::deleteRow(std::int32_t row) {
  m_Grid->deleteRow(row);
}
void StyleTemplatePage::deleteAllRows() {
  m_Grid->deleteAllRows();
}

void StyleTemplatePage::appendRows(const pf::String& title, std::int16_t localType,
                                   const CStyledString& full, const CStyledString* shortForm) {
  auto add = [&](const pf::String& rowTitle, const CStyledString& text) {
    addRow_contents(rowTitle, *shown(text));
    const std::int32_t row = m_Grid->countRows() - 1;
    m_worktypes.push_back(localType);
    // The contents as the row holds them: an unchanged row stores what it was loaded from.
    auto cached = pf::make<pf::AttributedString>();
    if (pf::AttributedString* contents = m_Grid->getAttributedContentsForRow(row))
      cached->setAttributedString(*contents);
    m_GroupCache[row] = cached;
  };
  add(title, full);
  if (m_kind == Kind::kFootnote)
    add(title + pf::String(std::u16string(kShortFormSuffix)),
        shortForm ? *shortForm : CStyledString());
}

std::int32_t StyleTemplatePage::rowOfType(std::int16_t localType) const {
  for (std::size_t i = 0; i < m_worktypes.size(); ++i)
    if (m_worktypes[i] == localType) return static_cast<std::int32_t>(i);
  return -1;
}

void StyleTemplatePage::SetTemplateTextWithWorktypes(const Ovalith::TemplateMap& templates) {
  SetTemplateTextWithWorktypes_shortWorkTypes(templates, Ovalith::TemplateMap());
}

void StyleTemplatePage::SetTemplateTextWithWorktypes_shortWorkTypes(
    const Ovalith::TemplateMap& templates, const Ovalith::TemplateMap& shortTemplates) {
  deleteAllRows();
  m_worktypes.clear();
  m_GroupCache.clear();
  auto check = [this](const pf::String& title) {
    if (!m_RefTypes) return;
    if (pf::MenuItem* item = m_RefTypes->itemWithTitle(title)) item->setState(pf::OnState);
  };
  if (!templates.count(kGenericLocal)) {
    const pf::String generic(u"Generic");
    const CStyledString empty;
    appendRows(generic, kGenericLocal, empty, &empty);
    check(generic);
  }
  for (const auto& [key, format] : templates) {
    std::wstring label;
    CStyledString text;
    Ovalith::StyleUtils::GroupsToLabelAndText(m_catalog, key, format.groups, label, text, true);
    CStyledString shortText;
    auto found = shortTemplates.find(key);
    if (found != shortTemplates.end()) {
      std::wstring shortLabel;
      Ovalith::StyleUtils::GroupsToLabelAndText(m_catalog, key, found->second.groups, shortLabel,
                                                shortText, true);
    }
    appendRows(Text(label), key, text, &shortText);
    check(Text(label));
  }
}

void StyleTemplatePage::SetWorktypesWithTemplateText(Ovalith::TemplateMap& templates) {
  Ovalith::TemplateMap none;
  SetWorktypesWithTemplateText_shortWorkTypes(templates, none);
}

void StyleTemplatePage::SetWorktypesWithTemplateText_shortWorkTypes(
    Ovalith::TemplateMap& templates, Ovalith::TemplateMap& shortTemplates) {
  const Ovalith::TemplateMap kept = templates;
  const Ovalith::TemplateMap keptShort = shortTemplates;
  templates.clear();
  shortTemplates.clear();
  for (std::int32_t row = 0; row < m_Grid->countRows(); ++row) {
    if (static_cast<std::size_t>(row) >= m_worktypes.size()) break;
    const std::int16_t w = m_worktypes[static_cast<std::size_t>(row)];
    const bool isShort = m_kind == Kind::kFootnote && row % 2 == 1;
    Ovalith::TemplateMap& target = isShort ? shortTemplates : templates;
    const Ovalith::TemplateMap& original = isShort ? keptShort : kept;
    const pf::AttributedString* contents = m_Grid->getAttributedContentsForRow(row);
    auto cached = m_GroupCache.find(row);
    if (contents && cached != m_GroupCache.end() && *contents == *cached->second) {
      // Untouched: the items it was loaded from, including those the type cannot name.
      auto it = original.find(w);
      if (it != original.end()) target[w] = it->second;
      continue;
    }
    Ovalith::WtFmtRec format;
    format.refType = w;
    Ovalith::StyleUtils::TextToGroups(m_catalog, rowText(row), format.groups,
                                      Ovalith::StyleUtils::LocaltoGlobalRefType(m_catalog, w));
    target[w] = std::move(format);
  }
}

Ovalith::WtFmtRec StyleTemplatePage::GetFormatTemplateForRow(std::int32_t row) {
  Ovalith::WtFmtRec format;
  format.refType = kGenericLocal;
  if (row >= 0 && row < m_Grid->countRows())
    Ovalith::StyleUtils::TextToGroups(m_catalog, rowText(row), format.groups, kGenericGlobal);
  return format;
}

pf::String StyleTemplatePage::getGenericFieldName_defaultValue(std::int32_t fieldId,
                                                               const pf::String& fallback) {
  try {
    if (std::optional<std::wstring> name = m_catalog.FieldName(kGenericGlobal, fieldId))
      return Text(*name);
  } catch (int) {
    // The catalog's failure (no engine, no such type): the item's own title.
  }
  return fallback;
}

Ovalith::WtFmtRec StyleTemplatePage::MakeDefaultShortTemplate(
    const Ovalith::RepeatRefsRec& repeated, const Ovalith::WtFmtRec& full) {
  Ovalith::WtFmtRec shortForm;
  shortForm.refType = full.refType;
  for (const Ovalith::GroupRec& g : full.groups) {
    const bool always = g.fieldId == 0 || g.fieldId == 2 || g.fieldId == kCitedPagesTag;
    const bool optional = g.fieldId == 4 || g.fieldId == 32;
    if (always || (optional && repeated.shortFormOption)) shortForm.groups.push_back(g);
  }
  return shortForm;
}

void StyleTemplatePage::setUpWithRefType(const pf::String& name) {
  ClearFieldsMenu();
  lastSetupRefName.reset();
  if (name.empty()) return;
  pf::String base = name;
  bool shortRow = false;
  const pf::String suffix{std::u16string(kShortFormSuffix)};
  if (m_kind == Kind::kFootnote) {
    const std::size_t at = name.units().find(suffix.units());
    if (at != std::u16string::npos) {
      base = name.substring(0, at);
      shortRow = true;
    }
  }
  loadTypeFields(base);
  const std::int32_t global = static_cast<std::int32_t>(RefTypeNameToID(base));
  const auto w =
      static_cast<std::int16_t>(Ovalith::StyleUtils::GlobaltoLocalRefType(m_catalog, global));
  const std::int32_t k = rowOfType(w);
  // Named before the row is chosen: choosing gives the row the focus, whose notice comes
  // back here and must find the menu set up.
  lastSetupRefName = name;
  if (k >= 0) {
    m_Fields->setEnabled(m_kind != Kind::kFootnote || !m_Grid->getReadOnly());
    m_Grid->chooseRow(shortRow ? k + 1 : k);
    return;
  }
  const std::int32_t first = m_Grid->countRows();
  const CStyledString empty;
  appendRows(base, w, empty, &empty);
  m_Fields->setEnabled(true);
  m_Grid->chooseRow(first);
}

void StyleTemplatePage::selectionChanged(const pf::Notification& n) {
  auto* row = dynamic_cast<RefTemplateField*>(n.object().objectValue().get());
  if (!row || !m_Grid || row->superview() != m_Grid.get()) return;
  if (m_kind == Kind::kCitation) {
    m_Fields->setEnabled(true);
    return;
  }
  const std::optional<pf::String> title = m_Grid->getTitleForRow(m_Grid->chosenRow());
  if (!title) return;
  if (lastSetupRefName && *lastSetupRefName == *title) {
    m_Fields->setEnabled(true);
    return;
  }
  setUpWithRefType(*title);
}

void StyleTemplatePage::OnBnClickedStyleRefInsertTemplate(pf::Object*) {
  const long index = m_RefTypes->indexOfSelectedItem();
  if (index < 1) {
    ClearFieldsMenu();
    m_Fields->setEnabled(false);
    return;
  }
  setUpWithRefType(m_RefTypes->titleOfSelectedItem());
}

void StyleTemplatePage::insertField(pf::Object* sender) {
  auto* popup = dynamic_cast<pf::PopUpButton*>(sender);
  pf::MenuItem* item = popup ? popup->selectedItem() : nullptr;
  if (!item || popup->indexOfSelectedItem() <= 0) return;
  const long tag = item->tag();
  pf::String text = SpecialText(tag);
  if (text.empty()) {
    if (m_kind == Kind::kCitation && tag == kCitedPagesTag)
      text = localized("Cited Pages");
    else if (m_kind == Kind::kCitation && item->representedObject().isInteger())
      text = getGenericFieldName_defaultValue(
          static_cast<std::int32_t>(item->representedObject().integerValue()), item->title());
    else
      text = item->title();
  }
  m_Grid->insert_into(text, m_Grid->chosenRow());
}

void StyleTemplatePage::OnSelchangeStyleFootFormat(pf::Object*) {
  pf::MenuItem* item = m_nFootnoteFormat->selectedItem();
  if (!item) return;
  const long mode = item->tag();
  const std::int32_t rows = m_Grid->countRows();
  const bool editable = mode != 0 && mode != 1;
  // In mode 1 the box is off limits but keeps its value: the formatter still reads it
  // there, so a visit must not take the notes' works out of the bibliography.
  m_bIncludeReferences->setEnabled(mode != 1);
  m_Fields->setEnabled(editable);
  m_RefTypes->setEnabled(editable);
  m_strSeparator->setEnabled(mode != 1);
  for (std::int32_t row = 0; row < rows; ++row)
    m_Grid->setReadOnly_forRow(!editable, row);
  m_Grid->setReadOnly(!editable);
  if (editable && rows > 0) m_Grid->chooseRow(0);
}

void StyleTemplatePage::LoadData(StyleEditorDocument* document) {
  (void)view();
  BibStyleRec* style = StyleOf(document);
  if (m_kind == Kind::kCitation) {
    if (style) {
      const Ovalith::CitFmtRec& c = style->citation;
      m_strSeparator->setStringValue(PlainText(c.citationSeparator));
      deleteAllRows();
      auto row = [&](const char* title, const Ovalith::TemplateMap& map) {
        CStyledString text;
        auto it = map.find(kGenericLocal);
        if (it != map.end()) {
          std::wstring label;
          Ovalith::StyleUtils::GroupsToLabelAndText(m_catalog, kGenericLocal, it->second.groups,
                                                    label, text, true);
        }
        addRow_contents(localized(title), *shown(text));
        const std::int32_t added = m_Grid->countRows() - 1;
        auto cached = pf::make<pf::AttributedString>();
        if (pf::AttributedString* contents = m_Grid->getAttributedContentsForRow(added))
          cached->setAttributedString(*contents);
        m_GroupCache[added] = cached;
      };
      m_GroupCache.clear();
      row("Citation", c.templates);
      row("Citation - Author (Year)", c.authorYearTemplates);
      SetOn(*m_Use2DigitYear, c.useTwoDigitYear);
    }
    ClearFieldsMenu();
    loadTypeFields(pf::String(u"Citation"));
    m_Fields->setEnabled(false);
    return;
  }
  // The reference types to add, under their header.
  while (m_RefTypes->numberOfItems() > 0)
    m_RefTypes->removeItemAtIndex(0);
  (void)LoadRefTypesIntoPopup(*m_RefTypes, -1);
  m_RefTypes->insertItemWithTitle_atIndex(localized("Reference Types"), 0);
  ClearFieldsMenu();
  lastSetupRefName.reset();
  if (style && m_kind == Kind::kBibliography) {
    SetTemplateTextWithWorktypes(style->bibliography.templates);
  } else if (style) {
    Ovalith::FootFmtRec& f = style->footnote;
    SelectIndex(*m_nFootnoteFormat, f.footnoteFormat);
    SetOn(*m_bExcludeTitle, f.repeatedCitations.shortForm.excludeTitle);
    SetOn(*m_bIncludeReferences, f.includeInBibliography);
    m_strSeparator->setStringValue(PlainText(f.footnoteSeparator));
    Ovalith::RepeatRefsRec& r = f.repeatedCitations;
    if (r.shortForm.templates.empty() && r.useShortForm) {
      Ovalith::TemplateMap defaults;
      Ovalith::GroupList generic;
      auto g = f.templates.find(kGenericLocal);
      if (g != f.templates.end()) {
        defaults[kGenericLocal] = MakeDefaultShortTemplate(r, g->second);
        generic = defaults[kGenericLocal].groups;
      }
      for (const auto& [key, format] : f.templates) {
        if (key == kGenericLocal) continue;
        Ovalith::WtFmtRec made = MakeDefaultShortTemplate(r, format);
        if (made.groups != generic) defaults[key] = std::move(made);
      }
      r.shortForm.templates = std::move(defaults);
      SetOn(*m_bExcludeTitle, !r.shortFormOption);
    }
    SetTemplateTextWithWorktypes_shortWorkTypes(f.templates, r.shortForm.templates);
    OnSelchangeStyleFootFormat(m_nFootnoteFormat.get());
  }
  m_Fields->setEnabled(false);
}

void StyleTemplatePage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  if (m_kind == Kind::kCitation) {
    Ovalith::CitFmtRec& c = style->citation;
    c.citationSeparator = PlainStyled(m_strSeparator->stringValue());
    // Only the two rows shown are written, each only once edited: entries of other keys and
    // items the text cannot show stay as they were.
    auto storeRow = [this](std::int32_t row, Ovalith::TemplateMap& map) {
      const pf::AttributedString* contents = m_Grid->getAttributedContentsForRow(row);
      auto cached = m_GroupCache.find(row);
      if (contents && cached != m_GroupCache.end() && *contents == *cached->second) return;
      map[kGenericLocal] = GetFormatTemplateForRow(row);
    };
    storeRow(0, c.templates);
    storeRow(1, c.authorYearTemplates);
    c.useTwoDigitYear = IsOn(*m_Use2DigitYear);
    return;
  }
  const bool menuEnabled = m_Fields->isEnabled();
  m_Fields->setEnabled(false);
  if (m_kind == Kind::kBibliography) {
    SetWorktypesWithTemplateText(style->bibliography.templates);
  } else {
    Ovalith::FootFmtRec& f = style->footnote;
    f.footnoteFormat =
        static_cast<std::int32_t>(std::max(0L, m_nFootnoteFormat->indexOfSelectedItem()));
    f.includeInBibliography = IsOn(*m_bIncludeReferences);
    f.footnoteSeparator = PlainStyled(m_strSeparator->stringValue());
    f.repeatedCitations.shortForm.excludeTitle = IsOn(*m_bExcludeTitle);
    SetWorktypesWithTemplateText_shortWorkTypes(f.templates,
                                                f.repeatedCitations.shortForm.templates);
    f.repeatedCitations.useShortForm = !f.repeatedCitations.shortForm.templates.empty();
  }
  m_Fields->setEnabled(menuEnabled);
}

// --- sort orders

namespace {

StyleSortPage::SortDialog& SortDialogHook() {
  static StyleSortPage::SortDialog dialog;
  return dialog;
}

constexpr std::int32_t kBibCategoryKey1 = 20481;
constexpr std::int32_t kBibCategoryKey2 = 20482;

bool KeysAre(const Ovalith::SortFieldsRec& fields, std::initializer_list<std::int32_t> ids) {
  if (fields.count != static_cast<std::int32_t>(ids.size())) return false;
  std::size_t i = 0;
  for (std::int32_t id : ids)
    if (fields.keys[i++].fieldId != id) return false;
  return true;
}

}  // namespace

void StyleSortPage::setSortDialog(SortDialog dialog) {
  SortDialogHook() = std::move(dialog);
}

StyleSortPage::StyleSortPage(bool bibliography) : m_bibliography(bibliography) {
  m_SortSpec.maxKeys = SortSpec::kDefaultMaxKeys;
}

void StyleSortPage::buildView() {
  addLabel(localized("Sort order:"));
  m_nSortOrder = addMatrix(
      m_bibliography
          ? Localized({"Order of appearance", "Author + Year", "Author + Year + Title",
                       "Category + Title + Author", "Category + Subcategory + Title",
                       "Other sort order"})
          : Localized({"Same order as the bibliography", "Author + Year", "Author + Year + Title",
                       "Year + Author", "Order of appearance", "Other sort order"}));
  dependsOn(*m_nSortOrder);
  auto button = pf::make<pf::Button>(pf::Rect(40, m_y, 160, 26), localized("Sort Order..."));
  button->setTarget(this);
  button->setAction(pf::Selector("doSortDialog:"));
  m_view->addSubview(button);
  newLine(32);
  m_sortText = addTextView(50, 24);
  m_sortText->setEditable(false);
  if (m_bibliography) m_bSortEdited = addCheckBox(localized("Sort edited references by editor"));
}

const pf::MethodTable& StyleSortPage::methods() const {
  static const auto t = pf::MethodTable::of<StyleSortPage>(StyleEditorPage::classMethods())
                            .action("doSortDialog:", &StyleSortPage::doSortDialog);
  return t;
}

void StyleSortPage::sortRec_toSortSpec_withIdx(const Ovalith::StyleSortRec& record, SortSpec& spec,
                                               long& row) {
  const Ovalith::SortFieldsRec& f = record.fields;
  bool ascending = f.sortText.empty();
  for (std::int32_t i = 0; i < std::min(f.count, Ovalith::SortFieldsRec::kMaxKeys); ++i)
    if (f.keys[static_cast<std::size_t>(i)].descending != 0) ascending = false;
  using Cite = StyleChoice::CitationSort;
  using Bib = StyleChoice::BibliographySort;
  static_assert(static_cast<long>(Cite::kOther) == static_cast<long>(Bib::kOther));
  const auto choose = [&row](auto choice) { row = static_cast<long>(choice); };
  choose(Cite::kOther);
  if (!m_bibliography) {
    if (record.sortMode == 1)
      choose(Cite::kAppearance);
    else if (record.sortMode == 2 || (record.sortMode != 0 && f.count == 0))
      choose(Cite::kAsBibliography);
    else if (record.sortMode == 0 && f.count == 0)
      choose(Cite::kAsBibliography);
    else if (record.sortMode == 0 && ascending && KeysAre(f, {2, 4}))
      choose(Cite::kAuthorYear);
    else if (record.sortMode == 0 && ascending && KeysAre(f, {2, 3, 4}))
      choose(Cite::kAuthorYearTitle);
    else if (record.sortMode == 0 && ascending && KeysAre(f, {3, 2}))
      choose(Cite::kYearAuthor);
  } else {
    if (record.sortMode != 0)
      choose(record.sortMode == 2 || f.count == 0 ? Bib::kAppearance : Bib::kOther);
    else if (f.count == 0)
      choose(Bib::kAppearance);
    else if (ascending && KeysAre(f, {2, 4}))
      choose(Bib::kAuthorYear);
    else if (ascending && KeysAre(f, {2, 3, 4}))
      choose(Bib::kAuthorYearTitle);
    else if (ascending && KeysAre(f, {kBibCategoryKey1, 3, 2}))
      choose(Bib::kCategoryTitleAuthor);
    else if (ascending && KeysAre(f, {kBibCategoryKey1, kBibCategoryKey2, 3}))
      choose(Bib::kCategorySubcategoryTitle);
  }
  if (row != static_cast<long>(Cite::kOther)) return;
  for (std::int32_t i = 0; i < std::min(f.count, Ovalith::SortFieldsRec::kMaxKeys); ++i) {
    const Ovalith::SortByRec& key = f.keys[static_cast<std::size_t>(i)];
    std::int32_t global = 0;
    try {
      global = m_catalog.LocalToGlobalField(key.fieldId);
    } catch (int) {
      // The catalog's failure: the key keeps its own number.
    }
    spec.AppendField(global != 0 ? global : key.fieldId, key.descending == 0);
  }
  spec.locale = f.sortText;
}

void StyleSortPage::sortSpec_toSortRec_withIdx(const SortSpec& spec, Ovalith::StyleSortRec& record,
                                               long row) {
  Ovalith::SortFieldsRec& f = record.fields;
  f.sortText.clear();
  auto keys = [&f](std::initializer_list<std::int32_t> ids) {
    f.count = static_cast<std::int32_t>(ids.size());
    std::size_t i = 0;
    for (std::int32_t id : ids)
      f.keys[i++] = Ovalith::SortByRec{id, 0};
  };
  using Cite = StyleChoice::CitationSort;
  using Bib = StyleChoice::BibliographySort;
  if (m_bibliography) {
    switch (static_cast<Bib>(row)) {
      case Bib::kAppearance:
        record.sortMode = 2;
        return;
      case Bib::kAuthorYear:
        record.sortMode = 0;
        keys({2, 4});
        return;
      case Bib::kAuthorYearTitle:
        record.sortMode = 0;
        keys({2, 3, 4});
        return;
      case Bib::kCategoryTitleAuthor:
        record.sortMode = 0;
        keys({kBibCategoryKey1, 3, 2});
        return;
      case Bib::kCategorySubcategoryTitle:
        record.sortMode = 0;
        keys({kBibCategoryKey1, kBibCategoryKey2, 3});
        return;
      default:
        break;
    }
  } else {
    switch (static_cast<Cite>(row)) {
      case Cite::kAsBibliography:
        record.sortMode = 2;
        return;
      case Cite::kAuthorYear:
        record.sortMode = 0;
        keys({2, 4});
        return;
      case Cite::kAuthorYearTitle:
        record.sortMode = 0;
        keys({2, 3, 4});
        return;
      case Cite::kYearAuthor:
        record.sortMode = 0;
        keys({3, 2});
        return;
      case Cite::kAppearance:
        record.sortMode = 1;
        return;
      default:
        break;
    }
  }
  record.sortMode = 0;
  f.count = static_cast<std::int32_t>(
      std::min<std::size_t>(spec.keys.size(), Ovalith::SortFieldsRec::kMaxKeys));
  for (std::int32_t i = 0; i < f.count; ++i) {
    const SortSpec::SortItem& key = spec.keys[static_cast<std::size_t>(i)];
    std::int32_t local = 0;
    try {
      local = m_catalog.GlobalToLocalField(key.fieldID);
    } catch (int) {
      // The catalog's failure: the key keeps its own number.
    }
    f.keys[static_cast<std::size_t>(i)] =
        Ovalith::SortByRec{local != 0 ? local : key.fieldID, key.ascending ? 0 : 1};
  }
  f.sortText = spec.locale;
}

void StyleSortPage::sortText_withSpec(pf::TextView& textView, const SortSpec& spec) {
  pf::String joined;
  for (const SortSpec::SortItem& key : spec.keys) {
    if (!joined.empty()) joined = joined + pf::String(u" + ");
    joined = joined + GetFieldName(key.fieldID, "Sort");
  }
  textView.setString(joined);
}

void StyleSortPage::doSortDialog(pf::Object*) {
  const SortDialog& dialog = SortDialogHook();
  if (!dialog) return;
  std::optional<SortSpec> chosen = dialog(m_SortSpec);
  if (!chosen) return;
  m_SortSpec = *chosen;
  if (pf::Ref<StyleEditorDocument> document = m_document.lock()) document->setDocumentEdited(true);
  sortText_withSpec(*m_sortText, m_SortSpec);
}

void StyleSortPage::LoadData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  (void)view();
  m_document = pf::Weak<StyleEditorDocument>(document);
  const Ovalith::StyleSortRec& record =
      m_bibliography ? style->bibliography.sort : style->citation.sort;
  long row = 0;
  sortRec_toSortSpec_withIdx(record, m_SortSpec, row);
  m_nSortOrder->selectCellAtRow(row);
  if (row == static_cast<long>(StyleChoice::CitationSort::kOther))
    sortText_withSpec(*m_sortText, m_SortSpec);
  if (m_bSortEdited) SetOn(*m_bSortEdited, style->bibliography.bibliographyOption);
  UpdateControlStates(this);
}

void StyleSortPage::StoreData(StyleEditorDocument* document) {
  BibStyleRec* style = StyleOf(document);
  if (!style) return;
  Ovalith::StyleSortRec& record = m_bibliography ? style->bibliography.sort : style->citation.sort;
  sortSpec_toSortRec_withIdx(m_SortSpec, record, m_nSortOrder->selectedRow());
  if (m_bSortEdited) style->bibliography.bibliographyOption = IsOn(*m_bSortEdited);
}

void StyleSortPage::UpdateControlStates(pf::Object*) {
  if (!m_bibliography &&
      m_nSortOrder->selected<StyleChoice::CitationSort>() != StyleChoice::CitationSort::kOther)
    m_sortText->setString(pf::String());
}
