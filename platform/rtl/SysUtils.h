// Exceptions of the run-time library. Every exception carries a QString message; what() gives it as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
 public:
  explicit Exception(const QString &message) : FMessage(message) {}
  ~Exception() override = default;

  const QString &Message() const { return FMessage; }
  void SetMessage(const QString &message) {
    FMessage = message;
    FUtf8.clear();
  }
  const char *what() const noexcept override;
  // The class name as the product shows it in error reports ("Exception", "EConvertError", ...).
  virtual QString ClassName() const { return QStringLiteral("Exception"); }

 private:
  QString FMessage;
  mutable QByteArray FUtf8;
};

#define BRAMLIND_DECLARE_EXCEPTION(Name, Base)                              \
  class Name : public Base {                                                \
   public:                                                                  \
    using Base::Base;                                                       \
    QString ClassName() const override { return QStringLiteral(#Name); }    \
  };

BRAMLIND_DECLARE_EXCEPTION(EAbort, Exception)
BRAMLIND_DECLARE_EXCEPTION(EConvertError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EArgumentException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
BRAMLIND_DECLARE_EXCEPTION(EInvalidOperation, Exception)
BRAMLIND_DECLARE_EXCEPTION(EInvalidPointer, Exception)
BRAMLIND_DECLARE_EXCEPTION(EListError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EStringListError, EListError)
BRAMLIND_DECLARE_EXCEPTION(ERangeError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EOutOfMemory, Exception)
BRAMLIND_DECLARE_EXCEPTION(ENotSupportedException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EOSError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EStreamError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
BRAMLIND_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
BRAMLIND_DECLARE_EXCEPTION(EReadError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EWriteError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EResNotFound, Exception)
BRAMLIND_DECLARE_EXCEPTION(EIniFileException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EComponentError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EPropertyError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EDatabaseError, Exception)
