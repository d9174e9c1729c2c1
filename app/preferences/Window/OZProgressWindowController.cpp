#include "app/preferences/Window/OZProgressWindowController.h"

#include <atomic>

namespace {
std::atomic<int> g_shown{0};
}

OZProgressWindowController::OZProgressWindowController() = default;

OZProgressWindowController::~OZProgressWindowController() {
  endProgress();
}

bool OZProgressWindowController::ignoreRequestUserAttention() {
  return g_shown.load() > 0;
}

void OZProgressWindowController::beginProgress() {
  if (m_shown) return;
  m_shown = true;
  ++g_shown;
}

void OZProgressWindowController::endProgress() {
  if (!m_shown) return;
  m_shown = false;
  --g_shown;
}
