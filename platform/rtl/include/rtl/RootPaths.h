// Where the program's files live: every machine-wide path resolves under the BRAMLIND_ROOT prefix (empty =
// the real "/"), and the per-user folders are those of the user who started the program (before pkexec or
// sudo), under <root>/home/<user> when a root is set. Paths come without a trailing delimiter.
#pragma once

#include <QString>

// The root prefix without trailing delimiter; the empty text for the real root.
QString BramlindRoot();

// An absolute machine path ("/etc/x") under the root prefix.
QString MachinePath(const QString &absolutePath);

// The user who started the program: PKEXEC_UID's user, else SUDO_USER, else the real user of the process.
QString InvokingUserName();
// Its home: <root>/home/<user> when a root is set, else the home of its account.
QString InvokingUserHome();

// $XDG_DATA_HOME / $XDG_CONFIG_HOME of the invoking user (the environment's value only when the program
// runs as that user without a root prefix), else ~/.local/share and ~/.config of its home.
QString XdgDataHome();
QString XdgConfigHome();
// The desktop folder of the invoking user (XDG_DESKTOP_DIR of its user-dirs.dirs, else ~/Desktop).
QString XdgDesktopDir();

// $TMPDIR (when absolute), else /tmp; under a root prefix <root>/tmp.
QString TempFolder();
