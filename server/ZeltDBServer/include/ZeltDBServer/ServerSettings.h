// Settings of ZeltDBServer: checks and the command line (the settings themselves and their file are
// ServerSettings/ServerConfig.h).
#pragma once

#include <QString>
#include <QStringList>

#include "ServerSettings/ServerConfig.h"

// Checks names, ports and limits; false with a message in `error`.
bool ValidateServerSettings(const TServerSettings &settings, QString &error);

// The command line: returns false with `error` set on bad arguments; `helpText` is filled when --help
// was given (the caller prints it and ends).
bool ParseServerCommandLine(const QStringList &arguments, TServerSettings &settings, QString &helpText,
                            QString &error);
