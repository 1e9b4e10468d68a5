/*
 * Builds the widgets the format panes have in common and moves lengths and backgrounds between
 * formats and widgets. A length goes out through showLength and comes back through readLength or
 * takeLength, which leave the target alone when the text does not read. A background goes out
 * through showBackground and comes back through backgroundBrush, with coupleBackground keeping box
 * and button in step between the two.
 */
#include "panehelpers.h"

#include "uicore/colorbutton.h"
#include "uicore/uiservices.h"
#include "uicore/dialoghelpers.h"

#include <QCheckBox>

#include <QDoubleValidator>
#include <QFrame>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

QToolButton* makeIconButton(QWidget* parent, char const* iconName, bool exclusive,
                            QString const& whatsThis)
{
    auto* button = new QToolButton(parent);
    QPixmap const pixmap = UiData::pixmap(QString::fromLatin1(iconName));
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setCheckable(true);
    button->setAutoRaise(true);
    // Auto-exclusive buttons exclude one another among the children of one parent, so a group of
    // choices needs a parent of its own.
    button->setAutoExclusive(exclusive);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setWhatsThis(whatsThis);
    return button;
}

QDoubleValidator* makeLengthValidator(double bottom, double top, QObject* parent)
{
    auto* v = new QDoubleValidator(bottom, top, 3, parent);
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

void showLength(LineEdit* edit, Unit unit, double px, int dpi)
{
    edit->setText(unit.format(unit.fromPx(px, dpi)));
}

bool readLength(LineEdit const* edit, Unit unit, int dpi, double& px, double least)
{
    bool ok = false;
    double const v = edit->text().toDouble(&ok);
    // Beyond the validator's limits (typed as 5e300, say) the text is only
    // intermediate: the stored value stays.
    if (!ok || v < least || !edit->hasAcceptableInput())
        return false;
    px = unit.toPx(v, dpi);
    return true;
}

void takeLength(QTextFormat& format, int property, LineEdit const* edit, Unit unit, int dpi)
{
    double px;
    // px has no value unless readLength returns true, so it is used in that case alone.
    if (readLength(edit, unit, dpi, px))
        format.setProperty(property, px);
}

QColor storedBackground(QBrush const& stored)
{
    return stored == QBrush() ? QColor(Qt::white) : stored.color();
}

void showBackground(QCheckBox* has, ColorButton* button, QBrush const& stored)
{
    has->setChecked(stored != QBrush());
    button->setColor(storedBackground(stored));
}

QBrush backgroundBrush(QCheckBox const* has, ColorButton const* button)
{
    // The box decides, not the colour: the button still holds one, such as the white fallback,
    // while the box is off.
    return has->isChecked() ? QBrush(button->color()) : QBrush(Qt::NoBrush);
}

void makeBackgroundPair(QWidget* parent, QString const& text, QString const& boxHelp,
                        QString const& buttonHelp, QCheckBox*& has, ColorButton*& button)
{
    has = new QCheckBox(text, parent);
    has->setWhatsThis(boxHelp);
    button = new ColorButton(parent);
    button->setWhatsThis(buttonHelp);
}

void coupleBackground(QCheckBox* has, ColorButton* button, std::function<QColor()> fallback,
                      std::function<void()> changed)
{
    QObject::connect(has, &QCheckBox::toggled, has, [=](bool on) {
        // The colour is reset before changed runs, so the callback finds the pair in its final
        // state.
        if (!on)
            button->setColor(fallback());
        if (changed)
            changed();
    });
    QObject::connect(button, &ColorButton::colorChanged, has, [=](QColor const& color) {
        if (!color.isValid())
            return;
        // If the box was off this emits toggled, and the handler above calls changed before the
        // call below does: choosing a colour can run changed twice, so it must bear repetition.
        has->setChecked(true);
        if (changed)
            changed();
    });
}

LineEdit* lengthField(QWidget* parent, QValidator* v, QString const& whatsThis, int width)
{
    auto* edit = new LineEdit(parent);
    edit->setSizeHints(1, width);
    // The validator stays with the parent it was created with, so one can serve several fields.
    edit->setValidator(v);
    edit->setWhatsThis(whatsThis);
    return edit;
}

void addBackgroundCell(QGridLayout* grid, QCheckBox* has, ColorButton* button, int row, int column)
{
    auto* background = new QHBoxLayout;
    background->addWidget(has);
    background->addWidget(button);
    background->addStretch(1);
    grid->addLayout(background, row, column, 1, 3);
}

QGridLayout* addLengthGrid(QWidget* parent, QBoxLayout* box, Unit unit,
                           std::initializer_list<std::pair<QString, LineEdit*>> rows)
{
    auto* grid = new QGridLayout;
    int i = 0;
    for (auto const& [text, edit] : rows) {
        // Entries alternate between the left and right half: entry 1 goes to row 0, column 4 and
        // entry 2 to row 1, column 0.
        int const row = i / 2, column = i % 2 * 4;
        auto* label = new QLabel(text, parent);
        label->setBuddy(edit);
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        grid->addWidget(new QLabel(unit.name(), parent), row, column + 2);
        ++i;
    }
    grid->setColumnStretch(3, 1);
    grid->setColumnMinimumWidth(3, 20);
    grid->setColumnStretch(7, 1);
    box->addLayout(grid);
    return grid;
}
