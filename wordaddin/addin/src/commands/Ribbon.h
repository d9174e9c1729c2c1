#pragma once

#include <string>
#include <vector>

#include "mfc/CString.h"
#include "pf/word/Ribbon.h"

// The add-in's ribbon: callbacks that find the function serving a control by its tag among
// the add-in's exported functions, the output-style drop-down, and the invalidation of
// controls when state changes.
namespace WT {

// The add-in's exported functions by name, as the ribbon looks them up; the module that
// exports them registers them.
void RegisterExport(const char* name, void* function);
void* FindExport(const std::string& name);

// The function for a control and a name format holding one "%@": the tag's own name, else
// the active source's prefix (OZ or OZW) followed by it; null when neither exists.
void* GetEntryPoint(const pf::word::RibbonControl& control, const std::string& format);

pf::word::RibbonUI* GetRibbonUI();
void UpdateRibbon();
void RefreshOutputStyle();
void UpdateRibbonControls();
void UpdateRibbonRetractionAlertButton();
void ClearCachedToolbarStyles();
// Fills names with the style list (sorted, the current style always in it) and answers the
// current style's position.
int GetToolbarStyleList(std::vector<CString>& names);

// The style drop-down's texts (decimal keys of the ribbon's table).
std::u16string RibbonText(int number);

// Callbacks (the exports forward to them).
void OZOnLoadRibbon(pf::word::RibbonUI* ribbon);
void OZGetVisible(const pf::word::RibbonControl* control, short* value);
void OZGetButtonEnabled(const pf::word::RibbonControl* control, short* value);
void OZGetLabel(const pf::word::RibbonControl* control, std::u16string* text);
void OZGetButtonScreentip(const pf::word::RibbonControl* control, std::u16string* text);
void OZOnButtonPressed(const pf::word::RibbonControl* control);
void OZGetCheckBoxButtonChecked(const pf::word::RibbonControl* control, short* value);
void OZOnCheckBoxButtonPressed(const pf::word::RibbonControl* control, short pressed);
void OZGetStyleCount(const pf::word::RibbonControl* control, short* count);
void OZGetStyleLabel(const pf::word::RibbonControl* control, short index, std::u16string* text);
void OZGetSelectedStyle(const pf::word::RibbonControl* control, short* index);
void OZOnSelectStyle(const pf::word::RibbonControl* control, short index);

// Functions found by tag.
void GetActiveServerLabel(std::u16string* text);
void GetInstantFormattingDropDownLabel(std::u16string* text);
void GetInstantFormattingDropDownScreentip(std::u16string* text);
void GetToggleInstantFormattingLabel(std::u16string* text);
void GetToggleInstantFormattingScreentip(std::u16string* text);
bool GetContextMenuVisible();
bool GetDefaultFormat();
bool GetAuthorYearFormat();
bool GetExcludeAuthor();
bool GetExcludeYear();
bool GetExcludeAuthorYear();
bool GetShowOnlyInBibliography();
bool GetDefaultFormatEnabled();
bool GetAuthorYearFormatEnabled();
bool GetExcludeAuthorEnabled();
bool GetExcludeYearEnabled();
bool GetExcludeAuthorYearEnabled();
bool GetShowOnlyInBibliographyEnabled();
void DefaultFormat();
void AuthorYearFormat();
void ExcludeAuthor();
void ExcludeYear();
void ExcludeAuthorYear();
void ShowOnlyInBibliography();
bool GetRetractionAlertButtonVisible();
void RetractionAlertButton();

}  // namespace WT
