/*
 * Registers a configuration with its manager and moves views between containers.
 */
#include "app/core/Window/LayoutConfiguration.h"

#include "app/core/Window/LayoutConfigurationManager.h"

void LayoutConfiguration::setManager(LayoutConfigurationManager* m) {
  manager_ = pf::Weak<LayoutConfigurationManager>(m);
}

void LayoutConfiguration::awakeFromNib() {
  if (LayoutConfigurationManager* m = manager()) m->addConfiguration(*this);
}

void LayoutConfiguration::placeView(pf::View* view, pf::View* container) {
  if (!view || !container) return;
  // Holds the view while it changes parents, in case its old container held the last reference.
  pf::Ref<pf::View> keep(view);
  view->setFrame(container->bounds());
  container->addSubview(keep);
}
