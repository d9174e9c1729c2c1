#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/core/SortSpec.h"
#include "app/styles/EngineFieldCatalog.h"
#include "app/styles/Window/StyleEditorPage.h"
#include "formats/stylefile/BibStyleRec.h"
#include "pf/ui/AttributedString.h"
#include "pf/ui/SegmentedControl.h"

class RefTemplateTable;

// The pages of the style editor window, one class per page; the window's slot table
// (OZStyleEditorController) says which page shows in which slot.

// The rows of the pages' radio columns and the items of their pop-ups that the pages tell
// apart, each named once: a row's number is its place in the column, top first. Where the
// style stores another number, the page's RowOfValue and ValueOfRow translate.
namespace StyleChoice {

enum class AnonymousAuthor : long {
  kBlank,
  kTitle,
  kEditors,
  kTranslatorsElseTitle,
  kSecondaryTitle,
  kText
};
enum class PageNumbers : long {
  kUnchanged,
  kFullRange,
  kAbbreviated,
  kUnchangedEnDash,
  kFirstPageOnly,
  kAbbreviatedTwoDigits,
};
enum class JournalName : long { kFull, kAbbreviation1, kAbbreviation2, kAbbreviation3, kUnchanged };
enum class SectionBibliographies : long { kWholeDocument, kEachSection, kBoth };
enum class PageBreak : long { kNone, kBefore };
// An author list's abbreviation; a citation's lists have no ellipsis row.
enum class ListAbbreviation : long { kListAll, kAbbreviate, kEllipsis };
enum class RepeatedAuthor : long { kRepeat, kOmit, kReplace };
enum class Initials : long {
  kFullName,
  kFullFirstName,
  kSpacedWithPeriods,
  kJoinedWithPeriods,
  kSpaced,
  kJoined,
};
enum class LetterNumber : long { kJoined, kSpaced, kLetterOnly, kParenthesized };
enum class TitleCapitalization : long { kAsEntered, kHeadline, kSentence };
enum class RepeatedReference : long { kReplace, kShortForm, kFullForm };
enum class RepeatedSource : long { kReplace, kFullForm };
enum class CitationSort : long {
  kAsBibliography,
  kAuthorYear,
  kAuthorYearTitle,
  kYearAuthor,
  kAppearance,
  kOther,
};
enum class BibliographySort : long {
  kAppearance,
  kAuthorYear,
  kAuthorYearTitle,
  kCategoryTitleAuthor,
  kCategorySubcategoryTitle,
  kOther,
};
// The layout page's Insert Field pop-ups: the fixed items after the title, then the fields
// from kFirstField on.
enum class LayoutInsert : long {
  kTitle,
  kEndOfParagraph,
  kTab,
  kLink,
  kNonBreakingSpace,
  kSingularPlural,
  kSeparator,
  kFirstField,
  kLastField = kFirstField + 4,
};
// The repeated-citations page's special items, by their tags.
enum class RepeatedInsert : long { kTab = 1, kLink, kNonBreakingSpace, kSingularPlural };

}  // namespace StyleChoice

// The style's file name and dates, and its descriptive texts.
class StyleAboutPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void OnEnChangeStyleAboutFullName(pf::Object* sender);
  void OnEnChangeStyleAboutBased(pf::Object* sender) { OnEnChangeStyleAboutFullName(sender); }
  void OnEnChangeStyleAboutCategory(pf::Object* sender) { OnEnChangeStyleAboutFullName(sender); }
  void OnEnChangeStyleAboutPublisher(pf::Object* sender) { OnEnChangeStyleAboutFullName(sender); }
  void OnEnChangeStyleAboutPublisherUrl(pf::Object* sender) {
    OnEnChangeStyleAboutFullName(sender);
  }
  void OnEnChangeStyleAboutComments(pf::Object* sender) { OnEnChangeStyleAboutFullName(sender); }

  pf::Ref<pf::TextField> m_strName, m_strFullName, m_strBasedOn, m_strCategory, m_strPublisher,
      m_strPublisherUrl, m_strCreated, m_strModified;
  pf::Ref<pf::TextView> m_strComments;

 protected:
  void buildView() override;
};

// The language whose punctuation rules the style follows; the pop-up's tags are the values.
class StylePunctuationPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  // Shows the description of the chosen language.
  void UpdateButtons();
  void OnChangeLanguage(pf::Object*) { UpdateButtons(); }
  const pf::MethodTable& methods() const override;

  pf::Ref<pf::PopUpButton> m_languageMenuButton;
  pf::Ref<pf::TextField> m_languageDescriptionText;

 protected:
  void buildView() override;
};

// How a work without an author is cited.
class StyleAnonymousPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  // The replacement text is editable only while its row is chosen.
  void UpdateControlStates(pf::Object* sender) override;
  void OnEnChangeStyleAnonText(pf::Object*) {}
  void OnChangeAnonFormat(pf::Object*) {}

  // Rows are not in value order.
  static long RowOfValue(long value);
  static long ValueOfRow(long row);

  pf::Ref<StyleRadioMatrix> m_nAuthorFormat;
  pf::Ref<pf::TextField> m_strTitleText;

 protected:
  void buildView() override;
};

class StylePageNumbersPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  static long RowOfValue(long value);
  static long ValueOfRow(long row);
  pf::Ref<StyleRadioMatrix> m_nFormat;

 protected:
  void buildView() override;
};

class StyleJournalPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  static long RowOfValue(long value);
  static long ValueOfRow(long row);
  pf::Ref<StyleRadioMatrix> m_nFormat;
  pf::Ref<pf::Button> m_bArticlesOnly, m_bStripPeriods;

 protected:
  void buildView() override;
};

class StyleSectionsPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  pf::Ref<StyleRadioMatrix> m_nSectionFormatting;
  pf::Ref<pf::Button> m_bAsIfBothButNot;

 protected:
  void buildView() override;
};

class StyleSeparationPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  pf::Ref<StyleRadioMatrix> m_PageBreak;
  pf::Ref<pf::PopUpButton> m_SepFromText, m_SepBetween;
  pf::Ref<pf::Button> m_bPeriodAfterLabel, m_bPeriodAfterCaption;

 protected:
  void buildView() override;
};

// Telling apart citations that would look alike: a switch and a format packed in one word.
class StyleCiteAmbiguousPage : public StyleEditorPage {
 public:
  static constexpr std::int32_t kSwitch = 0x40;
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnStyleAmbigInitials(pf::Object*) {}
  void OnCbnSelchangeStyleAmbigInitialsFormat(pf::Object*) {}
  void OnBnClickedStyleAmbigAuthors(pf::Object*) {}
  void OnCbnSelchangeStyleAmbigTitleFormat(pf::Object*) {}
  void OnCbnSelchangeStyleAmbigLetterFormat(pf::Object*) {}

  pf::Ref<pf::Button> m_bInitials, m_bExpandAuthors, m_bAddTitle, m_bAddLetter;
  pf::Ref<pf::PopUpButton> m_nInitialsFormat, m_nTitleFormat, m_nLetterFormat;

 protected:
  void buildView() override;
};

// Which name list a list or name page edits.
enum class StyleNameList { kCitationAuthors, kBibAuthors, kBibEditors, kFootAuthors, kFootEditors };

// How a list of names is joined and shortened (citation, bibliography and footnote authors
// and editors).
class StyleAuthorListPage : public StyleEditorPage {
 public:
  explicit StyleAuthorListPage(StyleNameList list) : m_list(list) {}
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  StyleNameList list() const { return m_list; }

  // The two separator rows.
  pf::Ref<pf::TextField> m_strBetweenTwo1, m_strBeforeLast1, m_strMin1, m_strMax1;
  pf::Ref<pf::TextField> m_strBetweenTwo2, m_strBeforeLast2, m_strMin2, m_strMax2;
  // Citations: the author-year separators and the subsequent abbreviation.
  pf::Ref<pf::TextField> m_strBeforeLast3, m_strBeforeLast4;
  pf::Ref<StyleRadioMatrix> m_nAbbrSubsequent;
  pf::Ref<pf::TextField> m_nSubsequentMin, m_nSubsequentCount, m_strSubsequentAbbr;
  pf::Ref<pf::Button> m_bItalicSubsequent;
  // The list's abbreviation (m_nAbbrFirst on the citation page, m_nAbbrList elsewhere).
  pf::Ref<StyleRadioMatrix> m_nAbbrList;
  pf::Ref<pf::TextField> m_nAbbrListMin, m_nAbbrListCount, m_strAbbrListText;
  pf::Ref<pf::Button> m_bItalicFirst;
  // Bibliography: the ellipsis form.
  pf::Ref<pf::TextField> m_nEllipsesMin, m_nEllipsesCount, m_strEllipses;
  // Bibliography and footnote authors: a repeated author.
  pf::Ref<StyleRadioMatrix> m_nSubsequentWorksFormat;
  pf::Ref<pf::TextField> m_strSubsequentWorks;
  // Footnotes: the short form's abbreviation.
  pf::Ref<StyleRadioMatrix> m_nShortformAbbrList;
  pf::Ref<pf::TextField> m_nShortformAbbrListMin, m_nShortformAbbrListCount,
      m_strShortformAbbrListText;
  pf::Ref<pf::Button> m_bShortformItalics;
  // Every count of the page: the separator rows' limits and the abbreviations' counts.
  StyleNumberFields m_numberFields;

 protected:
  void buildView() override;

 private:
  bool isCitation() const { return m_list == StyleNameList::kCitationAuthors; }
  bool isBibliography() const {
    return m_list == StyleNameList::kBibAuthors || m_list == StyleNameList::kBibEditors;
  }
  bool isFootnote() const {
    return m_list == StyleNameList::kFootAuthors || m_list == StyleNameList::kFootEditors;
  }
  bool hasRepeatedAuthor() const {
    return m_list == StyleNameList::kBibAuthors || m_list == StyleNameList::kFootAuthors;
  }
  StyleNameList m_list;
};

class StyleCiteAuthListPage : public StyleAuthorListPage {
 public:
  StyleCiteAuthListPage() : StyleAuthorListPage(StyleNameList::kCitationAuthors) {}
};
class StyleRefAuthListPage : public StyleAuthorListPage {
 public:
  StyleRefAuthListPage() : StyleAuthorListPage(StyleNameList::kBibAuthors) {}
};
class StyleRefEditorListPage : public StyleAuthorListPage {
 public:
  StyleRefEditorListPage() : StyleAuthorListPage(StyleNameList::kBibEditors) {}
};
class StyleFootnoteAuthListPage : public StyleAuthorListPage {
 public:
  StyleFootnoteAuthListPage() : StyleAuthorListPage(StyleNameList::kFootAuthors) {}
};
class StyleFootnoteEditorListPage : public StyleAuthorListPage {
 public:
  StyleFootnoteEditorListPage() : StyleAuthorListPage(StyleNameList::kFootEditors) {}
};

// How each name of a list is written: name order, capitalisation and initials.
class StyleAuthorNamesPage : public StyleEditorPage {
 public:
  explicit StyleAuthorNamesPage(StyleNameList list) : m_list(list) {}
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void OnRepeatedAuthors(pf::Object*) {}

  // The initials menu lists the codes 0, 5, 1, 2, 3, 4.
  static long InitialsItemOfCode(std::int32_t code);
  static std::int32_t InitialsCodeOfItem(long item);

  struct NameControls {
    pf::Ref<pf::PopUpButton> firstAuthorFormat, otherAuthorsFormat, capitalizationFormat,
        initialsFormat;
    pf::Ref<pf::Button> capitalizeLastNameOnly;
  };
  NameControls m_names;      // m_nFirstAuthorFormat ... m_nAuthorInitialsFormat
  NameControls m_shortform;  // footnotes: m_nShortformFirstAuthorFormat ...
  // Citations only.
  pf::Ref<pf::Button> m_bPrimaryAuthorsOnly, m_bAbbreviatedCitations, m_bExcludeSuffixes,
      m_bOverrideSeparator;
  pf::Ref<pf::TextField> m_strAbbreviatedSeparator;

 protected:
  void buildView() override;

 private:
  NameControls addNameControls(const pf::String& heading);
  StyleNameList m_list;
};

class StyleCiteAuthNamesPage : public StyleAuthorNamesPage {
 public:
  StyleCiteAuthNamesPage() : StyleAuthorNamesPage(StyleNameList::kCitationAuthors) {}
};
class StyleRefAuthNamesPage : public StyleAuthorNamesPage {
 public:
  StyleRefAuthNamesPage() : StyleAuthorNamesPage(StyleNameList::kBibAuthors) {}
};
class StyleRefEditorNamesPage : public StyleAuthorNamesPage {
 public:
  StyleRefEditorNamesPage() : StyleAuthorNamesPage(StyleNameList::kBibEditors) {}
};
class StyleFootnoteAuthNamesPage : public StyleAuthorNamesPage {
 public:
  StyleFootnoteAuthNamesPage() : StyleAuthorNamesPage(StyleNameList::kFootAuthors) {}
};
class StyleFootnoteEditorNamesPage : public StyleAuthorNamesPage {
 public:
  StyleFootnoteEditorNamesPage() : StyleAuthorNamesPage(StyleNameList::kFootEditors) {}
};

// Numbered citations: number ranges and references grouped under one number.
class StyleCiteNumbersPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  // The letter-number menu lists the values 2, 0, 1, 3.
  static long ItemOfLetterNumberFormat(std::int32_t value);
  static std::int32_t LetterNumberFormatOfItem(long item);

  pf::Ref<pf::Button> m_bUseNumberRanges, m_bUseGroupReferences, m_bUseLetters;
  pf::Ref<pf::TextField> m_strGroupSeparator, m_strLetterPrefix, m_strLetterSuffix, m_letterLabel;
  pf::Ref<pf::PopUpButton> m_nLetterStyle, m_nLetterNumberFormat;

 protected:
  void buildView() override;
};

// Placement and captions of figures or of tables.
class StyleFiguresPage : public StyleEditorPage {
 public:
  explicit StyleFiguresPage(bool tables = false) : m_tables(tables) {}
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void OnBnClickedInText(pf::Object*) {}
  void OnBnClickedAsList(pf::Object*) {}
  void OnBnClickedAbove(pf::Object*) {}
  void OnBnClickedBelow(pf::Object*) {}
  void OnBnClickedSeparateLinesCheck(pf::Object*) {}
  pf::Ref<StyleRadioMatrix> m_Placement, m_Caption;
  pf::Ref<pf::Button> m_bSeparateLines;

 protected:
  void buildView() override;

 private:
  bool m_tables;
};

class StyleTablesPage : public StyleFiguresPage {
 public:
  StyleTablesPage() : StyleFiguresPage(true) {}
};

// How titles are capitalised, in the bibliography or in footnotes.
class StyleTitlePage : public StyleEditorPage {
 public:
  explicit StyleTitlePage(bool footnotes) : m_footnotes(footnotes) {}
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  pf::Ref<StyleRadioMatrix> m_nTitleCapitalization;

 protected:
  void buildView() override;

 private:
  bool m_footnotes;
};

class StyleRefTitlePage : public StyleTitlePage {
 public:
  StyleRefTitlePage() : StyleTitlePage(false) {}
};
class StyleFootnoteTitlePage : public StyleTitlePage {
 public:
  StyleFootnoteTitlePage() : StyleTitlePage(true) {}
  void OnBnClickedStyleFootnoteTitle1(pf::Object*) {}
  void OnBnClickedStyleFootnoteTitle2(pf::Object*) {}
  void OnBnClickedStyleFootnoteTitle3(pf::Object*) {}
};

// The four field substitutions of a FieldSubstitutions record: a switch and a template each.
class StyleFieldSubstitutionPage : public StyleEditorPage {
 public:
  using StyleEditorPage::LoadData;
  using StyleEditorPage::StoreData;
  void LoadData(Ovalith::FieldSubstitutions& record);
  void StoreData(Ovalith::FieldSubstitutions& record);
  void UpdateControlStates(pf::Object* sender) override;
  // A field list's item: a special character by its tag, else the field's name, typed
  // into the template beside the list.
  void OnInsertField(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  struct Row {
    pf::Ref<pf::Button> enable;
    pf::Ref<pf::TextField> fields;
    pf::Ref<pf::PopUpButton> fieldList;
    std::int32_t globalType = 0;
    // The template as loaded: a template whose text is unchanged keeps its items.
    pf::String loadedText;
  };
  // DOI, PMCID, volume and pages, editor and translator.
  std::array<Row, 4> m_rows;

 protected:
  void buildView() override;
  EngineFieldCatalog m_catalog;
};

class StyleRefFieldSubstitutionPage : public StyleFieldSubstitutionPage {
 public:
  using StyleFieldSubstitutionPage::LoadData;
  using StyleFieldSubstitutionPage::StoreData;
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
};

class StyleFootFieldSubstitutionPage : public StyleFieldSubstitutionPage {
 public:
  using StyleFieldSubstitutionPage::LoadData;
  using StyleFieldSubstitutionPage::StoreData;
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
};

// How a repeated footnote citation is written.
class StyleFootnoteRepeatedPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  CStyledString GetTemplateFromGroup(const Ovalith::RepeatRefsRec& record);
  void GetGroupFromTemplate_RepeatRefsRec(const CStyledString& text,
                                          Ovalith::RepeatRefsRec& record);
  void OnBnClickedStyleFootField(pf::Object* sender);
  void OnStyleFootRepeatShort(pf::Object*) {}
  void OnStyleFootRepeatRef(pf::Object*) {}
  void OnStyleFootRepeatSource(pf::Object*) {}
  void OnBnClickedStyleFootRepeatShortTitle(pf::Object*) {}
  void OnEnChangeStyleFootRepeatRefText(pf::Object*) {}
  void OnEnChangeStyleFootRepeatSourceText(pf::Object*) {}
  void OnBnClickedStyleFootRepeatSourceSecondary(pf::Object*) {}
  const pf::MethodTable& methods() const override;

  pf::Ref<StyleRadioMatrix> m_nRepeatedReferenceFormat, m_nRepeatedSourceFormat;
  pf::Ref<pf::TextField> m_strRepeatedReferenceReplacement, m_strRepeatedSourceText;
  pf::Ref<pf::Button> m_bReplaceSecondaryTitleOnly;
  pf::Ref<pf::PopUpButton> m_Fields;

 protected:
  void buildView() override;

 private:
  EngineFieldCatalog m_catalog;
  pf::String m_loadedReplacement;
};

// The layout every bibliography entry shares: the hanging indent and the text before and
// after each entry.
class StyleRefCommonPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void OnBnClickedStyleRefLayoutField1(pf::Object* sender);
  void OnBnClickedStyleRefLayoutField2(pf::Object* sender);
  void OnEnChangeStyleRefLayoutTemplate1(pf::Object*) {}
  void OnEnChangeStyleRefLayoutTemplate2(pf::Object*) {}
  void OnCbnSelchangeHangingIndent(pf::Object*) {}
  // Which menu may type into which view: the view being edited enables its own.
  bool textShouldBeginEditing(pf::TextView& view);
  const pf::MethodTable& methods() const override;
  // The text an item of a menu inserts; empty for none.
  static pf::String InsertedText(bool suffix, long index);

  pf::Ref<pf::PopUpButton> m_IndentControl, m_PrefixPopup, m_SuffixPopup;
  pf::Ref<pf::TextView> m_PrefixGrid, m_SuffixGrid;

 protected:
  void buildView() override;

 private:
  EngineFieldCatalog m_catalog;
  pf::AttributedString m_loadedPrefix, m_loadedSuffix;
};

// The bibliography's categories: headings and the reference types under each, edited as
// one text of which every line naming a reference type is a type of the category above.
class StyleRefCategoriesPage : public StyleEditorPage {
 public:
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void OnBnClickedInsertRefType(pf::Object* sender);
  void OnBnClickedChangeAlignment(pf::Object* sender);
  const pf::MethodTable& methods() const override;

  // A plain, left-aligned paragraph with one plain run.
  static bool IsPlainText(const CStyledString& text, std::int32_t alignment);
  // The global id of the reference type the text (without its line end) names, or 0.
  std::int32_t MatchReferenceType(const CStyledString& text);

  pf::Ref<pf::PopUpButton> m_referenceTypesButton;
  pf::Ref<pf::SegmentedControl> m_alignmentControl;
  pf::Ref<pf::TextView> m_categoriesTemplate;

 protected:
  void buildView() override;

 private:
  EngineFieldCatalog m_catalog;
};

// The templates of citations, of the bibliography (one per reference type) and of
// footnotes (a full and a short form per reference type), one row of template text each.
class StyleTemplatePage : public StyleEditorPage {
 public:
  enum class Kind { kCitation, kBibliography, kFootnote };
  explicit StyleTemplatePage(Kind kind);
  ~StyleTemplatePage() override;
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;

  // Adds the rows of a reference type by name, or selects them when they are there.
  void setUpWithRefType(const pf::String& name);
  // Rows from records and records from rows.
  void SetTemplateTextWithWorktypes(const Ovalith::TemplateMap& templates);
  void SetTemplateTextWithWorktypes_shortWorkTypes(const Ovalith::TemplateMap& templates,
                                                   const Ovalith::TemplateMap& shortTemplates);
  void SetWorktypesWithTemplateText(Ovalith::TemplateMap& templates);
  void SetWorktypesWithTemplateText_shortWorkTypes(Ovalith::TemplateMap& templates,
                                                   Ovalith::TemplateMap& shortTemplates);
  Ovalith::WtFmtRec GetFormatTemplateForRow(std::int32_t row);
  pf::String getGenericFieldName_defaultValue(std::int32_t fieldId, const pf::String& fallback);
  // The footnote page's default short form of a full template.
  static Ovalith::WtFmtRec MakeDefaultShortTemplate(const Ovalith::RepeatRefsRec& repeated,
                                                    const Ovalith::WtFmtRec& full);
  void ClearFieldsMenu();
  void addRow_contents(const pf::String& title, const pf::AttributedString& contents);
  void addRow_title_contents(long, const pf::String& title, const pf::AttributedString& contents) {
    addRow_contents(title, contents);
  }
  void deleteRow(std::int32_t row);
  void deleteAllRows();
  // Actions.
  void OnBnClickedStyleCiteField(pf::Object* sender) { insertField(sender); }
  void OnBnClickedStyleRefField(pf::Object* sender) { insertField(sender); }
  void OnBnClickedStyleFootField(pf::Object* sender) { insertField(sender); }
  void OnBnClickedStyleRefInsertTemplate(pf::Object* sender);
  void OnBnClickedStyleFootInsertTemplate(pf::Object* sender) {
    OnBnClickedStyleRefInsertTemplate(sender);
  }
  void OnSelchangeStyleFootFormat(pf::Object* sender);
  void selectionChanged(const pf::Notification& n);
  void OnEnChangeStyleCiteTemplate(pf::Object*) {}
  void OnEnChangeStyleCiteSep(pf::Object*) {}
  void OnBnClickedCiteYearFormatCheck(pf::Object*) {}
  void OnBnClickedStyleFootBiblio(pf::Object*) {}
  void OnEnChangeStyleFootTemplate(pf::Object*) {}
  void OnEnChangeFootSeparator(pf::Object*) {}
  void PopUpFieldsMenu() {}
  void PopUpTemplatesMenu() {}
  void enableTextToolbar(bool) {}
  const pf::MethodTable& methods() const override;

  // The row's template text, and the row holding a reference type's (full) template.
  RefTemplateTable* table() const { return m_Grid.get(); }
  std::int32_t rowOfType(std::int16_t localType) const;

  pf::Ref<RefTemplateTable> m_Grid;
  pf::Ref<pf::PopUpButton> m_Fields, m_RefTypes, m_nFootnoteFormat;
  pf::Ref<pf::TextField> m_strSeparator;
  pf::Ref<pf::Button> m_Use2DigitYear, m_bIncludeReferences, m_bExcludeTitle;
  std::vector<std::int16_t> m_worktypes;
  std::map<std::int32_t, pf::Ref<pf::AttributedString>> m_GroupCache;
  std::optional<pf::String> lastSetupRefName;

 protected:
  void buildView() override;

 private:
  void insertField(pf::Object* sender);
  void appendRows(const pf::String& title, std::int16_t localType, const CStyledString& full,
                  const CStyledString* shortForm);
  pf::Ref<pf::AttributedString> shown(const CStyledString& text) const;
  CStyledString rowText(std::int32_t row) const;
  void loadTypeFields(const pf::String& typeName);
  Kind m_kind;
  EngineFieldCatalog m_catalog;
};

class StyleCiteTemplatePage : public StyleTemplatePage {
 public:
  StyleCiteTemplatePage() : StyleTemplatePage(Kind::kCitation) {}
};
class StyleRefTemplatePage : public StyleTemplatePage {
 public:
  StyleRefTemplatePage() : StyleTemplatePage(Kind::kBibliography) {}
};
class StyleFootnoteTemplatePage : public StyleTemplatePage {
 public:
  StyleFootnoteTemplatePage() : StyleTemplatePage(Kind::kFootnote) {}
};

// The sort order of multiple citations or of the bibliography: five fixed orders and a
// custom one composed in the sort options dialog.
class StyleSortPage : public StyleEditorPage {
 public:
  explicit StyleSortPage(bool bibliography);
  void LoadData(StyleEditorDocument* document) override;
  void StoreData(StyleEditorDocument* document) override;
  void UpdateControlStates(pf::Object* sender) override;
  void doSortDialog(pf::Object* sender);
  // The row of a sort record; row 5 (custom) also fills the sort keys.
  void sortRec_toSortSpec_withIdx(const Ovalith::StyleSortRec& record, SortSpec& spec, long& row);
  void sortSpec_toSortRec_withIdx(const SortSpec& spec, Ovalith::StyleSortRec& record, long row);
  void sortText_withSpec(pf::TextView& view, const SortSpec& spec);
  const pf::MethodTable& methods() const override;

  // The sort options dialog: a copy of the order in, the new order out (none: cancelled).
  // The program installs it; without it the button does nothing.
  using SortDialog = std::function<std::optional<SortSpec>(const SortSpec&)>;
  static void setSortDialog(SortDialog dialog);

  pf::Ref<StyleRadioMatrix> m_nSortOrder;
  pf::Ref<pf::TextView> m_sortText;
  pf::Ref<pf::Button> m_bSortEdited;  // bibliography only
  SortSpec m_SortSpec;
  pf::Weak<StyleEditorDocument> m_document;

 protected:
  void buildView() override;

 private:
  bool m_bibliography;
  EngineFieldCatalog m_catalog;
};

class StyleCiteSortPage : public StyleSortPage {
 public:
  StyleCiteSortPage() : StyleSortPage(false) {}
};
class StyleRefSortPage : public StyleSortPage {
 public:
  StyleRefSortPage() : StyleSortPage(true) {}
};
