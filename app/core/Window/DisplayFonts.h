#pragma once

#include "pf/Ref.h"
#include "pf/ui/Font.h"

// The application's display fonts, computed anew at each call from the user default
// "prefLibraryDisplayFontSize.v20" (14 points when it holds no number or 0).
double defaultFontSize();
pf::Ref<pf::Font> generalDisplayFont();
// The base font of the reference editors.
pf::Ref<pf::Font> referenceTextFont();
pf::Ref<pf::Font> libraryListFont();
pf::Ref<pf::Font> fieldHeaderFont();
pf::Ref<pf::Font> fixedWidthFont();
