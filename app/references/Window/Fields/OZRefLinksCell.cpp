/*
 * Turns URLs into links whenever a row's contents are set, and supplies an editor that does the
 * same while the user types.
 */
#include "app/references/Window/Fields/OZRefLinksCell.h"

#include "app/core/Window/OZAutoURLDetect.h"
#include "app/references/Window/Fields/OZRefLinksText.h"

void OZRefLinksCell::setAttributedContents(const pf::AttributedString& contents) {
  OZRefItemCell::setAttributedContents(contents);
  if (OZRefAutoCompleteText* text = editor()) OZAutoURLDetect::autoURLDetect(*text);
}

pf::Ref<OZRefAutoCompleteText> OZRefLinksCell::makeEditor(pf::Rect frame) {
  return FontBroadcastingTV::create<OZRefLinksText>(frame);
}
