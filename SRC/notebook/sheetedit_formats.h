// Format helpers of the sheet editor's commands.
#ifndef KALIX_NOTEBOOK_SHEETEDIT_FORMATS_H
#define KALIX_NOTEBOOK_SHEETEDIT_FORMATS_H

#include <QBrush>
#include <QTextFormat>

// The format to merge: one without background removes an old background.
template <class Format>
Format withBackground(Format format)
{
    if (!format.hasProperty(QTextFormat::BackgroundBrush))
        format.setBackground(QBrush(Qt::NoBrush));
    return format;
}

#endif
