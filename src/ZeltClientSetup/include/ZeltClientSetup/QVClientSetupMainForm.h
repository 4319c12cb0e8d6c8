// The set-up wizard: three rows (search the database server, choose the install folder, set up the
// workstation) run one after the other by a timer-driven state machine, and the set-up of the workstation
// itself (client files, shortcuts, registry values, access rights, language, file types, history line).
#pragma once

#include <QString>

#include "ClientImage/ClientImage.h"
#include "frames/QVBitBtnFrame.h"
#include "frames/QVHeadlineFrame.h"
#include "frames/QVPanelFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// The names the set-up gives the product program, its program group and its link (the install folder's
// are the client image's).
inline const QString kProductProgram = QStringLiteral("Bramlind.exe");
inline const QString kProgramGroupName = QStringLiteral("Bramlind 3");
// "Bramlind" and the superscript three.
inline const QString kProductLinkName = QStringLiteral("Bramlind") + QChar(0xB3);
// The maker's web site, the target of the program group's internet link.
inline const QString kMakerWebSite = QStringLiteral("https://www.tarvenic-devices.example/");

class TfrmClientSetupMain : public TForm {
  Q_OBJECT
 public:
  explicit TfrmClientSetupMain(TComponent *AOwner);
  ~TfrmClientSetupMain() override;

  TfmeQVHeadline *fmeHeadline;
  TfmeQVPanel *pnlClient;
  TLabel *lblState0, *SearchLabel, *lblState2, *DestPathLabel, *lblState4, *FileCountLabel;
  TfmeQVPanel *pnlBottom;
  TLabel *lblVersion;
  TfmeQVBitBtn *btnOK, *btnCancel;
  TTimer *tmrStart;
  TApplicationEvents *appEvents;

  bool AutoStart = false;
  // Without a display nobody can press Start: the wizard then says so on standard error and takes its
  // default button, as the dialogs do. Tests that press the buttons themselves set this.
  static inline bool ShowWithoutDisplay = false;
  int SetupState = 0;
  QString InstallFolder;
  int RowHeight = 32, RowMargin = 12, LineSpacing = 6;
  TRect ActiveRowRect, IconRectState0, IconRectState2, IconRectState4;
  // Numbers of the row icons in the icon library.
  int IconState0 = 438, IconState2 = 441, IconState4 = 443;
  bool SetupSucceeded = false;
  // The language number the form's texts are in; the set-up stores it.
  int32_t Language = 0;
  // The error of a phase that ended with an exception (empty when none).
  QString PhaseError;

  void TntFormCreate(TObject *Sender);
  void TntFormShow(TObject *Sender);
  void DialogControl();
  void btnOKClick(TObject *Sender);
  void btnCancelClick(TObject *Sender);
  void pnlClientPaint(TObject *Sender);
  void appEventsMinimize(TObject *Sender);
  void tmrStartTimer(TObject *Sender);

  // The phases; each returns false when the run has to end.
  bool SearchServerPhase();
  bool ChooseFolderPhase();
  bool SetUpWorkstationPhase();
  bool AuthorizeClientDirectory();
  bool AuthorizeVddsFile();
  // Waits for the rebuild of the file-type databases the set-up started and writes a warning for each of
  // its tools that failed.
  void ReportFileTypesRebuild();

 private:
  void Layout();
};

extern TfrmClientSetupMain *frmClientSetupMain;

// The install folder rule: a trailing delimiter, and "Zelt3Client" appended unless the folder already
// ends in it (without regard to case).
QString MakeClientInstallFolder(const QString &folder);
// The port of "-PORT": its number, or 16300 when missing (the search phase refuses a value that is no
// port before it connects).
int GetCommandLinePort();
// The install folder as the set-up uses it from where it enters: the path trimmed and cleaned ("." and
// ".." segments resolved, doubled separators removed); empty for an empty or relative path, or one that
// is not IsSingleLineText (a line break, tab or other control character, bytes that were no UTF-8), which
// the set-up refuses.
QString ResolveInstallFolder(const QString &folder);
// An empty text when the set-up may use the folder; otherwise the reason it may not: the path is not
// absolute, the folder is a symbolic link, or one of its parents is a link that belongs to another
// account than the set-up's.
QString CheckInstallFolderLinks(const QString &folder);
