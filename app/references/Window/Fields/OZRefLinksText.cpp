/*
 * Looks for URLs after a text change, before the base class reacts.
 */
#include "app/references/Window/Fields/OZRefLinksText.h"

#include "app/core/Window/OZAutoURLDetect.h"

void OZRefLinksText::didChangeEditorText() {
  OZAutoURLDetect::autoURLDetect(*this);
  OZRefAutoCompleteText::didChangeEditorText();
}
