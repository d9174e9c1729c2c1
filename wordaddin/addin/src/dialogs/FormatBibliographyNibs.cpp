// The windows of the Format Bibliography dialog, its style browser and text format dialog,
// and of the instant formatting settings.
#include "pf/ui/Button.h"
#include "pf/ui/NibRegistry.h"
#include "pf/ui/PopUpButton.h"
#include "pf/ui/TableView.h"
#include "pf/ui/TextField.h"
#include "pf/ui/View.h"
#include "wordaddin/addin/src/dialogs/FormatBibliographyDialog.h"
#include "wordaddin/dialogs/DialogBuilder.h"
#include "wordaddin/dialogs/DialogControls.h"
#include "wordaddin/dialogs/StyledTextConversion.h"

namespace CocoaDialogs {

namespace {

// The order matters to callers that pick buttons by position: Cancel first, OK second. Each entry
// carries its title, the action it sends, the response code, the key that presses it (Escape or
// Return) and an identifier.
std::vector<DialogBuilder::FootButton> OKCancel() {
  return {{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
          {NSLoadString("OK"), "OnOK:", kDialogOK, u"\r", "ok"}};
}

// Works in two stages, as the other builders here do. First the views are made and held in local
// references, then a callback given to nib.connect hands them to the owner. The owner gets weak
// pointers, so it never keeps a control alive by itself. A control added here that the controller
// must read needs a local, a capture and an assignment in the callback.
bool BuildFormatBibliography(pf::NibContext& nib) {
  auto& owner = nib.owner<FormatBibliographyDialogController>();
  constexpr double kWidth = 560, kHeight = 430;
  DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("%s Format Bibliography"));
  auto tabs = nib.make<TabbedView>(pf::Rect(16, 56, kWidth - 32, kHeight - 72));
  tabs->setAutoresizingMask(pf::View::WidthSizable | pf::View::HeightSizable);
  b.content().addSubview(tabs);
  // One page is 528 by 328: as wide as the tab view and 30 shorter than its 358, which leaves room
  // for the tabs. All three pages share this rectangle.
  const pf::Rect page(0, 0, kWidth - 32, kHeight - 102);

  // Format.
  auto format = nib.make<pf::View>(page);
  DialogBuilder f = b.in(*format);
  // Rows are laid out downwards from here by subtracting, since y grows upwards. With a page
  // height of 328 the first row is at 288, and the output style row, 40 lower, is at 248.
  const double top = page.height() - 40;
  f.label(pf::Rect(16, top, 140, 20), NSLoadString("Format document:"));
  // The popup is 26 high beside a 20 high label, so it starts 4 lower to keep the two centred on
  // each other: 284 to 310 against 288 to 308.
  auto document =
      f.popup(pf::Rect(160, top - 4, 330, 26), "document", "onFormatChangeFormatDocument:");
  f.label(pf::Rect(16, top - 40, 140, 20), NSLoadString("With output style:"));
  auto style = f.popup(pf::Rect(160, top - 44, 240, 26), "style");
  auto browse = f.button(pf::Rect(406, top - 44, 84, 28), NSLoadString("Browse\u2026"),
                         "onFormatClickBrowseButton:", 0, nullptr, "browse");
  f.label(pf::Rect(16, top - 90, 220, 20), NSLoadString("Temporary citation delimiters:"));
  auto left = f.field(pf::Rect(240, top - 92, 40, 24), "leftDelimiter");
  auto right = f.field(pf::Rect(290, top - 92, 40, 24), "rightDelimiter");
  auto links = f.checkBox(pf::Rect(16, top - 134, 400, 20),
                          NSLoadString("Link in-text citations to references in the bibliography"),
                          "onFormatClickCiteLink:", "hyperlinks");
  // Starts at x 36 instead of 16, so it reads as a detail of the link box above it.
  auto visible = f.checkBox(pf::Rect(36, top - 160, 380, 20),
                            NSLoadString("Show the links as links"), "", "visibleLinks");
  // The first argument is the tab's identifier, a string apart from its position. The two part
  // ways once a tab is taken out of the view, which the controller has a flag for, so keep the
  // identifiers stable when tabs are added or moved.
  tabs->addTab("1", NSLoadString("Format Bibliography"), format);

  // Layout.
  auto layout = nib.make<pf::View>(page);
  DialogBuilder l = b.in(*layout);
  l.label(pf::Rect(16, top, 80, 20), NSLoadString("Font:"));
  auto font = l.popup(pf::Rect(100, top - 4, 220, 26), "font", "onLayoutChangeFontName:");
  l.label(pf::Rect(330, top, 40, 20), NSLoadString("Size:"));
  auto size = l.comboBox(pf::Rect(374, top - 2, 80, 24), "fontSize", "onLayoutChangeFontSize:");
  l.label(pf::Rect(16, top - 40, 200, 20), NSLoadString("Bibliography title:"));
  auto title = l.field(pf::Rect(16, top - 72, 400, 26), "title");
  // The title is held as a styled string, so its field has to accept fonts and faces as well as
  // characters. The Text button beside it works on this formatting.
  title->setAllowsEditingTextAttributes(true);
  auto textFormat = l.button(pf::Rect(424, top - 72, 84, 28), NSLoadString("Text\u2026"),
                             "onLayoutClickTextFormatButton:", 0, nullptr, "textFormat");
  l.label(pf::Rect(16, top - 110, 160, 20), NSLoadString("Start with number:"));
  auto number = l.field(pf::Rect(180, top - 112, 80, 24), "startNumber");
  l.label(pf::Rect(16, top - 144, 160, 20), NSLoadString("First line indent:"));
  auto firstLine = l.field(pf::Rect(180, top - 146, 100, 24), "firstLineIndent");
  l.label(pf::Rect(16, top - 178, 160, 20), NSLoadString("Hanging indent:"));
  auto hanging = l.field(pf::Rect(180, top - 180, 100, 24), "hangingIndent");
  l.label(pf::Rect(300, top - 144, 100, 20), NSLoadString("Line spacing:"));
  auto lineSpacing = l.popup(pf::Rect(400, top - 148, 110, 26), "lineSpacing");
  l.label(pf::Rect(300, top - 178, 100, 20), NSLoadString("Space after:"));
  auto spaceAfter = l.popup(pf::Rect(400, top - 182, 110, 26), "spaceAfter");
  tabs->addTab("2", NSLoadString("Layout"), layout);

  // Instant formatting.
  auto instant = nib.make<pf::View>(page);
  DialogBuilder i = b.in(*instant);
  // The label has no text yet and the button starts as Turn On. Both are handed to the owner
  // below, because what they should say depends on the document.
  auto status = i.label(pf::Rect(16, top, 400, 20), pf::String(), "instantStatus");
  auto change = i.button(pf::Rect(16, top - 40, 120, 28), NSLoadString("Turn On"),
                         "onInstantClickChangeStatusButton:", 0, nullptr, "instantButton");
  tabs->addTab("3", NSLoadString("Instant Formatting"), instant);
  // Chosen after the last addTab, so that the dialog opens on the Format Bibliography page.
  tabs->selectTabAtIndex(0);

  b.foot(OKCancel(), true);
  b.window().setDefaultResponse(kDialogOK);
  // The callback holds the controls by reference-counted copies but the owner by plain reference,
  // so the owner must still exist when it runs. The Text button has no outlet in the controller
  // and is reached through its action alone, so its capture is merely marked as used.
  nib.connect([&owner, b, tabs, document, style, browse, left, right, links, visible, font, size,
               title, textFormat, number, firstLine, hanging, lineSpacing, spaceAfter, status,
               change] {
    (void)textFormat;
    owner.setWindow(b.windowRef());
    owner.m_formatBibliographyTabView = pf::Weak<TabbedView>(tabs.get());
    owner.m_formatFormatDocumentPopupButton = pf::Weak<pf::PopUpButton>(document.get());
    owner.m_formatOutputStylePopupButton = pf::Weak<pf::PopUpButton>(style.get());
    owner.m_formatOutputStyleBrowseButton = pf::Weak<pf::Button>(browse.get());
    owner.m_formatLeftDelimiterTextField = pf::Weak<pf::TextField>(left.get());
    owner.m_formatRightDelimiterTextField = pf::Weak<pf::TextField>(right.get());
    owner.m_formatHyperlinksEnabledCheckbox = pf::Weak<pf::Button>(links.get());
    owner.m_formatHyperlinksVisibleCheckbox = pf::Weak<pf::Button>(visible.get());
    owner.m_layoutFontPopupButton = pf::Weak<pf::PopUpButton>(font.get());
    owner.m_layoutFontSizeComboBox = pf::Weak<ComboBox>(size.get());
    owner.m_layoutBibliographyTitleTextField = pf::Weak<pf::TextField>(title.get());
    owner.m_layoutBibliographyNumberTextField = pf::Weak<pf::TextField>(number.get());
    owner.m_layoutFirstLineIndentTextField = pf::Weak<pf::TextField>(firstLine.get());
    owner.m_layoutHangingIndentTextField = pf::Weak<pf::TextField>(hanging.get());
    owner.m_layoutLineSpacingPopupButton = pf::Weak<pf::PopUpButton>(lineSpacing.get());
    owner.m_layoutSpaceAfterPopupButton = pf::Weak<pf::PopUpButton>(spaceAfter.get());
    owner.m_instantStatusTextField = pf::Weak<pf::TextField>(status.get());
    owner.m_instantChangeStatusButton = pf::Weak<pf::Button>(change.get());
  });
  return true;
}

// Builds the style list with a status line under it. The table starts with no rows: the controller
// is its data source and supplies them from its arranged styles.
bool BuildStyleBrowser(pf::NibContext& nib) {
  auto& owner = nib.owner<StyleBrowserDialogController>();
  constexpr double kWidth = 520, kHeight = 460;
  DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("Styles"));
  // The identifiers "0" and "1" tell the name column from the category column, whatever their
  // titles are in the current language. The widths add up to 470, which fits the table's 480.
  auto table = b.table<pf::TableView>(
      pf::Rect(20, 84, kWidth - 40, kHeight - 104), "styles",
      {{"0", NSLoadString("Name"), 300}, {"1", NSLoadString("Category"), 170}});
  auto status = b.label(pf::Rect(20, 58, kWidth - 40, 20), pf::String(), "status");
  std::vector<pf::Ref<pf::Button>> foot =
      b.foot({{NSLoadString("Cancel"), "OnCancel:", kDialogCancel, u"\x1b", "cancel"},
              {NSLoadString("Choose"), "OnOK:", kDialogOK, u"\r", "choose"}},
             true);
  // Relies on foot returning the buttons in the order they were listed, where Choose is second.
  // Putting another button before it would connect the wrong one to _chooseButton.
  pf::Ref<pf::Button> choose = foot[1];
  b.window().setDefaultResponse(kDialogOK);
  nib.connect([&owner, b, table, status, choose] {
    owner.setWindow(b.windowRef());
    owner._stylesTableView = pf::Weak<pf::TableView>(table.get());
    owner._statusLabel = pf::Weak<pf::TextField>(status.get());
    owner._chooseButton = pf::Weak<pf::Button>(choose.get());
  });
  return true;
}

// Uses fixed coordinates instead of offsets from a top line: font at 170, size at 134 and the
// three face boxes side by side at 100, in a window 210 high.
bool BuildTextFormat(pf::NibContext& nib) {
  auto& owner = nib.owner<TextFormatDialogController>();
  constexpr double kWidth = 400, kHeight = 210;
  DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight}, NSLoadString("%s Text Format"));
  b.label(pf::Rect(20, 170, 60, 20), NSLoadString("Font:"));
  auto font = b.popup(pf::Rect(80, 166, 200, 26), "font");
  b.label(pf::Rect(20, 134, 60, 20), NSLoadString("Size:"));
  auto size = b.comboBox(pf::Rect(80, 132, 80, 24), "fontSize");
  auto bold = b.checkBox(pf::Rect(20, 100, 100, 20), NSLoadString("Bold"), "", "bold");
  auto italic = b.checkBox(pf::Rect(130, 100, 100, 20), NSLoadString("Italic"), "", "italic");
  auto underline =
      b.checkBox(pf::Rect(240, 100, 120, 20), NSLoadString("Underline"), "", "underline");
  b.foot(OKCancel(), true);
  b.window().setDefaultResponse(kDialogOK);
  nib.connect([&owner, b, font, size, bold, italic, underline] {
    owner.setWindow(b.windowRef());
    owner.m_fontPopupButton = pf::Weak<pf::PopUpButton>(font.get());
    owner.m_fontSizeComboBox = pf::Weak<ComboBox>(size.get());
    owner.m_boldCheckBox = pf::Weak<pf::Button>(bold.get());
    owner.m_italicCheckBox = pf::Weak<pf::Button>(italic.get());
    owner.m_underlineCheckBox = pf::Weak<pf::Button>(underline.get());
  });
  return true;
}

// Builds the two scan switches and the scan interval, which is a text field with a stepper for the
// same number.
bool BuildInstantFormatPrefs(pf::NibContext& nib) {
  auto& owner = nib.owner<InstantFormatPrefsDialogController>();
  constexpr double kWidth = 440, kHeight = 200;
  DialogBuilder b(nib, owner, pf::Size{kWidth, kHeight},
                  NSLoadString("Instant Formatting Settings"));
  auto unformatted =
      b.checkBox(pf::Rect(20, 160, 400, 20), NSLoadString("Find and format temporary citations"),
                 "onChangeScanUnformatted:", "scanUnformatted");
  b.label(pf::Rect(40, 130, 140, 20), NSLoadString("Scan every"));
  auto interval = b.field(pf::Rect(180, 128, 60, 24), "scanInterval");
  // The stepper is made and added by hand, so its identifier, target and parent are set here one
  // by one. It starts at 244, 4 past the end of the field, which runs from 180 to 240. Each step
  // sends onStep: to the owner, whose method table has to know that selector.
  auto stepper = b.nib().make<Stepper>(pf::Rect(244, 128, 40, 24));
  stepper->setIdentifier("scanIntervalStepper");
  stepper->setStepTarget(&owner, pf::Selector("onStep:"));
  b.content().addSubview(stepper);
  b.label(pf::Rect(290, 130, 100, 20), NSLoadString("seconds"));
  auto changes = b.checkBox(pf::Rect(20, 96, 400, 20),
                            NSLoadString("Format citations as they change"), "", "scanChanges");
  b.foot(OKCancel(), true);
  b.window().setDefaultResponse(kDialogOK);
  nib.connect([&owner, b, unformatted, interval, stepper, changes] {
    owner.setWindow(b.windowRef());
    owner.m_scanUnformattedCheckBox = pf::Weak<pf::Button>(unformatted.get());
    owner.m_scanChangesCheckBox = pf::Weak<pf::Button>(changes.get());
    owner.m_scanIntervalTextField = pf::Weak<pf::TextField>(interval.get());
    owner.m_instantFormattingStepperButton = pf::Weak<Stepper>(stepper.get());
  });
  return true;
}

}  // namespace

// A window is found by the name given here, so each name must be the one its controller asks for.
// Each builder also takes the nib's owner as one particular controller class, so a name paired
// with the wrong builder would treat the controller as a type it is not.
void RegisterFormatBibliographyNibs(pf::NibRegistry& nibs) {
  nibs.add("FormatBibliographyDialog", BuildFormatBibliography);
  nibs.add("StyleBrowserDialog", BuildStyleBrowser);
  nibs.add("TextFormatDialog", BuildTextFormat);
  nibs.add("InstantFormatPrefsDialog", BuildInstantFormatPrefs);
}

}  // namespace CocoaDialogs
