#pragma once

#include <functional>
#include <vector>

#include "pf/Notification.h"
#include "pf/NotificationObservation.h"
#include "pf/Ref.h"

namespace pf {
class TextView;
}

// A dialog's editing callbacks on a text view: the view's edits and selection moves reach
// the dialog's handlers while the watch runs. stop(), a new watch or the end of the watch
// ends them, so that a dialog closed or gone hears nothing more.
class TextEditWatch {
 public:
  using Handler = std::function<void(const pf::Notification&)>;

  TextEditWatch() = default;
  TextEditWatch(const TextEditWatch&) = delete;
  TextEditWatch& operator=(const TextEditWatch&) = delete;

  // Watches `text`, or every text view when it is null, instead of what was watched: onEdit
  // after each edit, onSelection after each move of the selection; an empty handler is
  // left out.
  void watch(pf::TextView* text, Handler onEdit, Handler onSelection = {});
  void stop() { m_observations.clear(); }
  bool watching() const { return !m_observations.empty(); }

 private:
  std::vector<pf::Ref<pf::NotificationObservation>> m_observations;
};
