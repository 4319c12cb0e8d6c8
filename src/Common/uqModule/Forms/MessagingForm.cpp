#include "MessagingForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <cstdlib>

#include "KTToolsProgram.h"
#include "KTToolsSystem.h"
#include "KTToolsText.h"
#include "MessageTools.h"
#include "uqDictionary.h"

bool SetupSucceeded = false;

namespace {
std::function<void(int)> &ProcessExitHandler() {
  static std::function<void(int)> handler;
  return handler;
}
}  // namespace

void SetProcessExitHandler(std::function<void(int)> handler) {
  ProcessExitHandler() = std::move(handler);
}

void ExitProcessNow(int exitCode) {
  if (ProcessExitHandler()) {
    ProcessExitHandler()(exitCode);
    return;
  }
  std::exit(exitCode);
}

TProgressWindowHooks &ProgressWindow() {
  static TProgressWindowHooks hooks;
  return hooks;
}

namespace {

QStringList SplitAt(const QString &text) {
  return text.split(QLatin1Char('@'));
}

}  // namespace

TFormMessaging::TFormMessaging(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormMessaging"));
  setWindowTitle(TranslateText(QStringLiteral("Nachricht versenden")));
  resize(640, 390);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto *outer = new QVBoxLayout(this);
  pnlClient = new QWidget(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  auto *clientLayout = new QHBoxLayout(pnlClient);
  splRecipients = new QSplitter(Qt::Horizontal, pnlClient);
  splRecipients->setObjectName(QStringLiteral("splRecipients"));
  splRecipients->setHandleWidth(6);
  pnlRecipients = new QWidget(splRecipients);
  pnlRecipients->setObjectName(QStringLiteral("pnlRecipients"));
  pnlRecipients->setMinimumWidth(100);
  auto *recLayout = new QVBoxLayout(pnlRecipients);
  lblRecipients = new QLabel(TranslateText(QStringLiteral("Empf(ae)nger")), pnlRecipients);
  lbxRecipients = new QListWidget(pnlRecipients);
  lbxRecipients->setObjectName(QStringLiteral("lbxRecipients"));
  recLayout->addWidget(lblRecipients);
  recLayout->addWidget(lbxRecipients);
  pnlText = new QWidget(splRecipients);
  pnlText->setObjectName(QStringLiteral("pnlText"));
  auto *textLayout = new QVBoxLayout(pnlText);
  lblText = new QLabel(TranslateText(QStringLiteral("Text")), pnlText);
  TextMemo = new QPlainTextEdit(pnlText);
  TextMemo->setObjectName(QStringLiteral("TextMemo"));
  textLayout->addWidget(lblText);
  textLayout->addWidget(TextMemo);
  splRecipients->addWidget(pnlRecipients);
  splRecipients->addWidget(pnlText);
  splRecipients->setSizes({230, 410});
  clientLayout->addWidget(splRecipients);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  auto *buttons = new QHBoxLayout(pnlButtons);
  UpdateListBtn = new QPushButton(TranslateText(QStringLiteral("Aktualisieren")), pnlButtons);
  SendBtn = new QPushButton(TranslateText(QStringLiteral("Senden")), pnlButtons);
  btnClose = new QPushButton(TranslateText(QStringLiteral("Schlie(sz)en")), pnlButtons);
  for (QPushButton *b : {UpdateListBtn, SendBtn, btnClose}) b->setMinimumSize(126, 32);
  buttons->addWidget(UpdateListBtn);
  buttons->addStretch();
  buttons->addWidget(SendBtn);
  buttons->addWidget(btnClose);
  outer->addWidget(pnlClient);
  outer->addWidget(pnlButtons);

  connect(UpdateListBtn, &QPushButton::clicked, this, [this] { UpdateRecipientList(); });
  connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(lbxRecipients, &QListWidget::itemChanged, this, [this] { DialogControl(); });
  connect(TextMemo, &QPlainTextEdit::textChanged, this, [this] { DialogControl(); });
  DialogControl();
}

TFormMessaging::~TFormMessaging() {
  DetachRelayClient();
}

QString TFormMessaging::GetDescriptionPart(const QString &description, int index) {
  const QStringList parts = SplitAt(description);
  return index >= 0 && index < parts.size() ? parts[index] : QString();
}

QString TFormMessaging::FormatRecipientName(const QString &description) {
  return GetDescriptionPart(description, 1) + QStringLiteral(" [") + GetDescriptionPart(description, 0) +
         QStringLiteral("]");
}

QString TFormMessaging::BuildDescription(const QString &userName, const QString &workstation,
                                         const QString &baseName) {
  QString user = userName.isEmpty() ? TranslateText(QStringLiteral("Unbekannt")) : userName;
  if (baseName.toUpper().mid(4) == QStringLiteral("DBSERVER")) user = QStringLiteral("*Admin* ") + user;
  return user + QStringLiteral("@") + workstation + QStringLiteral("@") + baseName;
}

void TFormMessaging::AttachRelayClient(TnxMessageRelayClient *relayClient, TnxSession *session) {
  if (!relayClient) return;
  FRelayClient = relayClient;
  const QString description = BuildDescription(KTTools::GetLoggedOnUserName(), KTTools::GetWorkstationName(),
                                               KTTools::GetExeBaseName());
  UserText = FormatRecipientName(description);
  relayClient->SetSession(session);
  relayClient->SetDescription(description);
  relayClient->Open();
  FSavedHandler = relayClient->OnMessageReceived;
  relayClient->OnMessageReceived = [this](TnxMessageRelayClient *sender, const TnxRelayMessage &message) {
    MessageReceived(sender, message);
  };
}

void TFormMessaging::DetachRelayClient() {
  if (!FRelayClient) return;
  try {
    FRelayClient->Close();
  } catch (...) {
    // The server may be gone already; the registration ends with the connection anyway.
  }
  FRelayClient->OnMessageReceived = FSavedHandler;
  FSavedHandler = nullptr;
  FRelayClient = nullptr;
  UserText.clear();
}

int TFormMessaging::RefreshRecipients() {
  RecipientDescriptions.clear();
  RecipientIds.clear();
  if (!FRelayClient) return -1;
  for (const TnxRelayClientInfo &info : FRelayClient->GetRegisteredClients()) {
    RecipientDescriptions << info.Description;
    RecipientIds << info.ClientId.toString(QUuid::WithBraces).toUpper();
  }
  return RecipientDescriptions.size();
}

void TFormMessaging::SendRelayMessage(const QString &text, uint8_t kind, const QUuid &target) {
  if (!FRelayClient) return;
  const QByteArray data(1, static_cast<char>(kind));
  if (target.isNull())
    FRelayClient->BroadcastMessage(text, data);
  else
    FRelayClient->SendMessage(target, text, data);
}

int TFormMessaging::RegisteredSenderIndex(const QUuid &sender) {
  if (RefreshRecipients() < 0 || sender.isNull()) return -1;
  return RecipientIds.indexOf(sender.toString(QUuid::WithBraces).toUpper());
}

void TFormMessaging::MessageReceived(TnxMessageRelayClient *sender, const TnxRelayMessage &message) {
  const int kind = message.Data.isEmpty() ? -1 : static_cast<uint8_t>(message.Data.at(0));
  switch (kind) {
    case 0: {
      const int index = RegisteredSenderIndex(message.From);
      if (index < 0) return;
      const QString description = RecipientDescriptions[index];
      const QString senderName = GetDescriptionPart(description, 0) + QStringLiteral(" [") +
                                 GetDescriptionPart(description, 1) + QStringLiteral("]");
      if (message.Text == QStringLiteral("/Terminate")) {
        Terminate();
      } else if (message.Text == QStringLiteral("/Ping")) {
        AnswerPing(message.From);
      } else if (message.Text == QStringLiteral("/ShutDown")) {
        ShutDown();
      } else if (message.Text == QStringLiteral("/Exit")) {
        if (OnTerminate) OnTerminate(this);
        ExitProcessNow(SetupSucceeded ? 0 : 1);
      } else {
        MessageTools::ShowMessageBox(
            64, KTTools::ReplacePlaceholders(TranslateText(QStringLiteral("Nachricht von %1")), senderName) +
                    QStringLiteral(":\r\n\r\n") + message.Text);
      }
      return;
    }
    case 1:
    case 2:
    case 3:
    case 7:
      // Control messages are obeyed only from a module that is registered with the relay.
      if (RegisteredSenderIndex(message.From) < 0) return;
      if (kind == 1) ShutDown();
      if (kind == 2) Terminate();
      if (kind == 3) AnswerPing(message.From);
      if (kind == 7) ShowProgress(message.Text);
      return;
    default:
      if (FSavedHandler) {
        FSavedHandler(sender, message);
        return;
      }
      ReportUnexpectedError(QStringLiteral("Bad MsgID: ") + QString::number(kind),
                            QStringLiteral("TFormMessaging::MessageReceived"));
  }
}

void TFormMessaging::Terminate() {
  if (OnTerminate)
    OnTerminate(this);
  else
    DetachRelayClient();
  QCoreApplication::quit();
}

void TFormMessaging::ShutDown() {
  if (OnShutDown) {
    OnShutDown(this);
    return;
  }
  // No main form of its own here: closing the main form ends the application.
  QCoreApplication::quit();
}

void TFormMessaging::AnswerPing(const QUuid &sender) {
  const QString text =
      KTTools::ReplacePlaceholders(TranslateText(QStringLiteral("Modul '%1' auf '%2' ist aktiv.")),
                                   KTTools::GetExeBaseName(), KTTools::GetComputerNameText());
  SendRelayMessage(text, 0, sender);
}

void TFormMessaging::ShowProgress(const QString &text) {
  const QStringList parts = SplitAt(text);
  bool ok = false;
  int percent = parts.value(0).trimmed().toInt(&ok);
  if (!ok) percent = -8888;
  TProgressWindowHooks &window = ProgressWindow();
  if (percent < 0 || !window.ShowsProgress || !window.ShowsProgress()) return;
  if (parts.size() > 1 && window.Text && window.SetText) {
    const QString shown = window.Text();
    const int bracket = shown.indexOf(QLatin1Char('('));
    if (bracket >= 0)
      window.SetText(shown.left(bracket + 1) + KTTools::DecodeMessageText(parts[1]) + QStringLiteral(")"));
  }
  if (window.SetPercent) window.SetPercent(percent);
}

void TFormMessaging::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  DialogControl();
}

void TFormMessaging::UpdateRecipientList() {
  RefreshRecipients();
  QStringList names;
  for (const QString &description : RecipientDescriptions) {
    const QString name = FormatRecipientName(description);
    if (!names.contains(name)) names << name;
  }
  names.sort();
  lbxRecipients->clear();
  for (const QString &name : names) {
    auto *item = new QListWidgetItem(name, lbxRecipients);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  DialogControl();
}

void TFormMessaging::DialogControl() {
  bool anyChecked = false;
  for (int i = 0; i < lbxRecipients->count(); ++i)
    anyChecked = anyChecked || lbxRecipients->item(i)->checkState() == Qt::Checked;
  SendBtn->setEnabled(anyChecked && !TextMemo->toPlainText().isEmpty());
}

void TFormMessaging::SendBtnClick() {
  int count = 0;
  for (int i = 0; i < RecipientDescriptions.size(); ++i) {
    const QString name = FormatRecipientName(RecipientDescriptions[i]);
    const QList<QListWidgetItem *> items = lbxRecipients->findItems(name, Qt::MatchExactly);
    if (items.isEmpty() || items.first()->checkState() != Qt::Checked) continue;
    const QUuid id = QUuid::fromString(RecipientIds.value(i));
    if (!id.isNull()) SendRelayMessage(TextMemo->toPlainText(), 0, id);
    ++count;
  }
  MessageTools::ShowMessageBox(64, TranslateText(QStringLiteral("Nachricht an %1 aktive %C-Module versandt."),
                                                 QString::number(count)));
}
