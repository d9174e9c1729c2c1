#pragma once

#include <string>
#include <vector>

#include "pf/Object.h"
#include "pf/Selector.h"
#include "pf/String.h"
#include "pf/Value.h"

namespace pf {
class Alert;
}

// What the add-in adds to the platform's classes: a delayed call that a later one of the
// same kind replaces, and two helpers of the alert.
namespace CocoaDialogs {

// Cancels every pending delayed call of the selector with an equal object on the receiver,
// then calls it with the object after the delay: however often it is asked within the delay,
// it runs once, the delay after the last time. In the run loop's default mode, or in modes.
void coalescedPerformSelector_withObject_afterDelay(pf::Object& receiver,
                                                    const pf::Selector& selector,
                                                    const pf::Value& object, double delay);
void coalescedPerformSelector_withObject_afterDelay_inModes(pf::Object& receiver,
                                                            const pf::Selector& selector,
                                                            const pf::Value& object, double delay,
                                                            std::vector<std::string> modes);

// What the add-in adds to the alert.
namespace OZAlertHelpers {
// The alert's message and informative text from one text, split at its first pair of
// carriage returns; a text without one is all message.
void setMessageAndInformativeText(pf::Alert& alert, const pf::String& text);
// The add-in's icon on the alert ("Refloom.icns" among the bundle's resources), when it
// reads; otherwise the alert keeps its icon.
void setServerIcon(pf::Alert& alert);
}  // namespace OZAlertHelpers
// The add-in bundle's resource folder.
std::string AddinResourcePath();

}  // namespace CocoaDialogs
