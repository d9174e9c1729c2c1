#pragma once

#include "pf/Url.h"
#include "pf/ui/AttributedString.h"

// Text that reads as a link: the whole text links to the URL, in the link colour, with a
// single underline.
class AttributedStringHyperlink {
 public:
  static pf::AttributedString hyperlinkFromString_withURL(const pf::AttributedString& text,
                                                          const pf::Url& url);
};
