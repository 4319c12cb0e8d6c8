// Finite-field Diffie-Hellman key agreement on the fixed groups of RFC 3526 and RFC 7919 (OpenSSL 3):
// a key pair per agreement, the public value as big-endian bytes padded to the group's size, and the
// shared secret padded the same way. The private exponent is as short as the group's standard allows
// (twice the group's strength), and a peer's value is checked as the standard asks: 1 < y < p - 1.
#pragma once

#include <QByteArray>
#include <memory>

struct evp_pkey_st;

class TnxDHKeyAgreement {
 public:
  // group: an OpenSSL group name ("modp_2048", "ffdhe2048", "ffdhe8192", ...).
  explicit TnxDHKeyAgreement(const char *group);
  virtual ~TnxDHKeyAgreement();
  TnxDHKeyAgreement(const TnxDHKeyAgreement &) = delete;
  TnxDHKeyAgreement &operator=(const TnxDHKeyAgreement &) = delete;

  // Bytes of a public value and of the shared secret.
  int ValueSize() const { return FValueSize; }
  bool Side() const { return FSide; }
  void SetSide(bool value) { FSide = value; }

  // Takes the key pair drawn ahead for the group (StartKeyPairAhead; waiting for its draw when it is not
  // done yet) and answers true, or draws a fresh key pair and answers false; raises EnxComponentException
  // 9986 when the library fails.
  bool GenerateKeyPair();
  bool HasKeyPair() const { return FKey != nullptr; }
  // Bits of the own private exponent (0 without a key pair).
  int PrivateExponentBits() const;
  // The own public value (empty without a key pair).
  QByteArray PublicValue() const;
  // Writes the public value as u32 length (little-endian) and its bytes.
  void WritePublicKey(QByteArray &stream) const;
  // Reads a value written so; false for a wrong length or a value outside the group (1 < y < p - 1).
  bool ReadRemotePublicKey(const QByteArray &stream);
  bool SetRemotePublicValue(const QByteArray &value);
  // The shared secret; raises 9986 without a key pair or a remote value.
  QByteArray CalculateSharedKey() const;
  // The shared secret with a remote value given here (the agreement itself is not changed, so one key pair
  // can serve several connections at once); empty for a value outside the group.
  QByteArray SharedKeyWith(const QByteArray &value) const;

 private:
  const char *FGroup;
  QByteArray FPrime;  // the group's prime, big-endian, ValueSize bytes
  int FValueSize = 0;
  bool FSide = false;
  evp_pkey_st *FKey = nullptr;
  evp_pkey_st *FRemote = nullptr;
};

// Starts drawing a key pair on the group on a thread of its own, for the next agreement on that group in this
// process to take instead of drawing one (a client's draw on the 8192-bit group takes as long as a connect to
// a server near by, so it is made while the servers are searched and asked). One key pair waits per group at
// a time, and each is taken once: a start while one waits does nothing. A draw that fails leaves the
// agreement to draw its own, which reports the failure.
void StartKeyPairAhead(const char *group);

// Whether a peer's public value lies within 1 < y < p - 1, both given as big-endian bytes: the check a
// peer's value passes before it is used.
bool DHValueInRange(const QByteArray &value, const QByteArray &prime);

// The agreement of the own "UQ2" transport: the 2048-bit MODP group of RFC 3526.
class TnxDH2048KeyAgreement : public TnxDHKeyAgreement {
 public:
  TnxDH2048KeyAgreement() : TnxDHKeyAgreement("modp_2048") {}
};
