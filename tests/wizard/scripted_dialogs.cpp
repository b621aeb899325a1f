/*
 * Stands in for the wizard's dialogs during tests. Each call first records what it was asked and
 * runs the test's hook, if one is set, while the dialog counts as open. It then answers from the
 * front of its queue, so answers are used in the order the test queued them.
 */
#include "scripted_dialogs.h"

#include <gtest/gtest.h>

std::optional<TFileDialogAnswer> TScriptedDialogs::askFileName(QWidget*,
                                                               const TFileDialogRequest& request)
{
    requests.push_back(request);
    if (whileAsked)
        whileAsked(request);
    // A file dialog with nothing queued fails the test and is answered as cancelled.
    if (answers_.empty()) {
        ADD_FAILURE() << "a file dialog opened that the test did not expect";
        return std::nullopt;
    }
    const std::optional<Answer> answer = answers_.front();
    answers_.pop_front();
    if (!answer)
        return std::nullopt;
    // An answer that left the type unset keeps the index the request opened with.
    return TFileDialogAnswer{answer->fileName, answer->filterIndex.value_or(request.filterIndex)};
}

bool TScriptedDialogs::askToReplace(QWidget*, const QString&, const QString& fileName)
{
    replaceQuestions.push_back(fileName);
    // A replace question with no queued answer is answered yes.
    if (replaceAnswers_.empty())
        return true;
    const bool replace = replaceAnswers_.front();
    replaceAnswers_.pop_front();
    return replace;
}

void TScriptedDialogs::showMessageBox(QWidget* parent, TMessageKind kind, const QString& caption,
                                      const QString& text, const QString& folder)
{
    messages.push_back({parent, kind, caption, text, folder});
    if (whileShown)
        whileShown(messages.back());
}

void TScriptedDialogs::reset()
{
    answers_.clear();
    replaceAnswers_.clear();
    replaceQuestions.clear();
    requests.clear();
    messages.clear();
    // The hooks are cleared too, so one test's callbacks never run in the next.
    whileShown = nullptr;
    whileAsked = nullptr;
}
