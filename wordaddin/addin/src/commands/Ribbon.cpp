/*
 * Answers the ribbon's callbacks: what a control shows, whether it can be used and what it runs.
 * Commands are found by name: the control's tag is put into a pattern, the name is looked up among
 * registered functions, and the pointer is cast to the type that the callback expects. The style
 * drop-down instead works by position on a list that its count callback fills and its other
 * callbacks index. That list comes from a sorted cache, which is cleared when styles or servers
 * may have changed. Invalidating a control makes Word ask its callbacks again.
 */
#include "wordaddin/addin/src/commands/Ribbon.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <optional>

#include "formats/link/AddinEventHandler.h"
#include "mfc/CAddinStringTable.h"
#include "pf/TextConversion.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/document/AddinContext.h"

namespace WT {

namespace {

using BoolFunction = bool (*)();
using VoidFunction = void (*)();
using TextFunction = void (*)(std::u16string*);

// The table holds untyped pointers, so a function must be registered with exactly the signature
// that its callback casts to. The local static lets registration run during static initialisation.
std::map<std::string, void*>& Exports() {
  static std::map<std::string, void*> exports;
  return exports;
}

// The loaded ribbon; null until the word processor loads it.
pf::word::RibbonUI* g_pRibbonUI = nullptr;
// The styles the drop-down shows, in its order.
struct RibbonState {
  // Entry i of the drop-down is styles[i - 1], since entry 0 opens the style dialog. This copy is
  // separate from the cache, so clearing the cache does not shift the positions on screen.
  std::vector<CString> styles;
};
RibbonState g_ribbonState;
// The sorted style list; empty: not loaded.
std::vector<CString> g_cachedToolbarStyles;

// Control ids use the prefix as it stands; GetEntryPoint drops a final dot before putting it in
// front of a function name.
std::string ActivePrefix() {
  return pf::wideToUtf8Replacing(GetActiveServerPrefix());
}

bool LessNoCase(const CString& a, const CString& b) {
  std::wstring x(a.View()), y(b.View());
  std::transform(x.begin(), x.end(), x.begin(), ::towlower);
  std::transform(y.begin(), y.end(), y.begin(), ::towlower);
  return x < y;
}

// Derived from LessNoCase, so that equality agrees with the order in which the list is sorted and
// searched.
bool EqualNoCase(const CString& a, const CString& b) {
  return !LessNoCase(a, b) && !LessNoCase(b, a);
}

// Exactly one formatted citation is selected: its citation.
std::optional<Citation> OneSelectedCitation() {
  // No document, no citation and several citations all give an empty result, which the check boxes
  // show as unchecked and disabled.
  auto document = IDocument::GetActiveDocument();
  if (!document) return std::nullopt;
  std::vector<Citation> citations;
  GetSelectedFormattedCitations(document.get(), citations);
  if (citations.size() != 1) return std::nullopt;
  return citations.front();
}

// Runs a ribbon callback's work with the standard error handling.
template <class F>
void Guarded(F&& fn) {
  RunGuarded(std::function<void()>(std::forward<F>(fn)));
}

void InvalidateControl(const std::string& id) {
  if (pf::word::RibbonUI* ribbon = GetRibbonUI()) ribbon->invalidateControl(id);
}

}  // namespace

// Registering a name again replaces the earlier function.
void RegisterExport(const char* name, void* function) {
  Exports()[name] = function;
}

void* FindExport(const std::string& name) {
  auto it = Exports().find(name);
  return it == Exports().end() ? nullptr : it->second;
}

// The tag ExcludeYear with the pattern Get%@Enabled gives GetExcludeYearEnabled. If that is not
// registered, the active server's prefix is put in front of the whole name: a prefix "AB." would
// give ABGetExcludeYearEnabled. The result is null when there is no tag or neither name is known.
void* GetEntryPoint(const pf::word::RibbonControl& control, const std::string& format) {
  const std::string& tag = control.tag();
  if (tag.empty()) return nullptr;
  std::string name = format;
  if (auto at = name.find("%@"); at != std::string::npos) name.replace(at, 2, tag);
  if (void* found = FindExport(name)) return found;
  std::string prefix = ActivePrefix();
  if (!prefix.empty() && prefix.back() == '.') prefix.pop_back();
  return FindExport(prefix + name);
}

// Null also while no Word document is active, even if the ribbon has been loaded, so callers must
// test the result.
pf::word::RibbonUI* GetRibbonUI() {
  if (gWordApp == nullptr || !IDocument::GetActiveWordDocument()) return nullptr;
  return g_pRibbonUI;
}

void UpdateRibbon() {
  if (pf::word::RibbonUI* ribbon = GetRibbonUI()) ribbon->invalidate();
  RefreshOutputStyle();
}

void RefreshOutputStyle() {
  // Cleared before the control is invalidated, so that the callbacks which follow load a new list.
  g_cachedToolbarStyles.clear();
  InvalidateControl(ActivePrefix() + "StyleList");
}

void UpdateRibbonControls() {
  for (const char* id :
       {"OZ.CategorizeReferences", "OZ.InstantFormattingDropDown", "OZ.ToggleInstantFormatting"})
    InvalidateControl(id);
}

void UpdateRibbonRetractionAlertButton() {
  InvalidateControl("OZ.RetractionAlert");
}

void ClearCachedToolbarStyles() {
  g_cachedToolbarStyles.clear();
}

// Fills names with the sorted styles and returns the current style's position, counted from 0. If
// the current style is missing from a cached list, the position is where it would be inserted,
// which may equal the size.
int GetToolbarStyleList(std::vector<CString>& names) {
  const CString current = GetCurrentStyle();
  std::vector<CString>& cached = g_cachedToolbarStyles;
  if (cached.empty()) {
    std::unique_ptr<IServer> server = IServer::CreateInstance();
    std::vector<CString> list;
    if (server) server->GetStyleList(list);
    // Holds the list at 999 names. Of 1200 styles the first 999 in the server's order stay; if the
    // current style is not among them, one more gives way and it is added, making 999 again.
    if (list.size() > 999) list.resize(999);
    if (list.empty()) {
      list.push_back(current);
    } else if (std::none_of(list.begin(), list.end(),
                            [&](const CString& s) { return EqualNoCase(s, current); })) {
      if (list.size() >= 999) list.resize(998);
      list.push_back(current);
    }
    // Must use the same comparison as the lower_bound below, which needs a list sorted by its own
    // rule.
    if (list.size() > 1) std::stable_sort(list.begin(), list.end(), LessNoCase);
    cached = list;
  }
  names = cached;
  return static_cast<int>(std::lower_bound(names.begin(), names.end(), current, LessNoCase) -
                          names.begin());
}

// A text in the string table wins over the built-in English one. A number known to neither gives
// an empty string.
std::u16string RibbonText(int number) {
  std::wstring text;
  if (CAddinStringTable::Find(std::to_string(number), &text)) return ToWord(text);
  static const std::map<int, const wchar_t*> fallback = {
      {26000, L"Instant Formatting is On"},
      {26001, L"Instant Formatting is Off"},
      {26002, L"Citations are formatted as you write"},
      {26003, L"Citations are formatted when you update them"},
      {26006, L"Turn Instant Formatting Off"},
      {26007, L"Turn Instant Formatting On"},
      {26008, L"Stop formatting citations as you write"},
      {26009, L"Format citations as you write"}};
  auto it = fallback.find(number);
  return it == fallback.end() ? std::u16string() : ToWord(it->second);
}

// ---- Callbacks.

void OZOnLoadRibbon(pf::word::RibbonUI* ribbon) {
  // Only the pointer is kept; nothing here owns or releases the ribbon.
  g_pRibbonUI = ribbon;
}

void OZGetVisible(const pf::word::RibbonControl* control, short* value) {
  Guarded([&] {
    *value = -1;
    // Controls carry their server's prefix in their id, so a change of server swaps which set is
    // shown. A matching control without a visibility function stays visible, -1 being true in
    // Office's Boolean convention.
    const std::string prefix = ActivePrefix();
    if (control->id().compare(0, prefix.size(), prefix) != 0) {
      *value = 0;
      return;
    }
    if (auto f = reinterpret_cast<BoolFunction>(GetEntryPoint(*control, "Get%@Visible")))
      *value = f() ? -1 : 0;
  });
}

void OZGetButtonEnabled(const pf::word::RibbonControl* control, short* value) {
  Guarded([&] {
    // A document that cannot be edited disables the control whatever its own function says.
    // Otherwise a control without such a function is enabled.
    if (!isEditableDocument()) {
      *value = 0;
      return;
    }
    *value = -1;
    if (auto f = reinterpret_cast<BoolFunction>(GetEntryPoint(*control, "Get%@Enabled")))
      *value = f() ? -1 : 0;
  });
}

void OZGetLabel(const pf::word::RibbonControl* control, std::u16string* text) {
  Guarded([&] {
    // Without a registered function the caller's text is left unchanged.
    if (auto f = reinterpret_cast<TextFunction>(GetEntryPoint(*control, "Get%@Label"))) f(text);
  });
}

void OZGetButtonScreentip(const pf::word::RibbonControl* control, std::u16string* text) {
  OZGetLabel(control, text);
}

void OZOnButtonPressed(const pf::word::RibbonControl* control) {
  Guarded([&] {
    auto f = reinterpret_cast<VoidFunction>(GetEntryPoint(*control, "%@"));
    if (!f) return;
    f();
    UpdateRibbonControls();
  });
}

// The state is read by the function named Get plus the tag, and a press runs the one named by the
// tag alone: GetExcludeYear and ExcludeYear form such a pair.
void OZGetCheckBoxButtonChecked(const pf::word::RibbonControl* control, short* value) {
  Guarded([&] {
    if (auto f = reinterpret_cast<BoolFunction>(GetEntryPoint(*control, "Get%@")))
      *value = f() ? 1 : 0;
  });
}

// The pressed state is ignored, because the check mark is read back from the selected citation.
void OZOnCheckBoxButtonPressed(const pf::word::RibbonControl* control, short /*pressed*/) {
  Guarded([&] {
    auto f = reinterpret_cast<VoidFunction>(GetEntryPoint(*control, "%@"));
    if (!f) return;
    f();
    UpdateRibbonControls();
  });
}

// Refills the list that the label, selection and choice callbacks index, so it has to run before
// them. The extra entry is the one that opens the style dialog.
void OZGetStyleCount(const pf::word::RibbonControl* /*control*/, short* count) {
  Guarded([&] {
    GetToolbarStyleList(g_ribbonState.styles);
    *count = static_cast<short>(g_ribbonState.styles.size() + 1);
  });
}

void OZGetStyleLabel(const pf::word::RibbonControl* /*control*/, short index,
                     std::u16string* text) {
  Guarded([&] {
    const std::vector<CString>& styles = g_ribbonState.styles;
    if (index == 0) {
      *text = u"Select Another Style\u2026";
    } else if (index >= 1 && index <= static_cast<short>(styles.size())) {
      *text = ToWord(styles[static_cast<std::size_t>(index - 1)].View());
    } else {
      std::fprintf(stderr, "OZGetStyleLabel: Error: Array out of bound: count=%d, cIndex=%d.\n",
                   static_cast<int>(styles.size()), static_cast<int>(index));
    }
  });
}

void OZGetSelectedStyle(const pf::word::RibbonControl* /*control*/, short* index) {
  Guarded([&] {
    const std::vector<CString>& styles = g_ribbonState.styles;
    *index = styles.empty() ? -1 : 1;
    // If no name matches, the value set above stands: -1 for an empty list, otherwise the first
    // style.
    const CString current = GetCurrentStyle();
    // One comparison rule with the list itself, which takes styles without regard to case.
    for (std::size_t i = 0; i < styles.size(); ++i) {
      if (EqualNoCase(styles[i], current)) {
        *index = static_cast<short>(i + 1);
        break;
      }
    }
  });
}

void OZOnSelectStyle(const pf::word::RibbonControl* /*control*/, short index) {
  // The style commands run under the guard of every command: not inside another command's
  // dialog or wait.
  if (WDRecurseCheck::m_gRecurseLevel > 0) {
    PlayAlertSound();
    return;
  }
  // The returns inside the lambda leave only the lambda, so the matching decrement is still
  // reached.
  ++WDRecurseCheck::m_gRecurseLevel;
  Guarded([&] {
    const std::vector<CString>& styles = g_ribbonState.styles;
    // A style chosen for the online library becomes its first favourite.
    const auto remember = [](const CString& style) {
      if (GetActiveServerID() == 1) OZWebAddToClientFavoriteStyles(style);
    };
    if (index == 0) {
      // Cancelling the dialog neither remembers a style nor formats anything.
      if (!DoSelectStyleDlg()) return;
      remember(GetCurrentStyle());
      DoFormatBibliographyWithStyle(GetCurrentStyle());
      UpdateRibbonControls();
    } else if (index >= 1 && index <= static_cast<short>(styles.size())) {
      // A copy, because OZGetStyleCount may refill the list while the name is still needed.
      const CString style = styles[static_cast<std::size_t>(index - 1)];
      // Choosing the style already in use does not format the document again.
      if (style == GetCurrentStyle()) return;
      remember(style);
      DoFormatBibliographyWithStyle(style);
      UpdateRibbonControls();
    }
  });
  --WDRecurseCheck::m_gRecurseLevel;
}

// ---- Functions found by tag.

void GetActiveServerLabel(std::u16string* text) {
  *text = ToWord(GetActiveServerName());
}

// Also invalidates the active server's style list, so asking for this label makes Word query the
// styles again.
void GetInstantFormattingDropDownLabel(std::u16string* text) {
  if (gWordApp != nullptr && IDocument::GetActiveWordDocument() && g_pRibbonUI)
    g_pRibbonUI->invalidateControl(ActivePrefix() + "StyleList");
  *text = RibbonText(DoOZGetInstantFormatting() ? 26000 : 26001);
}

void GetInstantFormattingDropDownScreentip(std::u16string* text) {
  *text = RibbonText(DoOZGetInstantFormatting() ? 26002 : 26003);
}

void GetToggleInstantFormattingLabel(std::u16string* text) {
  *text = RibbonText(DoOZGetInstantFormatting() ? 26006 : 26007);
}

void GetToggleInstantFormattingScreentip(std::u16string* text) {
  *text = RibbonText(DoOZGetInstantFormatting() ? 26008 : 26009);
}

bool GetContextMenuVisible() {
  auto document = IDocument::GetActiveDocument();
  if (!document) return false;
  std::vector<Citation> citations;
  GetSelectedFormattedCitations(document.get(), citations);
  return !citations.empty();
}

// The default format is the absence of all four flags. An author or year box is checked only if
// the other part is kept; when both are left out, GetExcludeAuthorYear reports it instead.
bool GetDefaultFormat() {
  auto c = OneSelectedCitation();
  return c && !c->ExcludeAuth && !c->ExcludeYear && !c->AuthorYear && !c->Hidden;
}
bool GetAuthorYearFormat() {
  auto c = OneSelectedCitation();
  return c && c->AuthorYear;
}
bool GetExcludeAuthor() {
  auto c = OneSelectedCitation();
  return c && c->ExcludeAuth && !c->ExcludeYear;
}
bool GetExcludeYear() {
  auto c = OneSelectedCitation();
  return c && c->ExcludeYear && !c->ExcludeAuth;
}
bool GetExcludeAuthorYear() {
  auto c = OneSelectedCitation();
  return c && c->ExcludeAuth && c->ExcludeYear;
}
bool GetShowOnlyInBibliography() {
  auto c = OneSelectedCitation();
  return c && c->Hidden;
}
// The one rule behind all six format boxes: exactly one formatted citation must be selected, so
// selecting two disables them.
bool GetDefaultFormatEnabled() {
  return OneSelectedCitation().has_value();
}
bool GetAuthorYearFormatEnabled() {
  return GetDefaultFormatEnabled();
}
bool GetExcludeAuthorEnabled() {
  return GetDefaultFormatEnabled();
}
bool GetExcludeYearEnabled() {
  return GetDefaultFormatEnabled();
}
bool GetExcludeAuthorYearEnabled() {
  return GetDefaultFormatEnabled();
}
bool GetShowOnlyInBibliographyEnabled() {
  return GetDefaultFormatEnabled();
}
// This and the five commands after it differ only in the number they pass, 0 to 5; each must match
// the state that its Get function reports.
void DefaultFormat() {
  DoSetFormatting(0);
}
void AuthorYearFormat() {
  DoSetFormatting(1);
}
void ExcludeAuthor() {
  DoSetFormatting(2);
}
void ExcludeYear() {
  DoSetFormatting(3);
}
void ExcludeAuthorYear() {
  DoSetFormatting(4);
}
void ShowOnlyInBibliography() {
  DoSetFormatting(5);
}
// Hidden when no document is active, as well as when the document has no retracted references.
bool GetRetractionAlertButtonVisible() {
  auto document = IDocument::GetActiveDocument();
  return document && document->HasRetractedReferences();
}
void RetractionAlertButton() {
  DoRetractionAlertDlg();
}

}  // namespace WT
