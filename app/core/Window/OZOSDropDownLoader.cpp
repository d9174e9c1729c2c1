/*
 * Registers a builder under the nib name that the constructor hands to the base controller; it
 * makes a holder view with the search field inside and passes both to its owner.
 */
#include "app/core/Window/OZOSDropDownLoader.h"

#include "pf/ui/NibRegistry.h"

OZOSDropDownLoader::OZOSDropDownLoader() : pf::ViewController(kNibName) {}

OZOSDropDownLoader::~OZOSDropDownLoader() = default;

void OZOSDropDownLoader::registerNibs(pf::NibRegistry& nibs) {
  nibs.add(kNibName, [](pf::NibContext& nib) {
    auto& loader = nib.owner<OZOSDropDownLoader>();
    // The field fills its view, which the toolbar item shows between 75 and 600 wide.
    pf::Ref<pf::View> holder = nib.make<pf::View>(pf::Rect(0, 0, 200, 22));
    pf::Ref<pf::SearchField> field = nib.make<pf::SearchField>(pf::Rect(0, 0, 200, 22));
    field->setAutoresizingMask(pf::View::WidthSizable);
    holder->addSubview(field);
    // The closure's copies keep both views alive until it runs.
    nib.connect([&loader, holder, field] {
      loader.setView(holder);
      loader.setLibSearchFieldView(holder.get());
      loader.setLibSearchField(field.get());
    });
    return true;
  });
}
