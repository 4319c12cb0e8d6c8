// The ready-made row of dialog buttons: OK, Cancel, Close, Help and seven free buttons from the right
// edge, Add, Edit and Delete from the left; a dialog shows the ones it needs.
#pragma once

#include "frames/QVBitBtnFrame.h"
#include "vcl/Forms.h"

class TfmeQVDialogButtons : public TFrame {
  Q_OBJECT

 public:
  explicit TfmeQVDialogButtons(TComponent *AOwner);

  TfmeQVBitBtn *btnCancel = nullptr;
  TfmeQVBitBtn *btnClose = nullptr;
  TfmeQVBitBtn *btnOK = nullptr;
  TfmeQVBitBtn *btnHelp = nullptr;
  TfmeQVBitBtn *btnUserA = nullptr;
  TfmeQVBitBtn *btnUserB = nullptr;
  TfmeQVBitBtn *btnUserC = nullptr;
  TfmeQVBitBtn *btnUserD = nullptr;
  TfmeQVBitBtn *btnUserE = nullptr;
  TfmeQVBitBtn *btnUserF = nullptr;
  TfmeQVBitBtn *btnUserG = nullptr;
  TfmeQVBitBtn *btnAdd = nullptr;
  TfmeQVBitBtn *btnEdit = nullptr;
  TfmeQVBitBtn *btnDelete = nullptr;

  // Asks the application's help handler for the help of the form the row sits on.
  void btnHelpClick(TObject *Sender);

 protected:
  // The stacks keep the row's order from each edge whichever button was shown last.
  void AlignControls(TControl *control, TRect &rect) override;
};
