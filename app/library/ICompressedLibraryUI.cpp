#include "app/library/ICompressedLibraryUI.h"

#include "app/core/Controllers/ControllerAlert.h"

namespace {

class CDefaultCompressedLibraryUI final : public ICompressedLibraryUI {
 public:
  bool PromptCompressedLibrary(const Ovalith::CP::v20::CPath&, const std::wstring&,
                               Ovalith::CP::v20::CPath&) override {
    return false;
  }
  bool PromptExpandedLibrary(const Ovalith::CP::v20::CPath&, const std::wstring&,
                             Ovalith::CP::v20::CPath&) override {
    return false;
  }
  int Alert(const std::wstring& message, const std::wstring& informative,
            const std::vector<std::wstring>& buttons) override {
    Controller::AlertContent content;
    content.messageText = message;
    content.informativeText = informative;
    for (std::size_t i = 0; i < buttons.size(); ++i)
      content.buttons.push_back({buttons[i], static_cast<std::int32_t>(i)});
    if (content.buttons.empty()) content.buttons.push_back({L"OK", 0});
    return Controller::PresentAlert(content).value_or(0);
  }
};

ICompressedLibraryUI*& installed() {
  static ICompressedLibraryUI* ui = nullptr;
  return ui;
}

}  // namespace

ICompressedLibraryUI& ICompressedLibraryUI::Current() {
  static CDefaultCompressedLibraryUI fallback;
  ICompressedLibraryUI* ui = installed();
  return ui ? *ui : fallback;
}

ICompressedLibraryUI* ICompressedLibraryUI::Install(ICompressedLibraryUI* ui) {
  ICompressedLibraryUI* previous = installed();
  installed() = ui;
  return previous;
}
