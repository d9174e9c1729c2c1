/*
 * Builds the styled text of the retraction warning and shows it as a band over a tab's content.
 * The text is joined in order: a header whose link markup encodeURL turns into a link, the list of
 * reasons if there are any, and "Read more" if there is an address. The split view controller
 * makes the band's controller on first use, refills its text at each show and keeps it after
 * hiding, so a later show inserts the same one again.
 */
#include "app/references/Window/Panel/RetractionWatchWarning.h"

#include <vector>

#include "app/core/Common/Text/LocalString.h"
#include "app/references/Window/Panel/RetractionWatchWarningViewController.h"
#include "pf/ui/Color.h"
#include "pf/ui/Font.h"
#include "pf/ui/TextView.h"

namespace {

pf::String Localized(const char* key) {
  return Common::localized(key);
}

// The header's two sentences, with the name as markup when the header links it.
pf::String HeaderText(bool hasReasons, bool hasLink) {
  const pf::String markup = pf::String::literal(std::string("[Retraction Watch|") +
                                                RetractionWatchWarning::kSiteAddress + "]");
  pf::String text = hasReasons ? Localized(
                                     "This publication is indexed by Retraction Watch and has been "
                                     "retracted for the following reasons:")
                               : Localized("This publication is indexed by Retraction Watch.");
  // "Read more" will carry the link in this case, so the name stays plain text.
  if (hasLink) return text;
  const std::u16string name = u"Retraction Watch";
  std::u16string units = text.units();
  // The name is looked up in the localized text; a translation that does not contain it is
  // returned without a link.
  if (const std::size_t at = units.find(name); at != std::u16string::npos)
    units.replace(at, name.size(), markup.units());
  return pf::String(units);
}

}  // namespace

pf::Ref<pf::AttributedString> RetractionWatchWarning::attributedStringFromString(
    const pf::String& text) {
  pf::AttributedString::Attributes attributes;
  attributes[pf::FontAttributeName] =
      pf::Value(pf::Font::systemFontOfSize(pf::Font::systemFontSize()));
  attributes[pf::ForegroundColorAttributeName] = pf::Value(pf::Color::textColor());
  return pf::make<pf::AttributedString>(text, attributes);
}

// For "See [a|b]." the match has start 4, bar 6 and end 9, one past the closing bracket. The label
// is then one unit from 5, the address one unit from 7, and the five units from 4 are replaced,
// which leaves "See a." with the "a" linked to "b".
pf::Ref<pf::AttributedString> RetractionWatchWarning::encodeURL(const pf::String& text) {
  pf::Ref<pf::AttributedString> out = attributedStringFromString(text);
  // The matches of "[label|address]", found first and replaced from the last, so the
  // ranges of the earlier ones stay where they were found.
  struct Match {
    std::size_t start, end, bar;
  };
  std::vector<Match> matches;
  const std::u16string& units = text.units();
  for (std::size_t open = units.find(u'['); open != std::u16string::npos;
       open = units.find(u'[', open + 1)) {
    const std::size_t close = units.find(u']', open + 1);
    // Without a closing bracket after this point no later opening bracket can have one either, so
    // the search ends.
    if (close == std::u16string::npos) break;
    // The first bar after the opening bracket divides label from address; one beyond the closing
    // bracket belongs to later text and does not count.
    const std::size_t bar = units.find(u'|', open + 1);
    // A label and an address, neither empty; neither holds a closing bracket.
    if (bar == std::u16string::npos || bar > close || bar == open + 1 || bar + 1 == close) continue;
    matches.push_back({open, close + 1, bar});
    // The search goes on behind the closing bracket, so matches cannot overlap.
    open = close;
  }
  for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
    const pf::String label(units.substr(m->start + 1, m->bar - m->start - 1));
    const pf::String address(units.substr(m->bar + 1, m->end - 1 - m->bar - 1));
    // Cut from the styled text so that the label keeps its font. Going backwards, nothing before
    // this match has changed yet, so positions found in the plain units still fit here.
    pf::AttributedString linked = out->substring(pf::Range{m->start + 1, label.length()});
    const pf::Range all{0, linked.length()};
    linked.addAttribute(pf::LinkAttributeName, pf::Value(address.displayUtf8()), all);
    linked.addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::linkColor()), all);
    linked.addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), all);
    out->replaceCharacters(pf::Range{m->start, m->end - m->start}, linked);
  }
  return out;
}

// Both arguments are tested for being empty and nothing more; their contents are added by the
// caller.
pf::Ref<pf::AttributedString> RetractionWatchWarning::formattedHeader_readMoreLink(
    const pf::String& reasons, const pf::String& link) {
  return encodeURL(HeaderText(!reasons.empty(), !link.empty()));
}

// "A\r\rB" becomes " - A\n - B": the empty piece between the two returns is dropped, and the line
// break goes before a line only when one is already there, so none trails.
pf::String RetractionWatchWarning::formattedRetractionReasons(const pf::String& reasons) {
  std::u16string out;
  const std::u16string& units = reasons.units();
  std::size_t from = 0;
  while (from <= units.size()) {
    std::size_t to = units.find(u'\r', from);
    // The last piece runs to the end of the text; from then becomes size + 1, which ends the loop.
    if (to == std::u16string::npos) to = units.size();
    if (to > from) {
      if (!out.empty()) out += u'\n';
      out += u" - ";
      out += units.substr(from, to - from);
    }
    from = to + 1;
  }
  return pf::String(out);
}

pf::Ref<pf::AttributedString> RetractionWatchWarning::formattedRetractionWarning_readMoreLink(
    const pf::String& reasons, const pf::String& link) {
  pf::Ref<pf::AttributedString> out = formattedHeader_readMoreLink(reasons, link);
  if (!reasons.empty())
    out->append(*attributedStringFromString(
        pf::String(u"\n\n" + formattedRetractionReasons(reasons).units())));
  if (!link.empty()) {
    out->append(*attributedStringFromString(pf::String(u"\n\n")));
    pf::Ref<pf::AttributedString> more = attributedStringFromString(Localized("Read more"));
    const pf::Range all{0, more->length()};
    more->addAttribute(pf::LinkAttributeName, pf::Value(link.displayUtf8()), all);
    more->addAttribute(pf::ForegroundColorAttributeName, pf::Value(pf::Color::linkColor()), all);
    more->addAttribute(pf::UnderlineStyleAttributeName, pf::Value(1), all);
    out->append(*more);
  }
  return out;
}

// --- the split view of a tab

RetractionWatchWarningSplitViewController::RetractionWatchWarningSplitViewController()
    : pf::SplitViewController(false) {}

// Defaulted here, where RetractionWatchWarningViewController is a complete type; the header merely
// declares it.
RetractionWatchWarningSplitViewController::~RetractionWatchWarningSplitViewController() = default;

void RetractionWatchWarningSplitViewController::setRetractionWatchWarningViewController(
    RetractionWatchWarningViewController* warning) {
  m_warning = pf::Ref<RetractionWatchWarningViewController>(warning);
}

// Read from the split view's items instead of a separate flag, so it cannot disagree with what is
// inserted.
bool RetractionWatchWarningSplitViewController::isShowingWarning() const {
  return m_warning && splitViewItemForViewController(m_warning.get()) != nullptr;
}

void RetractionWatchWarningSplitViewController::showRetractionWatchWarning_readMoreLink(
    const pf::String& reasons, const pf::String& link) {
  // The controller must exist before its view is asked for below; loading that view creates the
  // message view the text goes into.
  if (!m_warning) m_warning = pf::make<RetractionWatchWarningViewController>();
  (void)m_warning->view();
  if (pf::TextView* message = m_warning->retractionMessage())
    message->textStorage().setAttributedString(
        *RetractionWatchWarning::formattedRetractionWarning_readMoreLink(reasons, link));
  // A band already in place has its text replaced above and is not inserted a second time.
  if (isShowingWarning()) return;
  auto item = pf::make<pf::SplitViewItem>(pf::Ref<pf::ViewController>(m_warning.get()));
  // The band keeps its height while the tab's content gives way.
  item->setHoldingPriority(item->holdingPriority() + 2);
  insertSplitViewItem(item, 0);
}

// The controller stays in m_warning, and nothing here folds its reasons, so they come back as they
// were left. Hiding a band that is not shown does nothing.
void RetractionWatchWarningSplitViewController::hideRetractionWatchWarning() {
  if (!m_warning) return;
  if (pf::SplitViewItem* item = splitViewItemForViewController(m_warning.get()))
    removeSplitViewItem(*item);
}

// Divider i is judged by item i alone, the one before it. With the band shown as item 0, divider 0
// is fixed, while divider 1 depends on item 1. An index outside the items answers true.
bool RetractionWatchWarningSplitViewController::
    splitView_effectiveRect_forDrawnRect_ofDividerAtIndex(long index) const {
  const auto& items = splitViewItems();
  if (index < 0 || std::size_t(index) >= items.size()) return true;
  const pf::SplitViewItem& item = *items[std::size_t(index)];
  if (m_warning && item.viewController() == m_warning.get()) return false;
  // Equal limits mean a fixed thickness, except when both are unspecified: then there is no limit
  // and the divider can be dragged.
  return !(item.minimumThickness() == item.maximumThickness() &&
           item.minimumThickness() != pf::SplitViewItem::UnspecifiedDimension);
}
