// The server configuration dialog TFormServerConfig (global FormServerConfig): the user chooses how the
// data module connects (search, TCP/IP by name, named pipe by name), picks a found server, keeps a
// history of typed addresses and can store the choice as the machine's default. With a session open it
// shows the server's and the transport's status and the server's history instead.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QVector>
#include <utility>
#include <vector>

#include "frames/QVBitBtnFrame.h"
#include "frames/QVCheckBoxFrame.h"
#include "frames/QVEditFrame.h"
#include "frames/QVPageControlFrame.h"
#include "frames/QVRadioButtonFrame.h"
#include "vcl/Buttons.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"
#include "vcl/Messages.h"
#include "vcl/StdCtrls.h"
#include "vcldb/DBGrids.h"

class TnxBaseDM;
class TnxQuery;

// The address typed into a server field in its normal form: blanks removed, one leading "@" dropped, a bare
// host h becomes "[h]@h", "localhost"/"127.0.0.1" get the computer's name in brackets, a name before "@"
// gets brackets.
QString NormaliseServerName(const QString &text, const QString &computerName);

// The connect string of a found server for a transport kind (1 TCP/IP, 2 named pipe): name "@" address,
// and ":" port when the port field holds another port than 16300; empty when the server did not answer on
// that kind.
QString GetServerConnectString(const QStringList &names, const QStringList &infos, int index, int kind,
                               const QString &portText);

// The cells of the server grid: row 0 the titles, row n the server n-1 with "OK" under each transport it
// answered on; the first "OK" cell (row by row, TCP/IP first) is the current cell, else row 1 column 1.
struct TServerGrid {
  QVector<QStringList> Rows;
  int CurrentRow = 1;
  int CurrentCol = 1;
  bool Enabled = false;
};
TServerGrid BuildServerGrid(const QStringList &names, const QStringList &infos, const QStringList &titles);

// What DialogControl shows and enables for a state of the dialog.
struct TDialogControlInput {
  bool SetupMode = true;
  bool Connected = false;
  bool ReconnectMode = false;
  bool WaitingForLocalServer = false;
  bool ServerSelected = false;
};
struct TDialogControlState {
  bool InfoModeClose = false;
  bool ConnectBtnVisible = false;
  bool ConnectToServerBtnVisible = false;
  bool AsDefaultBtnVisible = false;
  bool TabConfig = false;
  bool TabServerlist = false;
  bool TabServerHelp = false;
  bool TabStartLocalServer = false;
  bool TabStatus = false;  // server, transport and report pages
  bool SearchChoiceVisible = false;
  bool SelectServerEnabled = false;
  bool ConnectToServerEnabled = false;
  bool ConnectBtnEnabled = false;
  bool AsDefaultEnabled = false;
};
TDialogControlState ComputeDialogControl(const TDialogControlInput &input);

// Raised by the setup wizard around its server phase: the dialog then has no taskbar button of its own.
extern int ServerDialogTaskbarSuppress;

class TFormServerConfig : public TForm {
  Q_OBJECT
 public:
  // Creates the controls and runs FormCreate.
  explicit TFormServerConfig(TComponent *owner = nullptr);
  ~TFormServerConfig() override;

  // Shows the dialog modally; false when it was cancelled. Start pages: 0 connection page (help page when
  // both fields are empty), 1 connection page, 2 server list with a search, other: status page.
  // Without a display nobody can answer the dialog: it prints its caption and counts as cancelled, so an
  // unattended run ends instead of waiting for ever. Tests that drive the dialog themselves set this.
  bool Execute(TnxBaseDM *module, bool setupMode, int startPage);
  static inline bool ShowWithoutDisplay = false;
  void StoreToBaseModule();

  // Controls. The panels and labels stand where skinned frames will stand.
  TPageControl *PageControl;
  TfmeQVPageControl *fmePageControl;
  TTabSheet *TabSheetConfig, *TabSheetServerlist, *TabSheetServerHelp, *TabSheetStartLocalServer;
  TTabSheet *TabSheetServerInfo, *TabSheetTransportInfo, *TabSheetReport;
  TfmeQVRadioButton *RBConf_Search, *RBConf_TCP, *RBConf_Pipe;
  TLabel *Label1, *Label2, *PortLabel, *lblPort;
  TComboBox *TCPNameEdit, *PipeNameEdit;
  TfmeQVCheckBox *cbxConnectIPUseIP, *CheckBoxShowAlways;
  TfmeQVBitBtn *AsDefaultBtn, *ConnectBtn, *CloseAppBtn, *InfoModeCloseBitBtn1;
  TPanel *pnlPort;
  // Draw the skin's border around the combo boxes and the port edit.
  TPaintBox *pbxConfig, *pbxPort;
  TEdit *PortEdit;
  TStringGrid *ServerList;
  TfmeQVBitBtn *UpdateServerListBtn, *SelectServerBtn, *CloseAppBitBtn1, *ConnectToServerBtn,
      *InfoModeCloseBitBtn2;
  TMemo *MemoServerHelp;
  TfmeQVBitBtn *StartServerLocalBtn, *SearchServerBtn;
  TMemo *StartLocalServerMemo;
  TLabel *lblPleaseWait;
  TfmeQVBitBtn *StartLocalServerCancelBtn;
  TStringGrid *StatusStringGrid, *TransportStringGrid;
  // The server's history: the grid over the report query, which is open only while the report page shows.
  TDBGrid *HistoryDBGrid;
  TDataSource *HistorySource;
  TnxQuery *HistoryQuery;
  TfmeQVBitBtn *CloseInfoBtn, *DisconnectBtn;
  // The folder pictures are loaded from directly; its ellipsis button opens the folder picker.
  TfmeQVEdit *edtDirectPicturePath;
  TTimer *UpdateTimer;
  TTimer *WaitForLocalServerTimer;

  // Handlers.
  void DialogControl();
  // A new search; with takeFoundServers the servers a search before the dialog found are shown instead.
  void UpdateServerListBtnClick(bool takeFoundServers = false);
  // The help page's search: shows the list of found servers and searches.
  void SearchServerBtnClick();
  // The rows of buttons at the pages' feet, each as its left and its right buttons.
  std::vector<std::pair<std::vector<TfmeQVBitBtn *>, std::vector<TfmeQVBitBtn *>>> ButtonRows() const;
  void SelectServerBtnClick();
  void ConnectToServerBtnClick();
  void ConnectBtnClick();
  void AsDefaultBtnClick();
  void CloseAppBtnClick();
  void CheckBoxShowAlwaysClick();
  void cbxConnectIPUseIPClick();
  void Label1DblClick();
  void ServerNameEditExit(TComboBox *edit);
  void PortEditChange();
  void PageControlChange();
  void StartServerLocalBtnClick();
  void StartLocalServerCancelBtnClick();
  void DisconnectBtnClick();
  void InfoModeCloseClick();
  void PaintBoxPaint(TObject *Sender);
  QString GetServerConnectString(int row, int kind) const;
  const QStringList &ServerNames() const { return FNames; }

 protected:
  // The window's close box cancels the dialog.
  void WndProc(TMessage &Message) override;

 private:
  void FormShow();
  void FormHide();
  void InitControls();
  // Widens the choices, the port strip, the buttons and the dialog to the widths their texts need.
  void FitToTexts();
  // The grids' columns shared out over their width.
  void SetGridColumnWidths();
  void ResetServerList(bool searchPlaceholder);
  void ShowServerGrid(const QVector<QStringList> &rows);
  void ServerListDrawCell(int col, int row, const TRect &rect, TGridDrawState state);
  void FillStatusPages();
  void OpenReportPage();
  void CloseReportPage();
  int PortNumber() const;
  void SetPortOnTransports();
  void FillGrid(TStringGrid *grid, const QString &title, const QString &state,
                const QList<QPair<QString, QString>> &rows);

  QPointer<TnxBaseDM> FModule;
  QStringList FNames;
  QStringList FInfos;
  bool FSetupMode = true;
  int FStartPage = -1;
  bool FReconnectMode = false;
  bool FStore = false;
  bool FCloseAllowed = false;
  bool FChangingPage = false;
};

extern TFormServerConfig *FormServerConfig;

// Puts the dialog in place as the connect loop's dialog.
void InstallServerConfigDialog();
