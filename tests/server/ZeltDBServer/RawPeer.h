// A peer of the server on a plain non-blocking socket, for the tests of what a hostile or unlucky peer
// can make the server hold: it writes without waiting for the server and can tell when the server stops
// taking its bytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "nxprotocol/nxMessages.h"

class TRawPeer {
 public:
  TRawPeer() = default;
  ~TRawPeer();
  TRawPeer(const TRawPeer &) = delete;
  TRawPeer &operator=(const TRawPeer &) = delete;

  // Connects to 127.0.0.1:`port` from the loopback address `from` (127.0.0.2, ...); false when it cannot.
  bool Connect(quint16 port, const QString &from);
  // Writes what the socket takes now; the bytes it took.
  qsizetype WriteSome(const QByteArray &bytes);
  // Writes `unit` again and again until the server has taken `limit` bytes or takes nothing for
  // `stallMs`; the bytes taken. A peer the server closed stops there too (Closed() tells).
  qint64 PushUntilStalled(const QByteArray &unit, qint64 limit, int stallMs);
  // True once the server closed the connection (waits up to `timeoutMs`, reading and dropping).
  bool WaitClosed(int timeoutMs);
  // True once the server has sent something to read (waits up to `timeoutMs`, reads nothing).
  bool WaitReadable(int timeoutMs);
  bool Closed() const { return FClosed; }
  void Close();
  // Ends the connection with a reset (what a peer that crashed or was cut off leaves), unread bytes and all.
  void Reset();

  static QByteArray Frame(uint32_t messageId, nx::TMessageKind kind, uint32_t requestNo,
                          const QByteArray &body = QByteArray(), uint32_t sessionId = 0);
  static QByteArray Login(const QString &user, const QString &password, uint32_t requestNo = 1);

 private:
  int FFd = -1;
  bool FClosed = false;
};

// The largest resident size the process `pid` has had (VmHWM), in bytes; -1 when it cannot be read.
qint64 PeakResidentBytes(qint64 pid);
