// The Qt message box, folder and colour dialogs with their scripted answers and headless fallbacks.
#include "vcl/Dialogs.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "vcl/Forms.h"
#include "vcl/WindowFrame.h"

namespace {
// How long a box waits at most for the window system to show it before its own loop runs, and the
// slices of that wait.
constexpr int kPaintWaitMs = 3000, kPaintSliceMs = 2;
int gOpenMessageBoxes = 0;

constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDTRYAGAIN = 10, IDCONTINUE = 11;

void PrintRequest(const char *kind, const QString &caption, const QString &text, const QString &answer) {
  std::fprintf(stderr, "[%s] %s\n%s\n-> %s\n", kind, caption.toLocal8Bit().constData(),
               text.toLocal8Bit().constData(), answer.toLocal8Bit().constData());
}

// The message box. One without a cancel answer (Yes and No, Abort, Retry and Ignore) cannot be escaped, as
// the window system's boxes cannot: Escape and the close box do nothing there, and only a button answers.
// Qt's box would take No (the one button of a reject or no role) for them.
class TVclQtMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;
  bool Escapable = true;
  bool Painted = false;

  // Shows the box and lets the window system's events through (its exposure, its painting), but neither
  // timers nor input, until it has painted itself: the program's timers run only inside the box's own
  // loop, so a timer that waits long (for a server that does not answer) cannot leave the box blank.
  void ShowPainted() {
    show();
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
      if (Painted || !isVisible() || waited.elapsed() >= kPaintWaitMs) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPaintSliceMs));
    }
  }

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (!Escapable && event->matches(QKeySequence::Cancel)) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent *event) override {
    if (!Escapable) {
      event->ignore();
      return;
    }
    QMessageBox::closeEvent(event);
  }
  void paintEvent(QPaintEvent *event) override {
    QMessageBox::paintEvent(event);
    Painted = true;
  }
  // Qt lays the box out and fixes its size as it shows it, before the window system maps it: only now is
  // its window placed and its frame named.
  void showEvent(QShowEvent *event) override {
    QMessageBox::showEvent(event);
    // A box that cannot be closed offers no close box (nor any other) in its frame.
    if (!Escapable) OfferMovingOnly(this);
    PlaceInMiddle();
  }

 private:
  // The box lies, frame and all, in the middle of its window's frame, or of its screen when it has no
  // window, as the centred forms do. Qt takes the frame's height for a guess (up to 40 pixels) and places
  // the box that much higher.
  void PlaceInMiddle() {
    const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!on) return;
    QMargins frame = AskWindowFrameMargins(this);
    if (frame.isNull() && Screen) frame = Screen->FrameMargins();
    const QRect screenArea = on->geometry();
    const QRect area = parentWidget() ? parentWidget()->window()->frameGeometry() : screenArea;
    const QSize outer = size().grownBy(frame);
    QPoint corner(area.x() + (area.width() - outer.width()) / 2,
                  area.y() + (area.height() - outer.height()) / 2);
    // Over a window near the screen's edge the box stays on the screen.
    corner.setX(std::clamp(corner.x(), screenArea.left(),
                           std::max(screenArea.left(), screenArea.right() + 1 - outer.width())));
    corner.setY(std::clamp(corner.y(), screenArea.top(),
                           std::max(screenArea.top(), screenArea.bottom() + 1 - outer.height())));
    // The window is not framed yet: its inner window is placed, inside the frame to come.
    setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), size()));
  }
};

// The window a dialog belongs to: the owner's (a widget or a form), else none.
QWidget *DialogParentOf(QObject *owner) {
  if (auto *widget = qobject_cast<QWidget *>(owner)) return widget;
  if (auto *form = dynamic_cast<TCustomForm *>(owner)) return form->Handle();
  return nullptr;
}
}  // namespace

bool HasDisplay() {
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
         platform != QLatin1String("minimal");
}

std::deque<int> &TDialogScript::Buttons() {
  static std::deque<int> queue;
  return queue;
}

std::deque<int> &TDialogScript::Keys() {
  static std::deque<int> queue;
  return queue;
}

std::deque<QString> &TDialogScript::Folders() {
  static std::deque<QString> queue;
  return queue;
}

std::deque<std::optional<TColor>> &TDialogScript::Colors() {
  static std::deque<std::optional<TColor>> queue;
  return queue;
}

std::vector<QString> &TDialogScript::Shown() {
  static std::vector<QString> shown;
  return shown;
}

void TDialogScript::QueueButton(int button) {
  Buttons().push_back(button);
}
void TDialogScript::QueueKey(int key) {
  Keys().push_back(key);
}
void TDialogScript::QueueFolder(const QString &folder) {
  Folders().push_back(folder);
}
void TDialogScript::QueueColor(std::optional<TColor> color) {
  Colors().push_back(color);
}
bool TDialogScript::HasAnswer() {
  return !Buttons().empty() || !Keys().empty() || !Folders().empty() || !Colors().empty();
}

void TDialogScript::Clear() {
  Buttons().clear();
  Keys().clear();
  Folders().clear();
  Colors().clear();
  Shown().clear();
}

std::vector<int> MessageBoxButtonsOf(unsigned flags) {
  switch (flags & 0xF) {
    case 1:
      return {IDOK, IDCANCEL};
    case 2:
      return {IDABORT, IDRETRY, IDIGNORE};
    case 3:
      return {IDYES, IDNO, IDCANCEL};
    case 4:
      return {IDYES, IDNO};
    case 5:
      return {IDRETRY, IDCANCEL};
    case 6:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {IDOK};
  }
}

int MessageBoxDefaultButtonOf(unsigned flags) {
  const std::vector<int> buttons = MessageBoxButtonsOf(flags);
  const size_t index = (flags >> 8) & 0xF;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int OpenMessageBoxes() {
  return gOpenMessageBoxes;
}

TCustomForm *GetMessageBoxOwnerForm() {
  if (Screen && Screen->FormCount() > 0 && Screen->Forms(0)) return Screen->Forms(0);
  return Screen ? Screen->ActiveForm() : nullptr;
}

int ShowVclMessageBox(const QString &caption, const QString &text, unsigned flags, QObject *owner) {
  TDialogScript::Shown().push_back(caption);
  TDialogScript::Shown().push_back(text);
  const int defaultButton = MessageBoxDefaultButtonOf(flags);
  if (!HasDisplay() && TDialogScript::Buttons().empty() && TDialogScript::Keys().empty()) {
    PrintRequest("message box", caption, text, QString::number(defaultButton));
    return defaultButton;
  }
  QWidget *parent = DialogParentOf(owner);
  // A box is placed over its owner's window; an owner that is not on the screen (a hidden window) would
  // place it over nothing a person sees, so such a box is placed as one without owner: in the screen's
  // middle, and modal for the whole application.
  if (parent && !parent->window()->isVisible()) parent = nullptr;
  TVclQtMessageBox box(parent);
  box.setWindowTitle(caption);
  box.setText(text);
  // Qt wraps a box's text at half the screen's width; the box keeps each line whole instead, as long as the
  // screen is wide enough for it.
  if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
    label->setWordWrap(false);
    const int natural = label->sizeHint().width();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() * 9 / 10 : natural;
    label->setMinimumWidth(std::min(natural, limit));
  }
  switch (flags & 0xF0) {
    case 0x10:
      box.setIcon(QMessageBox::Critical);
      break;
    case 0x20:
      box.setIcon(QMessageBox::Question);
      break;
    case 0x30:
      box.setIcon(QMessageBox::Warning);
      break;
    case 0x40:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  // Modal from the moment it shows, before its own loop starts (a box with a window is modal for the
  // whole application too, as its loop would make it).
  box.setWindowModality(Qt::ApplicationModal);
  struct Label {
    int id;
    const char *text;
    QMessageBox::ButtonRole role;
  };
  // Qt's own texts of the platform's dialog buttons, looked up in its context, so that a translator the
  // program installs (or Qt's own) gives the buttons the program's language. Qt has no Try Again or
  // Continue button; they are looked up in the same context.
  static const Label kLabels[] = {
      {IDOK, QT_TRANSLATE_NOOP("QPlatformTheme", "OK"), QMessageBox::AcceptRole},
      {IDCANCEL, QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"), QMessageBox::RejectRole},
      {IDABORT, QT_TRANSLATE_NOOP("QPlatformTheme", "Abort"), QMessageBox::DestructiveRole},
      {IDRETRY, QT_TRANSLATE_NOOP("QPlatformTheme", "Retry"), QMessageBox::AcceptRole},
      {IDIGNORE, QT_TRANSLATE_NOOP("QPlatformTheme", "Ignore"), QMessageBox::AcceptRole},
      {IDYES, QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"), QMessageBox::YesRole},
      {IDNO, QT_TRANSLATE_NOOP("QPlatformTheme", "&No"), QMessageBox::NoRole},
      {IDTRYAGAIN, QT_TRANSLATE_NOOP("QPlatformTheme", "Try Again"), QMessageBox::AcceptRole},
      {IDCONTINUE, QT_TRANSLATE_NOOP("QPlatformTheme", "Continue"), QMessageBox::AcceptRole}};
  std::vector<std::pair<QAbstractButton *, int>> buttons;
  const std::vector<int> ids = MessageBoxButtonsOf(flags);
  const bool hasCancel = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end();
  box.Escapable = hasCancel || ids.size() == 1;
  // A box that cannot be closed does not offer closing to the window manager: its frame shows no close box.
  if (!box.Escapable)
    box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                       ~(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
  for (int id : ids) {
    for (const Label &l : kLabels) {
      if (l.id != id) continue;
      QPushButton *b = box.addButton(QCoreApplication::translate("QPlatformTheme", l.text), l.role);
      buttons.emplace_back(b, id);
      if (id == defaultButton) box.setDefaultButton(b);
      if (id == IDCANCEL || (ids.size() == 1 && id == IDOK)) box.setEscapeButton(b);
    }
  }
  struct TOpenBox {
    TOpenBox() { ++gOpenMessageBoxes; }
    ~TOpenBox() { --gOpenMessageBoxes; }
  } open;
  box.ShowPainted();
  // A scripted answer comes from a timer of the box's own loop, as a person's would come while it runs:
  // timers that were due before it have had their turn inside the box.
  if (!TDialogScript::Buttons().empty()) {
    const int answer = TDialogScript::Buttons().front();
    TDialogScript::Buttons().pop_front();
    QTimer::singleShot(1, Qt::PreciseTimer, &box, [&box, &buttons, answer] {
      for (auto &[button, id] : buttons) {
        if (id == answer) {
          button->click();
          return;
        }
      }
      box.reject();
    });
  } else if (!TDialogScript::Keys().empty()) {
    const int key = TDialogScript::Keys().front();
    TDialogScript::Keys().pop_front();
    QTimer::singleShot(1, Qt::PreciseTimer, &box, [&box, key] {
      QWidget *target = box.focusWidget() ? box.focusWidget() : &box;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &release);
    });
  }
  // A box answered while it came up (by a posted key or a click) has closed already.
  if (box.isVisible()) box.exec();
  QAbstractButton *clicked = box.clickedButton();
  for (auto &[button, id] : buttons) {
    if (button == clicked) return id;
  }
  return hasCancel ? IDCANCEL : defaultButton;
}

std::optional<QString> TQtFolderDialogBackend::Execute(const TFolderDialogRequest &request) {
  TDialogScript::Shown().push_back(request.Title);
  TDialogScript::Shown().push_back(request.StartFolder);
  if (!HasDisplay() && TDialogScript::Folders().empty()) {
    PrintRequest("folder dialog", request.Title, request.StartFolder, QStringLiteral("cancelled"));
    return std::nullopt;
  }
  QFileDialog dialog(DialogParentOf(request.Owner), request.Title, request.StartFolder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (QDir(request.StartFolder).exists()) dialog.setDirectory(request.StartFolder);
  if (!TDialogScript::Folders().empty()) {
    const QString answer = TDialogScript::Folders().front();
    TDialogScript::Folders().pop_front();
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
      if (answer.isEmpty()) {
        dialog.reject();
      } else {
        dialog.setDirectory(answer);
        dialog.selectFile(answer);
        static_cast<QDialog &>(dialog).accept();
      }
    });
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QDir::cleanPath(chosen.front());
}

std::optional<QString> TScriptedFolderDialogBackend::Execute(const TFolderDialogRequest &request) {
  FRequests.push_back(request);
  if (FAnswers.empty()) return std::nullopt;
  const QString answer = FAnswers.front();
  FAnswers.pop_front();
  if (answer.isEmpty()) return std::nullopt;
  return answer;
}

namespace {
TFolderDialogBackend *&CurrentFolderBackend() {
  static TFolderDialogBackend *backend = nullptr;
  return backend;
}
}  // namespace

TFolderDialogBackend *SetFolderDialogBackend(TFolderDialogBackend *backend) {
  TFolderDialogBackend *previous = CurrentFolderBackend();
  CurrentFolderBackend() = backend;
  return previous;
}

TFolderDialogBackend &GetFolderDialogBackend() {
  static TQtFolderDialogBackend qt;
  return CurrentFolderBackend() ? *CurrentFolderBackend() : qt;
}

std::optional<QString> SelectFolderDialog(const QString &title, QObject *owner, const QString &startFolder) {
  return GetFolderDialogBackend().Execute(TFolderDialogRequest{title, startFolder, owner});
}

std::optional<TColor> TQtColorDialogBackend::Execute(const TColorDialogRequest &request) {
  const QString caption =
      request.Title.isEmpty() ? QCoreApplication::translate("QColorDialog", "Select Color") : request.Title;
  TDialogScript::Shown().push_back(caption);
  if (!HasDisplay() && TDialogScript::Colors().empty()) {
    PrintRequest("colour dialog", caption, ColorToQColor(request.Color).name(), QStringLiteral("cancelled"));
    return std::nullopt;
  }
  QColorDialog dialog(ColorToQColor(request.Color), DialogParentOf(request.Owner));
  dialog.setWindowTitle(caption);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  if (!TDialogScript::Colors().empty()) {
    const std::optional<TColor> answer = TDialogScript::Colors().front();
    TDialogScript::Colors().pop_front();
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
      if (!answer) {
        dialog.reject();
        return;
      }
      dialog.setCurrentColor(ColorToQColor(*answer));
      dialog.accept();
    });
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QColorToColor(dialog.selectedColor());
}

std::optional<TColor> TScriptedColorDialogBackend::Execute(const TColorDialogRequest &request) {
  FRequests.push_back(request);
  if (FAnswers.empty()) return std::nullopt;
  const std::optional<TColor> answer = FAnswers.front();
  FAnswers.pop_front();
  return answer;
}

namespace {
TColorDialogBackend *&CurrentColorBackend() {
  static TColorDialogBackend *backend = nullptr;
  return backend;
}
}  // namespace

TColorDialogBackend *SetColorDialogBackend(TColorDialogBackend *backend) {
  TColorDialogBackend *previous = CurrentColorBackend();
  CurrentColorBackend() = backend;
  return previous;
}

TColorDialogBackend &GetColorDialogBackend() {
  static TQtColorDialogBackend qt;
  return CurrentColorBackend() ? *CurrentColorBackend() : qt;
}

bool TColorDialog::Execute() {
  QObject *owner = nullptr;
  for (TComponent *c = Owner(); c && !owner; c = c->Owner()) {
    if (dynamic_cast<TCustomForm *>(c)) owner = c;
  }
  if (!owner && Screen) owner = Screen->ActiveForm();
  const std::optional<TColor> chosen = GetColorDialogBackend().Execute({FTitle, FColor, owner});
  if (!chosen) return false;
  FColor = *chosen;
  return true;
}
