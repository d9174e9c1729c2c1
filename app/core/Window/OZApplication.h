#pragma once

#include "pf/ui/Application.h"

// The application class: it asks for no attention while a progress dialog is shown.
class OZApplication : public pf::Application {
 public:
  long requestUserAttention(int type) override;
};
