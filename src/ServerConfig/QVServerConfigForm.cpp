#include "ServerConfig/QVServerConfigForm.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "DataModule/BaseModule.h"
#include "DataModule/QVCommonFunctions.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTToolsGui/KTToolsDialogs.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "Tools/MessageTools.h"
#include "Tools/SystemTools.h"
#include "frames/QVFieldMenu.h"
#include "frames/QVImagesModule.h"
#include "nx/nxDB.h"
#include "os/Process.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"
#include "translation/uqTranslater.h"
#include "vcl/Dialogs.h"

int ServerDialogTaskbarSuppress = 0;
TFormServerConfig *FormServerConfig = nullptr;

namespace {

const QString DefaultPortText = QStringLiteral("16300");
constexpr int kHistoryItems = 20;

QStringList LinesOf(const QString &text) {
  if (text.isEmpty()) return {};
  return text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
}

// The address history of a combo box in section "Connections": keys <name>0, <name>1, ...
void LoadComboHistory(TCustomIniFile &ini, TComboBox *combo) {
  combo->Items()->Clear();
  for (int i = 0; i < kHistoryItems; ++i) {
    const QString value =
        ini.ReadString(QStringLiteral("Connections"), combo->Name() + QString::number(i), QString());
    if (value.isEmpty()) break;
    combo->Items()->Add(value);
  }
}

// Moves the combo box's text to the top of its items and writes them.
void SaveComboHistory(TCustomIniFile &ini, TComboBox *combo) {
  QStringList items;
  if (!combo->Text().isEmpty()) items << combo->Text();
  for (const QString &item : combo->Items()->ToStringList())
    if (!item.isEmpty() && !items.contains(item)) items << item;
  while (items.size() > kHistoryItems) items.removeLast();
  for (int i = 0; i < items.size(); ++i)
    ini.WriteString(QStringLiteral("Connections"), combo->Name() + QString::number(i), items[i]);
}

QString StateName(int state) {
  static const char *names[] = {"Inactive", "Unsupported", "Stopped", "Started"};
  return state >= 0 && state <= 3 ? QString::fromLatin1(names[state]) : QString();
}

QString FormatDateTime(double value, const char *format) {
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0))
      .addMSecs(qint64(value * 86400000.0))
      .toString(QString::fromLatin1(format));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Logic of the dialog

QString NormaliseServerName(const QString &text, const QString &computerName) {
  QString t = text;
  t.remove(QLatin1Char(' '));
  if (t.isEmpty()) return t;
  // A typed port (":16400" at the end) is kept as it is; the name and the host are normalised without it.
  static const QRegularExpression typedPort(QStringLiteral(":\\d{1,5}$"));
  const QRegularExpressionMatch port = typedPort.match(t);
  if (port.hasMatch() && port.capturedStart() > 0)
    return NormaliseServerName(t.left(port.capturedStart()), computerName) + port.captured();
  if (t.startsWith(QLatin1Char('@'))) t.remove(0, 1);
  if (t.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("127.0.0.1"))
    return QStringLiteral("[") + computerName + QStringLiteral("]@") + t;
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  if (at < 0) return QStringLiteral("[") + t + QStringLiteral("]@") + t;
  if (at > 0 && t.at(at - 1) != QLatin1Char(']') && !t.startsWith(QLatin1Char('[')))
    return QStringLiteral("[") + t.left(at) + QStringLiteral("]") + t.mid(at);
  if (at == 0) return QStringLiteral("[") + t.mid(1) + QStringLiteral("]") + t;
  return t;
}

QString GetServerConnectString(const QStringList &names, const QStringList &infos, int index, int kind,
                               const QString &portText) {
  if (index < 0 || index >= names.size() || index >= infos.size()) return QString();
  const QString marker = QStringLiteral("#%1#").arg(kind);
  if (!infos[index].contains(marker)) return QString();
  QStringList parts = infos[index].split(QLatin1Char('#'));
  if (!parts.isEmpty() && parts.first().isEmpty()) parts.removeFirst();
  if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
  QString address;
  const qsizetype at = parts.indexOf(QString::number(kind));
  if (at >= 0 && at + 1 < parts.size()) address = parts[at + 1];
  QString result = names[index] + QStringLiteral("@") + address;
  if (!portText.isEmpty() && portText != DefaultPortText) result += QStringLiteral(":") + portText;
  return result;
}

TServerGrid BuildServerGrid(const QStringList &names, const QStringList &infos, const QStringList &titles) {
  TServerGrid grid;
  grid.Rows << titles;
  bool found = false;
  for (int i = 0; i < names.size(); ++i) {
    const QString info = infos.value(i);
    QStringList row{names[i], info.contains(QStringLiteral("#1#")) ? QStringLiteral("OK") : QString(),
                    info.contains(QStringLiteral("#2#")) ? QStringLiteral("OK") : QString()};
    for (int col = 1; col <= 2 && !found; ++col) {
      if (row[col] == QStringLiteral("OK")) {
        grid.CurrentRow = i + 1;
        grid.CurrentCol = col;
        found = true;
      }
    }
    grid.Rows << row;
  }
  if (names.isEmpty()) grid.Rows << QStringList{QString(), QString(), QString()};
  grid.Enabled = !names.isEmpty();
  return grid;
}

TDialogControlState ComputeDialogControl(const TDialogControlInput &in) {
  TDialogControlState s;
  s.InfoModeClose = !in.SetupMode;
  s.ConnectBtnVisible = in.SetupMode;
  s.ConnectToServerBtnVisible = in.SetupMode;
  s.AsDefaultBtnVisible = in.SetupMode && !in.ReconnectMode;
  s.TabConfig = !in.Connected;
  s.TabServerlist = !in.Connected;
  s.TabStatus = in.Connected;
  s.TabServerHelp = !in.Connected && !in.ReconnectMode && !in.WaitingForLocalServer && in.SetupMode;
  s.TabStartLocalServer = in.WaitingForLocalServer;
  s.SearchChoiceVisible = !in.ReconnectMode;
  if (!in.Connected) {
    s.SelectServerEnabled = in.ServerSelected;
    s.ConnectToServerEnabled = in.ServerSelected && in.SetupMode;
    s.ConnectBtnEnabled = in.SetupMode;
    s.AsDefaultEnabled = in.SetupMode && !in.ReconnectMode;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------------------
// The form

TFormServerConfig::TFormServerConfig(TComponent *owner) : TForm(owner) {
  SetName(QStringLiteral("FormServerConfig"));
  SetCaption(TranslateText(QStringLiteral("%A<_>-<_>Serververbindung")));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBorderWidth(6);
  SetClientWidth(284);
  SetClientHeight(317);

  auto named = [](TControl *control, const char *name, TWinControl *parent) {
    control->SetName(QString::fromLatin1(name));
    control->SetParent(parent);
  };
  auto panel = [&](TWinControl *parent, const char *name, TAlign align, int height) {
    auto *p = new TPanel(this);
    named(p, name, parent);
    p->SetCaption(QString());
    p->SetBevelOuter(bvNone);
    p->SetAlign(align);
    p->SetHeight(height);
    return p;
  };
  auto placeButton = [&]<typename T>(T *b, TWinControl *parent, const char *name, const char *caption,
                                     TAlign align) {
    named(b, name, parent);
    b->SetCaption(TranslateText(QString::fromLatin1(caption)));
    b->SetWidth(128);
    b->SetAlign(align);
    return b;
  };
  auto button = [&](TWinControl *parent, const char *name, const char *caption, TAlign align) {
    return placeButton(new TfmeQVBitBtn(this), parent, name, caption, align);
  };
  auto sheet = [&](const char *name, const char *caption) {
    auto *t = new TTabSheet(this);
    t->SetName(QString::fromLatin1(name));
    t->SetCaption(TranslateText(QString::fromLatin1(caption)));
    t->SetPageControl(PageControl);
    return t;
  };
  auto grid = [&](TWinControl *parent, const char *name, int cols) {
    auto *g = new TStringGrid(this);
    named(g, name, parent);
    g->SetAlign(alClient);
    g->SetColCount(cols);
    g->SetRowCount(2);
    g->SetFixedCols(0);
    g->SetFixedRows(1);
    g->SetDefaultRowHeight(18);
    return g;
  };
  auto memo = [&](TWinControl *parent, const char *name) {
    auto *m = new TMemo(this);
    named(m, name, parent);
    m->SetAlign(alClient);
    m->SetReadOnly(true);
    return m;
  };

  PageControl = new TPageControl(this);
  named(PageControl, "PageControl", this);
  PageControl->SetAlign(alClient);
  // The skinned tab strip lies over the page control and takes its pages while the dialog shows; the page
  // control keeps the pages' order, visibility and the active page.
  fmePageControl = new TfmeQVPageControl(this);
  fmePageControl->SetName(QStringLiteral("fmePageControl"));
  fmePageControl->SetParent(this);
  fmePageControl->SetAlign(alClient);
  TabSheetConfig = sheet("TabSheetConfig", "Verbindung");
  TabSheetServerlist = sheet("TabSheetServerlist", "Server suchen");
  TabSheetServerHelp = sheet("TabSheetServerHelp", "Server Hilfe");
  TabSheetStartLocalServer = sheet("TabSheetStartLocalServer", "Server starten");
  TabSheetServerInfo = sheet("TabSheetServerInfo", "Server");
  TabSheetTransportInfo = sheet("TabSheetTransportInfo", "Verbindung");
  TabSheetReport = sheet("TabSheetReport", "Report");

  // Connection page: the three ways, the two address fields and the buttons.
  auto placed = [&]<typename T>(T *control, const char *name, int left, int top, int width, int height) {
    named(control, name, TabSheetConfig);
    control->SetBounds(left, top, width, height);
    return control;
  };
  RBConf_Search = placed(new TfmeQVRadioButton(this), "RBConf_Search", 8, 8, 260, 20);
  RBConf_TCP = placed(new TfmeQVRadioButton(this), "RBConf_TCP", 8, 34, 260, 20);
  Label1 = placed(new TLabel(this), "Label1", 26, 58, 200, 16);
  Label1->SetCaption(TranslateText(QStringLiteral("Address<+>:")));
  TCPNameEdit = placed(new TComboBox(this), "TCPNameEdit", 26, 76, 240, 24);
  cbxConnectIPUseIP = placed(new TfmeQVCheckBox(this), "cbxConnectIPUseIP", 26, 102, 240, 20);
  RBConf_Pipe = placed(new TfmeQVRadioButton(this), "RBConf_Pipe", 8, 128, 260, 20);
  Label2 = placed(new TLabel(this), "Label2", 26, 152, 200, 16);
  Label2->SetCaption(TranslateText(QStringLiteral("Name:")));
  PipeNameEdit = placed(new TComboBox(this), "PipeNameEdit", 26, 170, 240, 24);
  for (TComboBox *c : {TCPNameEdit, PipeNameEdit}) {
    c->SetHint(TranslateText(QStringLiteral("[<+>Servername<+>{]@}<+>Servername")));
    c->SetShowHint(true);
  }
  CheckBoxShowAlways = placed(new TfmeQVCheckBox(this), "CheckBoxShowAlways", 8, 204, 260, 20);
  // Under everything on the page: the skin's border around both combo boxes.
  pbxConfig = new TPaintBox(this);
  named(pbxConfig, "pbxConfig", TabSheetConfig);
  pbxConfig->SetAlign(alClient);
  pbxConfig->SendToBack();
  pbxConfig->OnPaint = [this](TObject *sender) { PaintBoxPaint(sender); };
  TPanel *configButtons = panel(TabSheetConfig, "pnlConfigButtons", alBottom, 34);
  AsDefaultBtn = button(configButtons, "AsDefaultBtn", "Als Standard", alLeft);
  ConnectBtn = button(configButtons, "ConnectBtn", "Verbinden", alRight);
  InfoModeCloseBitBtn1 = button(configButtons, "InfoModeCloseBitBtn1", "OK", alRight);
  CloseAppBtn = button(configButtons, "CloseAppBtn", "Beenden", alRight);
  CloseAppBtn->SetVisible(false);

  // Server list page.
  pnlPort = panel(TabSheetServerlist, "pnlPort", alTop, 30);
  lblPort = new TLabel(this);
  named(lblPort, "lblPort", pnlPort);
  lblPort->SetCaption(QStringLiteral("TCP/IP Port:"));
  lblPort->SetBounds(4, 7, 80, 16);
  PortEdit = new TEdit(this);
  named(PortEdit, "PortEdit", pnlPort);
  PortEdit->SetBounds(86, 3, 64, 24);
  PortLabel = new TLabel(this);
  named(PortLabel, "PortLabel", pnlPort);
  pbxPort = new TPaintBox(this);
  named(pbxPort, "pbxPort", pnlPort);
  pbxPort->SetAlign(alClient);
  pbxPort->SendToBack();
  pbxPort->OnPaint = [this](TObject *sender) { PaintBoxPaint(sender); };
  PortLabel->SetBounds(158, 7, 120, 16);
  TPanel *listButtons1 = panel(TabSheetServerlist, "pnlListButtons1", alBottom, 34);
  TPanel *listButtons2 = panel(TabSheetServerlist, "pnlListButtons2", alBottom, 34);
  UpdateServerListBtn = button(listButtons1, "UpdateServerListBtn", "Aktualisieren", alLeft);
  SelectServerBtn = button(listButtons1, "SelectServerBtn", "Server w(ae)hlen", alRight);
  CloseAppBitBtn1 = button(listButtons2, "CloseAppBitBtn1", "Beenden", alLeft);
  ConnectToServerBtn = button(listButtons2, "ConnectToServerBtn", "Verbinden", alRight);
  InfoModeCloseBitBtn2 = button(listButtons2, "InfoModeCloseBitBtn2", "OK", alRight);
  ServerList = grid(TabSheetServerlist, "ServerList", 3);
  ServerList->SetFixedCols(1);
  ServerList->SetShowHint(true);
  ServerList->SetDefaultDrawing(false);
  ServerList->OnDrawCell = [this](TObject *, int col, int row, TRect rect, TGridDrawState state) {
    ServerListDrawCell(col, row, rect, state);
  };

  // Help page and the wait page of the local server start.
  TPanel *helpButtons = panel(TabSheetServerHelp, "pnlHelpButtons", alBottom, 34);
  StartServerLocalBtn = button(helpButtons, "StartServerLocalBtn", "Server starten", alLeft);
  SearchServerBtn = button(helpButtons, "SearchServerBtn", "Server suchen", alRight);
  MemoServerHelp = memo(TabSheetServerHelp, "MemoServerHelp");
  TPanel *startButtons = panel(TabSheetStartLocalServer, "pnlStartButtons", alBottom, 34);
  StartLocalServerCancelBtn = button(startButtons, "StartLocalServerCancelBtn", "Abbrechen", alRight);
  lblPleaseWait = new TLabel(this);
  named(lblPleaseWait, "lblPleaseWait", TabSheetStartLocalServer);
  lblPleaseWait->SetCaption(TranslateText(QStringLiteral("Bitte warten...")));
  lblPleaseWait->SetAlign(alBottom);
  StartLocalServerMemo = memo(TabSheetStartLocalServer, "StartLocalServerMemo");

  // Status pages and the report page.
  TPanel *infoButtons = panel(TabSheetServerInfo, "pnlInfoButtons", alBottom, 34);
  DisconnectBtn = button(infoButtons, "DisconnectBtn", "Trennen", alLeft);
  CloseInfoBtn = button(infoButtons, "CloseInfoBtn", "OK", alRight);
  TPanel *picture = panel(TabSheetServerInfo, "pnlPicturePath", alBottom, 30);
  edtDirectPicturePath = new TfmeQVEdit(this);
  named(edtDirectPicturePath, "edtDirectPicturePath", picture);
  edtDirectPicturePath->SetAlign(alTop);
  edtDirectPicturePath->Prefix()->SetCaption(TranslateText(QStringLiteral("Bilder direkt laden aus:")));
  edtDirectPicturePath->Prefix()->SetVisible(true);
  edtDirectPicturePath->Buttons()->Ellipsis()->SetVisible(true);
  // The field's own menu holds the edit commands' base texts; the dialog translates them as its own texts.
  TranslateFieldMenu(edtDirectPicturePath->ContextMenu());
  StatusStringGrid = grid(TabSheetServerInfo, "StatusStringGrid", 2);
  TransportStringGrid = grid(TabSheetTransportInfo, "TransportStringGrid", 2);
  HistoryQuery = new TnxQuery(this);
  HistoryQuery->SetName(QStringLiteral("HistoryQuery"));
  HistorySource = new TDataSource(this);
  HistorySource->SetName(QStringLiteral("HistorySource"));
  HistorySource->SetDataSet(HistoryQuery);
  HistoryDBGrid = new TDBGrid(this);
  named(HistoryDBGrid, "HistoryDBGrid", TabSheetReport);
  HistoryDBGrid->SetAlign(alClient);
  HistoryDBGrid->SetDataSource(HistorySource);
  // The columns are defined here, so their German titles exist for the translation in FormCreate.
  const struct {
    const char *field, *title, *format;
  } historyColumns[] = {
      {"Entry_DT", "Zeit", "dd.mm.yyyy hh:nn:ss"}, {"Sender", "Absender", ""}, {"Line", "Eintrag", ""}};
  for (const auto &c : historyColumns) {
    TColumn *column = HistoryDBGrid->Columns()->Add();
    column->SetFieldName(QString::fromLatin1(c.field));
    column->Title()->SetCaption(QString::fromLatin1(c.title));
    column->SetDisplayFormat(QString::fromLatin1(c.format));
  }

  UpdateTimer = new TTimer(this);
  UpdateTimer->SetName(QStringLiteral("UpdateTimer"));
  UpdateTimer->SetEnabled(false);
  WaitForLocalServerTimer = new TTimer(this);
  WaitForLocalServerTimer->SetName(QStringLiteral("WaitForLocalServerTimer"));
  WaitForLocalServerTimer->SetEnabled(false);
  WaitForLocalServerTimer->SetInterval(5000);

  UpdateTimer->OnTimer = [this](TObject *) { DialogControl(); };
  PageControl->OnChange = [this](TObject *) { PageControlChange(); };
  PageControl->OnChanging = [this](TObject *, bool &allow) {
    allow = !(PageControl->ActivePage() == TabSheetStartLocalServer && WaitForLocalServerTimer->Enabled());
  };
  UpdateServerListBtn->OnClick = [this](TObject *) { UpdateServerListBtnClick(); };
  SearchServerBtn->OnClick = [this](TObject *) { SearchServerBtnClick(); };
  SelectServerBtn->OnClick = [this](TObject *) { SelectServerBtnClick(); };
  ConnectToServerBtn->OnClick = [this](TObject *) { ConnectToServerBtnClick(); };
  ConnectBtn->OnClick = [this](TObject *) { ConnectBtnClick(); };
  AsDefaultBtn->OnClick = [this](TObject *) { AsDefaultBtnClick(); };
  CloseAppBtn->OnClick = [this](TObject *) { CloseAppBtnClick(); };
  CloseAppBitBtn1->OnClick = [this](TObject *) { CloseAppBtnClick(); };
  for (TfmeQVBitBtn *b : {InfoModeCloseBitBtn1, InfoModeCloseBitBtn2, CloseInfoBtn})
    b->OnClick = [this](TObject *) { InfoModeCloseClick(); };
  DisconnectBtn->OnClick = [this](TObject *) { DisconnectBtnClick(); };
  CheckBoxShowAlways->OnClick = [this](TObject *) { CheckBoxShowAlwaysClick(); };
  cbxConnectIPUseIP->OnClick = [this](TObject *) { cbxConnectIPUseIPClick(); };
  Label1->OnDblClick = [this](TObject *) { Label1DblClick(); };
  TCPNameEdit->OnExit = [this](TObject *) { ServerNameEditExit(TCPNameEdit); };
  PipeNameEdit->OnExit = [this](TObject *) { ServerNameEditExit(PipeNameEdit); };
  PortEdit->OnKeyPress = [](TObject *, QChar &key) {
    if (!key.isDigit() && key != QChar(8)) key = QChar(0);
  };
  PortEdit->OnChange = [this](TObject *) { PortEditChange(); };
  StartServerLocalBtn->OnClick = [this](TObject *) { StartServerLocalBtnClick(); };
  StartLocalServerCancelBtn->OnClick = [this](TObject *) { StartLocalServerCancelBtnClick(); };
  ServerList->OnSelectCell = [](TObject *, int col, int row, bool &canSelect) {
    // Only the transport cells of a server row can be chosen.
    canSelect = col >= 1 && row >= 1;
  };
  // A click on a server's name (the fixed first column) chooses its row, in the transport column chosen
  // before, or in the other one when only that one answered.
  ServerList->OnMouseDown = [this](TObject *, TMouseButton pressed, TShiftState, int x, int y) {
    int col = 0, row = 0;
    if (pressed != mbLeft || !ServerList->MouseToCell(x, y, col, row) || col != 0 || row < 1) return;
    int transport = ServerList->Col();
    const int other = transport == 1 ? 2 : 1;
    if (ServerList->Cells(transport, row).isEmpty() && !ServerList->Cells(other, row).isEmpty())
      transport = other;
    if (ServerList->FocusCell(transport, row)) DialogControl();
  };
  ServerList->OnMouseMove = [this](TObject *, TShiftState, int x, int y) {
    int col = 0, row = 0;
    const bool inCell = ServerList->MouseToCell(x, y, col, row);
    ServerList->SetHint(inCell && col >= 1 && row >= 1 ? GetServerConnectString(row - 1, col) : QString());
  };
  edtDirectPicturePath->OnClickEllipsis = [this](TObject *) {
    const QString folder = KTTools::BrowseForFolder(TranslateText(QStringLiteral("Bilder direkt laden aus:")),
                                                    this, edtDirectPicturePath->Text());
    if (!folder.isEmpty()) edtDirectPicturePath->SetText(folder);
  };
  OnCreate = [this](TObject *) {
    PageControl->SetActivePage(TabSheetConfig);
    TranslateDBGridTitles(HistoryDBGrid);
  };
  OnShow = [this](TObject *) { FormShow(); };
  OnHide = [this](TObject *) { FormHide(); };
  OnCloseQuery = [this](TObject *, bool &canClose) {
    canClose = (FModule && FModule->IsConnected()) || FCloseAllowed;
    FCloseAllowed = false;
  };
  AfterConstruction();
}

TFormServerConfig::~TFormServerConfig() {
  try {
    BeforeDestruction();
  } catch (...) {
  }
  if (FormServerConfig == this) FormServerConfig = nullptr;
}

bool TFormServerConfig::Execute(TnxBaseDM *module, bool setupMode, int startPage) {
  if (!HasDisplay() && !ShowWithoutDisplay) {
    const QByteArray text = (QStringLiteral("[dialog] ") + Caption() + QStringLiteral("\n-> ") +
                             TranslateText(QStringLiteral("Abbrechen")) + u'\n')
                                .toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return false;
  }
  FStore = false;
  FSetupMode = setupMode;
  FModule = module;
  FStartPage = startPage;
  FCloseAllowed = !setupMode;
  FReconnectMode = module && module->ReconnectMode;
  cbxConnectIPUseIP->SetVisible(module && module->UseIPAddress);
  cbxConnectIPUseIP->SetChecked(module && module->UseIPAddress);
  return ShowModal() != mrCancel;
}

void TFormServerConfig::WndProc(TMessage &Message) {
  if (Message.Msg == WM_CLOSE) CloseAppBtnClick();
  TForm::WndProc(Message);
}

void TFormServerConfig::InitControls() {
  const struct {
    TfmeQVBitBtn *button;
    const char *caption;
    int image;
  } buttons[] = {{ConnectBtn, "Verbinden", 259},
                 {AsDefaultBtn, "Als Standard", 1},
                 {CloseAppBtn, "Beenden", 61},
                 {InfoModeCloseBitBtn1, "OK", 58},
                 {UpdateServerListBtn, "Aktualisieren", 38},
                 {SelectServerBtn, "Server w(ae)hlen", 24},
                 {ConnectToServerBtn, "Verbinden", 259},
                 {CloseAppBitBtn1, "Beenden", 61},
                 {InfoModeCloseBitBtn2, "OK", 58},
                 {StartServerLocalBtn, "Server starten", 26},
                 {SearchServerBtn, "Server suchen", 258},
                 {StartLocalServerCancelBtn, "Abbrechen", 61}};
  fmePageControl->AttachPageControl(PageControl);
  // The strip shows the pages and takes the focus for them; the page control under it shows nothing, so
  // the focus never goes there.
  PageControl->SetTabStop(false);
  TCustomImageList *images = modQVImages ? modQVImages->iml24x24 : nullptr;
  for (const auto &b : buttons)
    b.button->SetButton(TranslateText(QString::fromLatin1(b.caption)), b.image, images, 0, false, false,
                        taCenter);
  HistoryDBGrid->Font()->SetSize(6);
  if (SkinHandler) {
    for (TWinControl *edit : std::initializer_list<TWinControl *>{TCPNameEdit, PipeNameEdit, PortEdit})
      SkinHandler->SetInsetWindowRegion(edit);
    SkinHandler->ApplyGridRowHeight(ServerList);
    SkinHandler->ApplyGridRowHeight(StatusStringGrid);
  }
  RBConf_Search->SetCaption(TranslateText(QStringLiteral("besten Server suchen")));
  RBConf_TCP->SetCaption(TranslateText(QStringLiteral("Netzwerkverbindung (ue)ber '<1>'<<TCP/IP")));
  RBConf_Pipe->SetCaption(TranslateText(QStringLiteral("Netzwerkverbindung (ue)ber '<1>'<<Named Pipe")));
  cbxConnectIPUseIP->SetCaption(TranslateText(QStringLiteral("'%1' verwenden"), QStringLiteral("TCP/IP")));
  CheckBoxShowAlways->SetCaption(
      TranslateText(QStringLiteral("Diesen Dialog vor jeder Verbindung anzeigen")));
  SetGridColumnWidths();
}

void TFormServerConfig::PaintBoxPaint(TObject *Sender) {
  if (!SkinHandler) return;
  if (Sender == pbxConfig) {
    for (TControl *edit : std::initializer_list<TControl *>{TCPNameEdit, PipeNameEdit})
      SkinHandler->DrawControlBorder(pbxConfig->Canvas(), edit, false, 0, false, 0, 0);
  } else if (Sender == pbxPort) {
    SkinHandler->DrawControlBorder(pbxPort->Canvas(), PortEdit, false, 0, false, 0, 0);
  }
}

void TFormServerConfig::SetGridColumnWidths() {
  // Before the first layout the grids may not have their width yet; the page's width stands in.
  const int pageWidth = std::max(TabSheetConfig->ClientWidth(), ClientWidth() - 12);
  const int w = std::max(ServerList->ClientWidth(), pageWidth) - 16 - 3;
  // The transport columns take a quarter each, but never less than their titles need (3 pixels on either
  // side): the font that stands in for the forms' font may be wider than the one the quarter was made for.
  const QFontMetrics titles(ServerList->Font()->ToQt());
  const int titleWidth = std::max(titles.horizontalAdvance(QStringLiteral("TCP/IP")),
                                  titles.horizontalAdvance(QStringLiteral("Named Pipe"))) +
                         2 * 3;
  const int transport = std::min(std::max(w / 4, titleWidth), std::max(w / 4, w / 3));
  ServerList->SetColWidths(2, transport);
  ServerList->SetColWidths(1, transport);
  ServerList->SetColWidths(0, w - 2 * transport);
  for (TStringGrid *g : {StatusStringGrid, TransportStringGrid}) {
    const int sw = std::max(g->ClientWidth(), pageWidth) - 16 - 2;
    g->SetColWidths(0, sw / 2);
    g->SetColWidths(1, sw - sw / 2);
  }
}

void TFormServerConfig::FormShow() {
  FNames.clear();
  FInfos.clear();
  InitControls();
  if (FModule) {
    RBConf_Search->SetChecked(FModule->ConnectMode == 0);
    RBConf_TCP->SetChecked(FModule->ConnectMode == 1);
    RBConf_Pipe->SetChecked(FModule->ConnectMode == 2);
    CheckBoxShowAlways->SetChecked(FModule->ShowConnectDialog);
    cbxConnectIPUseIP->SetChecked(FModule->UseIPAddress);
  }
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    if (ini) {
      LoadComboHistory(*ini, TCPNameEdit);
      LoadComboHistory(*ini, PipeNameEdit);
    }
  }
  PortLabel->SetCaption(TranslateText(QStringLiteral("Standard: %1"), DefaultPortText));
  PortEdit->SetText(DefaultPortText);
  PortEditChange();
  for (TComboBox *c : {TCPNameEdit, PipeNameEdit})
    if (c->Items()->Count() > 0) c->SetItemIndex(0);
  FChangingPage = true;
  PageControl->SetActivePage(TabSheetConfig);
  switch (FStartPage) {
    case 0:
      PageControl->SetActivePage(TCPNameEdit->Text().isEmpty() && PipeNameEdit->Text().isEmpty()
                                     ? TabSheetServerHelp
                                     : TabSheetConfig);
      break;
    case 1:
      break;
    case 2:
      PageControl->SetActivePage(TabSheetServerlist);
      // The dialog shows at once with the search row; the search (seconds long) runs once it is on the
      // screen, taking the servers a search before it found.
      ResetServerList(true);
      QTimer::singleShot(0, this, [this] {
        if (Visible()) SafeCall([this] { UpdateServerListBtnClick(true); });
      });
      break;
    default:
      PageControl->SetActivePage(TabSheetServerInfo);
      break;
  }
  FChangingPage = false;
  FStartPage = -1;
  DialogControl();
  FitToTexts();
  UpdateTimer->SetEnabled(true);
  CloseAppBitBtn1->SetVisible(FReconnectMode);

  MemoServerHelp->Lines()->Clear();
  MemoServerHelp->Lines()->AddStrings(QStringList{
      TranslateText(QStringLiteral("%A - Datenbankserver nicht gefunden.")), QString(),
      TranslateText(
          QStringLiteral("Um mit %A arbeiten zu k(oe)nnen, muss das Programm '%CServer.exe' aktiv sein.")),
      QString(),
      TranslateText(
          QStringLiteral("Dieser 'Datenbankserver' kann entweder lokal auf diesem Arbeitsplatz oder -wenn %A "
                         "auf mehreren Arbeitspl(ae)tzen benutzt wird- auf einem anderen Rechner im Netzwerk "
                         "gestartet werden.")),
      QString(), TranslateText(QStringLiteral("Sie finden das Programm '%CDBServer.exe' im Verzeichnis:")),
      // The folder on one line: shortened to the memo's text width, in the form's font.
      QString(), MinimizeName(KTTools::GetExeFolder(), Font()->ToQt(), MemoServerHelp->Width() - 4)});
  StartLocalServerMemo->Lines()->Clear();
  StartLocalServerMemo->Lines()->AddStrings(QStringList{
      TranslateText(QStringLiteral("Der %A - Datenbankserver wird gestartet.")), QString(),
      TranslateText(QStringLiteral("Beim ersten Start nach einem Software-Update kann dieser Vorgang "
                                   "mehrere Minuten in Anspruch nehmen."))});
  QString picturePath;
  GetDirectPicturePath(picturePath, false, true);
  edtDirectPicturePath->SetText(picturePath);
  FStore = true;
}

std::vector<std::pair<std::vector<TfmeQVBitBtn *>, std::vector<TfmeQVBitBtn *>>>
TFormServerConfig::ButtonRows() const {
  return {{{AsDefaultBtn}, {ConnectBtn, InfoModeCloseBitBtn1, CloseAppBtn}},
          {{UpdateServerListBtn}, {SelectServerBtn}},
          {{CloseAppBitBtn1}, {ConnectToServerBtn, InfoModeCloseBitBtn2}},
          {{StartServerLocalBtn}, {SearchServerBtn}},
          {{}, {StartLocalServerCancelBtn}},
          {{DisconnectBtn}, {CloseInfoBtn}}};
}

void TFormServerConfig::FitToTexts() {
  // Every caption shows whole, in every language and at every scale: the choices of the connection page are
  // as wide as their texts, the port strip is laid out from its texts, and the dialog grows (never below
  // its design) to the widest of them and to its tabs.
  constexpr int kGap = 8;
  // Only the shown page is laid out; every page, and the port strip on its page, is as wide as it.
  TTabSheet *shown = PageControl->ActivePage();
  const int pageInset = ClientWidth() - (shown ? shown->Width() : PageControl->Width());
  const int tabsInset = ClientWidth() - PageControl->Width();
  int needed = ClientWidth();
  const std::pair<TControl *, int> choices[] = {{RBConf_Search, RBConf_Search->CalcAutoWidth()},
                                                {RBConf_TCP, RBConf_TCP->CalcAutoWidth()},
                                                {RBConf_Pipe, RBConf_Pipe->CalcAutoWidth()},
                                                {CheckBoxShowAlways, CheckBoxShowAlways->CalcAutoWidth()},
                                                {cbxConnectIPUseIP, cbxConnectIPUseIP->CalcAutoWidth()}};
  for (const auto &[choice, width] : choices) {
    choice->SetWidth(std::max(choice->Width(), width));
    needed = std::max(needed, choice->Left() + choice->Width() + kGap + pageInset);
  }
  const QFontMetrics digits(PortEdit->Font()->ToQt());
  PortEdit->SetBounds(lblPort->Left() + lblPort->Width() + 6, PortEdit->Top(),
                      std::max(PortEdit->Width(), digits.horizontalAdvance(DefaultPortText) + 16),
                      PortEdit->Height());
  PortLabel->SetLeft(PortEdit->Left() + PortEdit->Width() + kGap);
  needed = std::max(needed, PortLabel->Left() + PortLabel->Width() + kGap + pageInset);
  // Every button as wide as its picture and caption; a row holds its left and its right buttons side by side.
  for (const auto &[left, right] : ButtonRows()) {
    int row = kGap + pageInset;
    for (const std::vector<TfmeQVBitBtn *> *side : {&left, &right}) {
      int widest = 0;
      for (TfmeQVBitBtn *b : *side) {
        b->SetWidth(std::max(b->Width(), b->CalcAutoWidth()));
        widest = std::max(widest, b->Width());
      }
      row += widest;
    }
    needed = std::max(needed, row);
  }
  int lastTab = -1;
  for (int i = 0; i < PageControl->PageCount(); ++i)
    lastTab = std::max(lastTab, PageControl->Pages(i)->TabIndex());
  if (lastTab >= 0) needed = std::max(needed, PageControl->TabRect(lastTab).Right + kGap + tabsInset);
  if (needed <= ClientWidth()) return;
  SetClientWidth(needed);
  SetGridColumnWidths();
}

void TFormServerConfig::FormHide() {
  UpdateTimer->SetEnabled(false);
  CloseReportPage();
  FNames.clear();
  FInfos.clear();
}

void TFormServerConfig::DialogControl() {
  TDialogControlInput in;
  in.SetupMode = FSetupMode;
  in.Connected = FModule && FModule->IsConnected();
  in.ReconnectMode = FModule && FModule->ReconnectMode;
  in.WaitingForLocalServer = WaitForLocalServerTimer->Enabled();
  in.ServerSelected = !FNames.isEmpty() && !ServerList->Cells(ServerList->Col(), ServerList->Row()).isEmpty();
  const TDialogControlState s = ComputeDialogControl(in);
  InfoModeCloseBitBtn1->SetVisible(s.InfoModeClose);
  InfoModeCloseBitBtn2->SetVisible(s.InfoModeClose);
  ConnectBtn->SetVisible(s.ConnectBtnVisible);
  ConnectToServerBtn->SetVisible(s.ConnectToServerBtnVisible);
  AsDefaultBtn->SetVisible(s.AsDefaultBtnVisible);
  TabSheetConfig->SetTabVisible(s.TabConfig);
  TabSheetServerlist->SetTabVisible(s.TabServerlist);
  TabSheetServerHelp->SetTabVisible(s.TabServerHelp);
  TabSheetStartLocalServer->SetTabVisible(s.TabStartLocalServer);
  for (TTabSheet *page : {TabSheetServerInfo, TabSheetTransportInfo, TabSheetReport})
    page->SetTabVisible(s.TabStatus);
  RBConf_Search->SetVisible(s.SearchChoiceVisible);
  CheckBoxShowAlways->SetVisible(s.SearchChoiceVisible);
  if (FModule) cbxConnectIPUseIP->SetChecked(FModule->UseIPAddress);
  if (!in.Connected) {
    SelectServerBtn->SetEnabled(s.SelectServerEnabled);
    ConnectToServerBtn->SetEnabled(s.ConnectToServerEnabled);
    ConnectBtn->SetEnabled(s.ConnectBtnEnabled);
    AsDefaultBtn->SetEnabled(s.AsDefaultEnabled);
    StartServerLocalBtn->SetVisible(false);
  } else {
    FillStatusPages();
  }
  TTabSheet *page = PageControl->ActivePage();
  TfmeQVBitBtn *defaultButton = page == TabSheetConfig       ? ConnectBtn
                                : page == TabSheetServerlist ? ConnectToServerBtn
                                : page == TabSheetServerHelp ? SearchServerBtn
                                : (page == TabSheetServerInfo || page == TabSheetTransportInfo) ? CloseInfoBtn
                                                                                                : nullptr;
  fmePageControl->Refresh();
  for (TfmeQVBitBtn *b : {ConnectBtn, ConnectToServerBtn, SearchServerBtn, CloseInfoBtn})
    b->SetDefault(b == defaultButton);
  Update();
}

void TFormServerConfig::PageControlChange() {
  if (FChangingPage) return;
  fmePageControl->Refresh();
  TTabSheet *page = PageControl->ActivePage();
  if (page == TabSheetServerlist && FStore) UpdateServerListBtnClick();
  if (page == TabSheetReport)
    OpenReportPage();
  else
    CloseReportPage();
  DialogControl();
}

int TFormServerConfig::PortNumber() const {
  bool ok = false;
  const int port = PortEdit->Text().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : DefaultServerPort;
}

void TFormServerConfig::SetPortOnTransports() {
  if (FModule) FModule->SetTransportPorts(PortNumber());
}

void TFormServerConfig::ServerListDrawCell(int col, int row, const TRect &rect, TGridDrawState state) {
  TCanvas *canvas = ServerList->Canvas();
  const bool fixed = (state & gdFixed) != 0;
  canvas->Pen()->SetColor(clBtnShadow);
  canvas->Brush()->SetColor(fixed ? clBtnFace : (state & gdSelected) ? clHighlight : clWindow);
  canvas->Rectangle(rect.Left - 1, rect.Top - 1, rect.Right + 1, rect.Bottom + 1);
  const QString text = ServerList->Cells(col, row);
  if (fixed) {
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(rect.Left + 3, rect.Top + (rect.Height() - canvas->TextHeight(text)) / 2, text);
    canvas->Brush()->SetStyle(bsSolid);
    return;
  }
  // The state of a transport: a check mark for "OK", a question mark for any other text, nothing when empty.
  if (text.isEmpty()) return;
  const int cx = rect.Left + rect.Width() / 2;
  const int cy = rect.Top + rect.Height() / 2;
  if (text == QStringLiteral("OK")) {
    canvas->Pen()->SetColor(clGreen);
    canvas->Pen()->SetWidth(2);
    canvas->Polyline({TPoint(cx - 5, cy), TPoint(cx - 1, cy + 4), TPoint(cx + 6, cy - 4)});
    canvas->Pen()->SetWidth(1);
    return;
  }
  canvas->Brush()->SetStyle(bsClear);
  canvas->Font()->SetColor(clGray);
  canvas->TextOut(cx - canvas->TextWidth(QStringLiteral("?")) / 2,
                  cy - canvas->TextHeight(QStringLiteral("?")) / 2, QStringLiteral("?"));
  canvas->Font()->SetColor(clWindowText);
  canvas->Brush()->SetStyle(bsSolid);
}

void TFormServerConfig::ShowServerGrid(const QVector<QStringList> &rows) {
  ServerList->SetRowCount(static_cast<int>(std::max<qsizetype>(2, rows.size())));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c) ServerList->SetCells(c, r, rows[r].value(c));
}

void TFormServerConfig::ResetServerList(bool searchPlaceholder) {
  FNames.clear();
  FInfos.clear();
  QVector<QStringList> rows = BuildServerGrid({}, {},
                                              {TranslateText(QStringLiteral("Servername")),
                                               QStringLiteral("TCP/IP"), QStringLiteral("Named Pipe")})
                                  .Rows;
  rows[1] = {searchPlaceholder ? TranslateText(QStringLiteral("Server suchen<+>...")) : QString(),
             QStringLiteral("???"), QStringLiteral("???")};
  ShowServerGrid(rows);
  ServerList->SetEnabled(false);
  ServerList->FocusCell(1, 1);
}

void TFormServerConfig::UpdateServerListBtnClick(bool takeFoundServers) {
  KTTools::CallHook(BusyInfo().ShowUntilVisible, QStringLiteral("BusyInfo().ShowUntilVisible"),
                    TranslateText(QStringLiteral("Server suchen<+>...")));
  ResetServerList(true);
  DialogControl();
  SetPortOnTransports();
  const bool takeFound = takeFoundServers && FModule && !FModule->FoundServerNames.isEmpty();
  if (!takeFound && FModule) {
    FModule->CollectServers(FNames, FInfos);
    // A key or click given while the search ran was aimed at a list without servers: it does not connect
    // to a server that nobody has seen yet. (Servers a search before the dialog found are listed at once,
    // and what is typed once the list is on the screen is meant for it.)
    DropPendingInput();
  }
  if (takeFound) {
    FNames = LinesOf(FModule->FoundServerNames);
    FInfos = LinesOf(FModule->FoundServerInfos);
    FModule->FoundServerNames.clear();
    FModule->FoundServerInfos.clear();
    KTTools::CallHook(BusyInfo().HideInfo, QStringLiteral("BusyInfo().HideInfo"));
    MessageTools::ShowMessageBox(
        64, TranslateText(QStringLiteral(
                              "Es wurden folgende %A - Datenbankserver gefunden:\n%1\nBitte verbinden Sie zu "
                              "einem der Server."),
                          QStringLiteral("\t") + FNames.join(QStringLiteral("\r\n\t"))));
  }
  const TServerGrid grid = BuildServerGrid(
      FNames, FInfos,
      {TranslateText(QStringLiteral("Servername")), QStringLiteral("TCP/IP"), QStringLiteral("Named Pipe")});
  // Without a server the search row stays, in the disabled grid.
  if (!FNames.isEmpty()) ShowServerGrid(grid.Rows);
  ServerList->SetEnabled(grid.Enabled);
  ServerList->FocusCell(grid.CurrentCol, grid.CurrentRow);
  KTTools::CallHook(BusyInfo().HideInfo, QStringLiteral("BusyInfo().HideInfo"));
  if (ServerList->CanFocus()) ServerList->SetFocus();
  if (FNames.isEmpty())
    MessageTools::ShowMessageBox(
        64, TranslateText(QStringLiteral("Es konnte kein %B - Datenbankserver gefunden werden.")));
  DialogControl();
}

QString TFormServerConfig::GetServerConnectString(int row, int kind) const {
  return ::GetServerConnectString(FNames, FInfos, row, kind, PortEdit->Text());
}

void TFormServerConfig::SelectServerBtnClick() {
  const int row = ServerList->Row() - 1;
  if (ServerList->Col() == 1) {
    RBConf_TCP->SetChecked(true);
    TCPNameEdit->SetText(GetServerConnectString(row, 1));
  } else if (ServerList->Col() == 2) {
    RBConf_Pipe->SetChecked(true);
    PipeNameEdit->SetText(GetServerConnectString(row, 2));
  }
  PageControl->SetActivePage(TabSheetConfig);
}

void TFormServerConfig::ConnectToServerBtnClick() {
  if (!FModule) return;
  const int col = ServerList->Col();
  const int row = ServerList->Row() - 1;
  FModule->ConnectMode = col;
  if (col == 1) FModule->TcpServerName = GetServerConnectString(row, 1);
  if (col == 2) FModule->PipeServerName = GetServerConnectString(row, 2);
  FCloseAllowed = true;
  SetModalResult(mrOk);
}

void TFormServerConfig::ConnectBtnClick() {
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    if (ini) {
      ini->EraseSection(QStringLiteral("Connections"));
      SaveComboHistory(*ini, TCPNameEdit);
      SaveComboHistory(*ini, PipeNameEdit);
    }
  }
  StoreToBaseModule();
  FCloseAllowed = true;
  SetModalResult(mrOk);
}

void TFormServerConfig::StoreToBaseModule() {
  if (!FStore || !FModule) return;
  FModule->ConnectMode = RBConf_Pipe->Checked() ? 2 : RBConf_TCP->Checked() ? 1 : 0;
  FModule->ShowConnectDialog = CheckBoxShowAlways->Checked();
  FModule->UseIPAddress = cbxConnectIPUseIP->Checked();
  FModule->TcpServerName = TCPNameEdit->Text();
  FModule->PipeServerName = PipeNameEdit->Text();
}

void TFormServerConfig::CheckBoxShowAlwaysClick() {
  std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini)
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"),
                   CheckBoxShowAlways->Checked());
  StoreToBaseModule();
}

void TFormServerConfig::cbxConnectIPUseIPClick() {
  std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini)
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectIPUseIP"),
                   cbxConnectIPUseIP->Checked());
  StoreToBaseModule();
}

void TFormServerConfig::Label1DblClick() {
  cbxConnectIPUseIP->SetVisible(true);
}

void TFormServerConfig::ServerNameEditExit(TComboBox *edit) {
  edit->SetText(NormaliseServerName(edit->Text(), KTTools::GetComputerNameText()));
}

void TFormServerConfig::AsDefaultBtnClick() {
  StoreToBaseModule();
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (reg.OpenKey(ProductRegistryKey, true)) {
    if (RBConf_TCP->Checked()) {
      reg.WriteString(QStringLiteral("Transport"), QStringLiteral("TCP"));
      reg.WriteString(QStringLiteral("ServerName"), ServerNamePrefix + TCPNameEdit->Text());
    } else if (RBConf_Pipe->Checked()) {
      reg.WriteString(QStringLiteral("Transport"), QStringLiteral("Named Pipes"));
      reg.WriteString(QStringLiteral("ServerName"), ServerNamePrefix + PipeNameEdit->Text());
    }
    SystemTools::GrantRegistryKeyAccess(reg.CurrentKey());
    return;
  }
  MessageTools::ShowMessageBox(
      64, TranslateText(QStringLiteral(
              "Ein notwendiger Eintrag in die Registry kann nicht vorgenommen werden.\n\nBitte "
              "starten sie '%A' mit Administrator-Rechten.")));
}

void TFormServerConfig::CloseAppBtnClick() {
  FCloseAllowed = true;
  SetModalResult(mrCancel);
}

void TFormServerConfig::InfoModeCloseClick() {
  StoreToBaseModule();
  if (FModule && FModule->IsConnected()) SetDirectPicturePath(edtDirectPicturePath->Text());
  FCloseAllowed = true;
  SetModalResult(mrOk);
}

void TFormServerConfig::DisconnectBtnClick() {
  if (FModule) FModule->Logout();
  FCloseAllowed = true;
  SetModalResult(mrOk);
}

void TFormServerConfig::PortEditChange() {
  ResetServerList(false);
  DialogControl();
  SetPortOnTransports();
}

void TFormServerConfig::StartServerLocalBtnClick() {
  const QString program =
      KTTools::GetExeFolder() + TranslateText(QStringLiteral("%C")) + QStringLiteral("DBServer.exe");
  if (!QFileInfo::exists(program)) {
    MessageTools::ShowMessageBox(
        16, TranslateText(QStringLiteral("%A - Datenbankserver\n\t'%1'\nnicht gefunden."), program) +
                QStringLiteral("\r\n\r\n") + TranslateText(QStringLiteral("Operation nicht m(oe)glich.")));
    return;
  }
  if (!KTTools::IsFileNotInUse(program) &&
      MessageTools::ShowMessageBox(
          0x24, TranslateText(QStringLiteral("Der %A - Datenbankserver\n\t'%1'\nwird bereits "
                                             "benutzt.\n\nDen Server trotzdem starten?"),
                              program)) != MessageTools::IDYES)
    return;
  TProcessRequest request;
  request.Program = program;
  request.Arguments = QStringList{QStringLiteral("/OpenDB")};
  request.TimeoutMs = 0;
  RunProcess(request);
  WaitForLocalServerTimer->SetEnabled(true);
  TabSheetStartLocalServer->SetTabVisible(true);
  FChangingPage = true;
  PageControl->SetActivePage(TabSheetStartLocalServer);
  FChangingPage = false;
  DialogControl();
}

void TFormServerConfig::SearchServerBtnClick() {
  // What the search finds is shown on the list's page, so the search runs there (once: the page change
  // itself does not search a second time).
  FChangingPage = true;
  PageControl->SetActivePage(TabSheetServerlist);
  FChangingPage = false;
  fmePageControl->Refresh();
  UpdateServerListBtnClick();
}

void TFormServerConfig::StartLocalServerCancelBtnClick() {
  WaitForLocalServerTimer->SetEnabled(false);
  DialogControl();
  PageControl->SetActivePage(TabSheetServerlist);
}

void TFormServerConfig::FillGrid(TStringGrid *grid, const QString &title, const QString &state,
                                 const QList<QPair<QString, QString>> &rows) {
  grid->SetRowCount(static_cast<int>(std::max<qsizetype>(2, rows.size() + 1)));
  grid->SetCells(0, 0, title);
  grid->SetCells(1, 0, state);
  for (int i = 0; i < rows.size(); ++i) {
    grid->SetCells(0, i + 1, rows[i].first);
    grid->SetCells(1, i + 1, rows[i].second);
  }
}

void TFormServerConfig::FillStatusPages() {
  if (!FModule || !FModule->IsConnected()) return;
  QList<QPair<QString, QString>> serverRows{{QStringLiteral("Name"), FModule->ServerDisplayName}};
  try {
    const double now = FModule->GetServerTime();
    serverRows << qMakePair(QStringLiteral("Date"), FormatDateTime(now, "dd.MM.yyyy"))
               << qMakePair(QStringLiteral("Time"), FormatDateTime(now, "hh:mm:ss"));
    QStringList stats;
    FModule->RemoteServerInfo->GetStatistics(stats);
    for (const QString &line : stats) serverRows << qMakePair(line.section('=', 0, 0), line.section('=', 1));
  } catch (const std::exception &) {
    // The status shows what could be read; a lost connection is handled by the data module.
  }
  FillGrid(StatusStringGrid, TranslateText(QStringLiteral("Server")),
           StateName(FModule->BaseSession->State()), serverRows);
  TnxBaseTransport *base = FModule->ConnectedBaseTransport();
  QList<QPair<QString, QString>> transportRows;
  if (base) {
    QStringList stats;
    try {
      base->GetStatsValues(stats);
    } catch (const std::exception &) {
    }
    for (const QString &line : stats)
      transportRows << qMakePair(line.section('=', 0, 0), line.section('=', 1));
  }
  TnxBaseTransport *used = FModule->RemoteServer->Transport();
  transportRows << qMakePair(QStringLiteral("Encrypted"),
                             used && used != base
                                 ? QStringLiteral("true [") + used->Name() + QStringLiteral("]")
                                 : QStringLiteral("false"));
  const QString kind =
      base == FModule->WinsockTransportUQ.get() ? QStringLiteral("TCP ") : QStringLiteral("Pipe ");
  FillGrid(TransportStringGrid, TranslateText(QStringLiteral("Serververbindung")),
           kind + StateName(base ? base->State() : 0), transportRows);
}

void TFormServerConfig::OpenReportPage() {
  CloseReportPage();
  if (!FModule || !FModule->IsConnected()) return;
  try {
    // The history in the order it was written, read-only, at its last row.
    HistoryQuery->SetSession(FModule->BaseSession);
    HistoryQuery->SetAliasName(QStringLiteral("Sys"));
    HistoryQuery->SQL() =
        QStringList{QStringLiteral("SELECT Entry_DT, Sender, Line FROM ServerHistory ORDER BY Entry_DT, ID")};
    HistoryQuery->Open();
    HistoryQuery->Last();
  } catch (const std::exception &e) {
    CloseReportPage();
    MessageTools::ShowMessageBox(16, QString::fromUtf8(e.what()));
  }
}

void TFormServerConfig::CloseReportPage() {
  HistoryQuery->Close();
}

void InstallServerConfigDialog() {
  SetServerDialogRunner([](TnxBaseDM &module, bool setupMode, int startPage) {
    if (!FormServerConfig) FormServerConfig = new TFormServerConfig();
    if (!FormServerConfig) return -1;
    const bool ok = FormServerConfig->Execute(&module, setupMode, startPage);
    delete FormServerConfig;
    FormServerConfig = nullptr;
    return ok ? 1 : 2;
  });
}
