// Relay messages: what the data module does with answers, server records and invalid kinds, and what
// the messaging form obeys from other modules of the relay.
#include <QCoreApplication>

#include "DataModuleFixture.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsText.h"
#include "vcl/CheckLst.h"
#include "vcl/StdCtrls.h"

namespace dmtest {
namespace {

TnxRelayMessage Message(int kind, const QString &text, const QUuid &from = QUuid()) {
  TnxRelayMessage m;
  m.From = from;
  m.Text = text;
  if (kind >= 0) m.Data = QByteArray(1, static_cast<char>(kind));
  return m;
}

using RelayTest = DataModuleTest;

// Another module, "anna" on PC2, registered with the relay on a session of its own.
struct TOtherModule {
  explicit TOtherModule(TZeltDBServer &server) : Plain(server) {
    Client.SetSession(&Plain.Session);
    Client.SetDescription(QStringLiteral("anna@PC2@Viewer"));
    Client.OnMessageReceived = [this](TnxMessageRelayClient *, const TnxRelayMessage &m) { Received << m; };
    Client.Open();
  }
  TPlainSession Plain;
  TnxMessageRelayClient Client;
  QList<TnxRelayMessage> Received;
};

TEST_F(RelayTest, DataModuleKinds) {
  dm->AnswerList = QStringList{QStringLiteral("123"), QStringLiteral("12"), QStringLiteral("7")};
  dm->MessageRelayClientMessageReceived(nullptr, Message(5, QStringLiteral("12@antwort")));
  EXPECT_EQ(dm->AnswerList,
            QStringList({QStringLiteral("12@antwort"), QStringLiteral("12"), QStringLiteral("7")}));

  QList<int> codes;
  dm->OnServerRecord = [&](int code, const QString &, const QString &, const QString &c) {
    codes << code;
    EXPECT_EQ(c, QStringLiteral("d"));
  };
  for (const char *text : {"4\nb\nc\nd", "x\nb\nc\nd", "1\nb\nc", "1\nb\nc\nd\ne"})
    dm->MessageRelayClientMessageReceived(nullptr, Message(6, QString::fromLatin1(text)));
  EXPECT_EQ(codes, QList<int>{4});

  dm->MessageRelayClientMessageReceived(nullptr, Message(-1, QString()));
  dm->MessageRelayClientMessageReceived(nullptr, Message(4, QStringLiteral("-@x")));
  const auto list = reports->Reports();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].Message, QStringLiteral("Bad MsgID: -1"));
  EXPECT_EQ(list[1].Message, QStringLiteral("Bad MsgID: 4"));
}

TEST_F(RelayTest, MessagingFormObeysRegisteredSenders) {
  ASSERT_TRUE(ConnectTcp());
  TOtherModule anna(*server);
  TnxMessageRelayClient &other = anna.Client;
  QList<TnxRelayMessage> &received = anna.Received;
  const QUuid me = dm->MessageRelayClient->ClientId();

  other.SendMessage(me, QStringLiteral("/Ping"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].Text,
            KTTools::ReplacePlaceholders(TranslateText(QStringLiteral("Modul '%1' auf '%2' ist aktiv.")),
                                         QStringLiteral("ClientSetup"), KTTools::GetComputerNameText()));

  // A text in another letter case is no command: it is shown with the sender's name.
  other.SendMessage(me, QStringLiteral("/terminate"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return !box.Requests().empty(); }));
  EXPECT_EQ(box.Requests().back().Text,
            KTTools::ReplacePlaceholders(TranslateText(QStringLiteral("Nachricht von %1")),
                                         QStringLiteral("anna [PC2]")) +
                QStringLiteral(":\r\n\r\n/terminate"));
  EXPECT_TRUE(dm->IsConnected());

  // Control messages of a sender that is not registered are dropped.
  FormMessaging->MessageReceived(dm->MessageRelayClient, Message(2, QString(), QUuid::createUuid()));
  FormMessaging->MessageReceived(dm->MessageRelayClient,
                                 Message(0, QStringLiteral("/Exit"), QUuid::createUuid()));
  EXPECT_TRUE(dm->IsConnected());
  EXPECT_TRUE(exits.empty());

  // "/Exit" from a registered module logs out and ends the process: 1 while the setup has not succeeded.
  other.SendMessage(me, QStringLiteral("/Exit"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return !exits.empty(); }));
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_FALSE(dm->IsConnected());
  other.Close();
}

// The send button counts every marked recipient, also one without an id, and sends to those with one.
TEST_F(RelayTest, SendButtonCountsMarkedRecipients) {
  ASSERT_TRUE(ConnectTcp());
  TOtherModule other(*server);
  FormMessaging->UpdateRecipientList();
  TCheckListBox *list = FormMessaging->lbxRecipients;
  ASSERT_GE(list->Count(), 3);  // the server's module, this module, anna
  EXPECT_FALSE(FormMessaging->SendBtn->Enabled());
  FormMessaging->TextMemo->Lines()->Add(QStringLiteral("Hallo"));
  const int anna = list->Items()->IndexOf(QStringLiteral("PC2 [anna]"));
  ASSERT_GE(anna, 0);
  list->SetChecked(anna, true);
  FormMessaging->DialogControl();  // as a click on the check mark does
  EXPECT_TRUE(FormMessaging->SendBtn->Enabled());
  // A recipient without an id: counted, sent nothing.
  FormMessaging->RecipientDescriptions << QStringLiteral("niemand@PC9@X");
  FormMessaging->RecipientIds << QUuid().toString();
  list->Items()->Add(QStringLiteral("PC9 [niemand]"));
  list->SetChecked(list->Count() - 1, true);
  FormMessaging->SendBtnClick();
  ASSERT_TRUE(WaitFor([&] { return other.Received.size() == 1; }));
  EXPECT_EQ(other.Received[0].Text, QStringLiteral("Hallo"));
  EXPECT_EQ(box.Requests().back().Text,
            TranslateText(QStringLiteral("Nachricht an %1 aktive %C-Module versandt."), QStringLiteral("2")));
}

TEST(MessagingForm, DescriptionsAndProgress) {
  EXPECT_EQ(TFormMessaging::BuildDescription(QStringLiteral("anna"), QStringLiteral("PC1"),
                                             QStringLiteral("ZeltDBServer")),
            QStringLiteral("*Admin* anna@PC1@ZeltDBServer"));
  EXPECT_EQ(TFormMessaging::BuildDescription(QStringLiteral("anna"), QStringLiteral("PC1"),
                                             QStringLiteral("ZeltDBServerX")),
            QStringLiteral("anna@PC1@ZeltDBServerX"));
  EXPECT_EQ(TFormMessaging::FormatRecipientName(QStringLiteral("anna@PC1@Viewer")),
            QStringLiteral("PC1 [anna]"));
  EXPECT_EQ(TFormMessaging::GetDescriptionPart(QStringLiteral("anna"), 2), QString());

  QString text = QStringLiteral("Dateien (alt)");
  int percent = -1;
  TProgressWindowHooks &w = ProgressWindow();
  w.ShowsProgress = [] { return true; };
  w.Text = [&] { return text; };
  w.SetText = [&](const QString &t) { text = t; };
  w.SetPercent = [&](int p) { percent = p; };
  TFormMessaging form;
  struct Case {
    const char *message;
    const char *text;
    int percent;
  };
  const Case cases[] = {{"-5@x", "Dateien (alt)", -1},
                        {"abc@x", "Dateien (alt)", -1},
                        {"40", "Dateien (alt)", 40},
                        {"50@neu", "Dateien (neu)", 50}};
  for (const Case &c : cases) {
    form.ShowProgress(QString::fromLatin1(c.message));
    EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.message;
    EXPECT_EQ(percent, c.percent) << c.message;
  }
  w = TProgressWindowHooks();

  // Without the program's binding the relay's progress command is a programming error, not a silent no.
  TReportCapture capture;
  form.ShowProgress(QStringLiteral("60@neu"));
  ASSERT_EQ(capture.Reports().size(), 1);
  EXPECT_EQ(capture.Reports()[0].Message, QStringLiteral("Hook not bound: ProgressWindow().ShowsProgress"));
}

}  // namespace
}  // namespace dmtest
