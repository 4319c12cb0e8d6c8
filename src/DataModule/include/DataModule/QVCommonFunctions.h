// The product's common application functions: the provider that adds the database passwords to a session,
// the registration of the product's document file types, and the per-computer picture path setting.
#pragma once

#include <QObject>
#include <QString>

namespace QVCF {

// Adds the product's database passwords to a session whenever it has started.
class TSessionEventHandler : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The sender must be a TnxSession (else Exception "Sender is not a TnxSession*").
  void AddDatabasePasswords(QObject *sender);
};

// The process-wide provider.
TSessionEventHandler &SessionEventHandler();

// The two database passwords: secret settings "DatabasePassword1"/"DatabasePassword2" holding scrambler
// codes, with the product's codes as defaults; each is decoded when it is added.
QStringList GetDatabasePasswords();

}  // namespace QVCF

// Registers the document file types of the product's programs that stand in the folder (empty: the
// program's own folder); true when every program was found and registered.
bool RegisterFileTypes(const QString &folder);

// Section "Application", key "DirectPicturePath" of OtherSettingsIni, stored without trailing backslash;
// nothing is written while no settings are loaded.
void SetDirectPicturePath(const QString &path);
// True when a folder is set and exists; a missing folder is warned about once per path unless quiet.
bool GetDirectPicturePath(QString &path, bool addBackslash, bool quiet);
