// The module's end of the server's message relay (TFormMessaging, global FormMessaging): registers the
// module while a session runs, keeps the list of registered modules, obeys the control messages of
// registered senders (text commands, shut down, terminate, ping, progress), and as a dialog sends a text
// to chosen modules.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <functional>

#include "frames/QVBitBtnFrame.h"
#include "nx/nxPlugins.h"
#include "vcl/Forms.h"

class TCheckListBox;
class TMemo;
class TSplitter;
class TfmeQVHeaderLabel;
class TfmeQVPanel;

// The busy window's progress part as the form uses it; the program binds these at start. Calling one
// unbound is a programming error (KTTools::CallHook).
struct TProgressWindowHooks {
  std::function<bool()> ShowsProgress;  // exists, is visible and shows its progress panel
  std::function<QString()> Text;
  std::function<void(const QString &)> SetText;
  std::function<void(int)> SetPercent;
};
TProgressWindowHooks &ProgressWindow();

// Ends the process at once with the code (replaceable for tests; the default is the run-time exit).
void SetProcessExitHandler(std::function<void(int exitCode)> handler);
void ExitProcessNow(int exitCode);

// Set by the setup when it has succeeded: a relay "/Exit" then ends the process with 0, else with 1.
extern bool SetupSucceeded;

class TFormMessaging : public TForm {
  Q_OBJECT
 public:
  // Creates the controls and runs FormCreate.
  explicit TFormMessaging(TComponent *owner = nullptr);
  ~TFormMessaging() override;

  // Controls; the buttons stand where skinned buttons will stand.
  TfmeQVPanel *pnlButtons;
  TfmeQVPanel *pnlClient;
  TfmeQVPanel *pnlRecipients;
  TCheckListBox *lbxRecipients;
  TfmeQVBitBtn *UpdateListBtn;
  TfmeQVPanel *pnlText;
  TMemo *TextMemo;
  TfmeQVBitBtn *SendBtn;
  TfmeQVBitBtn *btnClose;
  TfmeQVHeaderLabel *lblText;
  TfmeQVHeaderLabel *lblRecipients;
  TSplitter *splRecipients;

  QString UserText;
  QStringList RecipientDescriptions;
  QStringList RecipientIds;
  TNotifyEvent OnShutDown;
  TNotifyEvent OnTerminate;

  void AttachRelayClient(TnxMessageRelayClient *relayClient, TnxSession *session);
  void DetachRelayClient();
  TnxMessageRelayClient *RelayClient() const { return FRelayClient; }
  // Count of registered clients, -1 while detached.
  int RefreshRecipients();
  void SendRelayMessage(const QString &text, uint8_t kind, const QUuid &target);
  void MessageReceived(TnxMessageRelayClient *sender, const TnxRelayMessage &message);
  void Terminate();
  void ShutDown();
  void AnswerPing(const QUuid &sender);
  void ShowProgress(const QString &text);

  static QString GetDescriptionPart(const QString &description, int index);
  static QString FormatRecipientName(const QString &description);
  // The registration description of this program: user part, "@", workstation, "@", program base name.
  static QString BuildDescription(const QString &userName, const QString &workstation,
                                  const QString &baseName);

  // Dialog part.
  void UpdateRecipientList();
  void DialogControl();
  void SendBtnClick();
  // The recipients' rows: the skin's item height when the form shows, each row drawn by the skin.
  void FormShow();
  void lbxRecipientsDrawItem(int index, const TRect &rect, TOwnerDrawState state);

 private:
  void FormCreate();
  void FormDestroy();
  // Index of a registered sender in RecipientIds after a refresh; -1 when it is not registered.
  int RegisteredSenderIndex(const QUuid &sender);

  QPointer<TnxMessageRelayClient> FRelayClient;
  TnxMessageRelayClient::TMessageReceivedEvent FSavedHandler;
};
