#include "QVInputQueryForm.h"

#include "uqDictionary.h"

namespace ZeltInput {

TQueryCredentials::TQueryCredentials()
    : UserNameLabel(TranslateText(QStringLiteral("User Name"))),
      PasswordLabel(TranslateText(QStringLiteral("Passwort"))) {}

}  // namespace ZeltInput
