// Build tool: writes the program's icon as PNG files for installation,
// drawn by the same code as the window's icon.
//   solarcell-iconpng SIZE FILE [SIZE FILE ...]

#include <QImage>
#include <QString>

#include <cstdio>

#include "appicon.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE ...]\n", argv[0]);
        return 2;
    }
    for (int k = 1; k + 1 < argc; k += 2) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[k]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[k]);
            return 2;
        }
        if (!DrawSolarCellImage(size).save(QString::fromLocal8Bit(argv[k + 1]), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[k + 1]);
            return 1;
        }
    }
    return 0;
}
