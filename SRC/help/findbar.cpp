/*
 * Lays out a row of search controls and turns Return and button clicks into the findText signal,
 * which carries the text, the case choice and the direction; the search itself happens in whatever
 * is connected to it. The step buttons record their direction in mBackward and then go through
 * findAgain(), so Return repeats the last direction used. The constructor loads the stored text
 * and case choice, but the bar never calls savePreferences() itself: its owner has to.
 */
#include "findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStyle>
#include <QToolButton>

namespace {

QString const kTextKey = QStringLiteral("findbar/text");
QString const kMatchCaseKey = QStringLiteral("findbar/matchCase");

QToolButton* makeStepButton(QWidget* parent, QString const& text, QPixmap const& icon,
                            QString const& whatsThis)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setIconSize(QSize(16, 16));
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setWhatsThis(whatsThis);
    return button;
}

}  // namespace

FindBar::FindBar(QWidget* parent, std::function<QPixmap(QString const&)> const& uiPixmap)
    : QWidget(parent)
{
    // Captures the constructor's parameter by reference, so it must not be kept beyond the
    // constructor. Without a picture function the buttons get a null pixmap and show their text
    // alone.
    auto pixmap = [&uiPixmap](char const* name) {
        return uiPixmap ? uiPixmap(QLatin1String(name)) : QPixmap();
    };
    setWhatsThis(tr("Use this find bar to search for text in the current help topic."));

    auto* label = new QLabel(tr("Find:"), this);
    mEntry = new QLineEdit(this);
    label->setBuddy(mEntry);
    mEntry->setWhatsThis(tr("Enter text to search for in current help topic."));
    connect(mEntry, &QLineEdit::returnPressed, this, &FindBar::findAgain);
    connect(mEntry, &QLineEdit::textChanged, this, &FindBar::updateButtons);

    mNext = makeStepButton(this, tr("Next"), pixmap("16/down.png"),
                           tr("Find next occurrence of text."));
    connect(mNext, &QToolButton::clicked, this, &FindBar::findNext);
    mPrevious = makeStepButton(this, tr("Previous"), pixmap("16/up.png"),
                               tr("Find previous occurrence of text."));
    connect(mPrevious, &QToolButton::clicked, this, &FindBar::findPrevious);

    mMatchCase = new QCheckBox(tr("Match Case"), this);
    mMatchCase->setWhatsThis(tr("Check this to search for text with matching case only."));

    mClose = new QToolButton(this);
    mClose->setIcon(style()->standardPixmap(QStyle::SP_DockWidgetCloseButton));
    mClose->setAutoRaise(true);
    // Keeps a click on the close button from taking the keyboard focus.
    mClose->setFocusPolicy(Qt::NoFocus);
    mClose->setFixedSize(15, 15);
    mClose->setToolTip(tr("Close Find Bar"));
    mClose->setWhatsThis(tr("Closes the find bar."));
    connect(mClose, &QToolButton::clicked, this, &QWidget::hide);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mEntry);
    layout->addWidget(mNext);
    layout->addWidget(mPrevious);
    layout->addWidget(mMatchCase);
    layout->addStretch(1);
    layout->addWidget(mClose);

    setFocusProxy(mEntry);
    setFocusPolicy(Qt::ClickFocus);
    readPreferences();
    // Needed although textChanged is connected: restoring an empty text changes nothing and sends
    // no signal, which would leave the step buttons enabled.
    updateButtons();
}

bool FindBar::canSearch() const
{
    // Blanks count as text, so a single space can be searched for.
    return !mEntry->text().isEmpty();
}

void FindBar::updateButtons()
{
    bool const on = canSearch();
    mNext->setEnabled(on);
    mPrevious->setEnabled(on);
}

void FindBar::findNext()
{
    mBackward = false;
    findAgain();
}

void FindBar::findPrevious()
{
    mBackward = true;
    findAgain();
}

void FindBar::findAgain()
{
    // Return in an empty entry arrives here even while the step buttons are disabled, so the test
    // is repeated.
    if (canSearch())
        emit findText(mEntry->text(), mMatchCase->isChecked(), mBackward);
}

void FindBar::readPreferences()
{
    QSettings settings;
    // A missing key gives an empty text and, below, an unchecked box.
    mEntry->setText(settings.value(kTextKey).toString());
    mMatchCase->setChecked(settings.value(kMatchCaseKey, false).toBool());
}

void FindBar::savePreferences() const
{
    QSettings settings;
    settings.setValue(kTextKey, mEntry->text());
    settings.setValue(kMatchCaseKey, mMatchCase->isChecked());
}
