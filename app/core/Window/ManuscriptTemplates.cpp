/*
 * Creates a word-processor document from a template the user picks. If the program already runs,
 * the request goes out at once and the program comes to the front. Otherwise it is started with a
 * placeholder document, and the request follows once it shows up among the running processes or
 * the wait is over.
 */
#include "app/core/Window/ManuscriptTemplates.h"

#include <chrono>
#include <thread>

#include "app/core/Penwise/ManuscriptTemplate.h"
#include "pf/ApplicationLauncher.h"
#include "pf/MethodTable.h"
#include "pf/Runtime.h"
#include "pf/UserAgent.h"
#include "pf/ae/ProcessRegistry.h"
#include "pf/ui/OpenPanel.h"

namespace fs = std::filesystem;

ManuscriptTemplates::ManuscriptTemplates() = default;
ManuscriptTemplates::~ManuscriptTemplates() = default;

std::optional<fs::path> ManuscriptTemplates::wordProgram() const {
  std::error_code ec;
  for (const auto& copy :
       pf::Runtime::current().applicationLauncher().applicationCopies(kWordBundleIdentifier)) {
    // A copy may be a folder holding the program or the program file itself. The path is made
    // canonical so that it can be compared with the running executables.
    const fs::path program = fs::is_directory(copy, ec) ? copy / kWordProgramName : copy;
    if (fs::is_regular_file(program, ec)) return fs::weakly_canonical(program, ec);
  }
  return std::nullopt;
}

void ManuscriptTemplates::openTemplate(pf::Object*) {
  auto panel = pf::make<pf::OpenPanel>();
  panel->setAllowedFileTypes({"dot", "dotx", "dotm"});
  if (panel->runModal() != pf::PanelOK || panel->URLs().empty()) return;
  const auto chosen = panel->URLs().front().filePath();
  if (!chosen) return;
  const fs::path templatePath(*chosen);
  const auto program = wordProgram();
  std::error_code ec;
  // Both sides are canonical, so a program started through a symbolic link still matches.
  if (program)
    for (const auto& app : pf::ae::ProcessRegistry::runningApplications())
      if (fs::weakly_canonical(app.executable, ec) == *program) {
        (void)OpenWordDocTemplate(templatePath, kLaunchingDocumentName, true);
        BringAppToFront(*program);
        return;
      }
  // Not running: start it with an empty placeholder document, which the script closes.
  placeholder_ = MakeLaunchPlaceholder();
  // Without a placeholder, a program or a successful launch the command ends silently.
  if (!placeholder_ || !program ||
      !pf::Runtime::current().applicationLauncher().launch(*program, placeholder_->string()))
    return;
  // Seconds become whole milliseconds: 0.25 gives 250. The steady clock keeps the wait independent
  // of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(launchWait_ * 1000));
  // Blocks the calling thread, looking every 20 milliseconds. When the time runs out the request
  // is sent all the same.
  while (!pf::ae::ProcessRegistry::applicationWithSignature(kWordSignature) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  (void)OpenWordDocTemplate(templatePath, kLaunchingDocumentName, false);
}

const pf::MethodTable& ManuscriptTemplates::methods() const {
  static const auto table = pf::MethodTable::of<ManuscriptTemplates>(pf::Object::classMethods())
                                .action("openTemplate:", &ManuscriptTemplates::openTemplate);
  return table;
}
