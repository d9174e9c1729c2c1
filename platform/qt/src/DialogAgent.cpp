#include "platform/qt/src/DialogAgent.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "pf/RunLoop.h"
#include "pf/Runtime.h"

namespace pf::qt {

namespace {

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
      a.response = ModalResponseContinue;
      return a;
    }
    default:
      return defaults_.ask(q);
  }
}

void DialogAgent::runUntilAnswered(QWidget& dialog, const bool& answered) {
  QPointer<QWidget> watched(&dialog);
  current_ = watched;
  if (servingToolkit_ && servingToolkit_()) {
    // Asked from inside the toolkit's own dispatch, which the run loop cannot re-enter:
    // the toolkit waits for the answer itself.
    while (!answered && watched && watched->isVisible())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  } else {
    RunLoop& loop = rt_.mainRunLoop();
    while (!answered && watched && watched->isVisible())
      (void)loop.runOnce(RunLoop::ModalPanel, 0.25, true);
  }
  current_ = nullptr;
}

Answer DialogAgent::askAlert(const Question& q) {
  QMessageBox box(iconOfStyle(q.style), fromUtf8(q.windowTitle), fromUtf8(q.messageText),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setInformativeText(fromUtf8(q.informativeText));
  box.setWindowModality(Qt::ApplicationModal);
  std::vector<std::pair<QAbstractButton*, long>> buttons;
  for (const Question::Button& b : q.buttons) {
    const QString title = fromUtf8(b.title);
    const QMessageBox::ButtonRole role =
        buttons.empty() ? QMessageBox::AcceptRole
                        : (b.title == "Cancel" ? QMessageBox::RejectRole : QMessageBox::ActionRole);
    QPushButton* button = box.addButton(title, role);
    button->setEnabled(b.enabled);
    if (buttons.empty()) box.setDefaultButton(button);
    if (b.title == "Cancel") box.setEscapeButton(button);
    buttons.emplace_back(button, b.response);
  }
  if (buttons.empty()) buttons.emplace_back(box.addButton(QMessageBox::Ok), q.defaultResponse);

  Answer a;
  a.response = q.buttons.empty() ? q.defaultResponse : q.cancelResponse;
  bool answered = false;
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
  QFileDialog dialog(QApplication::activeWindow(), fromUtf8(q.windowTitle), fromUtf8(q.directory));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!q.prompt.empty()) dialog.setLabelText(QFileDialog::Accept, fromUtf8(q.prompt));
  if (print) {
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Print"));
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
  }
  if (!q.nameFieldValue.empty()) dialog.selectFile(fromUtf8(q.nameFieldValue));
  if (!q.allowedTypes.empty()) {
    QStringList patterns;
    for (const std::string& type : q.allowedTypes)
      patterns << "*." + fromUtf8(type);
    dialog.setNameFilter(patterns.join(' '));
  }
  Answer a;
  a.response = q.cancelResponse;
  bool answered = false;
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&](int result) {
    if (result == QDialog::Accepted) {
      a.response = PanelOK;
      for (const QUrl& url : dialog.selectedUrls())
        a.urls.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    }
    answered = true;
  });
  dialog.show();
  runUntilAnswered(dialog, answered);
  rt_.log("answer: " + q.describe() + " -> " + std::to_string(a.response));
  return a;
}

}  // namespace pf::qt
