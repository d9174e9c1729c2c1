#pragma once

#include "app/core/Controllers/CGeneralController.h"

namespace Controller {

// What the application delegate needs of the application controller, which lives with
// the sync subsystem: a general controller that the delegate initialises once the
// engine is loaded. The program registers the maker of the concrete class.
class CApplicationController : public CGeneralController {
 public:
  // Prepares the controller's settings and starts listening to its messages.
  virtual void Initialize() = 0;
};

}  // namespace Controller
