#pragma once

namespace Controller {

// Tells the user about a failure that ended an import or an output job: a modal alert
// titled with the product's name, whose message is the text, read as UTF-8.
void ReportException(const char* text);

}  // namespace Controller
