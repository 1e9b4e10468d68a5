/*
 * Builds small preconfigured Qt objects for the format panes, each allocated under the given
 * parent, which deletes it with its other children.
 */
#include "panehelpers.h"

#include "shell/application.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QToolButton>

QToolButton* makePositionBttn(QWidget* parent, char const* iconName, QString const& whatsThis)
{
    auto* button = new QToolButton(parent);
    QPixmap const pixmap = theApp()->uiPixmap(QString::fromLatin1(iconName));
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setCheckable(true);
    button->setAutoRaise(true);
    // Buttons under one parent exclude each other, so an independent group needs its own parent
    // widget.
    button->setAutoExclusive(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setWhatsThis(whatsThis);
    return button;
}

QDoubleValidator* makeLengthValidator(double bottom, double top, QObject* parent)
{
    auto* v = new QDoubleValidator(bottom, top, 3, parent);
    // Keeps the dot as decimal separator, whatever the user's locale.
    v->setLocale(QLocale::c());
    return v;
}

QFrame* makeHLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setMidLineWidth(0);
    line->setLineWidth(1);
    return line;
}
