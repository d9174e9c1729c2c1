// A small add-in for wordhost's tests: it loads its ribbon, stamps a citation field at the
// selection, asks a question through the host's dialogs, and keeps a label up to date.

#include <string>

#include "pf/Question.h"
#include "pf/UserAgent.h"
#include "pf/word/Application.h"
#include "pf/word/ComError.h"
#include "pf/word/Field.h"
#include "pf/word/Host.h"
#include "pf/word/Note.h"
#include "pf/word/Range.h"
#include "pf/word/Ribbon.h"
#include "pf/word/Selection.h"
#include "pf/word/Variable.h"

namespace {

using pf::word::RibbonControl;

// Set when the ribbon loads and null again after MyAutoClose, so it is tested before use; it is
// never deleted here.
pf::word::RibbonUI* gRibbon = nullptr;
// Counts across all documents; only its last digit is shown or stored.
int gStamps = 0;

pf::word::Application& app() {
  return pf::word::Host::current()->application();
}

void stamp() {
  auto& a = app();
  // Edits from here to endCustomRecord form a single undo entry named Stamp.
  a.undoRecord().startCustomRecord(u"Stamp");
  auto at = a.selection()->range();
  auto field = at->addField(pf::word::FieldType::AddIn, u"OZ.CITE <Refloom/>");
  field->result()->setText(u"(Test 2024)");
  // One past the result's end puts the insertion point beyond the field, so that what comes next
  // does not land in its result.
  a.selection()->setRange(field->result()->end() + 1, field->result()->end() + 1);
  auto doc = a.activeDocument();
  ++gStamps;
  const std::u16string count(1, static_cast<char16_t>(u'0' + gStamps % 10));
  // Setting the value comes first; an error is taken to mean that the document has no such
  // variable yet, and it is added.
  try {
    doc->variable(u"TA.Stamps")->setValue(count);
  } catch (const pf::word::com::Error&) {
    doc->addVariable(u"TA.Stamps", count);
  }
  a.undoRecord().endCustomRecord();
}

void ask() {
  pf::Question q;
  q.kind = pf::Question::Kind::WordDialog;
  q.messageText = "Insert a note?";
  q.buttons = {{"OK", 1001, "\r"}, {"Cancel", 1002, ""}};
  q.defaultResponse = 1001;
  q.cancelResponse = 1002;
  // Any response but OK leaves the document untouched.
  if (pf::UserAgent::current().ask(q).response != 1001) return;
  auto& a = app();
  a.activeDocument()->addNote(pf::word::StoryType::Footnotes, *a.selection()->range(), u"Asked.");
}

}  // namespace

extern "C" {

short MyAutoOpen(short) {
  auto* host = pf::word::Host::current();
  if (!host) return 0;
  return host->loadCustomUI("org.refloom.testaddin", "TestAddin", "dotm") ? 1 : 0;
}

void MyAutoClose() {
  gRibbon = nullptr;
}

void TAOnLoadRibbon(pf::word::RibbonUI* ui) {
  gRibbon = ui;
}

// Shows just the controls whose id starts with "TA."; -1 is the Office convention for true.
void TAGetVisible(const RibbonControl* c, short* v) {
  *v = c->id().rfind("TA.", 0) == 0 ? -1 : 0;
}

void TAGetEnabled(const RibbonControl*, short* v) {
  *v = app().documentCount() > 0 ? -1 : 0;
}

// Writes text for the Stamp control only, leaving the caller's string alone otherwise. After 12
// stamps the label reads "Stamp (2)".
void TAGetLabel(const RibbonControl* c, std::u16string* text) {
  if (c->tag() == "Stamp")
    *text = u"Stamp (" + std::u16string(1, static_cast<char16_t>(u'0' + gStamps % 10)) + u")";
}

void TAOnButtonPressed(const RibbonControl* c) {
  if (c->tag() == "Stamp")
    stamp();
  else if (c->tag() == "Ask")
    ask();
  // Makes the host ask for the control's label again, so it must follow stamp(), which raises the
  // count.
  if (gRibbon) gRibbon->invalidateControl(c->id());
}

}  // extern "C"
