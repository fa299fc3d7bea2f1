#pragma once
// The user's settings, kept between runs in ~/.config/solarcell/solarcell.conf:
// the language, and where measured files were last opened from.

#include <QSettings>

QSettings UserSettings();
