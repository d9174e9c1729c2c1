#pragma once

#include <cstdint>
#include <string>

#include "pf/Ref.h"
#include "pf/String.h"
#include "pf/ui/Responder.h"

namespace pf {
class Window;
}

// A small modal window with an OK (Return) and a Cancel button; the base of the sync
// activation and online-account dialogs until their own windows are built.
class AccountDialog : public pf::Responder {
 public:
  explicit AccountDialog(pf::String title);
  ~AccountDialog() override;

  void setParams(std::int64_t params) { m_params = params; }
  std::int64_t params() const { return m_params; }
  // Runs the window modally: true for OK.
  bool doModal();

  void okHit(pf::Object* sender);
  void cancelHit(pf::Object* sender);
  pf::Window* window() const { return m_window.get(); }

  const pf::MethodTable& methods() const override;
  static const pf::MethodTable& classMethods();

 protected:
  void setTitle(pf::String title) { m_title = std::move(title); }

 private:
  pf::String m_title;
  std::int64_t m_params = 0;
  pf::Ref<pf::Window> m_window;
};
