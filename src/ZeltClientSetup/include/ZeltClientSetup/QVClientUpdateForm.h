// The client update dialog: unpacks the client files that the comparison selected into the install
// folder, one archive per row of the open query, non-executables first and executables last, with a bar for
// the current file and one over all files. Before it unpacks anything it checks that the folder can be
// written. The same dialog can also build the client image: it packs the files of a source folder into
// rows of the server's client file table.
#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <functional>

#include "ZeltClientSetup/ClientFiles.h"
#include "frames/QVProgressBarFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TBlobField;
class TnxQuery;
class TnxTable;
class TZipForge;

class TfrmClientUpdate : public TForm, public TClientUpdateFiles {
  Q_OBJECT
 public:
  explicit TfrmClientUpdate(TComponent *AOwner);
  ~TfrmClientUpdate() override;

  TPanel *pnlBorder;
  TPanel *pnlClient;
  TLabel *lblInfo;
  TfmeQVProgressBar *FileProgressBar;
  TfmeQVProgressBar *ProgressBar;
  TTimer *UpdateClientFilesTimer;
  TZipForge *UnZip;
  TZipForge *UpdateZip;                  // packs the client image
  TTimer *CreateClientUpdateFilesTimer;  // the image-building loop

  TnxQuery *FilesQuery = nullptr;  // not owned: the open query of the rows to unpack (or names to pack)
  bool Aborted = false;
  // Image building: the folder of the client files and the open client file table the rows go to.
  QString SourceFolder;
  TnxTable *ImageTable = nullptr;  // not owned
  // The error of the last run that ended the loop (empty when none); shown once in an error box.
  QString LastError;

  // Deletes an old file before its entry is written (the name is relative to TargetFolder, which it is
  // reached from without following a link); true when no file stands there afterwards, an exception
  // naming the link when a link stands on the way. Tests replace it to make a file that cannot be removed.
  std::function<bool(const QString &name)> DeleteTargetFile;
  // With StageFiles every file waits under a temporary name beside its place until all rows are unpacked;
  // only then are they put in place all together and the old files removed, all but KeepFiles (names in
  // TargetFolder that stay). A run that fails before leaves the old files as they were.
  bool StageFiles = false;
  QSet<QString> KeepFiles;
  // With StageFiles, whether the old file at the name (relative to TargetFolder) could be replaced; the
  // file itself is not touched. Replaceable by tests like DeleteTargetFile.
  std::function<bool(const QString &name)> CanReplaceTargetFile;
  // Called at each step of putting the staged files in place (tests end a run there).
  TClientSwapFault SwapFault;
  // Copies the write-test file into TargetFolder under the name as a new file (true on success);
  // replaceable in the same way.
  std::function<bool(const QString &source, const QString &name)> CopyTestFile;

  void FormCreate(TObject *Sender);
  void FormShow(TObject *Sender);
  void FormDestroy(TObject *Sender);
  void UpdateClientFilesTimerTimer(TObject *Sender);
  void UnZipOverallProgress(TZipForge *Sender, double Progress);
  void UnZipConfirmProcessFile(TZipForge *Sender, const QString &FileName, bool &Confirm);
  // Packs the file of SourceFolder of each name in FilesQuery (field FileName) into a row of ImageTable;
  // its first tick does all the work and ends the dialog, with Cancel after an error.
  void CreateClientUpdateFilesTimerTimer(TObject *Sender);
  // Stores every packed file under its plain name.
  void UpdateZipStoreFile(TZipForge *Sender, QString &FileName, bool &Accept);
  void UpdateZipOverallProgress(TZipForge *Sender, double Progress);
  // The two halves of the packing progress: the bar follows the percent; at the end "Complete..." is
  // added to the line above it. No event calls them by itself.
  void UpdateZipTotalPercentDone(TZipForge *Sender, double Percent);
  void UpdateZipZipComplete(TZipForge *Sender);

 private:
  // Runs one loop over FilesQuery: an exception ends it with one error box that starts with the given
  // text; then the query is closed and the dialog ends (Cancel when aborted, else OK).
  void RunFilesLoop(const QString &failureText, const std::function<void()> &loop);
  // The current row's archive field; throws when it is not a BLOB field.
  TBlobField &ArchiveField() const;
  // Unpacks one row's archive (read from the current row, or the bytes held of it); throws on a damaged
  // archive, a row without its entry or a database error.
  void UnpackRow(const QString &name, int &fileCounter, const QByteArray *held = nullptr);
  // Unpacks every row of FilesQuery, the executables after all others.
  void UnpackRowsExecutablesLast(int &fileCounter);
  // While files are unpacked, the dialog is painted at once and the pending messages are processed only
  // when this answers true: for the first file of a run, then at most once a screen frame
  // (kProgressFrameMs). The texts and bars are still set for every file.
  bool ProgressFrameDue();
  QElapsedTimer FProgressFrame;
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
