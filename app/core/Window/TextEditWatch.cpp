/*
 * Turns a text view's edit and selection notices into handler calls that last as long as the
 * stored observations.
 */
#include "app/core/Window/TextEditWatch.h"

#include <utility>

#include "pf/NotificationCenter.h"
#include "pf/Value.h"
#include "pf/ui/TextView.h"

void TextEditWatch::watch(pf::TextView* text, Handler onEdit, Handler onSelection) {
  // Dropping the old observations first makes a second call replace the first watch instead of
  // adding to it.
  stop();
  pf::NotificationCenter& centre = pf::NotificationCenter::defaultCenter();
  const pf::Value from = text ? pf::Value(pf::Ref<pf::Object>(text)) : pf::Value();
  if (onEdit)
    m_observations.push_back(
        centre.observe(pf::TextView::TextDidChangeNotification, from, std::move(onEdit)));
  if (onSelection)
    m_observations.push_back(
        centre.observe(pf::TextView::DidChangeSelectionNotification, from, std::move(onSelection)));
}
