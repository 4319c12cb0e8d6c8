// The set-up wizard, its state machine and the set-up of the workstation.
#include "ZeltClientSetup/QVClientSetupMainForm.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/MessagingForm.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "KTToolsGui/KTToolsDialogs.h"
#include "QVBaseFunctions/QVBaseFunctions.h"
#include "Tools/AuthTools.h"
#include "Tools/FileTools.h"
#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "Tools/SystemTools.h"
#include "ZeltClientSetup/Brandinghandler.h"
#include "ZeltClientSetup/ClientFiles.h"
#include "ZeltClientSetup/QVClientUpdateForm.h"
#include "ZeltClientSetup/SetupDataAccess.h"
#include "frames/QVImagesModule.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "nx/nxDB.h"
#include "nx/nxTransport.h"
#include "os/FileSystem.h"
#include "os/FileTypes.h"
#include "os/Registry.h"
#include "os/ShellFolders.h"
#include "rtl/AtomicFile.h"
#include "rtl/IniFiles.h"
#include "rtl/LineText.h"
#include "rtl/RegularFile.h"
#include "vcl/Dialogs.h"

TfrmClientSetupMain *frmClientSetupMain = nullptr;

TSetupDataAccess &SetupData() {
  static TSetupDataAccess access;
  return access;
}

namespace {

constexpr uint32_t kErrorBox = MessageTools::MB_ICONERROR;
constexpr uint32_t kYesNoError = MessageTools::MB_YESNO | MessageTools::MB_ICONERROR;
constexpr int kDefaultPort = 16300;
constexpr uint32_t kModifyRights = 0x1301BF;
const QString kProductKey = QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind");
const QString kTwoLines = QStringLiteral("\r\n\r\n");
// Button pictures of the image module's 24-pixel list.
constexpr int kStartImage = 162;
constexpr int kCancelImage = 61;

// Reads "Install Path" of the product key; false when the key or the value is missing.
bool ReadRegisteredInstallPath(QString &path) {
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly(kProductKey)) return false;
  if (!registry.ValueExists(QStringLiteral("Install Path"))) return false;
  path = registry.ReadString(QStringLiteral("Install Path"));
  return true;
}

// A failure that ends the run: in the protocol file and in the error box (on standard error without a
// display), so that no run ends without saying why. A box that reports a lost server is the one report of
// that loss: the connection counts as lost from here on, so that the heartbeat does not report it a second
// time while the box waits for its answer.
void ReportRunFailure(const QString &text) {
  KTTools::WriteProtocol(text);
  if (IsConnectionLossText(text) && nxBaseDM) nxBaseDM->ConnectionLossReported();
  MessageTools::ShowMessageBox(kErrorBox, text);
}

// A switch given with nothing after its "=" ("-Path=", "-Server="): said, and the run ends.
bool RefuseEmptySwitch(const QString &name) {
  if (!KTTools::HasCommandLineSwitch(name) || !KTTools::GetCommandLineValue(name, true).trimmed().isEmpty())
    return false;
  ReportRunFailure(TranslateText(QStringLiteral("Der Parameter %1 hat keinen Wert."), name + u'='));
  return true;
}

// A port the run cannot use, in "-Port=" or at the end of the "-Server=" address: said with the value,
// and the run ends (a silent fall-back to the default port would reach another server or none).
bool RefuseBadPort() {
  const QString port = KTTools::GetCommandLineValue(QStringLiteral("-PORT"), true).trimmed();
  const QString server = KTTools::GetCommandLineValue(QStringLiteral("-SERVER"), true).trimmed();
  int number = 0;
  QString name, value;
  if (KTTools::HasCommandLineSwitch(QStringLiteral("-Port")) && !ParsePortNumber(port, number)) {
    name = QStringLiteral("-Port=");
    value = port;
  } else if (!server.isEmpty() && ServerAddressPort(server) < 0) {
    name = QStringLiteral("-Server=");
    value = server;
  } else {
    return false;
  }
  ReportRunFailure(
      TranslateText(QStringLiteral("Der Parameter %1 hat den ung(ue)ltigen Wert '%2'."), name, value) +
      QStringLiteral("\n\n") +
      TranslateText(QStringLiteral("Erlaubt sind die Zahlen %1 bis %2."), QStringLiteral("1"),
                    QStringLiteral("65535")));
  return true;
}

// Lowers the server dialog's taskbar suppression again on every way out of the search phase.
const QString kSuppressTaskbar = QStringLiteral("SetupData().SuppressServerDialogTaskbar");
class TTaskbarSuppression {
 public:
  TTaskbarSuppression() { KTTools::CallHook(SetupData().SuppressServerDialogTaskbar, kSuppressTaskbar, 1); }
  ~TTaskbarSuppression() { KTTools::CallHook(SetupData().SuppressServerDialogTaskbar, kSuppressTaskbar, -1); }
};

// The rights of one file or folder: reads its access list, merges one entry granting the modify rights
// to the trustee and writes the list back. Raises with the texts of the object kind.
void GrantModifyRights(const QString &path, const QString &sidText, uint32_t inheritance,
                       const QString &changeFailedText) {
  AuthZ::AccessControlList list;
  AuthZ::SecurityDescriptor descriptor;
  AuthZ::ThrowAuthZError(
      AuthZ::GetFileDacl(path, list, descriptor),
      QStringLiteral("The security information for this file could not be retrieved: ") + kTwoLines + path);
  const AuthZ::SecurityIdentifier sid(sidText);
  const AuthZ::Trustee trustee(TRUSTEE_IS_GROUP, sid);
  const AuthZ::ExplicitAccess access(kModifyRights, GRANT_ACCESS, inheritance, trustee);
  AuthZ::ThrowAuthZError(
      list.Merge(1, &access.Get()),
      QStringLiteral("The access control entries for this file could not be merged: ") + kTwoLines + path);
  if (!list.IsValid())
    throw AuthZ::AuthZException(QStringLiteral("New access control list is not valid. Error: ") +
                                QString::number(GetLastError()));
  AuthZ::ThrowAuthZError(AuthZ::SetFileDacl(path, list), changeFailedText + kTwoLines + path);
}

// What is wrong with the product key's values file, naming it.
QString DescribeValuesFault(const QString &file, TRegValuesFault fault) {
  switch (fault) {
    case TRegValuesFault::Folder:
      return TranslateText(QStringLiteral("An der Stelle der Registry-Datei %1 steht ein Ordner."), file);
    case TRegValuesFault::Link:
      return TranslateText(QStringLiteral("An der Stelle der Registry-Datei %1 steht ein Verweis."), file);
    case TRegValuesFault::NoFile:
      return TranslateText(
          QStringLiteral("An der Stelle der Registry-Datei %1 steht keine gew(oe)hnliche Datei."), file);
    case TRegValuesFault::None:
    case TRegValuesFault::Damaged:
      break;
  }
  return TranslateText(QStringLiteral("Die Registry-Datei %1 ist besch(ae)digt."), file);
}

}  // namespace

QString MakeClientInstallFolder(const QString &folder) {
  QString result = KTTools::EnsureTrailingCharW(folder, PathDelim);
  if (!KTTools::StringEndsWith(result, kClientFolderName + QChar(PathDelim), false))
    result += kClientFolderName + QChar(PathDelim);
  return result;
}

int GetCommandLinePort() {
  int port = kDefaultPort;
  return ParsePortNumber(KTTools::GetCommandLineValue(QStringLiteral("-PORT"), true), port) ? port
                                                                                            : kDefaultPort;
}

QString ResolveInstallFolder(const QString &folder) {
  const QString value = folder.trimmed();
  if (value.isEmpty() || !QDir::isAbsolutePath(value) || !IsSingleLineText(value)) return QString();
  return QDir::cleanPath(value);
}

QString CheckInstallFolderLinks(const QString &folder) {
  if (!QDir::isAbsolutePath(folder))
    return QStringLiteral("The folder %1 is not given as an absolute path.").arg(folder);
  const QString clean = QDir::cleanPath(folder);
  const QStringList parts = clean.split(QChar(PathDelim), Qt::SkipEmptyParts);
  QString path;
  for (int i = 0; i < parts.size(); ++i) {
    path += QChar(PathDelim) + parts[i];
    TFileEntryInfo info;
    if (!ReadFileEntryInfo(path, info)) break;  // the rest does not exist yet
    if (!info.IsLink) continue;
    if (i == parts.size() - 1) return QStringLiteral("The folder %1 is a symbolic link.").arg(path);
    if (info.OwnerId != EffectiveUserId())
      return QStringLiteral(
                 "The folder %1 lies below the symbolic link %2, which belongs to another account.")
          .arg(clean, path);
  }
  return QString();
}

TfrmClientSetupMain::TfrmClientSetupMain(TComponent *AOwner) : TForm(AOwner) {
  SetName(QStringLiteral("frmClientSetupMain"));
  SetCaption(TranslateText(QStringLiteral("%A")));
  SetBorderStyle(bsSingle);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetColor(0xC8C8C8);
  SetPosition(poScreenCenter);
  Font()->SetName(QStringLiteral("Tahoma"));
  Font()->SetHeight(-11);
  SetClientWidth(450);
  SetClientHeight(308);

  fmeHeadline = new TfmeQVHeadline(this);
  fmeHeadline->SetParent(this);
  fmeHeadline->SetHeight(63);
  fmeHeadline->SetIconIndex(548);
  fmeHeadline->SetCaption(TranslateText(QStringLiteral("Client Setup")));

  // The rows are painted on the panel's own canvas, inside its spacers, border lines and indents.
  pnlClient = new TfmeQVPanel(this);
  pnlClient->SetParent(this);
  pnlClient->SetAlign(alTop);
  pnlClient->SetTop(63);
  pnlClient->SetColor(0xEAEAEA);
  pnlClient->Spacers()->All()->SetVisible(true);
  pnlClient->OnPaint = [this](TObject *sender) { pnlClientPaint(sender); };
  const auto makeLabel = [this](const QString &caption) {
    auto *label = new TLabel(this);
    label->SetParent(pnlClient);
    label->SetTransparent(true);
    label->SetCaption(caption);
    return label;
  };
  lblState0 = makeLabel(TranslateText(QStringLiteral("%C - Datenbankserver suchen")));
  SearchLabel = makeLabel(QStringLiteral("ABCDE"));
  lblState2 = makeLabel(TranslateText(QStringLiteral("Installationsverzeichnis w(ae)hlen")));
  DestPathLabel = makeLabel(QStringLiteral("ABCDE"));
  lblState4 = makeLabel(TranslateText(QStringLiteral("Arbeitsplatz einrichten")));
  FileCountLabel = makeLabel(QStringLiteral("ABCDE"));
  for (TLabel *label : {lblState0, lblState2, lblState4}) label->Font()->SetStyle(fsBold);

  pnlBottom = new TfmeQVPanel(this);
  pnlBottom->SetParent(this);
  pnlBottom->SetAlign(alTop);
  pnlBottom->SetTop(400);
  pnlBottom->SetHeight(38);
  pnlBottom->SetColor(0xC8C8C8);
  pnlBottom->SetShowBorders(false);
  // The side indents are part of the bar: painted in its colour, not in the frames' lighter face.
  pnlBottom->Indents()->All()->SetColor(pnlBottom->Color());
  // The band holds the 32-pixel buttons above its bottom spacer; its side indents keep them off the edges.
  pnlBottom->Indents()->Top()->SetVisible(false);
  pnlBottom->Indents()->Bottom()->SetVisible(false);
  pnlBottom->Spacers()->Bottom()->SetVisible(true);
  pnlBottom->SetAutoHeight(true);
  lblVersion = new TLabel(this);
  lblVersion->SetParent(pnlBottom);
  lblVersion->SetBounds(8, 12, 150, 13);
  lblVersion->SetCaption(TranslateText(QStringLiteral("%D")));
  auto makeButton = [this](const char *name, int left, const QString &caption, int imageIndex) {
    auto *button = new TfmeQVBitBtn(this);
    button->SetName(QLatin1String(name));
    button->SetBounds(left, 0, 120, 32);
    button->SetAlign(alRight);
    button->SetParent(pnlBottom);
    button->Constraints()->SetMinWidth(120);
    button->SetColor(0x804000);
    button->Indents()->Left()->SetSize(12);
    button->Indents()->Left()->SetVisible(true);
    button->Indents()->Right()->SetSize(12);
    button->Indents()->Right()->SetVisible(true);
    button->SetCaption(caption);
    button->SetImageIndex(imageIndex);
    SetButtonImages(button);
    return button;
  };
  btnCancel = makeButton("btnCancel", 600, TranslateText(QStringLiteral("Abbrechen")), kCancelImage);
  btnCancel->SetAutoWidth(true);
  // Escape cancels the setup before it starts.
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [this](TObject *sender) { btnCancelClick(sender); };
  btnOK = makeButton("btnOK", 400, TranslateText(QStringLiteral("Start")), kStartImage);
  btnOK->SetDefault(true);
  btnOK->OnClick = [this](TObject *sender) { btnOKClick(sender); };
  // The right-aligned stack keeps the order of the present positions: Cancel to the right of Start.
  btnCancel->SetLeft(btnOK->Left() + btnOK->Width());
  // Start is the default button and holds the focus, so Enter starts the setup; Tab goes on to Cancel.
  btnOK->SetTabOrder(0);
  SetActiveControl(btnOK);

  tmrStart = new TTimer(this);
  tmrStart->SetEnabled(false);
  tmrStart->OnTimer = [this](TObject *sender) { tmrStartTimer(sender); };
  appEvents = new TApplicationEvents(this);
  appEvents->OnMinimize = [this](TObject *sender) { appEventsMinimize(sender); };

  // The form takes the height of its three bands (until the application is minimised).
  SetAutoSize(true);
  OnCreate = [this](TObject *sender) { TntFormCreate(sender); };
  OnShow = [this](TObject *sender) { TntFormShow(sender); };
  if (!frmClientSetupMain) frmClientSetupMain = this;
}

TfrmClientSetupMain::~TfrmClientSetupMain() {
  // A wizard closed before its end was shown still waits for the rebuild it started (nothing of it may run
  // on into the program's end) and names a tool that failed.
  ReportFileTypesRebuild();
  BeforeDestruction();
  if (frmClientSetupMain == this) frmClientSetupMain = nullptr;
}

void TfrmClientSetupMain::TntFormCreate(TObject *) {
  SetupSucceeded = false;
  SetupState = 0;
  AutoStart = KTTools::HasCommandLineSwitch(QStringLiteral("-Auto"));
  RowHeight = ScaleValue(32);
  RowMargin = ScaleValue(12);
  LineSpacing = ScaleValue(6);
  ActiveRowRect = IconRectState0 = IconRectState2 = IconRectState4 = TRect();
  IconState0 = 438;
  IconState2 = 441;
  IconState4 = 443;
  Language = GetCurrentLanguage();
}

void TfrmClientSetupMain::Layout() {
  for (TLabel *label : {SearchLabel, DestPathLabel, FileCountLabel, lblVersion})
    label->Font()->SetColor(clQVBtnShadow);
  RowHeight = 2 * lblState0->Height() + LineSpacing;
  const int band = RowHeight + 2 * RowMargin;
  pnlClient->SetHeight(3 * band + 2 * pnlClient->Spacers()->All()->Size() +
                       2 * pnlClient->Indents()->All()->Size() + 2);
  pnlClient->Remeasure();
  ActiveRowRect = pnlClient->GetWorkspace();
  ActiveRowRect.Bottom = ActiveRowRect.Top + band;
  IconRectState0 =
      TRect(ActiveRowRect.Left + RowMargin, ActiveRowRect.Top + RowMargin,
            ActiveRowRect.Left + RowMargin + RowHeight, ActiveRowRect.Top + RowMargin + RowHeight);
  IconRectState2 = IconRectState0;
  IconRectState2.Offset(0, band);
  IconRectState4 = IconRectState2;
  IconRectState4.Offset(0, band);
  // The labels lie on the panel, in the coordinates the rows are painted in.
  const int left = IconRectState0.Right + RowMargin;
  const int width = pnlClient->GetWorkspace().Right - left - RowMargin;
  const struct {
    TLabel *first, *second;
    const TRect *icon;
  } rows[] = {{lblState0, SearchLabel, &IconRectState0},
              {lblState2, DestPathLabel, &IconRectState2},
              {lblState4, FileCountLabel, &IconRectState4}};
  for (const auto &row : rows) {
    row.first->SetBounds(left, row.icon->Top, width, row.first->Height());
    row.second->SetBounds(left, row.first->Top() + row.first->Height() + LineSpacing, width,
                          row.second->Height());
  }
}

void TfrmClientSetupMain::TntFormShow(TObject *) {
  Layout();
  DialogControl();
  if (!AutoStart && !HasDisplay() && !ShowWithoutDisplay) {
    const QByteArray text =
        (QStringLiteral("[dialog] ") + Caption() + QStringLiteral("\n-> ") + btnOK->Caption() + u'\n')
            .toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    AutoStart = true;
  }
  if (AutoStart) btnOKClick(this);
}

void TfrmClientSetupMain::DialogControl() {
  if (SetupState >= 2) IconState0 = 439;
  if (SetupState >= 4) IconState2 = 442;
  if (SetupState >= 6) IconState4 = 444;
  SearchLabel->SetCaption(
      SetupState < 2 ? QString()
                     : KTTools::CallHook(SetupData().ServerName, QStringLiteral("SetupData().ServerName")));
  // A long folder is shortened in its middle to the row's width, as paths are wherever space is short.
  DestPathLabel->SetCaption(
      MinimizeName(InstallFolder, DestPathLabel->Font()->ToQt(),
                   pnlClient->GetWorkspace().Right - RowMargin - DestPathLabel->Left()));
  if (SetupState < 4) FileCountLabel->SetCaption(QString());
  // The rows are painted now: a phase that follows may keep the event loop waiting for seconds.
  pnlClient->Invalidate();
  pnlClient->Update();
  Update();
}

void TfrmClientSetupMain::btnOKClick(TObject *) {
  SetupState = 0;
  btnOK->SetVisible(false);
  btnCancel->SetVisible(false);
  DialogControl();
  // The first step connects to the server: what it needs first is prepared while the timer runs.
  if (SetupData().PrepareConnect) SetupData().PrepareConnect();
  tmrStart->SetEnabled(true);
}

void TfrmClientSetupMain::btnCancelClick(TObject *) {
  Close();
}

void TfrmClientSetupMain::appEventsMinimize(TObject *) {
  SetAutoSize(false);
}

void TfrmClientSetupMain::pnlClientPaint(TObject *) {
  TCanvas *canvas = pnlClient->GetCanvas();
  if (!canvas) return;
  // The band of the running phase: none before the start and after the end.
  if (SetupState != 0 && SetupState < 6) {
    TRect band = ActiveRowRect;
    const int height = ActiveRowRect.Height();
    if (SetupState > 1) band.Offset(0, height);
    if (SetupState > 3) band.Offset(0, height);
    if (!band.IsEmpty()) {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(clQVHotLight);
      canvas->Pen()->SetColor(clQVBtnShadow);
      canvas->Rectangle(band);
    }
  }
  // The row icons, each in its square; one the library does not have is left out.
  ZeltIconFactory::TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  if (!library) return;
  const struct {
    int number;
    const TRect *square;
  } rows[] = {{IconState0, &IconRectState0}, {IconState2, &IconRectState2}, {IconState4, &IconRectState4}};
  for (const auto &row : rows) {
    ZeltIconFactory::TZeltIcon *icon = library->FindByIndex(row.number);
    if (!icon || row.square->IsEmpty()) continue;
    icon->Draw(canvas, float(row.square->Left), float(row.square->Top), float(RowHeight), float(RowHeight),
               false, true, false);
  }
}

void TfrmClientSetupMain::tmrStartTimer(TObject *) {
  tmrStart->SetEnabled(false);
  bool goOn = true;
  try {
    switch (SetupState) {
      case 0:
        goOn = SearchServerPhase();
        break;
      case 2:
        goOn = ChooseFolderPhase();
        break;
      case 4:
        SetUpWorkstationPhase();
        return;  // the set-up closes the form itself
      default:
        break;
    }
  } catch (...) {
    // A phase that fails unexpectedly ends the run: one box, then the form closes with the run failed.
    PhaseError = CurrentExceptionText();
    MessageTools::ShowMessageBox(
        kErrorBox,
        TranslateText(QStringLiteral("Die Einrichtung ist fehlgeschlagen.")) + kTwoLines + PhaseError);
    goOn = false;
  }
  if (!goOn) {
    Close();
    return;
  }
  tmrStart->SetEnabled(true);
}

bool TfrmClientSetupMain::SearchServerPhase() {
  if (RefuseEmptySwitch(QStringLiteral("-Server")) || RefuseEmptySwitch(QStringLiteral("-Path")) ||
      RefuseEmptySwitch(QStringLiteral("-Port")) || RefuseBadPort())
    return false;
  if (!KTTools::IsUserAdmin() &&
      MessageTools::ShowMessageBox(
          kYesNoError,
          TranslateText(QStringLiteral(
              "Sie verf(ue)gen auf diesem Arbeitsplatz nicht (ue)ber Adminstrator-Rechte.\nM(oe)glicherweise "
              "k(oe)nnen einige notwendige Aktionen nicht durchgef(ue)hrt werden!\n\nTrotzdem "
              "fortfahren?"))) != MessageTools::IDYES)
    return false;
  TTaskbarSuppression suppression;
  SetupState = 1;
  DialogControl();
  const QString server = KTTools::GetCommandLineValue(QStringLiteral("-SERVER"), true);
  TSetupDataAccess &data = SetupData();
  using KTTools::CallHook;
  if (!server.isEmpty())
    CallHook(data.ConnectToTcpServer, QStringLiteral("SetupData().ConnectToTcpServer"), GetCommandLinePort(),
             QStringLiteral("ZELTDB3-") + server);
  // A busy server that kept the run waiting is not followed by the server dialog: the server was found.
  const bool givenUp = data.ConnectGivenUp && data.ConnectGivenUp();
  if (!CallHook(data.IsConnected, QStringLiteral("SetupData().IsConnected")) &&
      (givenUp || !CallHook(data.ConnectWithDialog, QStringLiteral("SetupData().ConnectWithDialog")))) {
    // A reason the connect loop has not shown yet (its first failure, or none in an unattended run whose
    // dialog nobody answers) is shown now.
    const QString unshown = data.UnshownConnectError ? data.UnshownConnectError() : QString();
    if (!unshown.isEmpty() || AutoStart)
      ReportRunFailure(
          TranslateText(QStringLiteral("Die Einrichtung ist fehlgeschlagen.")) + kTwoLines +
          (unshown.isEmpty() ? TranslateText(QStringLiteral("Keine Verbindung zum Server.")) : unshown));
    return false;
  }
  SetupState = 2;
  DialogControl();
  return true;
}

bool TfrmClientSetupMain::ChooseFolderPhase() {
  SetupState = 3;
  DialogControl();
  InstallFolder =
      KTTools::GetProgramFilesFolder(false) + kMakerFolderName + QChar(PathDelim) + kClientFolderName;
  QString registered;
  if (ReadRegisteredInstallPath(registered)) InstallFolder = registered;
  if (!KTTools::HasCommandLineSwitch(QStringLiteral("-PATH"))) {
    InstallFolder = KTTools::BrowseForFolderAt(
        TranslateText(QStringLiteral("Installationsverzeichnis w(ae)hlen")), this, InstallFolder);
  } else {
    const QString value = KTTools::GetCommandLineValue(QStringLiteral("-PATH"), true);
    if (value.trimmed().toUpper() != QStringLiteral("DEFAULT")) InstallFolder = value.trimmed();
  }
  if (InstallFolder.isEmpty()) return false;
  // The folder enters here once, from the registry, the command line or the dialog: as an absolute, clean
  // path, the one value that is checked and handed on to the update and the archive component. A relative
  // path would be checked as if it began at the root while the files went below the working folder.
  const QString resolved = ResolveInstallFolder(InstallFolder);
  if (resolved.isEmpty()) {
    // A path with a line break, tab or other control character, or bytes that are no text, would not stay
    // what it is in the registry's values, the desktop entries, the journal and the log.
    const bool oneLine = IsSingleLineText(InstallFolder.trimmed());
    MessageTools::ShowMessageBox(
        kErrorBox,
        TranslateText(QStringLiteral("Das Verzeichnis:\n\t%1\nkann nicht verwendet werden."),
                      ShownSingleLine(InstallFolder)) +
            kTwoLines +
            (oneLine
                 ? TranslateText(QStringLiteral("Der Pfad muss vollst(ae)ndig sein und mit / beginnen."))
                 : TranslateText(QStringLiteral("Der Pfad darf weder Steuerzeichen (wie Zeilenumbr(ue)che "
                                                "oder Tabulatoren) noch ung(ue)ltige Zeichen enthalten."))));
    return false;
  }
  InstallFolder = MakeClientInstallFolder(resolved);

  // The elevated copy writes into this folder: a link there could send its files anywhere.
  QString refused = CheckInstallFolderLinks(InstallFolder);
  if (refused.isEmpty() && !FileTools::ForceDirectory(InstallFolder)) {
    // A file system mounted read-only is named: no other folder on it can be made either.
    const bool readOnly = GetLastError() == ERROR_WRITE_PROTECT;
    MessageTools::ShowMessageBox(
        kErrorBox,
        TranslateText(QStringLiteral("Das Verzeichnis:\n\t%1\nkann nicht erstellt werden."), InstallFolder) +
            kTwoLines +
            (readOnly ? TranslateText(QStringLiteral("Das Dateisystem ist schreibgesch(ue)tzt (nur lesbar "
                                                     "eingeh(ae)ngt)."))
                      : TranslateText(QStringLiteral("Operation nicht m(oe)glich."))));
    return false;
  }
  if (refused.isEmpty()) refused = CheckInstallFolderLinks(InstallFolder);
  if (!refused.isEmpty()) {
    MessageTools::ShowMessageBox(
        kErrorBox,
        TranslateText(QStringLiteral("Das Verzeichnis:\n\t%1\nkann nicht verwendet werden."), InstallFolder) +
            kTwoLines + refused);
    return false;
  }
  SetupState = 4;
  DialogControl();
  return true;
}

bool TfrmClientSetupMain::SetUpWorkstationPhase() {
  SetupState = 5;
  DialogControl();
  const QString prefix = TranslateText(QStringLiteral("%C"));
  TSetupDataAccess &data = SetupData();

  using KTTools::CallHook;
  TnxQuery *query = CallHook(data.Query, QStringLiteral("SetupData().Query"));
  // A run that ended while it put the new files in place is finished first; then what can be known before
  // anything is touched is checked: a run that could not put the image in place leaves the old files.
  TClientImageFit fit;
  if (query) {
    QString refused = FinishClientUpdate(InstallFolder);
    if (refused.isEmpty()) {
      fit = CheckClientImageFits(InstallFolder, ReadClientImageFiles(*query));
      refused = fit.Refused;
    }
    if (!refused.isEmpty()) {
      ReportRunFailure(TranslateText(QStringLiteral("Die Einrichtung ist fehlgeschlagen.")) + kTwoLines +
                       refused);
      Close();
      return false;
    }
  }
  // The new files are written beside the old ones and take their places only once all are there; where
  // the file system cannot hold both, the user is told, and the old files go first.
  const bool staged = query && fit.OldAndNewFit;
  if (query && !staged)
    MessageTools::ShowMessageBox(
        MessageTools::MB_ICONINFORMATION,
        TranslateText(
            QStringLiteral("Im Verzeichnis %1 ist nicht Platz f(ue)r die alten und die neuen Client-Dateien "
                           "zugleich. Die alten Dateien werden zuerst gel(oe)scht; schl(ae)gt die "
                           "Aktualisierung fehl, fehlen sie bis zum n(ae)chsten erfolgreichen Lauf."),
            InstallFolder));

  // Old files that stay (a read-only folder, files that may not be changed) are listed in one message; the
  // client files still replace those that went, but the run does not end as a success.
  TStringList remaining;
  if (staged) {
    for (const QString &name : fit.Stuck) remaining.Add(InstallFolder + name);
  } else {
    KTTools::DeleteFilesInDir(InstallFolder, QStringLiteral("*"),
                              TranslateText(QStringLiteral("Alte Dateien l(oe)schen")),
                              TranslateText(QStringLiteral("%1 kann nicht gel(oe)scht werden")), &remaining);
  }
  if (remaining.Count() > 0)
    ReportRunFailure(TranslateText(QStringLiteral("Die Einrichtung ist fehlgeschlagen.")) + kTwoLines +
                     TranslateText(QStringLiteral("Diese alten Dateien k(oe)nnen nicht entfernt werden:")) +
                     QStringLiteral("\n") + remaining.Text().trimmed());

  int count = 0;
  // The comparison sees the folder as emptying it would leave it: only the files that stay.
  if (query && frmClientUpdate &&
      OpenClientFilesQuery(*frmClientUpdate, InstallFolder, *query, nullptr, staged ? &fit.Stuck : nullptr)) {
    count = query->RecordCount();
    FileCountLabel->SetCaption(TranslateText(QStringLiteral("kopiere %1 Dateien"), QString::number(count)));
    frmClientUpdate->StageFiles = staged;
    frmClientUpdate->KeepFiles = QSet<QString>(fit.Stuck.cbegin(), fit.Stuck.cend());
    if (!ExecuteClientUpdate(frmClientUpdate, InstallFolder, query)) {
      Close();
      return false;
    }
  } else if (staged) {
    // Nothing to unpack: the old files the image does not hold still go.
    try {
      WriteClientUpdateJournal(InstallFolder, {}, QSet<QString>(fit.Stuck.cbegin(), fit.Stuck.cend()));
      const QString unfinished = FinishClientUpdate(InstallFolder);
      if (!unfinished.isEmpty()) throw Exception(unfinished);
    } catch (const Exception &e) {
      ReportRunFailure(TranslateText(QStringLiteral("Die Einrichtung ist fehlgeschlagen.")) + kTwoLines +
                       e.Message());
      Close();
      return false;
    }
  }
  FileCountLabel->SetCaption(TranslateText(QStringLiteral("%1 Dateien kopiert"), QString::number(count)));
  if (remaining.Count() > 0) {
    Close();
    return false;
  }

  const QString desktop =
      KTTools::EnsureTrailingCharW(KTTools::GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY), PathDelim);
  const QString group =
      KTTools::EnsureTrailingCharW(KTTools::GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS), PathDelim) +
      kProgramGroupName + QChar(PathDelim);
  const QString iconFile = InstallFolder + QStringLiteral("ZeltBranding.dll");

  KTTools::DeleteFileForced(KTTools::GetShellLinkFileName(group + QStringLiteral("Bramlind.lnk")));
  KTTools::DeleteFileForced(KTTools::GetShellLinkFileName(desktop + QStringLiteral("Bramlind.lnk")));
  KTTools::DeleteDirTree(group + QStringLiteral("Support"), nullptr, false);

  const struct {
    QString description, link, target, folder, icon;
  } links[] = {
      {QStringLiteral("%B Bildverwaltung und -auswertung"), group + kProductLinkName + QStringLiteral(".lnk"),
       InstallFolder + kProductProgram, InstallFolder, iconFile},
      {QStringLiteral("%B - Anwenderverwaltung"), group + prefix + QStringLiteral("Admin.lnk"),
       InstallFolder + prefix + QStringLiteral("Admin.exe"), InstallFolder, QString()},
      {QStringLiteral("%B - Arbeitsplatz entfernen"), group + prefix + QStringLiteral("Client Uninstall.lnk"),
       InstallFolder + prefix + QStringLiteral("ClientUninstall.exe"), InstallFolder, QString()},
      {QStringLiteral("%B - Statistik"), group + prefix + QStringLiteral("Stat.lnk"),
       InstallFolder + prefix + QStringLiteral("Stat.exe"), InstallFolder, QString()},
      {QStringLiteral("%B Server synchronisieren"), group + prefix + QStringLiteral("Sync.lnk"),
       InstallFolder + prefix + QStringLiteral("Sync.exe"), InstallFolder, QString()},
      {QStringLiteral("%B Online Support"), group + prefix + QStringLiteral("Help.lnk"),
       InstallFolder + QStringLiteral("TeamViewerQS_en.exe"), InstallFolder, QString()},
      {QStringLiteral("%B Internetseite besuchen"),
       group + TranslateText(QStringLiteral("%B im Internet")) + QStringLiteral(".lnk"), kMakerWebSite,
       QString(), QString()},
      {QStringLiteral("%B Bildverwaltung und -auswertung"),
       desktop + kProductLinkName + QStringLiteral(".lnk"), InstallFolder + kProductProgram, InstallFolder,
       iconFile},
  };
  bool linksMade = FileTools::ForceDirectory(group);
  {
    // Each link is on the disk before it takes its name; the folders' new names follow with one sync of
    // each folder once all are written, before the links count as made.
    TFolderSyncBatch linkFolders;
    for (const auto &link : links) {
      if (!linksMade) break;
      // A workstation without a desktop folder (no graphical session yet) gets no desktop link; the folder
      // belongs to the user, so the set-up does not make it.
      if (link.link.startsWith(desktop) && !FileTools::DirectoryExistsW(desktop)) continue;
      linksMade = KTTools::CreateShellLink(link.target, QString(), link.link, TranslateText(link.description),
                                           link.folder, 5, true, 0, link.icon);
    }
    linksMade = linkFolders.Finish() && linksMade;
  }
  if (!linksMade)
    MessageTools::ShowMessageBox(
        kErrorBox, TranslateText(QStringLiteral("Die Programmgruppe kann nicht angelegt werden.\n\nBitte "
                                                "starten sie '%A' mit Administrator-Rechten.")));

  // A folder or link that another account put where the product key's values file belongs is set aside,
  // kept under a name of its own, so that the values are written anew; the user hears of it.
  {
    QString misplaced, setAside;
    TRegValuesFault fault = TRegValuesFault::None;
    if (RegSetAsideMisplacedValues(HKEY_LOCAL_MACHINE, kProductKey, &misplaced, &setAside, &fault) ==
            ERROR_SUCCESS &&
        !setAside.isEmpty())
      KTTools::WriteWarning(
          DescribeValuesFault(misplaced, fault) + QStringLiteral(" ") +
          TranslateText(QStringLiteral("Der Eintrag wurde als %1 beiseitegelegt; die Werte werden neu "
                                       "geschrieben."),
                        setAside));
  }
  bool connectionSaved = false;
  {
    // The values file is written once per value; its folder reaches the disk once, after the last.
    TFolderSyncBatch valueFolders;
    connectionSaved =
        CallHook(data.SaveConnectionToRegistry, QStringLiteral("SetupData().SaveConnectionToRegistry"),
                 InstallFolder, Language);
    connectionSaved = valueFolders.Finish() && connectionSaved;
  }
  if (!connectionSaved) {
    // Rights do not mend a values file that does not parse: that file is named instead.
    TRegValuesFault fault = TRegValuesFault::None;
    const QString damaged = RegDamagedValuesFile(HKEY_LOCAL_MACHINE, kProductKey, &fault);
    MessageTools::ShowMessageBox(
        kErrorBox,
        damaged.isEmpty()
            ? TranslateText(QStringLiteral(
                  "Ein notwendiger Eintrag in die Registry kann nicht vorgenommen werden.\n\nBitte "
                  "starten sie '%A' mit Administrator-Rechten."))
            : TranslateText(QStringLiteral("Ein notwendiger Eintrag in die Registry kann nicht vorgenommen "
                                           "werden.")) +
                  kTwoLines + DescribeValuesFault(damaged, fault));
  }

  {
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(kProductKey, true)) SystemTools::GrantRegistryKeyAccess(registry.CurrentKey());
  }
  AuthorizeClientDirectory();
  AuthorizeVddsFile();
  if (std::unique_ptr<TIniFile> ini(GetLIni()); ini)
    ini->WriteInteger(QStringLiteral("System"), QStringLiteral("Language"), Language);
  CallHook(data.RegisterFileTypes, QStringLiteral("SetupData().RegisterFileTypes"), InstallFolder);
  KTTools::NotifyAssociationChanged();
  SetUpdateIcons(true);
  CallHook(data.AddHistoryLine, QStringLiteral("SetupData().AddHistoryLine"),
           TranslateText(QStringLiteral("Arbeitsplatz eingerichtet")));

  // The end, every row ticked, is on the screen before the wizard closes: DialogControl paints it at once
  // (what the closed update dialog uncovered was painted again as it went). It stays there while the
  // file-type databases finish their rebuild.
  SetupState = 6;
  DialogControl();
  SetupSucceeded = true;
  ::SetupSucceeded = true;  // a relay "/Exit" from now on ends the program as a success
  ReportFileTypesRebuild();
  Close();
  return true;
}

void TfrmClientSetupMain::ReportFileTypesRebuild() {
  // The file-type databases were rebuilt beside the last steps and the end's display; a tool that failed
  // is said (the set-up itself is done: the registrations are written, only the desktop's caches lag).
  for (const TFileTypesToolFailure &failure : WaitFileTypesNotified())
    KTTools::WriteWarning(
        failure.Finished
            ? TranslateText(
                  QStringLiteral("Die Datenbanken der Dateitypen konnten nicht aktualisiert werden: "
                                 "%1 endete mit dem Code %2."),
                  failure.Tool, QString::number(failure.ExitCode))
            : TranslateText(
                  QStringLiteral("Die Datenbanken der Dateitypen konnten nicht aktualisiert werden: "
                                 "%1 konnte nicht ausgef(ue)hrt werden."),
                  failure.Tool));
}

bool TfrmClientSetupMain::AuthorizeClientDirectory() {
  try {
    if (!FileTools::DirectoryExistsW(InstallFolder) && !FileTools::ForceDirectory(InstallFolder))
      throw Exception(QStringLiteral("Failed to create directory.") + kTwoLines + InstallFolder + kTwoLines +
                      FileTools::GetFileErrorText(true));
    GrantModifyRights(InstallFolder, QStringLiteral("AU"), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                      QStringLiteral("The authorization for this directory could not be changed: "));
    return true;
  } catch (...) {
    MessageTools::ShowMessageBox(
        kErrorBox, QStringLiteral("Authorization of client setup directory failed.") + kTwoLines +
                       CurrentExceptionText());
    return false;
  }
}

bool TfrmClientSetupMain::AuthorizeVddsFile() {
  const QString folder = PathTools::GetWindowsFolder(true);
  const QString file = folder + QStringLiteral("VDDS_MMI.ini");
  try {
    if (!FileTools::FileExistsNotDir(file) &&
        !FileTools::CreateEmptyFile(folder, QStringLiteral("VDDS_MMI.ini")))
      throw Exception(QStringLiteral("Failed to create file.") + kTwoLines + file + kTwoLines +
                      FileTools::GetFileErrorText(true));
    // Other programs read the file: a link, pipe or device in its place gets no rights, nor waits anyone.
    if (!IsRegularFileAt(file, false) && (errno == EISDIR || errno == ELOOP || errno == EINVAL))
      throw Exception(TranslateText(QStringLiteral("Die Datei %1 ist keine gew(oe)hnliche Datei."), file));
    GrantModifyRights(file, QStringLiteral("WD"), 0,
                      QStringLiteral("The authorization for this file could not be changed: "));
    return true;
  } catch (...) {
    MessageTools::ShowMessageBox(
        kErrorBox, QStringLiteral("Authorization of VDDS configuration file failed.") + kTwoLines +
                       CurrentExceptionText());
    return false;
  }
}
