// The client update dialog and its unpacking loop.
#include "ZeltClientSetup/QVClientUpdateForm.h"

#include <QFile>
#include <QPainter>
#include <cerrno>
#include <memory>
#include <optional>

#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsSystem.h"
#include "KTTools/KTToolsText.h"
#include "Tools/MessageTools.h"
#include "Tools/SystemTools.h"
#include "frames/QVProgressBarFrame.h"
#include "frames/QVSkinHandler.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"
#include "zip/ZipForge.h"

TfrmClientUpdate *frmClientUpdate = nullptr;

namespace {

constexpr uint32_t kYesNoErrorBox = 20;     // MB_YESNO | MB_ICONERROR
constexpr uint32_t kAbortRetryIgnore = 50;  // MB_ABORTRETRYIGNORE | MB_ICONWARNING
const QString kTestFileName = QStringLiteral("DontStart_IsOnlyATest.exe");
// Archives up to this size come from the server with their rows; the executables' ones are kept from the
// first walk over the rows while they take this much in all.
constexpr int64_t kArchiveWithItsRow = 1024 * 1024;
constexpr int64_t kHeldArchivesBytes = 8 * 1024 * 1024;
// A screen shows no more than about 60 pictures a second. Painting the dialog twice for every file, and
// letting the message loop paint it again, cost more than writing the files when there are thousands of
// small ones; nobody can read more than the name a frame shows.
constexpr qint64 kProgressFrameMs = 16;
const QString kLinkOnTheWay = QStringLiteral(
    "Die Datei %1 wird nicht geschrieben: der Weg dorthin f(ue)hrt (ue)ber die symbolische Verkn(ue)pfung "
    "%2.");

// Deletes the old file at the name below the install folder, reached from the folder without following a
// link. A link on the way ends the run with an error that names it: the install folder is writable for
// the users group, and deleting through a link planted there would reach outside the folder.
bool DeleteBelowFolder(const QString &folder, const QString &name) {
  TFolderHandle base;
  if (base.Open(folder) && base.DeleteFile(name)) return true;
  if (!base.BlockingLink().isEmpty())
    throw Exception(TranslateText(kLinkOnTheWay, name, base.BlockingLink()));
  return !base.IsOpen() && base.ErrorCode() == ENOENT;  // no folder, so no old file either
}

// The faults of an archive's content in the user's language; every other error keeps the component's text.
QString ArchiveFaultText(const EZipForgeError &e) {
  switch (e.Fault) {
    case EZipForgeError::zfControlCharacters:
      return TranslateText(
          QStringLiteral("Der Name %1 im Archiv enth(ae)lt Steuerzeichen und wird nicht entpackt."),
          e.Subject);
    case EZipForgeError::zfSizeExceeded:
      return TranslateText(
          QStringLiteral(
              "Die Datei %1 im Archiv enth(ae)lt mehr Daten als angegeben und wird nicht entpackt."),
          e.Subject);
    case EZipForgeError::zfNoSpace:
      return TranslateText(
          QStringLiteral(
              "F(ue)r die Datei %1 (%2 Bytes) ist im Verzeichnis %3 nicht genug Platz frei (%4 Bytes)."),
          e.Subject, QString::number(e.Size), e.Detail, QString::number(e.Free));
    case EZipForgeError::zfLinkOnTheWay:
      return TranslateText(kLinkOnTheWay, e.Subject, e.Detail);
    case EZipForgeError::zfOther:
      break;
  }
  return e.Message();
}

// Copies the write-test file into the install folder as a new file; nothing standing at the name (a link
// included) is ever written through.
bool CopyIntoFolder(const QString &source, const QString &folder, const QString &name) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  TFolderHandle base;
  return base.Open(folder) && base.WriteNewFile(name, in.readAll());
}

}  // namespace

QString CurrentExceptionText() {
  try {
    throw;
  } catch (const Exception &e) {
    return e.Message();
  } catch (const std::exception &e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("Unknown cause");
  }
}

TfrmClientUpdate::TfrmClientUpdate(TComponent *AOwner) : TForm(AOwner) {
  SetName(QStringLiteral("frmClientUpdate"));
  SetBorderStyle(bsDialog);
  SetBorderIcons(biMinimize | biMaximize);
  SetPosition(poScreenCenter);
  Font()->SetName(QStringLiteral("Tahoma"));
  Font()->SetHeight(-11);
  SetBorderWidth(6);
  SetClientWidth(509);
  SetClientHeight(89);

  pnlBorder = new TPanel(this);
  pnlBorder->SetParent(this);
  pnlBorder->SetAlign(alClient);
  pnlBorder->SetBevelOuter(bvNone);
  pnlBorder->SetBorderWidth(1);
  pnlBorder->SetCaption(QString());
  pnlClient = new TPanel(this);
  pnlClient->SetParent(pnlBorder);
  pnlClient->SetAlign(alClient);
  pnlClient->SetBevelOuter(bvNone);
  pnlClient->SetCaption(QString());
  // The form aligns its panels only once it is constructed; they get their final size now, so that the
  // controls anchored to the right below are measured against it and not against a panel's first size.
  pnlBorder->SetBounds(0, 0, 509, 89);
  pnlClient->SetBounds(1, 1, 507, 87);

  lblInfo = new TLabel(this);
  lblInfo->SetParent(pnlClient);
  lblInfo->SetAutoSize(false);
  lblInfo->SetBounds(12, 12, 483, 13);
  lblInfo->SetAlignment(taCenter);
  lblInfo->SetLayout(tlCenter);
  FileProgressBar = new TfmeQVProgressBar(this);
  FileProgressBar->SetParent(pnlClient);
  FileProgressBar->SetBounds(12, 33, 483, 17);
  FileProgressBar->SetAnchors(akLeft | akTop | akRight);
  ProgressBar = new TfmeQVProgressBar(this);
  ProgressBar->SetParent(pnlClient);
  ProgressBar->SetBounds(12, 58, 483, 17);
  ProgressBar->SetAnchors(akLeft | akTop | akRight);

  UpdateClientFilesTimer = new TTimer(this);
  UpdateClientFilesTimer->SetEnabled(false);
  UpdateClientFilesTimer->SetInterval(200);
  UpdateClientFilesTimer->OnTimer = [this](TObject *sender) { UpdateClientFilesTimerTimer(sender); };

  UnZip = new TZipForge(this);
  UnZip->ExtractCorruptedFiles = false;
  UnZip->Options.OverwriteMode = omPrompt;
  UnZip->Options.FlushBuffers = true;
  UnZip->Options.DeferFolderFlush = true;  // one flush of the install folder per run, not per file
  UnZip->Options.OEMFileNames = true;
  UnZip->CompressionLevel = TZipCompressionLevel::clFastest;
  UnZip->OnOverallProgress = [this](TZipForge *sender, double percent) {
    UnZipOverallProgress(sender, percent);
  };
  UnZip->OnConfirmProcessFile = [this](TZipForge *sender, const QString &fileName, bool &confirm) {
    UnZipConfirmProcessFile(sender, fileName, confirm);
  };

  UpdateZip = new TZipForge(this);
  UpdateZip->Options.OEMFileNames = true;
  UpdateZip->CompressionLevel = TZipCompressionLevel::clFastest;
  UpdateZip->OnStoreFile = [this](TZipForge *sender, QString &fileName, bool &accept) {
    UpdateZipStoreFile(sender, fileName, accept);
  };
  UpdateZip->OnOverallProgress = [this](TZipForge *sender, double percent) {
    UpdateZipOverallProgress(sender, percent);
  };

  CreateClientUpdateFilesTimer = new TTimer(this);
  CreateClientUpdateFilesTimer->SetEnabled(false);
  CreateClientUpdateFilesTimer->SetInterval(200);
  CreateClientUpdateFilesTimer->OnTimer = [this](TObject *sender) {
    CreateClientUpdateFilesTimerTimer(sender);
  };

  DeleteTargetFile = [this](const QString &name) { return DeleteBelowFolder(TargetFolder, name); };
  CanReplaceTargetFile = [this](const QString &name) {
    TFolderHandle base;
    TFileEntryInfo info;
    if (!base.Open(TargetFolder) || !base.Info(name, info)) {
      if (!base.BlockingLink().isEmpty())
        throw Exception(TranslateText(kLinkOnTheWay, name, base.BlockingLink()));
      return base.ErrorCode() == ENOENT;  // nothing stands there
    }
    return !info.IsDirectory && base.CanRemove(name);
  };
  CopyTestFile = [this](const QString &source, const QString &name) {
    return CopyIntoFolder(source, TargetFolder, name);
  };

  OnCreate = [this](TObject *sender) { FormCreate(sender); };
  OnShow = [this](TObject *sender) { FormShow(sender); };
  OnDestroy = [this](TObject *sender) { FormDestroy(sender); };
}

TfrmClientUpdate::~TfrmClientUpdate() {
  BeforeDestruction();
  if (frmClientUpdate == this) frmClientUpdate = nullptr;
}

void TfrmClientUpdate::FormCreate(TObject *) {
  // The skin's work-space, shadow and face colours; the skip list is filled by the update state itself.
  SetColor(clQVAppWorkSpace);
  pnlBorder->SetColor(clQVBtnShadow);
  pnlClient->SetColor(clQVBtnFace);
}

void TfrmClientUpdate::FormShow(TObject *) {
  lblInfo->Font()->SetStyle(lblInfo->Font()->Style() | fsBold);
}

void TfrmClientUpdate::FormDestroy(TObject *) {}

bool ExecuteClientUpdate(TfrmClientUpdate *form, const QString &installFolder, TnxQuery *query) {
  form->TargetFolder = installFolder;
  form->FilesQuery = query;
  form->LastError.clear();
  form->ProgressBar->SetMax(query->RecordCount());
  query->First();
  form->ProgressBar->SetPosition(0);
  form->FileProgressBar->SetPosition(0);
  form->UnZip->SetBaseDir(installFolder);
  form->SetCaption(TranslateText(QStringLiteral("%B - Arbeitsplatz aktualisieren")));
  form->UpdateClientFilesTimer->SetEnabled(true);
  return form->ShowModal() == mrOk;
}

TBlobField &TfrmClientUpdate::ArchiveField() const {
  auto *zipField = dynamic_cast<TBlobField *>(FilesQuery->FieldByName(QStringLiteral("FileZip")));
  if (!zipField)
    throw EDatabaseError(
        QStringLiteral("The field FileZip of %1 is not a BLOB field.").arg(kClientImageTable));
  return *zipField;
}

void TfrmClientUpdate::UnpackRow(const QString &name, int &fileCounter, const QByteArray *held) {
  lblInfo->SetCaption(TranslateText(QStringLiteral("%1 laden"), name));
  FileProgressBar->SetPosition(0);
  ProgressBar->SetPosition(fileCounter);
  ++fileCounter;
  if (ProgressFrameDue()) Repaint();

  // The archive is read from the field as it is unpacked, never held as a whole (but a small one that came
  // with its row).
  const std::unique_ptr<TStream> archive =
      held ? std::make_unique<TBytesStream>(*held) : ArchiveField().CreateBlobStream();
  FileProgressBar->SetPosition(50);

  lblInfo->SetCaption(TranslateText(QStringLiteral("%1 entpacken"), name));
  if (ProgressFrameDue()) Repaint();

  // An archive that cannot be read as one (a size the server's data does not hold, a broken directory) is
  // the server's damaged archive of that file; nothing of it is written.
  const auto damaged = [&name](const QString &detail) {
    return EZipForgeError(
        TranslateText(QStringLiteral("Der Server hat ein besch(ae)digtes Archiv der Datei %1 gesendet."),
                      name) +
        QStringLiteral("\r\n\r\n") + detail);
  };
  try {
    UnZip->OpenArchive(*archive, false);
  } catch (const EZipForgeError &e) {
    if (e.Fault != EZipForgeError::zfOther)
      throw EZipForgeError(ArchiveFaultText(e), e.Fault, e.Subject, e.Detail, e.Size, e.Free);
    throw damaged(e.Message());
  } catch (const EStreamError &e) {
    throw damaged(e.Message());
  }
  try {
    // A row whose archive does not hold its own file is damaged: nothing of it is written.
    const QString plainName = RemoveFixExt(name);
    bool found = false;
    for (const TZipEntryInfo &entry : UnZip->Entries())
      found = found || (!entry.IsDirectory && entry.FileName.compare(plainName, Qt::CaseInsensitive) == 0);
    if (!found)
      throw EZipForgeError(QStringLiteral("The archive of \"%1\" does not hold the file.").arg(plainName));
    // A name the file system cannot take is refused before any entry of the archive is written.
    for (const TZipEntryInfo &entry : UnZip->Entries()) {
      const QString refused = ClientFileNameRefusal(TargetFolder, TZipForge::CheckEntryName(entry.FileName));
      if (!refused.isEmpty()) throw EZipForgeError(refused);
    }
    UnZip->ExtractFiles(QStringLiteral("*.*"), faAnyFile, QString());
  } catch (const EZipForgeError &e) {
    UnZip->CloseArchive();
    if (e.Fault == EZipForgeError::zfOther) throw;
    throw EZipForgeError(ArchiveFaultText(e), e.Fault, e.Subject, e.Detail, e.Size, e.Free);
  } catch (const EStreamError &e) {
    // The server's data ended before the archive did.
    UnZip->CloseArchive();
    throw damaged(e.Message());
  } catch (...) {
    UnZip->CloseArchive();
    throw;
  }
  UnZip->CloseArchive();
}

void TfrmClientUpdate::RunFilesLoop(const QString &failureText, const std::function<void()> &loop) {
  Aborted = false;
  LastError.clear();
  try {
    if (!FilesQuery)
      throw Exception(TranslateText(QStringLiteral("Es ist keine Abfrage der Client-Dateien angegeben.")));
    loop();
  } catch (...) {
    // A damaged archive, a refused entry name, a missing file or a lost server ends the run with one box.
    LastError = CurrentExceptionText();
    Aborted = true;
    // This box reports a lost server: the connection counts as lost from here on, so that the heartbeat
    // does not report the same loss a second time while the box waits for its answer.
    if (IsConnectionLossText(LastError) && nxBaseDM) nxBaseDM->ConnectionLossReported();
    MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR,
                                 failureText + QStringLiteral("\r\n\r\n") + LastError);
  }

  try {
    if (FilesQuery) FilesQuery->Close();
  } catch (...) {
    // A query whose server is gone is closed on the client side anyway; the run has already failed.
    Aborted = true;
  }
  SetModalResult(Aborted ? mrCancel : mrOk);
}

void TfrmClientUpdate::UnpackRowsExecutablesLast(int &fileCounter) {
  // Non-executables first, executables last: a program is never in place before what it loads. The
  // executables' records are noted on the way and gone to one by one afterwards, each fetched alone: no
  // other record (nor its archive) comes from the server a second time. An executable's archive that came
  // with its row is kept from the first walk, up to kHeldArchivesBytes in all.
  const auto betweenRows = [this] {
    if (!ProgressFrameDue()) return;
    Application->ProcessMessages();
    SystemTools::PeekOneMessage(false);
  };
  struct TExecutable {
    int RecNo;
    QString Name;
    std::optional<QByteArray> Archive;
  };
  QList<TExecutable> executables;
  int64_t heldBytes = 0;
  for (FilesQuery->First(); !FilesQuery->Eof() && !Aborted;) {
    const QString name = RemoveTildeFromExt(FilesQuery->FieldByName(QStringLiteral("FileName"))->AsString());
    if (IsExecutableName(name)) {
      TExecutable executable{FilesQuery->RecNo(), name, std::nullopt};
      const TBlobField &archive = ArchiveField();
      const int64_t size = archive.BlobSize();
      if (size <= kArchiveWithItsRow && heldBytes + size <= kHeldArchivesBytes) {
        executable.Archive = archive.AsBytes();
        heldBytes += size;
      }
      executables.append(std::move(executable));
    } else {
      UnpackRow(name, fileCounter);
    }
    FilesQuery->Next();
    if (!Aborted) betweenRows();
  }
  // The query's fetch size is put back however the walk ends.
  struct TFetchRowsRestore {
    TnxQuery *Query;
    int Rows;
    ~TFetchRowsRestore() { Query->SetFetchRows(Rows); }
  } restore{FilesQuery, FilesQuery->FetchRows()};
  FilesQuery->SetFetchRows(1);
  for (qsizetype i = 0; i < executables.size() && !Aborted; ++i) {
    const TExecutable &executable = executables[i];
    if (executable.Archive) {
      UnpackRow(executable.Name, fileCounter, &*executable.Archive);
    } else {
      FilesQuery->SetRecNo(executable.RecNo);
      UnpackRow(executable.Name, fileCounter);
    }
    if (!Aborted) betweenRows();
  }
}

void TfrmClientUpdate::UpdateClientFilesTimerTimer(TObject *) {
  UpdateClientFilesTimer->SetEnabled(false);
  RunFilesLoop(TranslateText(QStringLiteral("Die Client-Dateien konnten nicht aktualisiert werden.")),
               [this] {
                 if (!CheckTargetWritable(this)) {
                   Aborted = true;
                   return;
                 }
                 int fileCounter = 0;
                 FProgressFrame.invalidate();  // the first file shows at once
                 UnZip->Options.StageFiles = StageFiles;
                 try {
                   UnpackRowsExecutablesLast(fileCounter);
                   UnZip->FlushFolders();
                   if (StageFiles && !Aborted) {
                     // Every new file is written and durable: the journal of putting them in place is
                     // written; from then on the files belong to it, and a run that ends on the way is
                     // finished by the next.
                     QList<QPair<QString, QString>> renames;
                     for (const TZipStagedFile &file : UnZip->StagedFiles())
                       renames.append({file.TempName, file.FileName});
                     WriteClientUpdateJournal(TargetFolder, renames, KeepFiles, SwapFault);
                     UnZip->ForgetStaged();
                     const QString unfinished = FinishClientUpdate(TargetFolder, SwapFault);
                     if (!unfinished.isEmpty()) throw Exception(unfinished);
                   }
                 } catch (...) {
                   // Staged files are removed: the old files stay as they were. Without staging the files
                   // written before the failure stay; their folder entries are made durable.
                   try {
                     if (StageFiles)
                       UnZip->DiscardStaged();
                     else
                       UnZip->FlushFolders();
                   } catch (...) {
                     // The failure that ended the run is the one to report.
                   }
                   throw;
                 }
                 if (StageFiles) UnZip->DiscardStaged();  // aborted: nothing of this run stays
               });
}

void TfrmClientUpdate::CreateClientUpdateFilesTimerTimer(TObject *) {
  CreateClientUpdateFilesTimer->SetEnabled(false);
  RunFilesLoop(TranslateText(QStringLiteral("Das Client-Abbild konnte nicht erstellt werden.")), [this] {
    if (!ImageTable)
      throw Exception(TranslateText(QStringLiteral("Es ist keine Tabelle der Client-Dateien angegeben.")));
    if (!ImageTable->Active()) ImageTable->Open();
    ProgressBar->SetMax(FilesQuery->RecordCount());
    ProgressBar->SetPosition(0);
    int fileCounter = 0;
    for (FilesQuery->First(); !FilesQuery->Eof(); FilesQuery->Next()) {
      const QString name = FilesQuery->FieldByName(QStringLiteral("FileName"))->AsString();
      lblInfo->SetCaption(TranslateText(QStringLiteral("%1 packen"), name));
      FileProgressBar->SetPosition(0);
      ProgressBar->SetPosition(fileCounter++);
      Repaint();
      PackClientFile(SourceFolder, name, *ImageTable, *UpdateZip);
      Application->ProcessMessages();
      SystemTools::PeekOneMessage(false);
    }
  });
}

void TfrmClientUpdate::UpdateZipStoreFile(TZipForge *, QString &FileName, bool &) {
  FileName = ClientFileStoreName(FileName);
}

void TfrmClientUpdate::UpdateZipOverallProgress(TZipForge *Sender, double Progress) {
  UpdateZipTotalPercentDone(Sender, Progress);
  if (Progress >= 100) UpdateZipZipComplete(Sender);
}

void TfrmClientUpdate::UpdateZipTotalPercentDone(TZipForge *, double Percent) {
  FileProgressBar->SetPosition(static_cast<int>(Percent));
  Application->ProcessMessages();
}

void TfrmClientUpdate::UpdateZipZipComplete(TZipForge *) {
  lblInfo->SetCaption(lblInfo->Caption() + QStringLiteral(" ") +
                      TranslateText(QStringLiteral("Complete...")));
}

void TfrmClientUpdate::UnZipOverallProgress(TZipForge *, double Progress) {
  FileProgressBar->SetPosition(static_cast<int>(Progress * 0.5 + 50));
  if (ProgressFrameDue()) Application->ProcessMessages();
}

bool TfrmClientUpdate::ProgressFrameDue() {
  if (FProgressFrame.isValid() && FProgressFrame.elapsed() < kProgressFrameMs) return false;
  FProgressFrame.start();
  return true;
}

void TfrmClientUpdate::UnZipConfirmProcessFile(TZipForge *, const QString &FileName, bool &Confirm) {
  if (Aborted) {
    Confirm = false;
    return;
  }
  Confirm = true;
  for (;;) {
    // The name as the component writes it (a backslash between folders becomes "/"); it was checked already.
    const QString name = TZipForge::CheckEntryName(FileName);
    if (StageFiles ? CanReplaceTargetFile(name) : DeleteTargetFile(name)) return;
    const int answer = MessageTools::ShowMessageBox(
        kAbortRetryIgnore, TranslateText(QStringLiteral("QV#001%1%2"), FileName, ExtractFileName(FileName)));
    if (answer == MessageTools::IDRETRY) continue;
    Confirm = false;
    // Ignore keeps the old file; every other answer (Abort, a closed box) ends the update.
    if (answer != MessageTools::IDIGNORE) Aborted = true;
    return;
  }
}

bool CheckTargetWritable(TfrmClientUpdate *form) {
  bool ok = false;
  form->DeleteTargetFile(kTestFileName);
  // The temporary folder is every account's: the test file is made new, never through a link, in a folder
  // of the set-up's own that no other account can open, and that folder goes again afterwards.
  TFolderHandle temp, own;
  QString ownName;
  if (temp.Open(KTTools::GetTempFolder()) &&
      temp.CreateUniqueFolder(QStringLiteral("bramlind-writetest-"), own, ownName)) {
    try {
      TStringList lines;
      lines.Add(QStringLiteral("MZP"));
      lines.Add(QStringLiteral(" :-) "));
      ok = own.WriteNewFile(kTestFileName, lines.Text().toLatin1(), 0600) &&
           form->CopyTestFile(own.Path() + PathDelim + kTestFileName, kTestFileName);
    } catch (...) {
      ok = false;
    }
    own.DeleteFile(kTestFileName);
    own.Close();
    temp.RemoveFolder(ownName);
  }
  form->DeleteTargetFile(kTestFileName);
  if (ok) return true;
  const QString text =
      TranslateText(QStringLiteral("Das Verzeichnis\n\t%1\nkann nicht aktualisiert werden."),
                    KTTools::EnsureTrailingChar(form->TargetFolder, PathDelim)) +
      QStringLiteral("\n\n") +
      TranslateText(QStringLiteral(
          "Sie verf(ue)gen auf diesem Arbeitsplatz nicht (ue)ber Adminstrator-Rechte.\nM(oe)glicherweise "
          "k(oe)nnen einige notwendige Aktionen nicht durchgef(ue)hrt werden!\n\nTrotzdem fortfahren?"));
  return MessageTools::ShowMessageBox(kYesNoErrorBox, text) == MessageTools::IDYES;
}
