/*
 * Each call builds a new QSettings object over the same stored settings.
 */
#include "usersettings.h"

QSettings UserSettings() { return QSettings(QStringLiteral("solarcell"), QStringLiteral("solarcell")); }
