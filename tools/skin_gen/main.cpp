// Writes the pendant skin image: skin_gen OUTPUT.png [Qt options]
#include "skin_art.h"

#include <QGuiApplication>

#include <iostream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // QGuiApplication removes the Qt options it recognises from this list, so a valid call leaves
    // two items: the program name and the output path.
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::cerr << "usage: skin_gen OUTPUT.png" << std::endl;
        return 2;
    }
    if (!paint_skin().save(args.at(1), "PNG")) {
        std::cerr << "skin_gen: cannot write " << args.at(1).toStdString() << std::endl;
        return 1;
    }
    return 0;
}
