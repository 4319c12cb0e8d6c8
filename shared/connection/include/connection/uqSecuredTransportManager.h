// The secured transport list and factory: the client's preference list ("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;"),
// the manager that parses it, asks the server through the transport selector which names it offers (and
// the AES kinds' public keys) and hands out the transports to try in order; the factory that makes a
// transport from its name, and the wiring of a new transport to the base transport and the handlers.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "nxsecured/nxSecuredTransport.h"

class TuqTransportSelector;

// The client's preference list.
inline const QString kSecuredTransportPreference = QStringLiteral("+AES256;+AES;+UQ2;+UQ1;+BF;+UU;");

// Scans the next "+name;" item from pos: true with start at the plus sign, length over plus sign, name and
// semicolon, and pos behind the semicolon. A null text or the end of the text gives false.
bool NextListItem(const char16_t *text, int &pos, int &start, int &length);

struct TuqSecuredTransportDescriptor {
  QString Name;
  int32_t Index = -1;
  int32_t ServerRank = -1;
  bool Enabled = true;
  QString PrivateKey;
  QString RemotePublicKey;
  QString ServerPublicKey;
  bool FetchServerKey = true;
  bool ServerKeyChanged = false;
  bool ServerKeyFailed = false;
};

class TuqSecuredTransportManager {
 public:
  using TAddDescriptorEvent = void (*)(void *object, TuqSecuredTransportDescriptor &descriptor,
                                       int32_t extra);

  void SetOnAddDescriptor(TAddDescriptorEvent code, void *object, int32_t extra);
  void Parse(const QString &listText);
  bool ProbeServer(TnxBaseTransport *baseTransport, int timeout, bool useServerOrder,
                   TnxBaseCommandHandler *commandHandler, TnxSecuredCommandHandler *secureCommandHandler);
  void ApplyServerList(const QString &serverText, bool useServerOrder);
  int32_t FetchServerKeys(TuqTransportSelector *selector, int timeout);
  TuqSecuredTransportDescriptor *Next();

  const std::vector<TuqSecuredTransportDescriptor> &Descriptors() const { return FDescriptors; }
  std::vector<TuqSecuredTransportDescriptor> &Descriptors() { return FDescriptors; }
  const std::vector<int> &Order() const { return FOrder; }

 private:
  std::vector<TuqSecuredTransportDescriptor> FDescriptors;
  std::vector<int> FOrder;
  size_t FPosition = 0;
  TAddDescriptorEvent FOnAdd = nullptr;
  void *FOnAddObject = nullptr;
  int32_t FOnAddExtra = 0;
};

// Frees the transport held in `transport`, then creates the one named (case matters); an unknown name
// leaves it null. The new transport has no owner, is named "SecuredTransport<name>_instance" and enabled.
void CreateSecuredTransport(std::unique_ptr<TnxBaseSecuredTransport> &transport, const QString &name);
// The name of a transport object ("none", "UU", "UQ2", ..., "unknown").
void GetSecuredTransportName(QString &name, const TnxBaseTransport *transport, bool *isSecured = nullptr);
// Sets up the transport for the descriptor over the base transport; false for "UU" (the caller opens the
// session on the base transport). Raises "incompatible base transport" for a secured name over a base
// transport without login override, "failed to initialize secure transport" for an unknown name.
bool InitSecureTransport(std::unique_ptr<TnxBaseSecuredTransport> &transport,
                         const TuqSecuredTransportDescriptor *descriptor, TnxBaseTransport *baseTransport,
                         TnxSecuredCommandHandler *secureCommandHandler,
                         TnxBaseCommandHandler *commandHandler, int timeout);
bool ApplyDescriptorKeys(TnxBaseSecuredTransport *transport, const TuqSecuredTransportDescriptor *descriptor);
bool IsAesTransportName(const TuqSecuredTransportDescriptor &descriptor);
// Has the client's key pair of the first Diffie-Hellman method of a preference list drawn ahead
// (StartKeyPairAhead), for a connect about to search and ask the servers before it agrees on a key; false
// when the list names no such method.
bool StartKeyPairAheadFor(const QString &listText);

// The server's command handler: the secured methods it serves, each a descriptor and the transport (in
// server mode) that serves it. The server hands a connection that logs in as "SecuredUserUQ" to the
// method named by the password.
class TuqSecuredCommandHandler : public TnxSecuredCommandHandler {
  Q_OBJECT
 public:
  using TnxSecuredCommandHandler::TnxSecuredCommandHandler;
  ~TuqSecuredCommandHandler() override;

  // Creates the method's transport in server mode; false for a name the factory does not know.
  bool AddMethod(const QString &name);
  TnxBaseSecuredTransport *Method(const QString &name) const;
  QStringList MethodNames() const;
  // "+name;" for every method but "Selector", in the order they were added.
  QString TransportList() const;
  // The public key of a Diffie-Hellman method in server mode, else its remote public key; empty for an
  // unknown name.
  QString PublicKey(const QString &name) const;

 private:
  struct TMethod {
    TuqSecuredTransportDescriptor Descriptor;
    std::unique_ptr<TnxBaseSecuredTransport> Transport;
  };
  std::vector<TMethod> FMethods;
};
