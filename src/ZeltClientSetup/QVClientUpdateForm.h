// The client update dialog: unpacks the client files that the comparison selected into the install
// folder, one archive per row of the open query, non-executables first and executables last, with a bar for
// the current file and one over all files. Before it unpacks anything it checks that the folder can be
// written.
#pragma once

#include <QString>
#include <functional>

#include "ClientFiles.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TnxQuery;
class TZipForge;

// A plain progress bar (Min 0, Max, Position) painted as a filled band.
class TSetupProgressBar : public TCustomControl {
  Q_OBJECT
 public:
  explicit TSetupProgressBar(TComponent *AOwner);
  int Max() const { return FMax; }
  void SetMax(int value);
  int Position() const { return FPosition; }
  void SetPosition(int value);

 protected:
  void Paint() override;

 private:
  int FMax = 100;
  int FPosition = 0;
};

class TfrmClientUpdate : public TForm, public TClientUpdateFiles {
  Q_OBJECT
 public:
  explicit TfrmClientUpdate(TComponent *AOwner);
  ~TfrmClientUpdate() override;

  TPanel *pnlBorder;
  TPanel *pnlClient;
  TLabel *lblInfo;
  TSetupProgressBar *FileProgressBar;
  TSetupProgressBar *ProgressBar;
  TTimer *UpdateClientFilesTimer;
  TZipForge *UnZip;

  TnxQuery *FilesQuery = nullptr;  // not owned: the open query of the rows to unpack
  bool Aborted = false;
  // The error of the last run that ended the loop (empty when none); shown once in an error box.
  QString LastError;

  // Deletes an old file before its entry is written; true when no file stands there afterwards. The
  // client update replaces it in tests to make a file that cannot be removed.
  std::function<bool(const QString &fileName)> DeleteTargetFile;
  // Copies the write-test file into the install folder (true on success); replaceable in the same way.
  std::function<bool(const QString &source, const QString &target)> CopyTestFile;

  void FormCreate(TObject *Sender);
  void FormShow(TObject *Sender);
  void FormDestroy(TObject *Sender);
  void UpdateClientFilesTimerTimer(TObject *Sender);
  void UnZipOverallProgress(TZipForge *Sender, double Progress);
  void UnZipConfirmProcessFile(TZipForge *Sender, const QString &FileName, bool &Confirm);

 private:
  // Unpacks one row's archive; throws on a damaged archive, a row without its entry or a database error.
  void UnpackRow(const QString &name, int &fileCounter);
};

extern TfrmClientUpdate *frmClientUpdate;

// The message of the exception being handled (inside a catch block): a platform exception's message, a
// standard exception's description, "Unknown cause" for anything else.
QString CurrentExceptionText();
// Runs the dialog modally on the open query; true when every row was processed and nothing was aborted.
// The query is closed afterwards.
bool ExecuteClientUpdate(TfrmClientUpdate *form, const QString &installFolder, TnxQuery *query);
// The write test of the install folder; on failure the user decides whether to go on.
bool CheckTargetWritable(TfrmClientUpdate *form);
