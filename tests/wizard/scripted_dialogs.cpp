#include "scripted_dialogs.h"

#include <gtest/gtest.h>

std::optional<TFileDialogAnswer> TScriptedDialogs::askFileName(QWidget*,
                                                               const TFileDialogRequest& request)
{
    requests.push_back(request);
    if (whileAsked)
        whileAsked(request);
    if (answers_.empty()) {
        ADD_FAILURE() << "a file dialog opened that the test did not expect";
        return std::nullopt;
    }
    const std::optional<Answer> answer = answers_.front();
    answers_.pop_front();
    if (!answer)
        return std::nullopt;
    return TFileDialogAnswer{answer->fileName, answer->filterIndex.value_or(request.filterIndex)};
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
    requests.clear();
    messages.clear();
    whileShown = nullptr;
    whileAsked = nullptr;
}
