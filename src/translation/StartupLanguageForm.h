// The plain list dialog in which the start-up asks for the program's language: one row per language with
// room for its flag, OK and Cancel; the preselected row is selected when it opens.
#pragma once

#include "QVDictionary.h"
#include "uqSelLangForm.h"

class TfrmStartupLanguage : public TLanguageListForm {
  Q_OBJECT
 public:
  explicit TfrmStartupLanguage(TComponent *AOwner);

  // Shows the rows (all of them, without scrolling) and waits. On OK only the chosen row is Selected
  // afterwards; on Cancel the rows stay as they were. True on OK.
  bool Execute(const QString &caption, TLanguageChoiceList &items);
};
