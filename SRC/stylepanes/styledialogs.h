// The modal dialogs that edit one format of the selection through a pane:
// OK accepts, Apply emits the pane's value and stays open, Cancel rejects.
#ifndef KALIX_STYLES_PANES_STYLEDIALOGS_H
#define KALIX_STYLES_PANES_STYLEDIALOGS_H

#include "styles/style.h"

#include <QDialog>
#include <QTextFormat>

// Forward declarations are enough because the dialogs store only pointers; the pane headers are
// needed in the .cpp alone.
class TextStylePane;
class MathStylePane;
class ParaStylePane;
class FrameStylePane;
class TableStylePane;
class PageStylePane;

class TextStyleDlg : public QDialog {
    Q_OBJECT
public:
    // defaultBackground is handed on to the pane, which uses opaque white if the colour is
    // invalid.
    TextStyleDlg(QTextCharFormat const& format, QColor const& defaultBackground, QWidget* parent);
    QTextCharFormat format() const;
public slots:
    void apply();
signals:
    // Emitted by apply() and not by OK, so a receiver that listens to this signal alone misses a
    // change confirmed with OK.
    void applyFormat(QTextCharFormat const& format);

private:
    // A child of the dialog, deleted by Qt together with it.
    TextStylePane* mPane;
};

class MathStyleDlg : public QDialog {
    Q_OBJECT
public:
    MathStyleDlg(MathFormat const& format, QWidget* parent);
    MathFormat format() const;
public slots:
    void apply();
signals:
    void applyFormat(MathFormat const& format);

private:
    MathStylePane* mPane;
};

class ParaStyleDlg : public QDialog {
    Q_OBJECT
public:
    ParaStyleDlg(QTextBlockFormat const& format, QWidget* parent);
    // Can still be called after exec() has returned, since the pane lives as long as the dialog.
    QTextBlockFormat format() const;
public slots:
    void apply();
signals:
    void applyFormat(QTextBlockFormat const& format);

private:
    ParaStylePane* mPane;
};

class FrameStyleDlg : public QDialog {
    Q_OBJECT
public:
    FrameStyleDlg(QTextFrameFormat const& format, QWidget* parent);
    QTextFrameFormat format() const;
public slots:
    void apply();
signals:
    void applyFormat(QTextFrameFormat const& format);

private:
    FrameStylePane* mPane;
};

class TableStyleDlg : public QDialog {
    Q_OBJECT
public:
    TableStyleDlg(QTextTableFormat const& format, QWidget* parent);
    QTextTableFormat format() const;
public slots:
    void apply();
signals:
    void applyFormat(QTextTableFormat const& format);

private:
    TableStylePane* mPane;
};

// Follows the same pattern as the other dialogs, but its value is a whole PageStyle, so the getter
// is style() and the signal applyStyle().
class PageStyleDlg : public QDialog {
    Q_OBJECT
public:
    PageStyleDlg(PageStyle const& style, QWidget* parent);
    PageStyle style() const;
public slots:
    void apply();
signals:
    void applyStyle(PageStyle const& style);

private:
    PageStylePane* mPane;
};

#endif
