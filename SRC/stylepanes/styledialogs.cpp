/*
 * Builds the six format dialogs on one shared frame. Each constructor creates its pane as a child
 * of the dialog and passes it to buildFormatDialog, which lays it out and connects the buttons.
 * The pane holds the edited value, and the dialog's getter asks the pane for it on every call.
 * Apply sends that value out through a signal, while OK only accepts, so a caller has to read the
 * getter after acceptance.
 */
#include "styledialogs.h"
#include "framestylepane.h"
#include "mathstylepane.h"
#include "pagestylepane.h"
#include "panehelpers.h"
#include "parastylepane.h"
#include "tablestylepane.h"
#include "textstylepane.h"

#include "uicore/dialoghelpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lays out pane and buttons; Apply goes to the dialog's apply slot.
template <class Dialog>
void buildFormatDialog(Dialog* dialog, QWidget* pane, bool stretchPane, QString const& title,
                       QString const& whatsThis)
{
    auto* box = new QVBoxLayout(dialog);
    // Stretch 1 gives the spare height to the pane. The character dialog asks for this, as its
    // preview line can grow; the other five pass false and get a separator line instead.
    box->addWidget(pane, stretchPane ? 1 : 0);
    if (!stretchPane)
        box->addWidget(makeHLine(dialog));
    // The row has no parent until box->addLayout(row) adopts it. The buttons are children of the
    // dialog, so Qt deletes them with it.
    auto* row = new QHBoxLayout;
    row->addWidget(createContextHelpButton(dialog));
    row->addStretch(1);
    // Dialog::tr looks the label up in the translation context of the concrete dialog, so each
    // dialog class has its own entry for "OK".
    auto* ok = new QPushButton(Dialog::tr("OK"), dialog);
    ok->setDefault(true);
    auto* apply = new QPushButton(Dialog::tr("Apply"), dialog);
    auto* cancel = new QPushButton(Dialog::tr("Cancel"), dialog);
    row->addWidget(ok);
    row->addWidget(apply);
    row->addWidget(cancel);
    box->addLayout(row);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // QDialog has no apply slot, so the address is taken from the template parameter. A further
    // dialog type must declare apply() as public, or this line does not compile.
    QObject::connect(apply, &QPushButton::clicked, dialog, &Dialog::apply);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setWindowTitle(title);
    dialog->setWhatsThis(whatsThis);
}

}  // namespace

TextStyleDlg::TextStyleDlg(QTextCharFormat const& format, QColor const& defaultBackground,
                           QWidget* parent)
    : QDialog(parent),
      mPane(new TextStylePane(format, defaultBackground, this))
{
    // The base QDialog is complete before mPane is initialised, so "this" can already serve as the
    // pane's parent.
    buildFormatDialog(this, mPane, true, tr("Character Format"),
                      tr("Choose the format of the selected text in the Notebook."));
}
QTextCharFormat TextStyleDlg::format() const
{
    return mPane->format();
}
void TextStyleDlg::apply()
{
    // The value is a temporary: a directly connected receiver must copy it if it needs it after
    // the slot returns.
    emit applyFormat(format());
}

MathStyleDlg::MathStyleDlg(MathFormat const& format, QWidget* parent)
    : QDialog(parent),
      mPane(new MathStylePane(format, this))
{
    buildFormatDialog(this, mPane, false, tr("Math Format"),
                      tr("Choose the math format of the selected expressions in the Notebook."));
}
MathFormat MathStyleDlg::format() const
{
    return mPane->format();
}
void MathStyleDlg::apply()
{
    emit applyFormat(format());
}

ParaStyleDlg::ParaStyleDlg(QTextBlockFormat const& format, QWidget* parent)
    : QDialog(parent),
      mPane(new ParaStylePane(format, this))
{
    buildFormatDialog(this, mPane, false, tr("Paragraph Format"),
                      tr("Choose the format of the selected paragraph in the Notebook."));
}
QTextBlockFormat ParaStyleDlg::format() const
{
    return mPane->format();
}
void ParaStyleDlg::apply()
{
    emit applyFormat(format());
}

FrameStyleDlg::FrameStyleDlg(QTextFrameFormat const& format, QWidget* parent)
    : QDialog(parent),
      mPane(new FrameStylePane(format, this))
{
    buildFormatDialog(this, mPane, false, tr("Frame Format"),
                      tr("Choose the format of the current text frame in the Notebook."));
}
QTextFrameFormat FrameStyleDlg::format() const
{
    return mPane->format();
}
void FrameStyleDlg::apply()
{
    emit applyFormat(format());
}

TableStyleDlg::TableStyleDlg(QTextTableFormat const& format, QWidget* parent)
    : QDialog(parent),
      mPane(new TableStylePane(format, this))
{
    buildFormatDialog(this, mPane, false, tr("Table Format"),
                      tr("Choose the format of the current table in the Notebook."));
}
QTextTableFormat TableStyleDlg::format() const
{
    return mPane->format();
}
void TableStyleDlg::apply()
{
    emit applyFormat(format());
}

PageStyleDlg::PageStyleDlg(PageStyle const& style, QWidget* parent)
    : QDialog(parent),
      mPane(new PageStylePane(style, this))
{
    buildFormatDialog(this, mPane, false, tr("Page Format"),
                      tr("Choose the page format of the Notebook."));
}
PageStyle PageStyleDlg::style() const
{
    return mPane->style();
}
void PageStyleDlg::apply()
{
    emit applyStyle(style());
}
