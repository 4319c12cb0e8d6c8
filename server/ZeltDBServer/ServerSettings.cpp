// Settings of ZeltDBServer: checks and the command line.
#include "ZeltDBServer/ServerSettings.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

bool ValidateServerSettings(const TServerSettings &s, QString &error) {
  static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_.\\-]{1,64}$"));
  if (!name.match(s.Name).hasMatch() || s.Name.startsWith(QLatin1Char('.'))) {
    error =
        QStringLiteral("The server name '%1' must be 1 to 64 letters, digits, '_', '-' or '.'").arg(s.Name);
    return false;
  }
  if (QHostAddress(s.ListenAddress).isNull()) {
    error = QStringLiteral("'%1' is no IP address to listen on").arg(s.ListenAddress);
    return false;
  }
  if (s.Discovery && QHostAddress(s.DiscoveryAddress).isNull()) {
    error = QStringLiteral("'%1' is no IP address for discovery").arg(s.DiscoveryAddress);
    return false;
  }
  if (s.DataFolder.isEmpty()) {
    error = QStringLiteral("No data folder is set");
    return false;
  }
  if (s.UserName.isEmpty() || s.Password.isEmpty()) {
    error = QStringLiteral("The account needs a user name and a password");
    return false;
  }
  return true;
}

namespace {

// The options that take a value, and the setting each one sets. The password is left out on purpose: a
// command line is visible to every user of the machine.
struct TValueOption {
  const char *Name;
  const char *Setting;
};
constexpr TValueOption kValueOptions[] = {
    {"name", "Name"},
    {"listen", "ListenAddress"},
    {"port", "Port"},
    {"local-socket", "LocalSocket"},
    {"discovery", "Discovery"},
    {"discovery-address", "DiscoveryAddress"},
    {"discovery-port", "DiscoveryPort"},
    {"data", "DataFolder"},
    {"methods", "SecuredMethods"},
    {"user", "User"},
    {"max-connections", "MaxConnections"},
    {"max-pending-logins", "MaxPendingLogins"},
    {"login-timeout", "LoginTimeout"},
    {"max-pending-per-address", "MaxPendingLoginsPerAddress"},
    {"failed-login-delay", "FailedLoginDelay"},
    {"idle-timeout", "IdleTimeout"},
    {"busy-timeout", "BusyTimeout"},
    {"statement-timeout", "StatementTimeout"},
};

QString HelpText() {
  return QStringLiteral(
             "Usage: ZeltDBServer [options]\n"
             "The database server of the Bramlind client setup.\n\n"
             "Settings come from the configuration file (default %1; it must have mode 0600 because it "
             "holds\n"
             "the account password, belong to the server's account or to root, and lie in a folder no "
             "other\n"
             "account may write) and then from these options:\n"
             "  --config FILE            configuration file to read instead of the default\n"
             "  --name NAME              server name; clients see it as ZELTDB3-NAME (default: computer "
             "name)\n"
             "  --listen ADDRESS         TCP address to listen on (default 0.0.0.0)\n"
             "  --port N                 TCP port (default 16300; 0 picks a free port)\n"
             "  --local-socket yes|no    also listen on a local socket below <root>/run/zeltdb3 (default "
             "yes)\n"
             "  --discovery yes|no       answer UDP discovery queries (default yes)\n"
             "  --discovery-address A    UDP address for discovery queries (default 0.0.0.0)\n"
             "  --discovery-port N       UDP port for discovery queries (default 16300)\n"
             "  --data FOLDER            data folder with one SQLite file per alias (default "
             "<root>/var/lib/zeltdb3)\n"
             "  --methods LIST           secured methods offered (default "
             "\"+AES256;+AES;+UQ2;+UQ1;+BF;+UU;\")\n"
             "  --user NAME              account user name\n"
             "  --max-connections N      limit of sessions (logged-in connections; default 200)\n"
             "  --max-pending-logins N   limit of connections not logged in yet (default 64); when it is\n"
             "                           reached, a new connection takes the place of the oldest one\n"
             "                           waiting from the address that holds the most places\n"
             "  --max-pending-per-address N\n"
             "                           limit of those from one network address (default 32)\n"
             "  --login-timeout MS       a connection must log in this soon after it was accepted\n"
             "                           (default 10000)\n"
             "  --failed-login-delay MS  after a refused login, answer the next refusals for that user\n"
             "                           name from that address this much later, doubling per refusal\n"
             "                           up to 16 s (default 1000, 0 = off); a right login is answered\n"
             "                           at once\n"
             "  --idle-timeout SECONDS   close sessions silent this long (default 300, 0 = never)\n"
             "  --busy-timeout MS        how long a session waits for a locked database (default 30000)\n"
             "  --statement-timeout S    interrupt a request that runs longer (default 600, 0 = never)\n"
             "  --replace-damaged-databases\n"
             "                           move a damaged database file met at this start aside (to\n"
             "                           <file>.damaged-<time>) and begin with an empty one\n"
             "  --help                   this text\n\n"
             "At start every database file of the data folder is checked: one that is empty, not a "
             "database or\n"
             "fails SQLite's integrity check, or that cannot be opened for writing, stops the start with "
             "a\n"
             "message naming it (exit code 1). A new database is made only where no file exists. A write "
             "that\n"
             "fails while serving (disk full, read-only, I/O error, a value too large) is an error reply "
             "naming\n"
             "the table, and is logged with the file; damage met while serving is logged with the file.\n"
             "The secured methods' secrets file (<root>/etc/zeltdb3/secured-transports.conf) must be "
             "trusted\n"
             "as the configuration file is.\n\n"
             "Configuration file keys: Name, ListenAddress, Port, LocalSocket, Discovery, "
             "DiscoveryAddress,\n"
             "DiscoveryPort, DataFolder, SecuredMethods, User, Password, MaxConnections, MaxPendingLogins,\n"
             "MaxPendingLoginsPerAddress, LoginTimeout, FailedLoginDelay, IdleTimeout, BusyTimeout,\n"
             "StatementTimeout, MaxFrameBody, and Method.<method>.<key> for the secured "
             "methods. Passwords and\n"
             "keys are read from the configuration file only.\n")
      .arg(DefaultConfigPath());
}

// What was wrong with a command line the parser refused, in the server's words: the first argument that is
// no option, or the option that lacks its value.
QString CommandLineError(const QCommandLineParser &parser, const QStringList &arguments,
                         const QList<QCommandLineOption> &valueOptions) {
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    const QString name = unknown.first();
    return QStringLiteral("Unknown option '%1' (see --help)")
        .arg(QLatin1String(name.size() == 1 ? "-" : "--") + name);
  }
  const QString last = arguments.last();
  for (const QCommandLineOption &option : valueOptions)
    if (last == QStringLiteral("--") + option.names().first())
      return QStringLiteral("%1 needs a value").arg(last);
  return parser.errorText() + QStringLiteral(" (see --help)");
}

}  // namespace

bool ParseServerCommandLine(const QStringList &arguments, TServerSettings &settings, QString &helpText,
                            QString &error) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption replaceDamaged(QStringLiteral("replace-damaged-databases"));
  QList<QCommandLineOption> valueOptions{config};
  for (const TValueOption &o : kValueOptions)
    valueOptions.append(QCommandLineOption(QLatin1String(o.Name), QString(), QStringLiteral("VALUE")));
  parser.addOptions(valueOptions);
  parser.addOption(help);
  parser.addOption(replaceDamaged);
  // "--" would end the options for the parser; here it is no option at all.
  if (arguments.indexOf(QStringLiteral("--"), 1) > 0) {
    error = QStringLiteral("Unknown option '--' (see --help)");
    return false;
  }
  if (!parser.parse(arguments)) {
    error = CommandLineError(parser, arguments, valueOptions);
    return false;
  }
  if (!parser.positionalArguments().isEmpty()) {
    error = QStringLiteral("Unknown option '%1' (see --help)").arg(parser.positionalArguments().first());
    return false;
  }
  if (parser.isSet(help)) {
    helpText = HelpText();
    return true;
  }
  const QString configPath = parser.isSet(config) ? parser.value(config) : DefaultConfigPath();
  if (parser.isSet(config) || QFileInfo::exists(configPath)) {
    if (!LoadServerConfig(configPath, settings, error)) return false;
  }
  // Each option given overrides the file with the last value it was given.
  for (const TValueOption &o : kValueOptions) {
    const QString name = QLatin1String(o.Name);
    if (parser.isSet(name) &&
        !ApplyServerSetting(settings, QLatin1String(o.Setting), parser.value(name), error))
      return false;
  }
  settings.ReplaceDamagedDatabases = parser.isSet(replaceDamaged);
  return ValidateServerSettings(settings, error);
}
