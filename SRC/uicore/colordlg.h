// The colour dialog: a colour triangle, sliders and edits kept in step.
#ifndef KALIX_DIALOGS_COLORDLG_H
#define KALIX_DIALOGS_COLORDLG_H

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QRgb>
#include <QSlider>

class ColorTriangle;
class LineEdit;
class QLabel;

// A horizontal slider for one colour component, 0 to 10000.
class ColorComponentSlider : public QSlider {
public:
    ColorComponentSlider(const QString& component, QWidget* parent);
};

// A framed strip filled with one colour.
class ColorDisplay : public QFrame {
    Q_OBJECT
public:
    explicit ColorDisplay(QWidget* parent = nullptr);

    QColor color() const { return mColor; }
    QSize sizeHint() const override;

public slots:
    void setColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor mColor;
};

// The colour triangle above a strip that shows its colour.
class QtColorTriangle : public QWidget {
    Q_OBJECT
public:
    explicit QtColorTriangle(QWidget* parent = nullptr);

    QColor color() const;
    int heightForWidth(int w) const override;
    ColorTriangle* triangle() const { return mTriangle; }
    ColorDisplay* display() const { return mDisplay; }

public slots:
    void setColor(const QColor& c);

signals:
    void colorChanged(const QColor& c);

private:
    ColorTriangle* mTriangle;
    ColorDisplay* mDisplay;
};

class ColorDlg : public QDialog {
    Q_OBJECT
public:
    explicit ColorDlg(QWidget* parent = nullptr);

    // Runs the dialog; an invalid colour after Cancel.
    static QColor getColor(const QColor& initial, bool alphaEnabled, QWidget* parent);
    // Runs the dialog on an RGBA word; after Cancel the word comes back
    // unchanged and *ok (when given) is false.
    static QRgb getRgba(const QRgb& rgba, bool alphaEnabled, bool* ok, QWidget* parent);

    void setColor(const QColor& c);
    // Opaque while opacity is disabled.
    QColor color() const;
    bool isAlphaEnabled() const;
    void setAlphaEnabled(bool on);

    // The one place that changes the colour and writes all controls.
    using QDialog::update;
    void update(const QColor& c);

    QtColorTriangle* triangle() const { return mTriangle; }
    ColorComponentSlider* slider(int component) const { return mSliders[component]; }
    LineEdit* edit(int component) const { return mEdits[component]; }
    QLabel* alphaLabel() const { return mAlphaLabel; }

    enum Component { Red, Green, Blue, Alpha };

protected slots:
    void triangleChanged();
    void sliderChanged();
    void editChanged();

private:
    QColor mColor;
    bool mBusy = false;
    QtColorTriangle* mTriangle;
    ColorComponentSlider* mSliders[4];
    LineEdit* mEdits[4];
    QLabel* mAlphaLabel;
};

#endif
