/*
 * Shows a list of shared groups as a vertical stack of links and opens the one that is clicked.
 * Each new display is copied, and the links are rebuilt from that copy with their index in it as
 * tag. A click looks the item up again by this tag, so links and copy must change together.
 */
#include "app/library/Window/Groups/OZSharedGroupsViewController.h"

#include "app/core/Window/DisplayFonts.h"
#include "app/core/Window/OZHyperlinkButton.h"
#include "pf/String.h"

namespace {
constexpr double kSharedGroupLinkHeight = 22;
}  // namespace

void OZSharedGroupsViewController::loadView() {
  auto stack = pf::make<pf::StackView>();
  stack->setSpacing(4);
  setView(stack);
  // The controller keeps only a weak pointer to the stack; it is the view set above that keeps the
  // stack alive.
  setStackView(stack.get());
}

const pf::MethodTable& OZSharedGroupsViewController::classMethods() {
  static const auto t =
      pf::MethodTable::of<OZSharedGroupsViewController>(pf::ViewController::classMethods())
          .action("openSharedGroup:", &OZSharedGroupsViewController::openSharedGroup);
  return t;
}

const pf::MethodTable& OZSharedGroupsViewController::methods() const {
  return classMethods();
}

void OZSharedGroupsViewController::displaySharedGroups(const DisplaySharedGroupsParams* params) {
  if (!params) return;
  m_displaySharedGroupsParams = *params;
  if (!view()) return;
  pf::StackView* stack = stackView();
  if (!stack) return;
  while (!stack->arrangedSubviews().empty()) {
    // This reference keeps the link alive between the two removals.
    pf::Ref<pf::View> link = stack->arrangedSubviews().back();
    stack->removeArrangedSubview(*link);
    link->removeFromSuperview();
  }
  const auto& items = m_displaySharedGroupsParams.sharedItems;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An owner "Lab" with a group "Papers" reads "Lab, Papers". If the conversion fails, the link
    // has an empty title but still its place and tag.
    const std::wstring title = items[i].owner + L", " + items[i].name;
    auto link = pf::make<OZHyperlinkButton>(pf::String::fromWide(title).value_or(pf::String()),
                                            referenceTextFont());
    link->setTarget(this);
    link->setAction("openSharedGroup:");
    link->setTag(static_cast<long>(i));
    // A link has no size of its own: a line of the stack's width, one under the other.
    link->setFrame(pf::Rect(0, 0, stack->bounds().width(), kSharedGroupLinkHeight));
    link->setAutoresizingMask(pf::View::WidthSizable);
    stack->addArrangedSubview(link);
  }
  stack->layout();
}

void OZSharedGroupsViewController::openSharedGroup(pf::Object* sender) {
  auto* link = dynamic_cast<pf::View*>(sender);
  const auto& items = m_displaySharedGroupsParams.sharedItems;
  // A sender that is not a view, a missing controller or a tag outside the kept items does
  // nothing. The sign is tested before the cast, which would turn a negative tag into a huge
  // index.
  if (!link || !m_sharedGroupController || link->tag() < 0 ||
      static_cast<std::size_t>(link->tag()) >= items.size())
    return;
  m_sharedGroupController->OpenSharedGroup(m_displaySharedGroupsParams.groupID,
                                           items[static_cast<std::size_t>(link->tag())]);
}
