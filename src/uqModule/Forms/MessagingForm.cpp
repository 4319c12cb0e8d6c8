#include "Forms/MessagingForm.h"

#include <cstdlib>

#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/MessageTools.h"
#include "frames/QVHeaderLabelFrame.h"
#include "frames/QVImagesModule.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Buttons.h"
#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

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

TFormMessaging::TFormMessaging(TComponent *owner) : TForm(owner) {
  SetName(QStringLiteral("FormMessaging"));
  SetCaption(TranslateText(QStringLiteral("Nachricht versenden")));
  SetClientWidth(640);
  SetClientHeight(390);
  SetPosition(poScreenCenter);
  auto panel = [this](TWinControl *parent, const char *name, TAlign align) {
    auto *p = new TfmeQVPanel(this);
    p->SetName(QString::fromLatin1(name));
    p->SetParent(parent);
    p->SetAlign(align);
    return p;
  };
  // A header strip with its bottom line only.
  auto header = [this](TWinControl *parent, const char *name, const char *caption) {
    auto *h = new TfmeQVHeaderLabel(this);
    h->SetName(QString::fromLatin1(name));
    h->SetCaption(TranslateText(QString::fromLatin1(caption)));
    h->Borders()->SetBorders(false, false, false, true);
    h->SetParent(parent);
    h->SetAlign(alTop);
    return h;
  };
  auto button = [this](TWinControl *parent, const char *name, const char *caption, TAlign align,
                       int imageIndex) {
    auto *b = new TfmeQVBitBtn(this);
    b->SetName(QString::fromLatin1(name));
    b->SetCaption(TranslateText(QString::fromLatin1(caption)));
    b->SetBounds(0, 0, 126, 32);
    b->SetParent(parent);
    b->SetAlign(align);
    b->SetColor(8404992);
    b->Indents()->Left()->SetSize(12);
    b->Indents()->Left()->SetVisible(true);
    b->Indents()->Right()->SetSize(12);
    b->Indents()->Right()->SetVisible(true);
    b->SetImageIndex(imageIndex);
    SetButtonImages(b);
    return b;
  };
  pnlButtons = panel(this, "pnlButtons", alBottom);
  pnlButtons->SetHeight(38);
  pnlButtons->SetShowBorders(false);
  pnlButtons->Spacers()->All()->SetVisible(true);
  pnlButtons->SetAutoHeight(true);
  UpdateListBtn = button(pnlButtons, "UpdateListBtn", "Aktualisieren", alLeft, 160);
  btnClose = button(pnlButtons, "btnClose", "Schlie(sz)en", alRight, 61);
  btnClose->SetCancel(true);
  btnClose->SetModalResult(mrCancel);
  SendBtn = button(pnlButtons, "SendBtn", "Senden", alRight, 159);
  // The right-aligned stack keeps the order of the present positions: Close at the right edge.
  SendBtn->SetLeft(btnClose->Left() - SendBtn->Width());
  pnlClient = panel(this, "pnlClient", alClient);
  pnlClient->SetShowBorders(false);
  pnlClient->Spacers()->All()->SetVisible(true);
  pnlRecipients = panel(pnlClient, "pnlRecipients", alLeft);
  pnlRecipients->SetWidth(230);
  lblRecipients = header(pnlRecipients, "lblRecipients", "Empf(ae)nger");
  lbxRecipients = new TCheckListBox(this);
  lbxRecipients->SetName(QStringLiteral("lbxRecipients"));
  lbxRecipients->SetParent(pnlRecipients);
  lbxRecipients->SetAlign(alClient);
  lbxRecipients->SetColor(clWhite);
  lbxRecipients->SetStyle(lbOwnerDrawFixed);
  lbxRecipients->SetItemHeight(13);
  splRecipients = new TSplitter(this);
  splRecipients->SetName(QStringLiteral("splRecipients"));
  splRecipients->SetParent(pnlClient);
  splRecipients->SetAlign(alLeft);
  splRecipients->SetWidth(6);
  splRecipients->SetMinSize(100);
  pnlText = panel(pnlClient, "pnlText", alClient);
  lblText = header(pnlText, "lblText", "Text");
  TextMemo = new TMemo(this);
  TextMemo->SetName(QStringLiteral("TextMemo"));
  TextMemo->SetParent(pnlText);
  TextMemo->SetAlign(alClient);

  UpdateListBtn->OnClick = [this](TObject *) { UpdateRecipientList(); };
  SendBtn->OnClick = [this](TObject *) { SendBtnClick(); };
  lbxRecipients->OnClickCheck = [this](TObject *) { DialogControl(); };
  TextMemo->OnChange = [this](TObject *) { DialogControl(); };
  OnCreate = [this](TObject *) { FormCreate(); };
  OnDestroy = [this](TObject *) { FormDestroy(); };
  lbxRecipients->OnDrawItem = [this](TWinControl *, int index, TRect rect, TOwnerDrawState state) {
    lbxRecipientsDrawItem(index, rect, state);
  };
  OnShow = [this](TObject *) { FormShow(); };
  AfterConstruction();
}

TFormMessaging::~TFormMessaging() {
  try {
    BeforeDestruction();
  } catch (...) {
  }
  DetachRelayClient();
}

void TFormMessaging::FormCreate() {
  RecipientDescriptions.clear();
  RecipientIds.clear();
  UserText.clear();
  FSavedHandler = nullptr;
  OnShutDown = nullptr;
  OnTerminate = nullptr;
  DialogControl();
}

void TFormMessaging::FormShow() {
  if (SkinHandler) SkinHandler->ApplyListItemHeight(lbxRecipients);
  DialogControl();
}

void TFormMessaging::lbxRecipientsDrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (SkinHandler) SkinHandler->DrawListItem(lbxRecipients, index, rect, state, false);
}

void TFormMessaging::FormDestroy() {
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
  // Messages arrive from the event loop: what a handler raises goes to the application's handling.
  relayClient->OnMessageReceived = [this](TnxMessageRelayClient *sender, const TnxRelayMessage &message) {
    SafeCall([&] { MessageReceived(sender, message); });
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
  return static_cast<int>(RecipientDescriptions.size());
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
  return static_cast<int>(RecipientIds.indexOf(sender.toString(QUuid::WithBraces).toUpper()));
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
  if (Application) Application->Terminate();
}

void TFormMessaging::ShutDown() {
  if (OnShutDown) {
    OnShutDown(this);
    return;
  }
  if (Application && Application->MainForm()) Application->MainForm()->Close();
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
  const TProgressWindowHooks &window = ProgressWindow();
  using KTTools::CallHook;
  if (percent < 0 || !CallHook(window.ShowsProgress, QStringLiteral("ProgressWindow().ShowsProgress")))
    return;
  if (parts.size() > 1) {
    const QString shown = CallHook(window.Text, QStringLiteral("ProgressWindow().Text"));
    const qsizetype bracket = shown.indexOf(QLatin1Char('('));
    if (bracket >= 0)
      CallHook(window.SetText, QStringLiteral("ProgressWindow().SetText"),
               shown.left(bracket + 1) + KTTools::DecodeMessageText(parts[1]) + QStringLiteral(")"));
  }
  CallHook(window.SetPercent, QStringLiteral("ProgressWindow().SetPercent"), percent);
}

void TFormMessaging::UpdateRecipientList() {
  RefreshRecipients();
  QStringList names;
  for (const QString &description : RecipientDescriptions) {
    const QString name = FormatRecipientName(description);
    if (!names.contains(name)) names << name;
  }
  names.sort();
  lbxRecipients->Items()->Clear();
  lbxRecipients->Items()->AddStrings(names);
  for (int i = 0; i < lbxRecipients->Count(); ++i) lbxRecipients->SetChecked(i, false);
  DialogControl();
}

void TFormMessaging::DialogControl() {
  bool anyChecked = false;
  for (int i = 0; i < lbxRecipients->Count(); ++i) anyChecked = anyChecked || lbxRecipients->Checked(i);
  SendBtn->SetEnabled(anyChecked && TextMemo->Lines()->Count() > 0);
}

void TFormMessaging::SendBtnClick() {
  int count = 0;
  for (int i = 0; i < RecipientDescriptions.size(); ++i) {
    const int item = lbxRecipients->Items()->IndexOf(FormatRecipientName(RecipientDescriptions[i]));
    if (item < 0 || !lbxRecipients->Checked(item)) continue;
    const QUuid id = QUuid::fromString(RecipientIds.value(i));
    // The memo's text as it stands, its lines joined without a line break after the last.
    if (!id.isNull()) SendRelayMessage(TextMemo->Lines()->ToStringList().join(QStringLiteral("\r\n")), 0, id);
    ++count;
  }
  MessageTools::ShowMessageBox(64, TranslateText(QStringLiteral("Nachricht an %1 aktive %C-Module versandt."),
                                                 QString::number(count)));
}
