// Answers the wizard's dialogs for tests, in the spirit of a "next file name"
// setter: each file dialog takes the next queued answer (a name, or cancel),
// each question to replace a file the next queued yes or no, and every
// message box is recorded instead of shown.
#pragma once

#include "user_dialogs.h"

#include <QString>

#include <deque>
#include <functional>
#include <ostream>
#include <optional>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

struct TShownMessage {
    QWidget* parent;
    TMessageKind kind;
    QString caption;
    QString text;
    QString folder; // the folder the box offers to open; empty: none
};

class TScriptedDialogs : public TUserDialogs {
public:
    // The next dialog confirms `fileName`, with the type `filterIndex` chosen
    // (by default the one the dialog opened with).
    void setNextFileName(const QString& fileName, std::optional<int> filterIndex = std::nullopt)
    {
        answers_.push_back(Answer{fileName, filterIndex});
    }
    void setNextCancelled() { answers_.push_back(std::nullopt); }
    // The next question whether to replace a file is answered `replace`;
    // one not scripted is answered yes.
    void setNextReplaceAnswer(bool replace) { replaceAnswers_.push_back(replace); }

    std::optional<TFileDialogAnswer> askFileName(QWidget* parent,
                                                 const TFileDialogRequest& request) override;
    bool askToReplace(QWidget* parent, const QString& title, const QString& fileName) override;
    void showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption, const QString& text,
                        const QString& folder) override;

    // Clears answers, requests and messages between tests.
    void reset();

    std::vector<TFileDialogRequest> requests;
    std::vector<TShownMessage> messages;
    // The files a question asked to replace, in order.
    std::vector<QString> replaceQuestions;
    // Runs while a message is "on screen", before it is dismissed.
    std::function<void(const TShownMessage&)> whileShown;
    // Runs while a file dialog is "on screen", before it is answered.
    std::function<void(const TFileDialogRequest&)> whileAsked;

private:
    struct Answer {
        QString fileName;
        std::optional<int> filterIndex;
    };
    std::deque<std::optional<Answer>> answers_;
    std::deque<bool> replaceAnswers_;
};
