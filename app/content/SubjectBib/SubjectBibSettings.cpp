// The subject bibliography's settings: the table of its preferences, their load, save,
// reset and comparison, the layout style and the page.
#include <algorithm>
#include <cwchar>
#include <optional>

#include "app/content/SubjectBib/SubjectBibController.h"
#include "app/styles/CGlobalStyleSettings.h"
#include "app/styles/StyleEditorUtils.h"
#include "formats/stylefile/StyleUtils.h"
#include "foundation/Common/CPrefBool.h"
#include "foundation/Common/CPrefInt.h"
#include "foundation/Common/CPrefString.h"
#include "pf/KnownFolder.h"

namespace {

using C = SubjectBibController;

// One preference: its key, the member it is read into and its factory value. `reset`:
// whether the factory reset and the comparison with the factory values cover it.
struct SBSetting {
  const wchar_t* key;
  // The builders below each set exactly one of these four member pointers. The load, save, reset
  // and comparison functions test flag, small and large, and treat a row with none of them as
  // text.
  bool C::*flag = nullptr;
  std::int16_t C::*small = nullptr;
  std::int64_t C::*large = nullptr;
  std::wstring C::*text = nullptr;
  // The factory value of flag and integer rows; a flag keeps 1 or 0 here.
  std::int64_t number = 0;
  // The factory value of a text row. It stays null in the other rows, so it may be read on the
  // text branch alone.
  const wchar_t* words = nullptr;
  bool reset = true;
};

SBSetting sbFlag(const wchar_t* key, bool C::*member, bool value, bool reset = true) {
  SBSetting s{key};
  s.flag = member;
  s.number = value ? 1 : 0;
  s.reset = reset;
  return s;
}
SBSetting sbSmall(const wchar_t* key, std::int16_t C::*member, std::int64_t value) {
  SBSetting s{key};
  s.small = member;
  s.number = value;
  return s;
}
SBSetting sbLarge(const wchar_t* key, std::int64_t C::*member, std::int64_t value,
                  bool reset = true) {
  SBSetting s{key};
  s.large = member;
  s.number = value;
  s.reset = reset;
  return s;
}
SBSetting sbText(const wchar_t* key, std::wstring C::*member, const wchar_t* value) {
  SBSetting s{key};
  s.text = member;
  s.words = value;
  return s;
}

// In the order Load reads them; the output style and whether the layout was edited follow.
const std::vector<SBSetting>& sbSettings() {
  // Built on first use and shared by load, save, reset and comparison, so a preference added here
  // takes part in all four. The member's type picks the builder, and with it the kind of
  // preference the value is stored as.
  static const std::vector<SBSetting> table = {
      sbFlag(L"SBC_authorsSeparate", &C::m_authorsSeparate, true, false),
      sbFlag(L"SBC_othersSeparate", &C::m_othersSeparate, false, false),
      sbFlag(L"SBC_useSelectedOnly", &C::m_useSelectedOnly, false, false),
      sbText(L"SBC_Title", &C::m_title, L"REFERENCE LIST:"),
      sbText(L"SBC_TermsPrefix", &C::m_termsPrefix, L"^p"),
      sbText(L"SBC_TermsSuffix", &C::m_termsSuffix, L"^p^p"),
      sbSmall(L"SBC_ListOrder", &C::m_listOrder, 1),
      sbFlag(L"SBC_ListAscending", &C::m_listAscending, true),
      sbFlag(L"SBC_TermsOnly", &C::m_termsOnly, false),
      sbFlag(L"SBC_RepeatingTerms", &C::m_repeatingTerms, false),
      sbFlag(L"SBC_RecycleNumbering", &C::m_recycleNumbering, true),
      sbFlag(L"SBC_TermCounts", &C::m_termCounts, true),
      sbFlag(L"SBC_ListOfRecords", &C::m_listOfRecords, false),
      sbFlag(L"SBC_RecsSameLine", &C::m_recsSameLine, true),
      sbFlag(L"SBC_TermsAscending", &C::m_termsAscending, true),
      sbFlag(L"SBC_TermsNumeric", &C::m_termsNumeric, false),
      sbFlag(L"SBC_TermsBold", &C::m_termsBold, true),
      sbFlag(L"SBC_TermsItalic", &C::m_termsItalic, false),
      sbFlag(L"SBC_TermsUnderline", &C::m_termsUnderline, false),
      sbFlag(L"SBC_TermsUpperCase", &C::m_termsUpperCase, false),
      // Spelt so since the first release: stored settings are read under this key.
      sbFlag(L"SBC_TermCounsBold", &C::m_termCountsBold, false),
      sbFlag(L"SBC_TermCountsItalic", &C::m_termCountsItalic, false),
      sbFlag(L"SBC_TermCountsUnderline", &C::m_termCountsUnderline, false),
      sbFlag(L"SBC_RecIDsBold", &C::m_recIDsBold, false),
      sbFlag(L"SBC_RecIDsItalic", &C::m_recIDsItalic, false),
      sbFlag(L"SBC_RecIDsUnderline", &C::m_recIDsUnderline, false),
      sbSmall(L"SBC_StartingNumber", &C::m_startingNumber, 1),
      sbFlag(L"SBC_UseNumbers", &C::m_useNumbers, true),
      sbLarge(L"SBC_currentTab", &C::m_currentTab, 0, false),
      sbText(L"SBC_OrderFields", &C::m_orderFields, L" "),
      sbSmall(L"SBC_BiblioOrder", &C::m_biblioOrder, 1),
      sbFlag(L"SBC_EditedWorksAfterOriginal", &C::m_editedWorksAfterOriginal, false),
      sbText(L"SBC_FontName", &C::m_fontName, L"Arial"),
      sbText(L"SBC_FontSize", &C::m_fontSize, L"10"),
      sbSmall(L"SBC_PageNumberLocation", &C::m_pageNumberLocation, 1),
      sbSmall(L"SBC_PageNumberAlignment", &C::m_pageNumberAlignment, 1),
      sbFlag(L"SBC_NumberPages", &C::m_numberPages, true),
      sbLarge(L"SBC_FirstPageNumber", &C::m_firstPageNumber, 1),
      sbFlag(L"SBC_FirstPageSpecial", &C::m_firstPageSpecial, true),
      sbSmall(L"SBC_HangingIndent", &C::m_hangingIndent, 0),
      sbLarge(L"SBC_LeftMargin", &C::m_leftMargin, 1440),
      sbLarge(L"SBC_RightMargin", &C::m_rightMargin, 1440),
      sbLarge(L"SBC_TopMargin", &C::m_topMargin, 1440),
      sbLarge(L"SBC_BottomMargin", &C::m_bottomMargin, 1440),
  };
  return table;
}

constexpr const wchar_t* kOutputStyleKey = L"SBC_OutputStyle";
constexpr const wchar_t* kOSModifiedKey = L"SBC_OSModified";

// Clamps before the cast, which would otherwise wrap: a stored 40000 becomes 32767 instead of
// -25536.
std::int16_t sbNarrow(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
}

void sbLoad(C& c, const SBSetting& s) {
  if (s.flag) {
    Common::CPrefBool pref(C::kSection, s.key, s.number != 0);
    c.*s.flag = pref;
  } else if (s.small || s.large) {
    Common::CPrefInt pref(C::kSection, s.key, static_cast<int>(s.number));
    // Both integer sizes are read as an int, which is why sbSave limits large members to 32 bits.
    const int value = pref;
    if (s.small)
      c.*s.small = sbNarrow(value);
    else
      c.*s.large = value;
  } else {
    Common::CPrefString pref(C::kSection, s.key, s.words);
    const wchar_t* value = pref;
    // A std::wstring must not be assigned a null pointer, so a null value becomes an empty text.
    c.*s.text = value ? value : L"";
  }
}

void sbSave(C& c, const SBSetting& s) {
  if (s.flag) {
    Common::CPrefBool pref(C::kSection, s.key, s.number != 0);
    (void)(pref = c.*s.flag);
  } else if (s.small || s.large) {
    Common::CPrefInt pref(C::kSection, s.key, static_cast<int>(s.number));
    // Widened to 64 bits so that both member sizes share one clamp: 3000000000 in a large member
    // is stored as 2147483647 rather than as a negative number.
    const std::int64_t value = s.small ? c.*s.small : c.*s.large;
    (void)(pref = static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX)));
  } else {
    Common::CPrefString pref(C::kSection, s.key, s.words);
    (void)(pref = c.*s.text);
  }
}

// The factory numbers of the small rows are all 0 or 1, so the cast here needs no clamp. A small
// row with a number beyond 16 bits would need sbNarrow.
void sbReset(C& c, const SBSetting& s) {
  if (s.flag)
    c.*s.flag = s.number != 0;
  else if (s.small)
    c.*s.small = static_cast<std::int16_t>(s.number);
  else if (s.large)
    c.*s.large = s.number;
  else
    c.*s.text = s.words;
}

// Texts are compared character by character, so a font size of "10.0" counts as changed from "10".
bool sbIsDefault(const C& c, const SBSetting& s) {
  if (s.flag) return c.*s.flag == (s.number != 0);
  if (s.small) return c.*s.small == s.number;
  if (s.large) return c.*s.large == s.number;
  return c.*s.text == s.words;
}

// Asked anew at each use: it is the default for the stored output style, the style a reset returns
// to and the one AllDefaultSettings compares with.
std::wstring sbCurrentStyle() {
  return Ovalith::CGlobalStyleSettings::GetInstance().CurrentStyle();
}

// The layout as the user left it, kept in the layout style's file.
std::optional<Ovalith::BibStyleRec> sbStoredLayout() {
  const std::filesystem::path file = C::LayoutStyleFile();
  if (file.empty()) return std::nullopt;
  // With an error code the check does not throw on a file system error; it returns false, and the
  // layout counts as absent. Load then drops the modified flag.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  Ovalith::BibStyleRec style;
  if (!Ovalith::StyleUtils::GetStyleWithPath(file.wstring(), style)) return std::nullopt;
  return style;
}

}  // namespace

// Gives an empty path when there is no support folder; Save and sbStoredLayout both test for that
// before they use the file.
std::filesystem::path SubjectBibController::LayoutStyleFile() {
  const std::optional<std::string> support =
      pf::KnownFolder::path(pf::KnownFolder::Kind::ApplicationSupport, true);
  if (!support || support->empty()) return {};
  return std::filesystem::path(*support) / "Refloom" / kLayoutStyleFileName;
}

// The order matters: the table's rows come first, then the output style, which brings a layout
// with it, and last the edited layout, which replaces that one if it can be read.
void SubjectBibController::Load() {
  for (const SBSetting& s : sbSettings())
    sbLoad(*this, s);
  // An empty name sends SetOutputStyle down its first-time branch, which takes the style's layout
  // whole. With an old name left here, the old sort, indent and other kept parts would be carried
  // into the loaded style.
  m_outputStyle.clear();
  const std::wstring current = sbCurrentStyle();
  Common::CPrefString style(kSection, kOutputStyleKey, current.c_str());
  const wchar_t* name = style;
  SetOutputStyle(name ? name : L"", true);
  Common::CPrefBool modified(kSection, kOSModifiedKey, false);
  m_layoutModified = modified;
  // An edited layout lives in its file: without it the next run would lose the edits.
  if (m_layoutModified) {
    if (std::optional<Ovalith::BibStyleRec> stored = sbStoredLayout())
      SetSBStyle(*stored, false);
    else
      m_layoutModified = false;
  }
}

void SubjectBibController::Save() {
  for (const SBSetting& s : sbSettings())
    sbSave(*this, s);
  // The name stored is GetOutputStyle's answer, so m_savedOutputStyle goes before m_outputStyle
  // when it is not empty.
  const std::wstring current = sbCurrentStyle();
  Common::CPrefString style(kSection, kOutputStyleKey, current.c_str());
  (void)(style = GetOutputStyle());
  // A local copy, so that a failed write lowers the stored flag while m_layoutModified still tells
  // the running program that the layout was edited.
  bool modified = m_layoutModified;
  if (modified) {
    const std::filesystem::path file = LayoutStyleFile();
    std::error_code ec;
    // The folder may not exist yet. An error here is not examined, because the save that follows
    // shows by its result whether the file could be written.
    if (!file.empty()) std::filesystem::create_directories(file.parent_path(), ec);
    // Without the file the edits cannot come back: the next run starts from the style.
    modified =
        !file.empty() && StyleEditorUtils::SaveStyleWithPath_style(file.wstring(), m_layoutStyle);
  }
  Common::CPrefBool stored(kSection, kOSModifiedKey, false);
  (void)(stored = modified);
}

void SubjectBibController::ResetDefaults() {
  for (const SBSetting& s : sbSettings())
    if (s.reset) sbReset(*this, s);
  // Both names are cleared before the call: the empty m_outputStyle makes SetOutputStyle take the
  // whole layout, and that branch returns before it would clear m_savedOutputStyle itself.
  m_outputStyle.clear();
  m_savedOutputStyle.clear();
  SetOutputStyle(sbCurrentStyle(), true);
  m_layoutModified = false;
}

// Stops at the first row that differs. The output style is measured against the program's current
// style, so the answer can change when that style does, with no edit made here.
bool SubjectBibController::AllDefaultSettings() {
  for (const SBSetting& s : sbSettings())
    if (s.reset && !sbIsDefault(*this, s)) return false;
  return m_outputStyle == sbCurrentStyle() && !m_layoutModified;
}

void SubjectBibController::SetOutputStyle(const std::wstring& name, bool keepSubjectLayout) {
  Ovalith::BibStyleRec style;
  // An empty name, or one whose style cannot be read, leaves the names and the layout as they
  // were.
  if (name.empty() || !Ovalith::StyleUtils::GetStyleWithName(name, style)) return;
  // With no style yet there is no subject layout to keep, so the new one is taken whole and
  // keepSubjectLayout has no effect.
  if (m_outputStyle.empty()) {
    m_outputStyle = name;
    m_layoutStyle = style;
    return;
  }
  m_outputStyle = name;
  // Otherwise GetOutputStyle would go on returning the earlier saved name instead of the style
  // just chosen.
  m_savedOutputStyle.clear();
  SetSBStyle(style, keepSubjectLayout);
}

std::wstring SubjectBibController::GetOutputStyle() const {
  return m_savedOutputStyle.empty() ? m_outputStyle : m_savedOutputStyle;
}

void SubjectBibController::SetSBStyle(const Ovalith::BibStyleRec& style, bool keepSubjectLayout) {
  // The copy is completed before m_layoutStyle is replaced, so the kept parts are still there to
  // be read, and the call also works when style refers to m_layoutStyle itself.
  Ovalith::BibStyleRec copy = style;
  if (keepSubjectLayout) {
    // Five parts of the present bibliography layout are written over the new style's; everything
    // else comes from the new style.
    const Ovalith::BibFmtRec& kept = m_layoutStyle.bibliography;
    Ovalith::BibFmtRec& b = copy.bibliography;
    b.layout.indent = kept.layout.indent;
    b.startWith = kept.startWith;
    b.endWith = kept.endWith;
    b.bibliographyOption = kept.bibliographyOption;
    b.sort = kept.sort;
  }
  m_layoutStyle = std::move(copy);
}

// Reads the leading digits: "10.5" gives 10, and an empty text or one that starts with anything
// but a digit gives 0.
int SubjectBibController::FontSizeValue() const {
  int value = 0;
  for (wchar_t c : m_fontSize) {
    if (c < L'0' || c > L'9') break;
    // Capped after each digit, so the next step reaches 99999 at most and cannot overflow:
    // "123456" ends as 9999.
    value = std::min(value * 10 + (c - L'0'), 9999);
  }
  return value;
}

void SubjectBibController::GetPageLayout(PrintStream::PageLayout& layout) const {
  // Starts from a fresh record, so no value of the caller's earlier layout survives in a field not
  // set below.
  layout = PrintStream::PageLayout();
  // Margins are in twips, 1440 to the inch, so the factory margins are one inch. A negative margin
  // becomes 0 and a large one stops at kMaxMargin, which must itself fit 16 bits.
  const auto margin = [](std::int64_t twips) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(twips, 0, kMaxMargin));
  };
  layout.marginTop = margin(m_topMargin);
  layout.marginLeft = margin(m_leftMargin);
  layout.marginBottom = margin(m_bottomMargin);
  layout.marginRight = margin(m_rightMargin);
  layout.showPageNumbers = m_numberPages;
  // Page numbering starts at 1 at the lowest: a stored 0 or -5 gives 1.
  layout.firstPageNumber = static_cast<int>(std::clamp<std::int64_t>(m_firstPageNumber, 1, 32767));
  layout.firstPageDifferent = m_firstPageSpecial;
  layout.pageNumberPosition = m_pageNumberLocation;
  layout.pageNumberAlignment = m_pageNumberAlignment;
  // A longer name is cut: the record holds 255 characters and its terminator.
  const std::size_t n = std::min(m_fontName.size(), kFontNameCapacity);
  std::wmemcpy(layout.fontName, m_fontName.data(), n);
  // wmemcpy copies no terminator. As n may equal kFontNameCapacity, the record needs one element
  // more than that.
  layout.fontName[n] = L'\0';
  layout.fontSize = FontSizeValue();
}
