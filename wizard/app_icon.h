// The program's icon, drawn by wizard/icons/draw_icon.py at every size desktops ask
// for, so that no size is scaled from another (sharp at 150 % and 200 % too).
#pragma once

#include <QIcon>
#include <QString>

inline QIcon cikuIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/ciku/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}
