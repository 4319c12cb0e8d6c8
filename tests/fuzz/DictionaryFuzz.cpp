// Fuzz target: any bytes as the external dictionary file, plain or scrambled. Loading gives a dictionary
// or none, and every key of a loaded one translates; nothing may crash or read beyond the text.
#include "Dictionary/uqDictionary.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::UseThrowAwayRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const QString path = qEnvironmentVariable("BRAMLIND_ROOT") + QStringLiteral("/fuzz.uqd");
  fuzzsupport::WriteInputFile(path, fuzzsupport::Bytes(data, size));
  // The wanted language with the keys for empty cells, and the keys themselves.
  for (const auto &[language, alternate] : {std::pair{2, 0}, std::pair{0, -1}}) {
    TuqDictionary dictionary;
    dictionary.SetDictionaryName(path);
    if (!dictionary.Init(language, alternate)) continue;
    for (int32_t i = 0; i < dictionary.Size(); ++i) {
      const QString &key = dictionary.Key(i);
      dictionary.uqTrans(key);
      dictionary.uqTrans(key + QStringLiteral("<+>") + key);
    }
    if (dictionary.LanguageNames())
      for (int32_t l = 0; l <= dictionary.LanguageNames()->size(); ++l) dictionary.LanguageFlag(l);
  }
  return 0;
}
