// Writes the seeds of the fuzz targets into <folder>/<target>/, each made by the project's own writer of
// that input: frames and wrapped frames from the encoders and the client proxies, files from the writers
// of the registry store, the settings files, the dictionary build and the desktop entries, archives from
// the archive component's writer beside the hostile ones the archive tests build. Run by hand
// (`make_fuzz_seeds tests/fuzz/corpus <dictionary source>`) when a format changes; the seeds are kept in
// the tree.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

#include "AgreedKey.h"
#include "BuildDictionary/DictionaryBuild.h"
#include "Dictionary/uqDictionaryText.h"
#include "FuzzSupport.h"
#include "RawZip.h"
#include "connection/uqSecuredSettings.h"
#include "connection/uqSecuredTransport.h"
#include "connection/uqSecuredTransportManager.h"
#include "connection/uqTransportSelector.h"
#include "nx/nxConfig.h"
#include "nxprotocol/nxMessages.h"
#include "nxsecured/nxAesSecuredTransport.h"
#include "os/DesktopEntry.h"
#include "os/Registry.h"
#include "os/SecretSettings.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "zip/ZipForge.h"

namespace {

QString Out;
int Written = 0;
int MethodsSeeded = -1;  // the secured methods seeded so far, less one

void Seed(const QString &target, const QString &name, const QByteArray &bytes) {
  const QString folder = Out + u'/' + target;
  QDir().mkpath(folder);
  QFile file(folder + u'/' + name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
    std::exit(1);
  }
  ++Written;
}

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    std::exit(1);
  }
  return file.readAll();
}

nx::TFrame Frame(nx::TMessageKind kind, uint32_t id, const QByteArray &body, uint32_t requestNo) {
  nx::TFrame f;
  f.Header.Kind = kind;
  f.Header.MessageId = id;
  f.Header.RequestNo = requestNo;
  f.Body = body;
  f.Header.BodyLength = static_cast<uint32_t>(body.size());
  return f;
}

QByteArray LoginBody() {
  nx::TLoginRequest login;
  login.UserName = QStringLiteral("Zelt");
  login.Password = QStringLiteral("secret");
  return login.Encode();
}

QByteArray SqlBody(const QString &sql) {
  nx::TSqlExecuteRequest request;
  request.Alias = QStringLiteral("ZeltDB");
  request.Sql = sql;
  return request.Encode();
}

void ProtocolFrames() {
  Seed("fuzz_nxprotocol", "login",
       nx::EncodeFrame(Frame(nx::TMessageKind::Request, nx::msg::Login, LoginBody(), 1)));
  Seed("fuzz_nxprotocol", "sql",
       nx::EncodeFrame(Frame(nx::TMessageKind::Request, nx::msg::SqlExecute, SqlBody("SELECT 1"), 2)));
}

// A login, a query and a post as the client's proxy wraps them.
QByteArray ClientMessages(TnxBaseSecuredConnectionProxy &clientProxy) {
  const QByteArray login =
      nx::EncodeFrame(clientProxy.Wrap(Frame(nx::TMessageKind::Request, nx::msg::Login, LoginBody(), 2)));
  const QByteArray query = nx::EncodeFrame(clientProxy.Wrap(
      Frame(nx::TMessageKind::Request, nx::msg::SqlExecute, SqlBody("SELECT * FROM Zelt_Settings"), 3)));
  const QByteArray post =
      nx::EncodeFrame(clientProxy.Wrap(Frame(nx::TMessageKind::Post, nx::msg::Heartbeat, {}, 4)));
  return login + query + post;
}

// The first byte of a secured target's input: where the server's proxy starts.
const QByteArray kFromTheStart(1, '\0');
const QByteArray kAfterTheAgreement(1, '\1');

// The messages of a client proxy that agreed on the tests' fixed secret, for a server's proxy that did
// the same: read with the key they were made with, past the key agreement. A Diffie-Hellman method also
// gets a login padded beyond the padding's chunk of 4096 bytes.
void AgreedFrames(TnxProxySecuredTransport &client, const QString &target) {
  auto clientProxy = agreedkey::AgreedProxy(client);
  if (!clientProxy) return;  // no agreement in this method
  Seed(target, "agreed-session", kAfterTheAgreement + ClientMessages(*clientProxy));
  auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(&client);
  if (!dh) return;
  dh->SetPadPayloadToLength(4608);
  auto padded = agreedkey::AgreedProxy(client);
  Seed(target, "agreed-padded-login",
       kAfterTheAgreement +
           nx::EncodeFrame(padded->Wrap(Frame(nx::TMessageKind::Request, nx::msg::Login, LoginBody(), 2))));
  dh->SetPadPayloadToLength(0);
}

// What a client of the method sends after its routing login: the key exchange its proxy runs against the
// server's proxy, then a login, a query and a post, each wrapped; and the same messages after an agreement
// on the fixed secret.
void SecuredFrames(TuqSecuredCommandHandler &handler, const QString &method) {
  const QString target = QStringLiteral("fuzz_secured_") + method.toLower();
  auto *server = qobject_cast<TnxProxySecuredTransport *>(handler.Method(method));
  std::unique_ptr<TnxBaseSecuredTransport> created;
  CreateSecuredTransport(created, method);
  auto *client = qobject_cast<TnxProxySecuredTransport *>(created.get());
  if (auto *dh = qobject_cast<TnxBaseDHSecuredTransport *>(client))
    dh->SetRemotePublicKey(handler.PublicKey(method));
  client->SetMode(nxstmClient);
  auto serverProxy = server->CreateProxy();
  auto clientProxy = client->CreateProxy();
  QByteArray exchange;
  clientProxy->Initialise([&](uint32_t id, const QByteArray &body) {
    const nx::TFrame question = Frame(nx::TMessageKind::Request, id, body, 1);
    exchange += nx::EncodeFrame(question);
    QList<nx::TFrame> inner, direct;
    if (!serverProxy->Unwrap(question, inner, direct) || direct.size() != 1) {
      std::fprintf(stderr, "%s: the key exchange failed\n", qPrintable(method));
      std::exit(1);
    }
    return direct.first();
  });
  if (!exchange.isEmpty()) Seed(target, "exchange", kFromTheStart + exchange);
  const QByteArray session = exchange + ClientMessages(*clientProxy);
  Seed(target, "session", kFromTheStart + session);
  // The same after the routing login of the method on a connection to the server (the first byte picks
  // the method, in the order main installs them).
  Seed("fuzz_server_connection", QStringLiteral("routed-") + method.toLower(),
       QByteArray(1, static_cast<char>(1 + 3 * ++MethodsSeeded)) + session);
  AgreedFrames(*client, target);
}

// One connection's bytes: before a login (the first byte 0), and in a session (2).
void ServerConnections() {
  const auto request = [](uint32_t id, const QByteArray &body, uint32_t requestNo) {
    return nx::EncodeFrame(Frame(nx::TMessageKind::Request, id, body, requestNo));
  };
  const QByteArray terminate = nx::EncodeFrame(Frame(nx::TMessageKind::Post, nx::msg::Terminate, {}, 0));
  nx::TLoginRequest login;
  login.UserName = QStringLiteral("tester");
  login.Password = QStringLiteral("secret");
  Seed("fuzz_server_connection", "plain-login",
       QByteArray(1, '\0') + request(nx::msg::ServerStats, {}, 1) +
           request(nx::msg::Login, login.Encode(), 2) + request(nx::msg::Heartbeat, {}, 3) + terminate);
  Seed("fuzz_server_connection", "plain-cut",
       QByteArray(1, '\0') + request(nx::msg::Login, LoginBody(), 1).left(20));
  nx::TSqlExecuteRequest sql;
  sql.Alias = QStringLiteral("SYS");
  sql.Sql = QStringLiteral("SELECT 1");
  Seed("fuzz_server_connection", "session",
       QByteArray(1, '\2') + request(nx::msg::ServerStats, {}, 2) +
           request(nx::msg::SqlExecute, sql.Encode(), 3) + request(nx::msg::RelayListClients, {}, 4) +
           request(nx::msg::Login, LoginBody(), 5) + terminate);
}

void SqlTexts() {
  const char *statements[] = {
      "SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = 'VERSION'",
      "SELECT Client_Name FROM \"###Client\" WHERE Client_No = 3",
      "CREATE TABLE #HeartBeatQuery (Dummy INT);\nDROP TABLE #HeartBeatQuery;",
      "DROP TABLE IF EXISTS ##recent_client_files;\nCREATE TABLE ##recent_client_files (FileName "
      "VARCHAR(255), FileDate FLOAT);",
      "INSERT INTO ##recent_client_files (FileName, FileDate) VALUES ('ZeltClient.exe', 45123.5)",
      "SELECT S.FileName INTO #FT1 FROM ##recent_client_files C, \"~client_install_image\" S WHERE "
      "C.FileName = S.FileName",
      "SELECT Entry_DT, Sender, Line FROM ServerHistory ORDER BY Entry_DT, ID",
      "UPDATE Zelt_Settings SET Value = 'x' WHERE Name = 'y'; DELETE FROM #FT2",
  };
  int i = 0;
  for (const char *sql : statements)
    Seed("fuzz_sql_rewriter", QStringLiteral("statement%1.sql").arg(++i), sql);
}

void IniFiles(const QString &root) {
  const QString path = root + QStringLiteral("/Zelt.ini");
  {
    TIniFile ini(path);
    ini.WriteInteger(QStringLiteral("System"), QStringLiteral("Language"), 2);
    ini.WriteBool(QStringLiteral("Branding"), QStringLiteral("UpdateIcons"), true);
    ini.WriteString(QStringLiteral("Application"), QStringLiteral("Path"), QStringLiteral("/opt/zelt"));
    ini.WriteFloat(QStringLiteral("Application"), QStringLiteral("Scale"), 1.5);
  }
  Seed("fuzz_ini_reader", "Zelt.ini", ReadFile(path));
}

void RegistryFiles() {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(QStringLiteral("\\Software\\Zelt\\Client"), true)) std::exit(1);
  reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/opt/zelt"));
  reg.WriteInteger(QStringLiteral("Language"), 2);
  reg.WriteString(QStringLiteral("TransportDefault"), QStringLiteral("TCP"));
  reg.WriteString(QStringLiteral("Quoted \"name\""), QStringLiteral("line\nbreak\ttab \\ \x01"));
  reg.WriteString(QString(), QStringLiteral("default value"));
  Seed("fuzz_registry_values", "values", ReadFile(RegKeyValuesFile(reg.CurrentKey())));
}

void SettingsFiles(const QString &root) {
  if (!WriteSecretSetting(QStringLiteral("ServerPassword"), QStringLiteral("p\\a\nss")) ||
      !WriteSecretSetting(QStringLiteral("Relay.Key"), QStringLiteral("abc")))
    std::exit(1);
  Seed("fuzz_secret_settings", "secrets.conf", ReadFile(SecretSettingsPath()));
  // The secured transports' secrets file has no writer of the program: its documented lines.
  const TuqSecuredSecrets secrets = DefaultSecuredSecrets();
  Seed("fuzz_secured_secrets", "secured-transports.conf",
       "# keys of the secured transports\nUQKey=" + secrets.UQKey +
           "\n; the Blowfish key\nBFKey=" + secrets.BFKey + "\n");
  TnxConfigStore store;
  TuqSecuredTransport uq1;
  TnxConfigSettings settings;
  uq1.GetConfigSettings(settings);
  for (const TnxConfigSetting &s : settings) store.WriteValue(QStringLiteral("UQ1"), s.Name, s.Value);
  store.WriteValue(QStringLiteral("TCP"), QStringLiteral("ServerName"), QStringLiteral("ZELTDB3-Praxis 1"));
  store.WriteValue(QStringLiteral("TCP"), QStringLiteral("Comment"), QStringLiteral(" two\nlines "));
  QString error;
  const QString path = root + QStringLiteral("/transports.conf");
  if (!store.SaveToFile(path, error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    std::exit(1);
  }
  Seed("fuzz_transport_settings", "transports.conf", ReadFile(path));
}

void DictionaryFiles(const QString &source) {
  QStringList errors;
  std::vector<dictbuild::TDictionaryRow> rows =
      dictbuild::ReadDictionarySource(QStringLiteral("seed.tsv"), ReadFile(source), errors);
  if (rows.size() > 12) rows.resize(12);
  rows = dictbuild::MergeDictionaryRows(rows, errors);
  if (!errors.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(errors.join(u'\n')));
    std::exit(1);
  }
  const QByteArray text = dictbuild::WriteDictionaryText(rows);
  Seed("fuzz_dictionary", "plain.uqd", text);
  Seed("fuzz_dictionary", "scrambled.uqd", ScrambleDictionaryText(text));
}

void DesktopNames(const QString &root) {
  const QByteArray fields[] = {"ZeltClient",    "ZeltClient.exe", "-Auto \"-Path=/opt/zelt\"",
                               "Zelt Client",   ".zsd",           "ZeltStudy",
                               "ZeltViewer.exe"};
  QByteArray joined;
  for (const QByteArray &field : fields) joined += field + '\0';
  joined.chop(1);
  Seed("fuzz_desktop_names", "names", joined);
  TShellLink link;
  link.Target = QStringLiteral("/opt/zelt/ZeltClient.exe");
  link.Arguments = {QStringLiteral("-Auto"), QStringLiteral("-Lang=2 %")};
  link.Description = QStringLiteral("Zelt Client\nzweite Zeile");
  link.WorkingFolder = QStringLiteral("/opt/zelt");
  link.IconFile = link.Target;
  const QString linkFile = root + QStringLiteral("/ZeltClient.lnk");
  if (!WriteShellLink(linkFile, link)) std::exit(1);
  Seed("fuzz_desktop_names", "entry.desktop", ReadFile(ShellLinkEntryPath(linkFile)));
}

// The selector's replies as the server's half writes them: the offered list and a public key, each in the
// envelope and as bare UTF-16 (an older server). Input: flags byte, the client's list (empty: the built-in
// one), a zero byte, the reply body.
void SelectorReplies(TuqSecuredCommandHandler &handler) {
  TuqTransportSelector selector;
  const auto seed = [&](const QString &name, char flags, const QByteArray &clientList,
                        const QByteArray &body) {
    Seed("fuzz_transport_selector", name, QByteArray(1, flags) + clientList + '\0' + body);
  };
  TuqTransportSelectorBufferWrapper list(selector.Obfuscator());
  TuqTransportSelectorBufferWrapper key(selector.Obfuscator());
  if (!list.WrapString(handler.TransportList(), 0, 0) || !key.WrapString(handler.PublicKey("AES"), 0, 0))
    std::exit(1);
  seed("list-client-order", 0, {}, list.Output());
  seed("list-server-order", 1, {}, list.Output());
  seed("list-bare", 1, "+UQ1;+UU;", uqwrap::TextToUtf16(handler.TransportList()));
  seed("key-answer", 2, {}, key.Output());
  seed("key-answer-bare", 3, {}, uqwrap::TextToUtf16(QStringLiteral("+AES;")));
  // Made by hand, no writer makes them: names twice, an empty name and an item left open.
  seed("edge-lists", 1, "+AES;+AES;+;+BF", uqwrap::TextToUtf16(QStringLiteral("+AES;+;+AES;+UU")));
}

}  // namespace

// Archives: one of the client image's writer (a folder, a program, compressed data), and the hostile ones
// of the archive tests: names that leave the base folder or hold control characters or a NUL byte, a size
// that lies, more declared than any disk holds, a cut and a damaged archive.
void Archives(const QString &root) {
  const QString source = root + QStringLiteral("/zip-source");
  QByteArray data(2000, '\0');
  for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) % 251);
  fuzzsupport::WriteInputFile(source + QStringLiteral("/Zelt3.exe"), "#!/bin/sh\nexit 0\n",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  fuzzsupport::WriteInputFile(source + QStringLiteral("/data.bin"), data);
  fuzzsupport::WriteInputFile(source + QStringLiteral("/Sub/readme.txt"), "Zelt\r\n");
  TMemoryStream archive;
  TZipForge packer;
  packer.SetBaseDir(source);
  packer.OpenArchive(archive, true);
  packer.AddFiles(QStringLiteral("*.*"));
  packer.AddFile(source + QStringLiteral("/Sub/readme.txt"), QStringLiteral("Sub/readme.txt"));
  packer.CloseArchive();
  const QByteArray packed = archive.Bytes();
  Seed("fuzz_zip_reader", "image", packed);
  Seed("fuzz_zip_reader", "cut", packed.left(packed.size() / 2));
  QByteArray damaged = packed;
  damaged[40] = static_cast<char>(damaged[40] ^ 0x55);
  Seed("fuzz_zip_reader", "damaged", damaged);
  const struct {
    const char *seed;
    QByteArray name;
  } hostile[] = {{"parent", "sub/../../evil.txt"}, {"absolute", "/tmp/evil.txt"},
                 {"drive", "C:\\evil.txt"},        {"backslashes", "sub\\..\\..\\evil.txt"},
                 {"control", "sub/new\nline.dll"}, {"nul", QByteArray("nul\0byte.dll", 12)}};
  for (const auto &h : hostile) {
    // libzip writes a name only up to a NUL byte: such a name is put into the archive's bytes afterwards.
    const QByteArray written = QByteArray(h.name).replace('\0', '#');
    Seed("fuzz_zip_reader", QString::fromLatin1(h.seed),
         testsupport::MakeRawArchive({{"first.txt", "1"}, {written, "x"}}).replace(written, h.name));
  }
  QByteArray lying = testsupport::MakeRawArchive({{"big.bin", data}});
  testsupport::PutLe(lying, 22, 100, 4);
  testsupport::PutLe(lying, lying.indexOf(QByteArray("PK\x01\x02", 4)) + 24, 100, 4);
  Seed("fuzz_zip_reader", "lying-size", lying);
  Seed("fuzz_zip_reader", "zip64-petabyte",
       testsupport::MakeZip64Declaring("huge.bin", "tiny", uint64_t(1) << 50));
}

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder> <dictionary source .tsv>\n");
    return 2;
  }
  Out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString root = fuzzsupport::UseThrowAwayRoot();
  ProtocolFrames();
  TuqSecuredCommandHandler handler;
  for (const QString &method : QStringList{"UQ1", "UQ2", "AES", "AES256", "BF"}) {
    if (!handler.AddMethod(method)) return 1;
    SecuredFrames(handler, method);
  }
  SelectorReplies(handler);
  ServerConnections();
  SqlTexts();
  IniFiles(root);
  RegistryFiles();
  SettingsFiles(root);
  DictionaryFiles(QString::fromLocal8Bit(argv[2]));
  DesktopNames(root);
  Archives(root);
  std::printf("%d seeds written below %s\n", Written, qPrintable(Out));
  return 0;
}
