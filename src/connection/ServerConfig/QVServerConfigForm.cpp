#include "QVServerConfigForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "BaseModule.h"
#include "IniFiles.h"
#include "KTToolsFiles.h"
#include "KTToolsProgram.h"
#include "KTToolsSystem.h"
#include "MessageTools.h"
#include "Process.h"
#include "QVBaseFunctions.h"
#include "QVCommonFunctions.h"
#include "Registry.h"
#include "SystemTools.h"
#include "uqDictionary.h"

int ServerDialogTaskbarSuppress = 0;
TFormServerConfig *FormServerConfig = nullptr;

namespace {

const QString DefaultPortText = QStringLiteral("16300");

QStringList LinesOf(const QString &text) {
  if (text.isEmpty()) return {};
  return text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
}

// The address history of a combo box in section "Connections": keys <name>0, <name>1, ...
void LoadComboHistory(TCustomIniFile &ini, QComboBox *combo) {
  combo->clear();
  for (int i = 0; i < 20; ++i) {
    const QString value =
        ini.ReadString(QStringLiteral("Connections"), combo->objectName() + QString::number(i), QString());
    if (value.isEmpty()) break;
    combo->addItem(value);
  }
}

void SaveComboHistory(TCustomIniFile &ini, QComboBox *combo) {
  const QString text = combo->currentText();
  QStringList items;
  if (!text.isEmpty()) items << text;
  for (int i = 0; i < combo->count(); ++i)
    if (!combo->itemText(i).isEmpty() && !items.contains(combo->itemText(i))) items << combo->itemText(i);
  while (items.size() > 20) items.removeLast();
  for (int i = 0; i < items.size(); ++i)
    ini.WriteString(QStringLiteral("Connections"), combo->objectName() + QString::number(i), items[i]);
}

QTableWidgetItem *ReadOnlyItem(const QString &text) {
  auto *item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

QString StateName(int state) {
  static const char *names[] = {"Inactive", "Unsupported", "Stopped", "Started"};
  return state >= 0 && state <= 3 ? QString::fromLatin1(names[state]) : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Logic of the dialog

QString NormaliseServerName(const QString &text, const QString &computerName) {
  QString t = text;
  t.remove(QLatin1Char(' '));
  if (t.isEmpty()) return t;
  if (t.startsWith(QLatin1Char('@'))) t.remove(0, 1);
  if (t.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("127.0.0.1"))
    return QStringLiteral("[") + computerName + QStringLiteral("]@") + t;
  const int at = t.indexOf(QLatin1Char('@'));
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
  const int at = parts.indexOf(QString::number(kind));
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

TFormServerConfig::TFormServerConfig(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormServerConfig"));
  setWindowTitle(TranslateText(QStringLiteral("%A<_>-<_>Serververbindung")));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  if (ServerDialogTaskbarSuppress == 0) setWindowFlag(Qt::Window, true);
  resize(284 + 12, 317 + 12);
  setMinimumSize(284, 317);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  outer->addWidget(PageControl);
  auto makeButton = [this](QWidget *parent, const char *name, const char *caption,
                           QStyle::StandardPixmap icon) {
    auto *b = new QPushButton(TranslateText(QString::fromLatin1(caption)), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(style()->standardIcon(icon));
    b->setAutoDefault(false);
    return b;
  };

  // Connection page.
  TabSheetConfig = new QWidget;
  TabSheetConfig->setObjectName(QStringLiteral("TabSheetConfig"));
  auto *config = new QVBoxLayout(TabSheetConfig);
  RBConf_Search = new QRadioButton(TabSheetConfig);
  RBConf_Search->setObjectName(QStringLiteral("RBConf_Search"));
  RBConf_TCP = new QRadioButton(TabSheetConfig);
  RBConf_TCP->setObjectName(QStringLiteral("RBConf_TCP"));
  Label1 = new QLabel(TranslateText(QStringLiteral("Address<+>:")), TabSheetConfig);
  Label1->setObjectName(QStringLiteral("Label1"));
  TCPNameEdit = new QComboBox(TabSheetConfig);
  TCPNameEdit->setObjectName(QStringLiteral("TCPNameEdit"));
  cbxConnectIPUseIP = new QCheckBox(TabSheetConfig);
  cbxConnectIPUseIP->setObjectName(QStringLiteral("cbxConnectIPUseIP"));
  RBConf_Pipe = new QRadioButton(TabSheetConfig);
  RBConf_Pipe->setObjectName(QStringLiteral("RBConf_Pipe"));
  Label2 = new QLabel(TranslateText(QStringLiteral("Name:")), TabSheetConfig);
  PipeNameEdit = new QComboBox(TabSheetConfig);
  PipeNameEdit->setObjectName(QStringLiteral("PipeNameEdit"));
  for (QComboBox *c : {TCPNameEdit, PipeNameEdit}) {
    c->setEditable(true);
    c->setToolTip(TranslateText(QStringLiteral("[<+>Servername<+>{]@}<+>Servername")));
    c->lineEdit()->installEventFilter(this);
  }
  CheckBoxShowAlways = new QCheckBox(TabSheetConfig);
  CheckBoxShowAlways->setObjectName(QStringLiteral("CheckBoxShowAlways"));
  AsDefaultBtn = makeButton(TabSheetConfig, "AsDefaultBtn", "Als Standard", QStyle::SP_DialogSaveButton);
  ConnectBtn = makeButton(TabSheetConfig, "ConnectBtn", "Verbinden", QStyle::SP_DialogOkButton);
  CloseAppBtn = makeButton(TabSheetConfig, "CloseAppBtn", "Beenden", QStyle::SP_DialogCloseButton);
  InfoModeCloseBitBtn1 = makeButton(TabSheetConfig, "InfoModeCloseBitBtn1", "OK", QStyle::SP_DialogOkButton);
  CloseAppBtn->setVisible(false);
  config->addWidget(RBConf_Search);
  config->addWidget(RBConf_TCP);
  config->addWidget(Label1);
  config->addWidget(TCPNameEdit);
  config->addWidget(cbxConnectIPUseIP);
  config->addWidget(RBConf_Pipe);
  config->addWidget(Label2);
  config->addWidget(PipeNameEdit);
  config->addWidget(CheckBoxShowAlways);
  config->addStretch();
  auto *configButtons = new QHBoxLayout;
  configButtons->addWidget(AsDefaultBtn);
  configButtons->addStretch();
  configButtons->addWidget(CloseAppBtn);
  configButtons->addWidget(InfoModeCloseBitBtn1);
  configButtons->addWidget(ConnectBtn);
  config->addLayout(configButtons);
  Label1->installEventFilter(this);

  // Server list page.
  TabSheetServerlist = new QWidget;
  TabSheetServerlist->setObjectName(QStringLiteral("TabSheetServerlist"));
  auto *list = new QVBoxLayout(TabSheetServerlist);
  auto *portRow = new QHBoxLayout;
  portRow->addWidget(new QLabel(QStringLiteral("TCP/IP Port:"), TabSheetServerlist));
  PortEdit = new QLineEdit(TabSheetServerlist);
  PortEdit->setObjectName(QStringLiteral("PortEdit"));
  PortEdit->setValidator(new QIntValidator(0, 65535, PortEdit));
  PortEdit->setMaximumWidth(70);
  PortLabel = new QLabel(TabSheetServerlist);
  portRow->addWidget(PortEdit);
  portRow->addWidget(PortLabel);
  portRow->addStretch();
  list->addLayout(portRow);
  ServerList = new QTableWidget(2, 3, TabSheetServerlist);
  ServerList->setObjectName(QStringLiteral("ServerList"));
  ServerList->horizontalHeader()->setVisible(false);
  ServerList->verticalHeader()->setVisible(false);
  ServerList->setSelectionMode(QAbstractItemView::SingleSelection);
  ServerList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ServerList->setMouseTracking(true);
  list->addWidget(ServerList);
  UpdateServerListBtn =
      makeButton(TabSheetServerlist, "UpdateServerListBtn", "Aktualisieren", QStyle::SP_BrowserReload);
  SelectServerBtn =
      makeButton(TabSheetServerlist, "SelectServerBtn", "Server w(ae)hlen", QStyle::SP_ArrowRight);
  CloseAppBitBtn1 =
      makeButton(TabSheetServerlist, "CloseAppBitBtn1", "Beenden", QStyle::SP_DialogCloseButton);
  ConnectToServerBtn =
      makeButton(TabSheetServerlist, "ConnectToServerBtn", "Verbinden", QStyle::SP_DialogOkButton);
  InfoModeCloseBitBtn2 =
      makeButton(TabSheetServerlist, "InfoModeCloseBitBtn2", "OK", QStyle::SP_DialogOkButton);
  auto *row1 = new QHBoxLayout;
  row1->addWidget(UpdateServerListBtn);
  row1->addWidget(SelectServerBtn);
  auto *row2 = new QHBoxLayout;
  row2->addWidget(CloseAppBitBtn1);
  row2->addStretch();
  row2->addWidget(InfoModeCloseBitBtn2);
  row2->addWidget(ConnectToServerBtn);
  list->addLayout(row1);
  list->addLayout(row2);

  // Help page.
  TabSheetServerHelp = new QWidget;
  TabSheetServerHelp->setObjectName(QStringLiteral("TabSheetServerHelp"));
  auto *help = new QVBoxLayout(TabSheetServerHelp);
  MemoServerHelp = new QPlainTextEdit(TabSheetServerHelp);
  MemoServerHelp->setReadOnly(true);
  StartServerLocalBtn =
      makeButton(TabSheetServerHelp, "StartServerLocalBtn", "Server starten", QStyle::SP_MediaPlay);
  SearchServerBtn =
      makeButton(TabSheetServerHelp, "SearchServerBtn", "Server suchen", QStyle::SP_FileDialogContentsView);
  help->addWidget(MemoServerHelp);
  auto *helpButtons = new QHBoxLayout;
  helpButtons->addWidget(StartServerLocalBtn);
  helpButtons->addStretch();
  helpButtons->addWidget(SearchServerBtn);
  help->addLayout(helpButtons);

  // Local server start page.
  TabSheetStartLocalServer = new QWidget;
  TabSheetStartLocalServer->setObjectName(QStringLiteral("TabSheetStartLocalServer"));
  auto *start = new QVBoxLayout(TabSheetStartLocalServer);
  StartLocalServerMemo = new QPlainTextEdit(TabSheetStartLocalServer);
  StartLocalServerMemo->setReadOnly(true);
  lblPleaseWait = new QLabel(TranslateText(QStringLiteral("Bitte warten...")), TabSheetStartLocalServer);
  StartLocalServerCancelBtn = makeButton(TabSheetStartLocalServer, "StartLocalServerCancelBtn", "Abbrechen",
                                         QStyle::SP_DialogCancelButton);
  start->addWidget(StartLocalServerMemo);
  start->addWidget(lblPleaseWait);
  start->addWidget(StartLocalServerCancelBtn, 0, Qt::AlignRight);

  // Status pages and the report page.
  auto makeGrid = [](QWidget *parent, const char *name) {
    auto *g = new QTableWidget(0, 2, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->verticalHeader()->setVisible(false);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
  };
  TabSheetServerInfo = new QWidget;
  TabSheetServerInfo->setObjectName(QStringLiteral("TabSheetServerInfo"));
  auto *info = new QVBoxLayout(TabSheetServerInfo);
  StatusStringGrid = makeGrid(TabSheetServerInfo, "StatusStringGrid");
  CloseInfoBtn = makeButton(TabSheetServerInfo, "CloseInfoBtn", "OK", QStyle::SP_DialogOkButton);
  DisconnectBtn = makeButton(TabSheetServerInfo, "DisconnectBtn", "Trennen", QStyle::SP_DialogDiscardButton);
  auto *picture = new QHBoxLayout;
  edtDirectPicturePath = new QLineEdit(TabSheetServerInfo);
  edtDirectPicturePath->setObjectName(QStringLiteral("edtDirectPicturePath"));
  btnDirectPicturePath = new QPushButton(QStringLiteral("..."), TabSheetServerInfo);
  picture->addWidget(
      new QLabel(TranslateText(QStringLiteral("Bilder direkt laden aus:")), TabSheetServerInfo));
  picture->addWidget(edtDirectPicturePath);
  picture->addWidget(btnDirectPicturePath);
  info->addWidget(StatusStringGrid);
  info->addLayout(picture);
  auto *infoButtons = new QHBoxLayout;
  infoButtons->addWidget(DisconnectBtn);
  infoButtons->addStretch();
  infoButtons->addWidget(CloseInfoBtn);
  info->addLayout(infoButtons);
  TabSheetTransportInfo = new QWidget;
  TabSheetTransportInfo->setObjectName(QStringLiteral("TabSheetTransportInfo"));
  auto *transport = new QVBoxLayout(TabSheetTransportInfo);
  TransportStringGrid = makeGrid(TabSheetTransportInfo, "TransportStringGrid");
  transport->addWidget(TransportStringGrid);
  TabSheetReport = new QWidget;
  TabSheetReport->setObjectName(QStringLiteral("TabSheetReport"));
  auto *report = new QVBoxLayout(TabSheetReport);
  HistoryDBGrid = new QTableWidget(0, 3, TabSheetReport);
  HistoryDBGrid->setObjectName(QStringLiteral("HistoryDBGrid"));
  HistoryDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HistoryDBGrid->setHorizontalHeaderLabels({TranslateText(QStringLiteral("Zeit")),
                                            TranslateText(QStringLiteral("Absender")),
                                            TranslateText(QStringLiteral("Eintrag"))});
  QFont small = HistoryDBGrid->font();
  small.setPointSize(6);
  HistoryDBGrid->setFont(small);
  report->addWidget(HistoryDBGrid);

  PageControl->addTab(TabSheetConfig, TranslateText(QStringLiteral("Verbindung")));
  PageControl->addTab(TabSheetServerlist, TranslateText(QStringLiteral("Server suchen")));
  PageControl->addTab(TabSheetServerHelp, TranslateText(QStringLiteral("Server Hilfe")));
  PageControl->addTab(TabSheetStartLocalServer, TranslateText(QStringLiteral("Server starten")));
  PageControl->addTab(TabSheetServerInfo, TranslateText(QStringLiteral("Server")));
  PageControl->addTab(TabSheetTransportInfo, TranslateText(QStringLiteral("Verbindung")));
  PageControl->addTab(TabSheetReport, TranslateText(QStringLiteral("Report")));
  PageControl->setCurrentWidget(TabSheetConfig);

  UpdateTimer = new QTimer(this);
  UpdateTimer->setInterval(1000);
  WaitForLocalServerTimer = new QTimer(this);
  WaitForLocalServerTimer->setInterval(5000);

  connect(UpdateTimer, &QTimer::timeout, this, [this] { DialogControl(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
  connect(UpdateServerListBtn, &QPushButton::clicked, this, [this] { UpdateServerListBtnClick(); });
  connect(SearchServerBtn, &QPushButton::clicked, this, [this] { UpdateServerListBtnClick(); });
  connect(SelectServerBtn, &QPushButton::clicked, this, [this] { SelectServerBtnClick(); });
  connect(ConnectToServerBtn, &QPushButton::clicked, this, [this] { ConnectToServerBtnClick(); });
  connect(ConnectBtn, &QPushButton::clicked, this, [this] { ConnectBtnClick(); });
  connect(AsDefaultBtn, &QPushButton::clicked, this, [this] { AsDefaultBtnClick(); });
  for (QPushButton *b : {CloseAppBtn, CloseAppBitBtn1})
    connect(b, &QPushButton::clicked, this, [this] { CloseAppBtnClick(); });
  for (QPushButton *b : {InfoModeCloseBitBtn1, InfoModeCloseBitBtn2, CloseInfoBtn})
    connect(b, &QPushButton::clicked, this, [this] { InfoModeCloseClick(); });
  connect(DisconnectBtn, &QPushButton::clicked, this, [this] { DisconnectBtnClick(); });
  connect(CheckBoxShowAlways, &QCheckBox::clicked, this, [this] { CheckBoxShowAlwaysClick(); });
  connect(cbxConnectIPUseIP, &QCheckBox::clicked, this, [this] { cbxConnectIPUseIPClick(); });
  connect(PortEdit, &QLineEdit::textChanged, this, [this] { PortEditChange(); });
  connect(StartServerLocalBtn, &QPushButton::clicked, this, [this] { StartServerLocalBtnClick(); });
  connect(StartLocalServerCancelBtn, &QPushButton::clicked, this,
          [this] { StartLocalServerCancelBtnClick(); });
  connect(ServerList, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
    // Only the transport cells of a server row can be chosen.
    if (row < 1 || col < 1) {
      ServerList->blockSignals(true);
      ServerList->setCurrentCell(std::max(row, 1), std::max(col, 1));
      ServerList->blockSignals(false);
    }
    DialogControl();
  });
  connect(ServerList, &QTableWidget::cellEntered, this, [this](int row, int col) {
    ServerList->setToolTip(row >= 1 && col >= 1 ? GetServerConnectString(row - 1, col) : QString());
  });
  connect(btnDirectPicturePath, &QPushButton::clicked, this, [this] {
    const QString folder = KTTools::BrowseForFolder(TranslateText(QStringLiteral("Bilder direkt laden aus:")),
                                                    this, edtDirectPicturePath->text());
    if (!folder.isEmpty()) edtDirectPicturePath->setText(folder);
  });
  PageControl->setCurrentWidget(TabSheetConfig);
}

TFormServerConfig::~TFormServerConfig() {
  if (FormServerConfig == this) FormServerConfig = nullptr;
}

bool TFormServerConfig::Execute(TnxBaseDM *module, bool setupMode, int startPage) {
  FStore = false;
  FSetupMode = setupMode;
  FModule = module;
  FStartPage = startPage;
  FCloseAllowed = !setupMode;
  FReconnectMode = module && module->ReconnectMode;
  cbxConnectIPUseIP->setVisible(module && module->UseIPAddress);
  cbxConnectIPUseIP->setChecked(module && module->UseIPAddress);
  return exec() != QDialog::Rejected;
}

void TFormServerConfig::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!FStore) FormShow();
}

void TFormServerConfig::hideEvent(QHideEvent *event) {
  UpdateTimer->stop();
  FNames.clear();
  FInfos.clear();
  QDialog::hideEvent(event);
}

void TFormServerConfig::InitControls() {
  RBConf_Search->setText(TranslateText(QStringLiteral("besten Server suchen")));
  RBConf_TCP->setText(TranslateText(QStringLiteral("Netzwerkverbindung (ue)ber '<1>'<<TCP/IP")));
  RBConf_Pipe->setText(TranslateText(QStringLiteral("Netzwerkverbindung (ue)ber '<1>'<<Named Pipe")));
  cbxConnectIPUseIP->setText(TranslateText(QStringLiteral("'%1' verwenden"), QStringLiteral("TCP/IP")));
  CheckBoxShowAlways->setText(TranslateText(QStringLiteral("Diesen Dialog vor jeder Verbindung anzeigen")));
  // The name column takes what the two transport columns (a quarter each) leave.
  const int w = std::max(ServerList->viewport()->width(), width() - 40) - 3;
  ServerList->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  ServerList->setColumnWidth(1, w / 4);
  ServerList->setColumnWidth(2, w / 4);
  for (QTableWidget *grid : {StatusStringGrid, TransportStringGrid}) {
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  }
}

void TFormServerConfig::FormShow() {
  FNames.clear();
  FInfos.clear();
  InitControls();
  if (FModule) {
    RBConf_Search->setChecked(FModule->ConnectMode == 0);
    RBConf_TCP->setChecked(FModule->ConnectMode == 1);
    RBConf_Pipe->setChecked(FModule->ConnectMode == 2);
    CheckBoxShowAlways->setChecked(FModule->ShowConnectDialog);
    cbxConnectIPUseIP->setChecked(FModule->UseIPAddress);
  }
  {
    std::unique_ptr<TIniFile> ini(GetLIni());
    if (ini) {
      LoadComboHistory(*ini, TCPNameEdit);
      LoadComboHistory(*ini, PipeNameEdit);
    }
  }
  PortLabel->setText(TranslateText(QStringLiteral("Standard: %1"), DefaultPortText));
  PortEdit->setText(DefaultPortText);
  for (QComboBox *c : {TCPNameEdit, PipeNameEdit})
    if (c->count() > 0) c->setCurrentIndex(0);
  PageControl->setCurrentWidget(TabSheetConfig);
  switch (FStartPage) {
    case 0:
      PageControl->setCurrentWidget(
          TCPNameEdit->currentText().isEmpty() && PipeNameEdit->currentText().isEmpty() ? TabSheetServerHelp
                                                                                        : TabSheetConfig);
      break;
    case 1:
      PageControl->setCurrentWidget(TabSheetConfig);
      break;
    case 2:
      FChangingPage = true;
      PageControl->setCurrentWidget(TabSheetServerlist);
      FChangingPage = false;
      UpdateServerListBtnClick();
      break;
    default:
      PageControl->setCurrentWidget(TabSheetServerInfo);
      break;
  }
  FStartPage = -1;
  DialogControl();
  UpdateTimer->start();
  CloseAppBitBtn1->setVisible(FReconnectMode);

  const QString folder = KTTools::GetExeFolder();
  const QFontMetrics metrics(MemoServerHelp->font());
  MemoServerHelp->setPlainText(QStringList{
      TranslateText(QStringLiteral("%A - Datenbankserver nicht gefunden.")), QString(),
      TranslateText(
          QStringLiteral("Um mit %A arbeiten zu k(oe)nnen, muss das Programm '%CServer.exe' aktiv sein.")),
      QString(),
      TranslateText(
          QStringLiteral("Dieser 'Datenbankserver' kann entweder lokal auf diesem Arbeitsplatz oder "
                         "-wenn %A auf mehreren Arbeitspl(ae)tzen benutzt wird- auf einem anderen "
                         "Rechner im Netzwerk gestartet werden.")),
      QString(), TranslateText(QStringLiteral("Sie finden das Programm '%CDBServer.exe' im Verzeichnis:")),
      QString(), metrics.elidedText(folder, Qt::ElideMiddle, MemoServerHelp->viewport()->width() - 4)}
                                   .join(QLatin1Char('\n')));
  StartLocalServerMemo->setPlainText(QStringList{
      TranslateText(QStringLiteral("Der %A - Datenbankserver wird gestartet.")), QString(),
      TranslateText(QStringLiteral("Beim ersten Start nach einem Software-Update kann dieser Vorgang mehrere "
                                   "Minuten in Anspruch nehmen."))}
                                         .join(QLatin1Char('\n')));
  QString picturePath;
  GetDirectPicturePath(picturePath, false, true);
  edtDirectPicturePath->setText(picturePath);
  FStore = true;
}

void TFormServerConfig::DialogControl() {
  TDialogControlInput in;
  in.SetupMode = FSetupMode;
  in.Connected = FModule && FModule->IsConnected();
  in.ReconnectMode = FModule && FModule->ReconnectMode;
  in.WaitingForLocalServer = WaitForLocalServerTimer->isActive();
  const QTableWidgetItem *current = ServerList->item(ServerList->currentRow(), ServerList->currentColumn());
  in.ServerSelected = !FNames.isEmpty() && current && !current->data(Qt::UserRole).toString().isEmpty();
  const TDialogControlState s = ComputeDialogControl(in);
  InfoModeCloseBitBtn1->setVisible(s.InfoModeClose);
  InfoModeCloseBitBtn2->setVisible(s.InfoModeClose);
  ConnectBtn->setVisible(s.ConnectBtnVisible);
  ConnectToServerBtn->setVisible(s.ConnectToServerBtnVisible);
  AsDefaultBtn->setVisible(s.AsDefaultBtnVisible);
  PageControl->setTabVisible(PageControl->indexOf(TabSheetConfig), s.TabConfig);
  PageControl->setTabVisible(PageControl->indexOf(TabSheetServerlist), s.TabServerlist);
  PageControl->setTabVisible(PageControl->indexOf(TabSheetServerHelp), s.TabServerHelp);
  PageControl->setTabVisible(PageControl->indexOf(TabSheetStartLocalServer), s.TabStartLocalServer);
  for (QWidget *page : {TabSheetServerInfo, TabSheetTransportInfo, TabSheetReport})
    PageControl->setTabVisible(PageControl->indexOf(page), s.TabStatus);
  RBConf_Search->setVisible(s.SearchChoiceVisible);
  CheckBoxShowAlways->setVisible(s.SearchChoiceVisible);
  if (FModule) cbxConnectIPUseIP->setChecked(FModule->UseIPAddress);
  if (!in.Connected) {
    SelectServerBtn->setEnabled(s.SelectServerEnabled);
    ConnectToServerBtn->setEnabled(s.ConnectToServerEnabled);
    ConnectBtn->setEnabled(s.ConnectBtnEnabled);
    AsDefaultBtn->setEnabled(s.AsDefaultEnabled);
    StartServerLocalBtn->setVisible(false);
  } else {
    FillStatusPages();
  }
  QWidget *page = PageControl->currentWidget();
  QPushButton *defaultButton = page == TabSheetConfig       ? ConnectBtn
                               : page == TabSheetServerlist ? ConnectToServerBtn
                               : page == TabSheetServerHelp ? SearchServerBtn
                               : (page == TabSheetServerInfo || page == TabSheetTransportInfo) ? CloseInfoBtn
                                                                                               : nullptr;
  for (QPushButton *b : {ConnectBtn, ConnectToServerBtn, SearchServerBtn, CloseInfoBtn})
    b->setDefault(b == defaultButton);
  update();
}

void TFormServerConfig::PageControlChange() {
  if (FChangingPage) return;
  QWidget *page = PageControl->currentWidget();
  if (WaitForLocalServerTimer->isActive() && page != TabSheetStartLocalServer) {
    PageControl->setCurrentWidget(TabSheetStartLocalServer);
    return;
  }
  if (page == TabSheetServerlist && FStore) UpdateServerListBtnClick();
  if (page == TabSheetReport)
    FillReportPage();
  else
    HistoryDBGrid->setRowCount(0);
  DialogControl();
}

int TFormServerConfig::PortNumber() const {
  bool ok = false;
  const int port = PortEdit->text().toInt(&ok);
  return ok && port >= 1 && port <= 65535 ? port : DefaultServerPort;
}

void TFormServerConfig::SetPortOnTransports() {
  if (FModule) FModule->SetTransportPorts(PortNumber());
}

void TFormServerConfig::ResetServerList(bool searchPlaceholder) {
  FNames.clear();
  FInfos.clear();
  const TServerGrid grid = BuildServerGrid(
      {}, {},
      {TranslateText(QStringLiteral("Servername")), QStringLiteral("TCP/IP"), QStringLiteral("Named Pipe")});
  QVector<QStringList> rows = grid.Rows;
  rows[1] = {searchPlaceholder ? TranslateText(QStringLiteral("Server suchen<+>...")) : QString(),
             QStringLiteral("???"), QStringLiteral("???")};
  ShowServerGrid(rows);
  ServerList->setEnabled(false);
}

void TFormServerConfig::ShowServerGrid(const QVector<QStringList> &rows) {
  ServerList->setRowCount(rows.size());
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 3; ++c) {
      const QString text = rows[r].value(c);
      // Titles and names are shown as text, the transport cells as an image of their state.
      auto *item = ReadOnlyItem(r == 0 || c == 0 ? text : QString());
      item->setData(Qt::UserRole, text);
      if (r > 0 && c > 0 && !text.isEmpty())
        item->setIcon(style()->standardIcon(text == QStringLiteral("OK") ? QStyle::SP_DialogApplyButton
                                                                         : QStyle::SP_MessageBoxQuestion));
      ServerList->setItem(r, c, item);
    }
}

void TFormServerConfig::UpdateServerListBtnClick() {
  if (BusyInfo().ShowUntilVisible)
    BusyInfo().ShowUntilVisible(TranslateText(QStringLiteral("Server suchen<+>...")));
  ResetServerList(true);
  DialogControl();
  SetPortOnTransports();
  if (FStartPage == 2 && FModule && !FModule->FoundServerNames.isEmpty()) {
    FNames = LinesOf(FModule->FoundServerNames);
    FInfos = LinesOf(FModule->FoundServerInfos);
    FModule->FoundServerNames.clear();
    FModule->FoundServerInfos.clear();
    if (BusyInfo().HideInfo) BusyInfo().HideInfo();
    MessageTools::ShowMessageBox(
        64, TranslateText(QStringLiteral(
                              "Es wurden folgende %A - Datenbankserver gefunden:\n%1\nBitte verbinden Sie zu "
                              "einem der Server."),
                          QStringLiteral("\t") + FNames.join(QStringLiteral("\r\n\t"))));
  } else if (FModule) {
    FModule->CollectServers(FNames, FInfos);
  }
  const TServerGrid grid = BuildServerGrid(
      FNames, FInfos,
      {TranslateText(QStringLiteral("Servername")), QStringLiteral("TCP/IP"), QStringLiteral("Named Pipe")});
  ShowServerGrid(grid.Rows);
  ServerList->setEnabled(grid.Enabled);
  ServerList->setCurrentCell(grid.CurrentRow, grid.CurrentCol);
  if (BusyInfo().HideInfo) BusyInfo().HideInfo();
  if (ServerList->isEnabled() && ServerList->isVisible()) ServerList->setFocus();
  if (FNames.isEmpty())
    MessageTools::ShowMessageBox(
        64, TranslateText(QStringLiteral("Es konnte kein %B - Datenbankserver gefunden werden.")));
  DialogControl();
}

QString TFormServerConfig::GetServerConnectString(int row, int kind) const {
  return ::GetServerConnectString(FNames, FInfos, row, kind, PortEdit->text());
}

void TFormServerConfig::SelectServerBtnClick() {
  const int row = ServerList->currentRow() - 1;
  if (ServerList->currentColumn() == 1) {
    RBConf_TCP->setChecked(true);
    TCPNameEdit->setEditText(GetServerConnectString(row, 1));
  } else if (ServerList->currentColumn() == 2) {
    RBConf_Pipe->setChecked(true);
    PipeNameEdit->setEditText(GetServerConnectString(row, 2));
  }
  PageControl->setCurrentWidget(TabSheetConfig);
}

void TFormServerConfig::ConnectToServerBtnClick() {
  if (!FModule) return;
  const int col = ServerList->currentColumn();
  const int row = ServerList->currentRow() - 1;
  FModule->ConnectMode = col;
  if (col == 1) FModule->TcpServerName = GetServerConnectString(row, 1);
  if (col == 2) FModule->PipeServerName = GetServerConnectString(row, 2);
  FCloseAllowed = true;
  done(QDialog::Accepted);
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
  done(QDialog::Accepted);
}

void TFormServerConfig::StoreToBaseModule() {
  if (!FStore || !FModule) return;
  FModule->ConnectMode = RBConf_Pipe->isChecked() ? 2 : RBConf_TCP->isChecked() ? 1 : 0;
  FModule->ShowConnectDialog = CheckBoxShowAlways->isChecked();
  FModule->UseIPAddress = cbxConnectIPUseIP->isChecked();
  FModule->TcpServerName = TCPNameEdit->currentText();
  FModule->PipeServerName = PipeNameEdit->currentText();
}

void TFormServerConfig::CheckBoxShowAlwaysClick() {
  std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini)
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"),
                   CheckBoxShowAlways->isChecked());
  StoreToBaseModule();
}

void TFormServerConfig::cbxConnectIPUseIPClick() {
  std::unique_ptr<TIniFile> ini(GetLIni());
  if (ini)
    ini->WriteBool(QStringLiteral("Connection"), QStringLiteral("ConnectIPUseIP"),
                   cbxConnectIPUseIP->isChecked());
  StoreToBaseModule();
}

void TFormServerConfig::Label1DblClick() {
  cbxConnectIPUseIP->setVisible(true);
}

void TFormServerConfig::ServerNameEditExit(QComboBox *edit) {
  edit->setEditText(NormaliseServerName(edit->currentText(), KTTools::GetComputerNameText()));
}

void TFormServerConfig::AsDefaultBtnClick() {
  StoreToBaseModule();
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (reg.OpenKey(ProductRegistryKey, true)) {
    if (RBConf_TCP->isChecked()) {
      reg.WriteString(QStringLiteral("Transport"), QStringLiteral("TCP"));
      reg.WriteString(QStringLiteral("ServerName"), ServerNamePrefix + TCPNameEdit->currentText());
    } else if (RBConf_Pipe->isChecked()) {
      reg.WriteString(QStringLiteral("Transport"), QStringLiteral("Named Pipes"));
      reg.WriteString(QStringLiteral("ServerName"), ServerNamePrefix + PipeNameEdit->currentText());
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
  done(QDialog::Rejected);
}

void TFormServerConfig::InfoModeCloseClick() {
  StoreToBaseModule();
  if (FModule && FModule->IsConnected()) SetDirectPicturePath(edtDirectPicturePath->text());
  FCloseAllowed = true;
  done(QDialog::Accepted);
}

void TFormServerConfig::DisconnectBtnClick() {
  if (FModule) FModule->Logout();
  FCloseAllowed = true;
  done(QDialog::Accepted);
}

void TFormServerConfig::closeEvent(QCloseEvent *event) {
  // The window's close box cancels the dialog.
  CloseAppBtnClick();
  event->accept();
}

void TFormServerConfig::done(int result) {
  const bool mayClose = (FModule && FModule->IsConnected()) || FCloseAllowed;
  FCloseAllowed = false;
  if (!mayClose) return;
  QDialog::done(result);
}

bool TFormServerConfig::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) Label1DblClick();
  if (event->type() == QEvent::FocusOut) {
    if (watched == TCPNameEdit->lineEdit()) ServerNameEditExit(TCPNameEdit);
    if (watched == PipeNameEdit->lineEdit()) ServerNameEditExit(PipeNameEdit);
  }
  return QDialog::eventFilter(watched, event);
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
  WaitForLocalServerTimer->start();
  FChangingPage = true;
  PageControl->setTabVisible(PageControl->indexOf(TabSheetStartLocalServer), true);
  PageControl->setCurrentWidget(TabSheetStartLocalServer);
  FChangingPage = false;
  DialogControl();
}

void TFormServerConfig::StartLocalServerCancelBtnClick() {
  WaitForLocalServerTimer->stop();
  DialogControl();
  PageControl->setCurrentWidget(TabSheetServerlist);
}

void TFormServerConfig::FillStatusPages() {
  if (!FModule || !FModule->IsConnected()) return;
  QList<QPair<QString, QString>> serverRows{{QStringLiteral("Name"), FModule->ServerDisplayName}};
  try {
    const double now = FModule->GetServerTime();
    const QDateTime dt = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(now * 86400000.0));
    serverRows << qMakePair(QStringLiteral("Date"), dt.date().toString(QStringLiteral("dd.MM.yyyy")))
               << qMakePair(QStringLiteral("Time"), dt.time().toString(QStringLiteral("hh:mm:ss")));
    QStringList stats;
    FModule->RemoteServerInfo->GetStatistics(stats);
    for (const QString &line : stats) serverRows << qMakePair(line.section('=', 0, 0), line.section('=', 1));
  } catch (const std::exception &) {
  }
  StatusStringGrid->setHorizontalHeaderLabels(
      {TranslateText(QStringLiteral("Server")), StateName(FModule->BaseSession->State())});
  StatusStringGrid->setRowCount(serverRows.size());
  for (int i = 0; i < serverRows.size(); ++i) {
    StatusStringGrid->setItem(i, 0, ReadOnlyItem(serverRows[i].first));
    StatusStringGrid->setItem(i, 1, ReadOnlyItem(serverRows[i].second));
  }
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
  TransportStringGrid->setHorizontalHeaderLabels(
      {TranslateText(QStringLiteral("Serververbindung")), kind + StateName(base ? base->State() : 0)});
  TransportStringGrid->setRowCount(transportRows.size());
  for (int i = 0; i < transportRows.size(); ++i) {
    TransportStringGrid->setItem(i, 0, ReadOnlyItem(transportRows[i].first));
    TransportStringGrid->setItem(i, 1, ReadOnlyItem(transportRows[i].second));
  }
}

void TFormServerConfig::FillReportPage() {
  HistoryDBGrid->setRowCount(0);
  if (!FModule || !FModule->IsConnected()) return;
  try {
    // The history in the order it was written, read-only, at its last row.
    TnxQuery query;
    query.SetSession(FModule->BaseSession);
    query.SetAliasName(QStringLiteral("Sys"));
    query.SQL() =
        QStringList{QStringLiteral("SELECT Entry_DT, Sender, Line FROM ServerHistory ORDER BY Entry_DT, ID")};
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      const int row = HistoryDBGrid->rowCount();
      HistoryDBGrid->insertRow(row);
      const double dt = query.FieldByName(QStringLiteral("Entry_DT"))->AsFloat();
      HistoryDBGrid->setItem(row, 0,
                             ReadOnlyItem(QDateTime(QDate(1899, 12, 30), QTime(0, 0))
                                              .addMSecs(qint64(dt * 86400000.0))
                                              .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))));
      HistoryDBGrid->setItem(row, 1, ReadOnlyItem(query.FieldByName(QStringLiteral("Sender"))->AsString()));
      HistoryDBGrid->setItem(row, 2, ReadOnlyItem(query.FieldByName(QStringLiteral("Line"))->AsString()));
    }
    if (HistoryDBGrid->rowCount() > 0) HistoryDBGrid->setCurrentCell(HistoryDBGrid->rowCount() - 1, 0);
  } catch (const std::exception &e) {
    MessageTools::ShowMessageBox(16, QString::fromUtf8(e.what()));
  }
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
