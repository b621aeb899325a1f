// The wizard's message box: the one way the window tells the user something.
#pragma once

#include "user_dialogs.h"

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QGridLayout;
class QLabel;

// The message box: a text, an OK button and, for errors, the error icon, in
// a window wide enough for its caption, the text broken into even lines. A
// modal child of `parent`, with no minimise button: minimised, it would
// leave the window it blocks without a way back.
class TMessageDialog : public QDialog {
    Q_OBJECT

public:
    TMessageDialog(TMessageKind kind, const QString& caption, const QString& text,
                   QWidget* parent = nullptr, const QString& folder = {});

    TMessageKind kind() const { return kind_; }
    QString text() const;
    const QLabel* textLabel() const { return text_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The steps of building the box, in the style's message box layout.
    void addIcon(QGridLayout* grid);
    QDialogButtonBox* makeButtons(const QString& folder);
    void fitWidths(QGridLayout* grid, const QString& caption);

    TMessageKind kind_;
    QLabel* text_;
};
