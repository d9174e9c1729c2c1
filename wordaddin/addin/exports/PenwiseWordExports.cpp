// The add-in's entry points, the only symbols its module exports: the word processor's
// load and unload, the ribbon's callbacks, the commands and state queries the ribbon finds
// by name, and the link check.

#include <cstdio>
#include <string>

#include "wordaddin/addin/src/LinkReport.h"
#include "wordaddin/addin/src/PenwiseAddin.h"
#include "wordaddin/addin/src/commands/COZWebServer.h"
#include "wordaddin/addin/src/commands/Commands.h"
#include "wordaddin/addin/src/commands/Ribbon.h"
#include "wordaddin/dialogs/DialogDisplay.h"

// C linkage keeps the plain name free of C++ mangling, and default visibility keeps the symbol
// exported even when the module is built with hidden symbols.
#define PENWISE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each export is also listed by name, which is how the ribbon finds it.
struct ExportName {
  // Runs while the module's static objects are built, so the names are listed before the word
  // processor calls an entry point. Those of other source files may not be built yet at that time,
  // so RegisterExport must not depend on their order.
  ExportName(const char* name, void* function) { WT::RegisterExport(name, function); }
};

}  // namespace

// PENWISE_LISTED(OZHelp) defines an object OZHelpListed that lists the function under "OZHelp".
// The cast drops the signature, so whoever looks a name up must already know whether it takes
// nothing, answers a bool or fills a string.
#define PENWISE_LISTED(name) \
  const ExportName name##Listed(#name, reinterpret_cast<void*>(&name));  // NOLINT

// A command of the desktop (OZ) or online (OZW) source.
#define PENWISE_COMMAND(name, factory, command) \
  PENWISE_EXPORT void name() {                  \
    WT::CallEntryPoint(factory, command);       \
  }                                             \
  PENWISE_LISTED(name)

// A function the ribbon finds by a control's tag.
#define PENWISE_BOOL(name)                        \
  PENWISE_EXPORT bool name() {                    \
    bool answer = false;                          \
    WT::RunGuarded([&] { answer = WT::name(); }); \
    return answer;                                \
  }                                               \
  PENWISE_LISTED(name)
// The symbol and the listed name differ here: PENWISE_ACTION(DefaultFormat) exports
// DefaultFormatAction but lists it as "DefaultFormat", the name the ribbon asks for.
#define PENWISE_ACTION(name)           \
  PENWISE_EXPORT void name##Action() { \
    WT::name();                        \
  }                                    \
  const ExportName name##Listed(#name, reinterpret_cast<void*>(&name##Action));  // NOLINT
// The caller owns the string; the function of the same name in WT gets the pointer to it.
#define PENWISE_TEXT(name)                         \
  PENWISE_EXPORT void name(std::u16string* text) { \
    WT::name(text);                                \
  }                                                \
  PENWISE_LISTED(name)

namespace {
// A factory rather than a server, so that loading the module creates none; one is made when the
// factory is called.
const WT::IServer::Factory kDesktop = [] { return WT::CreateServer_OZ(); };
// The online commands run the same WT functions as their desktop namesakes and differ only in this
// factory: OZHelp and OZWHelp both run DoHelp.
const WT::IServer::Factory kOnline = [] { return WT::CreateServer_OZWeb(); };
}  // namespace

// The display is chosen before the add-in opens, so that a dialog shown during opening is already
// drawn there.
PENWISE_EXPORT short MyAutoOpen(short argument) {
  // Loaded by the word processor, the dialogs are drawn on its display.
  CocoaDialogs::UseDisplayWhenPresent(true);
  return WT::PenwiseAddin::MyAutoOpen(argument);
}

// Leaves the display choice made in MyAutoOpen as it is.
PENWISE_EXPORT void MyAutoClose() {
  WT::PenwiseAddin::MyAutoClose();
}

// Prints to the word processor's standard output.
PENWISE_EXPORT void PenwiseLinkReport(const char* request) {
  // The report hands over its text line by line, without line ends; the newline is added here.
  WT::LinkReport report([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe or file is normally buffered in blocks; flushing lets a reader have each
    // line as soon as it is written.
    std::fflush(stdout);
  });
  // A null request counts as an empty one.
  report.Run(request ? request : "");
}

// Each line both exports a function and lists it, so renaming a command here changes the name the
// ribbon must use. The function does no work of its own but passes the factory and the command to
// CallEntryPoint. The cast on DoEditLibraryReferences names the form that takes no arguments.
PENWISE_COMMAND(OZFindCitations, kDesktop, WT::DoFindCitations)
PENWISE_COMMAND(OZInsertSelectedCitations, kDesktop, WT::DoInsertSelectedCitations)
PENWISE_COMMAND(OZFormatBibliography, kDesktop, WT::DoFormatBibliography)
PENWISE_COMMAND(OZFormatBibliographyDlg, kDesktop, WT::DoShowBibliographySettingsDlg)
PENWISE_COMMAND(OZToggleCategorizeReferences, kDesktop, WT::DoOZToggleCategorizeReferences)
PENWISE_COMMAND(OZConfigureReferenceCategoriesDlg, kDesktop,
                WT::DoOZConfigureReferenceCategoriesDlg)
PENWISE_COMMAND(OZToggleInstantFormatting, kDesktop, WT::DoOZToggleInstantFormatting)
PENWISE_COMMAND(OZConfigureInstantFormattingDlg, kDesktop, WT::DoOZConfigureInstantFormattingDlg)
PENWISE_COMMAND(OZGoToRefloom, kDesktop, WT::DoGotoRefloom)
PENWISE_COMMAND(OZInsertNote, kDesktop, WT::DoInsertNote)
PENWISE_COMMAND(OZHelp, kDesktop, WT::DoHelp)
PENWISE_COMMAND(OZPromo, kDesktop, WT::DoPromo)
PENWISE_COMMAND(OZVenuefit, kDesktop, WT::DoVenuefit)
PENWISE_COMMAND(OZEditCitations, kDesktop, WT::DoEditCitations)
PENWISE_COMMAND(OZEditLibraryReferences, kDesktop,
                static_cast<void (*)()>(&WT::DoEditLibraryReferences))
PENWISE_COMMAND(OZPreferences, kDesktop, WT::DoPreferences)
PENWISE_COMMAND(OZInsertFigure, kDesktop, WT::DoInsertFigure)
PENWISE_COMMAND(OZFormatFigures, kDesktop, WT::DoFormatFigures)
PENWISE_COMMAND(OZExportEmbeddedLibrary, kDesktop, WT::DoExportEmbeddedLibrary)
PENWISE_COMMAND(OZImportEmbeddedLibrary, kDesktop, WT::DoImportEmbeddedLibrary)
PENWISE_COMMAND(OZUnformatCitations, kDesktop, WT::DoUnformatCitations)
PENWISE_COMMAND(OZRemoveFieldCodes, kDesktop, WT::DoRemoveFieldCodes)
PENWISE_COMMAND(OZWFindCitations, kOnline, WT::DoFindCitations)
PENWISE_COMMAND(OZWInsertNote, kOnline, WT::DoInsertNote)
PENWISE_COMMAND(OZWHelp, kOnline, WT::DoHelp)
PENWISE_COMMAND(OZWGoToRefloom, kOnline, WT::DoGotoRefloom)
PENWISE_COMMAND(OZWEditCitations, kOnline, WT::DoEditCitations)
PENWISE_COMMAND(OZWExportEmbeddedLibrary, kOnline, WT::DoExportEmbeddedLibrary)
PENWISE_COMMAND(OZWEditLibraryReferences, kOnline,
                static_cast<void (*)()>(&WT::DoEditLibraryReferences))
PENWISE_COMMAND(OZWFormatBibliography, kOnline, WT::DoFormatBibliography)
PENWISE_COMMAND(OZWFormatBibliographyDlg, kOnline, WT::DoShowBibliographySettingsDlg)
PENWISE_COMMAND(OZWUnformatCitations, kOnline, WT::DoUnformatCitations)
PENWISE_COMMAND(OZWRemoveFieldCodes, kOnline, WT::DoRemoveFieldCodes)
PENWISE_COMMAND(OZWPreferences, kOnline, WT::DoPreferences)

PENWISE_EXPORT bool OZGetToggleCategorizeReferences() {
  // Written out because PENWISE_BOOL calls a WT function of the export's own name, and this one
  // has Do in front. The answer starts as false, which is what the ribbon gets if the guarded call
  // ends before setting it.
  bool answer = false;
  WT::RunGuarded([&] { answer = WT::DoOZGetToggleCategorizeReferences(); });
  return answer;
}
PENWISE_LISTED(OZGetToggleCategorizeReferences)
PENWISE_EXPORT bool OZGetInstantFormatting() {
  // The same pattern as above, with false as the answer until the query has given one.
  bool answer = false;
  WT::RunGuarded([&] { answer = WT::DoOZGetInstantFormatting(); });
  return answer;
}
PENWISE_LISTED(OZGetInstantFormatting)

// The ribbon's callbacks, named in its template.
PENWISE_EXPORT void OZOnLoadRibbon(pf::word::RibbonUI* ribbon) {
  // The WT qualifier matters in all these callbacks: without it the name would mean the exported
  // function itself, which would call itself without end. They are not listed by name as the
  // commands are, so the exported symbol is what the template's name has to match.
  WT::OZOnLoadRibbon(ribbon);
}
// Answers come back through the pointer, flags as a short and texts as a UTF-16 string, since the
// functions themselves return nothing.
PENWISE_EXPORT void OZGetVisible(const pf::word::RibbonControl* c, short* v) {
  WT::OZGetVisible(c, v);
}
PENWISE_EXPORT void OZGetButtonEnabled(const pf::word::RibbonControl* c, short* v) {
  WT::OZGetButtonEnabled(c, v);
}
PENWISE_EXPORT void OZGetLabel(const pf::word::RibbonControl* c, std::u16string* t) {
  WT::OZGetLabel(c, t);
}
PENWISE_EXPORT void OZGetButtonScreentip(const pf::word::RibbonControl* c, std::u16string* t) {
  WT::OZGetButtonScreentip(c, t);
}
PENWISE_EXPORT void OZOnButtonPressed(const pf::word::RibbonControl* c) {
  WT::OZOnButtonPressed(c);
}
PENWISE_EXPORT void OZGetCheckBoxButtonChecked(const pf::word::RibbonControl* c, short* v) {
  WT::OZGetCheckBoxButtonChecked(c, v);
}
// The new state arrives by value here, while OZGetCheckBoxButtonChecked reports the current one
// through a pointer.
PENWISE_EXPORT void OZOnCheckBoxButtonPressed(const pf::word::RibbonControl* c, short pressed) {
  WT::OZOnCheckBoxButtonPressed(c, pressed);
}
// The four style callbacks work as a set: the count, the label for an index, the selected index
// and the choice of one. Indexes pass through unchanged, so the functions in WT must agree on one
// numbering.
PENWISE_EXPORT void OZGetStyleCount(const pf::word::RibbonControl* c, short* n) {
  WT::OZGetStyleCount(c, n);
}
PENWISE_EXPORT void OZGetStyleLabel(const pf::word::RibbonControl* c, short i, std::u16string* t) {
  WT::OZGetStyleLabel(c, i, t);
}
PENWISE_EXPORT void OZGetSelectedStyle(const pf::word::RibbonControl* c, short* i) {
  WT::OZGetSelectedStyle(c, i);
}
PENWISE_EXPORT void OZOnSelectStyle(const pf::word::RibbonControl* c, short i) {
  WT::OZOnSelectStyle(c, i);
}

// Each citation format below has three entries that must keep matching names: for ExcludeAuthor,
// GetExcludeAuthor tells its state, GetExcludeAuthorEnabled whether it can be used, and
// ExcludeAuthor itself is the action. A new format needs a line in each group.
PENWISE_TEXT(GetActiveServerLabel)
PENWISE_TEXT(GetInstantFormattingDropDownLabel)
PENWISE_TEXT(GetInstantFormattingDropDownScreentip)
PENWISE_TEXT(GetToggleInstantFormattingLabel)
PENWISE_TEXT(GetToggleInstantFormattingScreentip)
PENWISE_BOOL(GetContextMenuVisible)
PENWISE_BOOL(GetDefaultFormat)
PENWISE_BOOL(GetAuthorYearFormat)
PENWISE_BOOL(GetExcludeAuthor)
PENWISE_BOOL(GetExcludeYear)
PENWISE_BOOL(GetExcludeAuthorYear)
PENWISE_BOOL(GetShowOnlyInBibliography)
PENWISE_BOOL(GetDefaultFormatEnabled)
PENWISE_BOOL(GetAuthorYearFormatEnabled)
PENWISE_BOOL(GetExcludeAuthorEnabled)
PENWISE_BOOL(GetExcludeYearEnabled)
PENWISE_BOOL(GetExcludeAuthorYearEnabled)
PENWISE_BOOL(GetShowOnlyInBibliographyEnabled)
PENWISE_BOOL(GetRetractionAlertButtonVisible)
PENWISE_BOOL(GetInsertFigureEnabled)
PENWISE_BOOL(GetFormatFiguresEnabled)
PENWISE_BOOL(GetExportEmbeddedLibraryEnabled)
PENWISE_ACTION(DefaultFormat)
PENWISE_ACTION(AuthorYearFormat)
PENWISE_ACTION(ExcludeAuthor)
PENWISE_ACTION(ExcludeYear)
PENWISE_ACTION(ExcludeAuthorYear)
PENWISE_ACTION(ShowOnlyInBibliography)
PENWISE_ACTION(RetractionAlertButton)
