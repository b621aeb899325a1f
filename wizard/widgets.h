// Small widgets and helpers the window is built from, none of them tied to
// its pages: buttons pressed by their access key, labels with access-key
// captions, box frames on whole device pixels and an etched rule.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;

// A push button whose access key (Alt+N) presses it at once, as a click
// does, instead of after Qt's 100 ms flash of the pressed look.
class TAccessKeyButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* event) override;
};

// The inside of a box of radio buttons. It draws nothing of its own, but as
// a group with a caption it tells assistive technology which group each of
// its buttons belongs to: each is labelled by the caption.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// An etched rule along the bottom edge of its rectangle: shadow above,
// highlight below.
class TBevel : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows a label caption with its access-key marks: "&&" is an ampersand, a
// single "&" underlines the character after it. The label keeps its
// position and grows or shrinks to fit the text.
void setCaption(QLabel* label, const QString& caption);

// Gives `box` a frame drawn on whole device pixels. At a fractional scale a
// box can start between two device pixels, and a frame line drawn there
// falls through the pixel grid and vanishes.
void drawFrameOnPixels(QWidget* box);

// How far two colours stand apart for the eye: the ratio of their relative
// luminances, each plus 0.05, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

// `color`, moved towards `towards` only as far as it must be to stand out
// from `background` by `ratio`; black or white when even `towards` does not.
QColor withContrast(const QColor& color, const QColor& towards, const QColor& background, double ratio);

// Gives a read-only `edit` the window's colour behind its text, as systems
// draw a read-only box, so that it does not look like a box to type in; the
// colours come from `palette`.
void showAsReadOnly(QWidget* edit, const QPalette& palette);

// A label caption as text: "&&" an ampersand, a single "&" left out.
QString captionText(const QString& caption);

// Makes `window`, not yet shown, no larger than the screen it will show on,
// leaving room for the window manager's title bar: a dialog made for a large
// screen would otherwise reach past a small or much enlarged one.
void fitToScreen(QWidget* window);

// Gives the focus back where it was once a dialog or message has closed: the
// window that opened it is activated again (a window manager may leave no
// window active when a dialog closes) and the control that had the focus in
// it takes it again.
class TFocusReturn {
public:
    explicit TFocusReturn(QWidget* opener);
    ~TFocusReturn();
    TFocusReturn(const TFocusReturn&) = delete;
    TFocusReturn& operator=(const TFocusReturn&) = delete;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> control_;
};
