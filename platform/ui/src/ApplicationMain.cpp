/*
 * Starts the application, opens the files named on the command line, then runs until run() returns
 * the exit code.
 */
#include "pf/ui/ApplicationMain.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "pf/ui/Application.h"
#include "pf/ui/NibRegistry.h"
#include "platform/ui/src/UiSupport.h"

namespace pf {

int applicationMain(int argc, char* argv[]) {
  Application& app = Application::shared();
  Ref<Application> keep(&app);
  // Held until the function ends, so the loaded menu objects stay referenced throughout run().
  NibObjects mainMenu;
  if (NibRegistry::shared().contains("MainMenu"))
    mainMenu = NibRegistry::shared().load("MainMenu", app);
  std::vector<String> files;
  for (int i = 1; i < argc; ++i) {
    // Arguments starting with a dash count as options, not files.
    if (!argv[i] || argv[i][0] == '-' || argv[i][0] == '\0') continue;
    std::error_code ec;
    auto path = std::filesystem::absolute(argv[i], ec);
    if (!ec) files.push_back(ui_detail::fromUtf8(path.lexically_normal().string()));
  }
  app.openFiles(files);
  app.handleTerminationSignals();
  return app.run();
}

}  // namespace pf
