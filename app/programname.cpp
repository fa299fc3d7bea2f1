/*
 * Reads the path of the running executable, then cuts the file name and the title out of it as
 * plain text.
 */
#include "programname.h"

#include <QCoreApplication>
#include <QFile>

#include <filesystem>
#include <system_error>

QString ProgramPath()
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return QFile::decodeName(QByteArray::fromStdString(target.native()));
    // Reached when the link cannot be read; Qt's own answer needs the application object to exist
    // already.
    return QCoreApplication::applicationFilePath();
}

QString ProgramFileNameFromPath(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString TitleFromProgramPath(const QString& path)
{
    QString name = ProgramFileNameFromPath(path);
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0)
        name.truncate(dot);
    // ".solar" is cut to nothing at its leading dot, and at(0) below needs a character.
    if (name.isEmpty())
        return name;
    // The first character may be a surrogate pair; it keeps its case whole.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(firstLength) + name.mid(firstLength).toLower();
}
