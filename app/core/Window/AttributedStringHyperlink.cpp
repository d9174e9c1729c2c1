/*
 * Makes a link from a copy of the text, adding three attributes over its whole range, so the
 * caller's text stays unchanged.
 */
#include "app/core/Window/AttributedStringHyperlink.h"

#include "pf/ui/Color.h"

pf::AttributedString AttributedStringHyperlink::hyperlinkFromString_withURL(
    const pf::AttributedString& text, const pf::Url& url) {
  pf::AttributedString link(text);
  const pf::Range all{0, link.length()};
  // An empty text has no range to mark.
  if (all.length == 0) return link;
  link.addAttribute(pf::LinkAttributeName, pf::Value(url.text()), all);
  link.addAttribute(pf::ForegroundColorAttributeName,
                    pf::Value(pf::Ref<pf::Object>(pf::Color::named("linkColor"))), all);
  link.addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), all);
  return link;
}
