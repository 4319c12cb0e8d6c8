#include "DataModule/BaseModule.h"

#include <QRegularExpression>

#include "DataModule/BaseModuleShared.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsProgram.h"
#include "Tools/GenericTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "rtl/Classes.h"

using namespace BaseModuleShared;

// ---------------------------------------------------------------------------------------------------------
// Relay

void TnxBaseDM::GetServerMessageClientId(QUuid &id) {
  id = QUuid();
  if (!FormMessaging || FormMessaging->RefreshRecipients() < 0) return;
  for (int i = 0; i < FormMessaging->RecipientDescriptions.size(); ++i) {
    if (FormMessaging->RecipientDescriptions[i].toUpper().contains(QStringLiteral("*ADMIN* "))) {
      id = QUuid::fromString(FormMessaging->RecipientIds.value(i));
      return;
    }
  }
  ReportUnexpectedError(QStringLiteral("ServerMessageClientId not found in List:\n\n") +
                            FormMessaging->RecipientDescriptions.join(QLatin1Char('\n')) +
                            QStringLiteral("\n"),
                        QStringLiteral("TnxBaseDM::GetServerMessageClientId"));
}

bool TnxBaseDM::SendServerMessage(const QString &text, int code) {
  if (!IsConnected() || ServerMessageClientId.isNull() || !FormMessaging) return false;
  const QString message =
      (code < 0 ? QStringLiteral("-") : QString::number(code)) + QStringLiteral("@") + text;
  FormMessaging->SendRelayMessage(message, 4, ServerMessageClientId);
  return true;
}

void TnxBaseDM::MessageRelayClientMessageReceived(TnxMessageRelayClient *, const TnxRelayMessage &message) {
  const int kind = message.Data.isEmpty() ? -1 : static_cast<uint8_t>(message.Data.at(0));
  if (kind == 5) {
    const qsizetype at = message.Text.indexOf(QLatin1Char('@'));
    const QString code = at < 0 ? message.Text : message.Text.left(at);
    for (QString &entry : AnswerList) {
      if (entry.startsWith(code)) {
        entry = message.Text;
        break;
      }
    }
    return;
  }
  if (kind == 6) {
    if (!OnServerRecord) return;
    const QStringList lines = message.Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QStringList record = lines;
    if (!record.isEmpty() && record.last().isEmpty() && message.Text.endsWith(QLatin1Char('\n')))
      record.removeLast();
    if (record.size() != 4) return;
    bool ok = false;
    int code = record[0].trimmed().toInt(&ok);
    if (!ok) code = -1;
    if (code >= 0) OnServerRecord(code, record[1], record[2], record[3]);
    return;
  }
  ReportUnexpectedError(QStringLiteral("Bad MsgID: ") + QString::number(kind),
                        QStringLiteral("TnxBaseDM::MessageRelayClientMessageReceived"));
}
