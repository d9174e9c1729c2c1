/*
 * Answers the model's questions with Qt dialogs and blocks until the person has chosen. An alert
 * or panel is built from the question, shown, and waited on in runUntilAnswered, which serves
 * events until a signal handler has set the answered flag or the dialog is gone. The answer is
 * preset before the dialog shows, so closing it without a choice still gives a definite response.
 * A panel's accessory view is drawn inside the file dialog by a canvas, and the panel's model is
 * polled during the wait for changed file types. Other kinds of question go to the default agent.
 */
#include "platform/qt/src/DialogAgent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include <cmath>

#include "pf/Event.h"
#include "pf/RunLoop.h"
#include "pf/Runtime.h"
#include "pf/ui/Application.h"
#include "pf/ui/SavePanel.h"
#include "pf/ui/View.h"
#include "platform/qt/src/WindowCanvas.h"

namespace pf::qt {

namespace {

// Passing the length keeps zero bytes inside the string and saves a search for its end.
QString fromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QMessageBox::Icon iconOfStyle(int style) {
  switch (style) {
    case 1:
      return QMessageBox::Information;
    case 2:
      return QMessageBox::Critical;
    default:
      return QMessageBox::Warning;
  }
}

// Makes one filter of all the types: "png" and "txt" give "*.png *.txt". No types give an empty
// string, so callers test for that case themselves.
QString nameFilterOf(const std::vector<std::string>& types) {
  QStringList patterns;
  for (const std::string& type : types)
    patterns << "*." + fromUtf8(type);
  return patterns.join(' ');
}

// The file dialog of an open panel that chooses files and folders alike: a folder named in
// it, or selected, is the answer rather than a place to go into (a double click still goes
// in).
class FileOrFolderDialog final : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Set only when the panel takes files as well as folders; a folders-only panel uses the
  // Directory mode instead.
  bool foldersChosen = false;

 protected:
  void accept() override {
    if (foldersChosen) {
      const QStringList chosen = selectedFiles();
      if (chosen.size() == 1 && QFileInfo(chosen.front()).isDir()) {
        // Skips QFileDialog's own accept, which in a file mode would enter the folder instead of
        // closing the dialog with it.
        QDialog::accept();
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

DialogAgent::DialogAgent(Runtime& rt) : rt_(rt), defaults_(rt) {}

Answer DialogAgent::ask(const Question& q) {
  switch (q.kind) {
    case Question::Kind::Alert:
      return askAlert(q);
    case Question::Kind::OpenPanel:
    case Question::Kind::SavePanel:
    case Question::Kind::Print:
      return askPanel(q);
    case Question::Kind::ModalWindow:
    case Question::Kind::Sheet: {
      // The window is on the screen: the person's click ends it.
      Answer a;
      // Returned at once, with no dialog and no waiting here.
      a.response = ModalResponseContinue;
      return a;
    }
    default:
      return defaults_.ask(q);
  }
}

Window* DialogAgent::accessoryWindow() const {
  return accessory_ ? accessory_->window() : nullptr;
}

// Gives null, leaving the dialog as it was, unless the application's modal window is a save panel
// with an accessory and the dialog has a grid layout to add a row to.
SavePanel* DialogAgent::embedAccessory(QWidget& dialog) {
  Application* app = Application::sharedIfAny();
  auto* panel = app ? dynamic_cast<SavePanel*>(app->modalWindow()) : nullptr;
  View* accessory = panel ? panel->accessoryView() : nullptr;
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!accessory || !grid) return nullptr;
  // The panel's window shrinks to its accessory, which fills it: the canvas shows the
  // accessory and nothing else of the panel.
  const Size size = accessory->frame().size;
  const Rect content = panel->contentRectForFrameRect(panel->frame());
  // The content keeps its origin and takes the accessory's size, then the frame is worked out
  // around it: content at (100, 200) with a 300 by 40 accessory becomes (100, 200, 300, 40).
  panel->setFrame(panel->frameRectForContentRect(
      Rect(content.minX(), content.minY(), size.width, size.height)));
  accessory->setFrameOrigin(Point{0, 0});
  // The dialog is the canvas's Qt parent and deletes it when it goes.
  auto* canvas = new WindowCanvas(*panel, &dialog);
  canvas->setObjectName(QStringLiteral("panelAccessory"));
  canvas->setFixedSize(int(std::lround(size.width)), int(std::lround(size.height)));
  // Row rowCount() is the first free one, so the accessory lands below the dialog's own controls
  // and spans all its columns.
  grid->addWidget(canvas, grid->rowCount(), 0, 1, grid->columnCount(), Qt::AlignLeft);
  accessory_ = canvas;
  return panel;
}

void DialogAgent::runUntilAnswered(QWidget& dialog, const bool& answered,
                                   const std::function<void()>& step) {
  // The pointer turns null if the dialog is destroyed during the wait, so the loops below never
  // touch a dead widget. A dialog hidden without an answer ends the wait too, and the caller's
  // preset response then stands.
  QPointer<QWidget> watched(&dialog);
  current_ = watched;
  if (servingToolkit_ && servingToolkit_()) {
    // Asked from inside the toolkit's own dispatch, which the run loop cannot re-enter:
    // the toolkit waits for the answer itself.
    while (!answered && watched && watched->isVisible()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (step) step();
    }
  } else {
    RunLoop& loop = rt_.mainRunLoop();
    Application* app = Application::sharedIfAny();
    while (!answered && watched && watched->isVisible()) {
      (void)loop.runOnce(RunLoop::ModalPanel, 0.25, true);
      // What the person does in the accessory reaches the panel's window, the modal one.
      if (app && accessory_) {
        // Takes everything already queued, without waiting, and updates the windows after each
        // event, so that step below sees the panel as the person's last action left it.
        while (std::optional<Event> e = app->nextEvent(AnyEventMask, 0, RunLoop::ModalPanel)) {
          app->sendEvent(*e);
          app->updateWindows();
        }
      }
      if (step) step();
    }
  }
  current_ = nullptr;
}

// Both kinds of dialog call this before they are built, so the active window they take as parent
// is the one found after the hook has run. preparing_ is true only while the hook runs.
void DialogAgent::prepareToAsk() {
  if (!beforeAsking_) return;
  preparing_ = true;
  beforeAsking_();
  preparing_ = false;
}

Answer DialogAgent::askAlert(const Question& q) {
  prepareToAsk();
  QMessageBox box(iconOfStyle(q.style), fromUtf8(q.windowTitle), fromUtf8(q.messageText),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setInformativeText(fromUtf8(q.informativeText));
  box.setWindowModality(Qt::ApplicationModal);
  std::vector<std::pair<QAbstractButton*, long>> buttons;
  for (const Question::Button& b : q.buttons) {
    const QString title = fromUtf8(b.title);
    // The first button is the accepting one and the default, whatever its title. "Save", "Cancel",
    // "Discard" thus become accept, reject and action, with Return on "Save" and Escape on
    // "Cancel".
    const QMessageBox::ButtonRole role =
        buttons.empty() ? QMessageBox::AcceptRole
                        : (b.title == "Cancel" ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    QPushButton* button = box.addButton(title, role);
    button->setEnabled(b.enabled);
    if (buttons.empty()) box.setDefaultButton(button);
    if (b.title == "Cancel") box.setEscapeButton(button);
    buttons.emplace_back(button, b.response);
  }
  // A question without buttons gets a lone OK that gives the default response.
  if (buttons.empty()) buttons.emplace_back(box.addButton(QMessageBox::Ok), q.defaultResponse);

  Answer a;
  // What stands if the box closes without a click: cancel, or the default response when OK is the
  // only way out.
  a.response = q.buttons.empty() ? q.defaultResponse : q.cancelResponse;
  bool answered = false;
  // Buttons are matched by pointer, so two with the same title keep their own responses. The
  // captured locals outlive the handler's use because this function waits until the box is done.
  QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&](QAbstractButton* clicked) {
    for (const auto& [button, response] : buttons)
      if (button == clicked) a.response = response;
    answered = true;
  });
  box.show();
  runUntilAnswered(box, answered);
  rt_.log("answer: " + q.describe() + " -> " + std::to_string(a.response));
  return a;
}

Answer DialogAgent::askPanel(const Question& q) {
  // Printing writes the pages to a PDF file: its question asks where, as a save dialog does.
  const bool print = q.kind == Question::Kind::Print;
  const bool save = print || q.kind == Question::Kind::SavePanel;
  prepareToAsk();
  FileOrFolderDialog dialog(QApplication::activeWindow(), fromUtf8(q.windowTitle),
                            fromUtf8(q.directory));
  // Qt's own dialog is required: a native one would bypass FileOrFolderDialog::accept and have no
  // grid for the accessory.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save) {
    dialog.setFileMode(QFileDialog::AnyFile);
  } else if (q.canChooseDirectories && !q.canChooseFiles) {
    dialog.setFileMode(QFileDialog::Directory);
  } else {
    // A panel for files and folders alike also lands here, since Qt has no mode for both;
    // foldersChosen makes up the difference.
    dialog.setFileMode(q.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                 : QFileDialog::ExistingFile);
    dialog.foldersChosen = q.canChooseDirectories;
  }
  if (!q.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, fromUtf8(q.prompt));
  if (print) {
    // Comes after the question's prompt and so replaces it. With the default suffix, a typed
    // "report" is saved as "report.pdf".
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Print"));
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
  }
  if (!q.nameFieldValue.empty()) dialog.selectFile(fromUtf8(q.nameFieldValue));
  // Remembers which types the filter shows now, so that followPanel resets it only on a real
  // change and does not disturb the file list at each pass of the wait.
  std::vector<std::string> shownTypes = q.allowedTypes;
  if (!shownTypes.empty()) dialog.setNameFilter(nameFilterOf(shownTypes));
  SavePanel* panel = q.hasAccessory ? embedAccessory(dialog) : nullptr;
  // A choice in the accessory may change the types the panel takes (an export's format).
  const auto followPanel = [&] {
    if (!panel || panel->allowedFileTypes() == shownTypes) return;
    shownTypes = panel->allowedFileTypes();
    dialog.setNameFilter(shownTypes.empty() ? QString() : nameFilterOf(shownTypes));
  };
  Answer a;
  a.response = q.cancelResponse;
  bool answered = false;
  // finished comes on cancelling as well, so the wait ends either way, but only acceptance
  // replaces the preset cancel response and fills in the URLs.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int result) {
    if (result == QDialog::Accepted) {
      a.response = PanelOK;
      for (const QUrl& url : dialog.selectedUrls())
        a.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    }
    answered = true;
  });
  dialog.show();
  runUntilAnswered(dialog, answered, followPanel);
  rt_.log("answer: " + q.describe() + " -> " + std::to_string(a.response));
  return a;
}

}  // namespace pf::qt
