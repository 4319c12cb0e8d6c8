// The transport selector: a short-lived probe connection that asks the server which secured transports it
// offers (0xFFFD) and the public key of one (0xFFFC), scrambled in the selector envelope under the
// selector's own key. Its server half answers those questions from the server's command handler.
#pragma once

#include <mutex>

#include "connection/uqSecuredTransport.h"

class TuqSecuredCommandHandler;

class TuqTransportSelector : public TuqUnsecuredTransport {
  Q_OBJECT
 public:
  static constexpr char SelectorKey[] = "PrimaryChannelChooser@83";
  // The probe's user name and password, one character each; the server's selector takes any login.
  static constexpr char16_t Placeholder = u'?';

  explicit TuqTransportSelector(TComponent *owner = nullptr);
  ~TuqTransportSelector() override;

  int RequestTimeout() const { return FRequestTimeout; }
  void SetRequestTimeout(int value) { FRequestTimeout = value; }
  uint32_t Session() const { return FSession; }
  // Server side: where the answers come from. It must outlive the server's connections.
  TuqSecuredCommandHandler *SelectorCommandHandler() const { return FHandler; }
  void SetSelectorCommandHandler(TuqSecuredCommandHandler *handler) { FHandler = handler; }
  const CBlockObfuscator &Obfuscator() const { return *FObfuscator; }

  int32_t Negotiate(QString &serverText, int timeout);
  int32_t Query(const QString &requestText, QString &replyText, int timeout);
  void CloseProbe();

  // The reply callback: writes into the reply target only while a request runs.
  void HandleReply(uint32_t messageId, int32_t error, const QByteArray &data);
  // What a reply puts into a target: the unwrapped text, or for 0xFFFC the raw bytes as UTF-16 text;
  // anything else leaves the target as it is.
  static void ApplyReply(const CBlockObfuscator &obfuscator, uint32_t messageId, int32_t error,
                         const QByteArray &data, QString &target);

  std::shared_ptr<TnxBaseSecuredConnectionProxy> CreateProxy() override;

 private:
  int FRequestTimeout = 10000;
  QString *FReplyTarget = nullptr;
  std::mutex FPadlock;
  uint32_t FSession = 0;
  TuqSecuredCommandHandler *FHandler = nullptr;
  std::shared_ptr<CBlockObfuscator> FObfuscator;
};

class TuqTransportSelectorConnectionProxy : public TuqUnsecuredConnectionProxy {
 public:
  TuqTransportSelectorConnectionProxy(TnxSecuredTransportMode mode, TuqTransportSelector *selector,
                                      std::shared_ptr<const CBlockObfuscator> obfuscator,
                                      TuqSecuredCommandHandler *handler);
  void Initialise(const TExchange &exchange) override;
  bool ProcessMessage(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &direct) override;

 private:
  nx::TFrame Answer(const nx::TFrame &question, int32_t error, const QByteArray &body) const;

  TuqTransportSelector *FSelector;  // client side, used only inside Initialise
  std::shared_ptr<const CBlockObfuscator> FObfuscator;
  TuqSecuredCommandHandler *FHandler;
};
