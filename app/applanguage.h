#pragma once
// The window's language: Japanese unless the user chose English in the
// chart's menu, which the user's settings then remember. Every text the
// window shows comes from the message table in this language, and the
// toolkit's own dialogs take the toolkit's translation for it.

#include <QString>

#include "messages.h"

cellsim::Language AppLanguage();

// Makes language the window's language and loads the toolkit's translation
// for it (none for English, the toolkit's own). With remember, the choice is
// kept in the user's settings for the next start.
void SetAppLanguage(cellsim::Language language, bool remember);

// The language the user's settings remember, Japanese when none was chosen.
cellsim::Language RememberedLanguage();

// A text of the table in the window's language.
QString Text(const cellsim::Message& message);
