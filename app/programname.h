#pragma once
// The program's names, derived from the path of its executable file.

#include <QString>

// The full path of the running executable (the target of /proc/self/exe).
QString ProgramPath();

// The file name: the part after the last "/" of the path (the whole path when
// it has none). "/usr/bin/solarcell" -> "solarcell", "SOLVER.EXE" -> "SOLVER.EXE".
QString ProgramFileNameFromPath(const QString& path);

// The application title: the file name cut before its first ".", with every
// character after the first in lower case; the first keeps its case.
// "SOLVER.EXE" -> "Solver", "cell.sim.exe" -> "cell", "/opt/a.b/Solar" -> "Solar".
QString TitleFromProgramPath(const QString& path);
