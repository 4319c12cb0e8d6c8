// The plain list dialog in which the start-up asks for the program's language: one row per language with
// its flag from the skin handler's icon library, OK and Cancel; the preselected row is selected when it
// opens.
#pragma once

#include <vector>

#include "QVDictionary.h"
#include "uqSelLangForm.h"

class TfrmStartupLanguage : public TLanguageListForm {
  Q_OBJECT
 public:
  explicit TfrmStartupLanguage(TComponent *AOwner);

  // Shows the rows (all of them, without scrolling; each as high as the scaled flag or its text, whichever
  // is higher) and waits. On OK only the chosen row is Selected afterwards; on Cancel the rows stay as they
  // were. True on OK.
  bool Execute(const QString &caption, TLanguageChoiceList &items);

  // The flags' side in screen pixels (24 design pixels).
  int IconSize() const { return FIconSize; }

 private:
  int FIconSize = 24;
  std::vector<ZeltIconFactory::TZeltIcon *> FIcons;
};
