// Answers the real dialogs of a test as a user would, by keyboard and
// mouse, in the order they are shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

// Answers the modal dialogs in the order they are shown, each answer once;
// a dialog shown again (as a file dialog after a wildcard name) takes the next
// answer. One left waiting is closed and reported.
class ModalAnswers : public QObject {
public:
    explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> answers)
        : answers_(std::move(answers))
    {
        qApp->installEventFilter(this);
        guard_.setInterval(4000);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "still waiting in " << modal->metaObject()->className();
                modal->close();
            }
        });
        guard_.start();
    }
    explicit ModalAnswers(std::function<void(QWidget*)> answer)
        : ModalAnswers(std::vector<std::function<void(QWidget*)>>{std::move(answer)})
    {
    }
    ~ModalAnswers() override
    {
        qApp->removeEventFilter(this);
        EXPECT_EQ(next_, answers_.size()) << "dialogs expected but not shown";
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (event->type() == QEvent::Show && widget && widget->isWindow() && widget->isModal()) {
            QPointer<QWidget> shown = widget;
            QTimer::singleShot(0, this, [this, shown] {
                if (!shown)
                    return;
                if (next_ >= answers_.size()) {
                    ADD_FAILURE() << "an unexpected " << shown->metaObject()->className();
                    shown->close();
                    return;
                }
                answers_[next_++](shown);
            });
        }
        return false;
    }

private:
    std::vector<std::function<void(QWidget*)>> answers_;
    std::size_t next_ = 0;
    QTimer guard_;
};

inline QFileDialog* fileDialog(QWidget* modal)
{
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    EXPECT_NE(dialog, nullptr) << "not a file dialog: " << modal->metaObject()->className();
    return dialog;
}

// The name box: what has the focus when a file dialog opens.
inline QLineEdit* nameBox(QWidget* dialog)
{
    auto* box = qobject_cast<QLineEdit*>(dialog->focusWidget());
    EXPECT_NE(box, nullptr) << "the focus is not in a text box";
    return box;
}

inline void typeAndPressEnter(QWidget* modal, const QString& name)
{
    QLineEdit* box = nameBox(modal);
    ASSERT_NE(box, nullptr);
    box->setText(name);
    QTest::keyClick(box, Qt::Key_Return);
}

// Presses the button `which` of the question box `modal`.
inline void answerQuestion(QWidget* modal, QMessageBox::StandardButton which)
{
    auto* question = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(question, nullptr) << "not a question: " << modal->metaObject()->className();
    QTest::mouseClick(question->button(which), Qt::LeftButton);
}
