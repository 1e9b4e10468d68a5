// The rule a two-column property grid draws around its cells.
#ifndef KALIX_UICORE_GRIDCELL_H
#define KALIX_UICORE_GRIDCELL_H

#include <QPainter>
#include <QPalette>
#include <QStyleOptionViewItem>

// Down the right side of a name cell, along the bottom of a value cell, in
// the group's dark colour.
inline void drawGridCellRule(QPainter* painter, QStyleOptionViewItem const& option, bool valueCell,
                             QPalette::ColorGroup group)
{
    painter->save();
    painter->setPen(option.palette.color(group, QPalette::Dark));
    QRect const& r = option.rect;
    if (valueCell)
        painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    else
        painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter->restore();
}

#endif
