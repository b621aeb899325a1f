// A generation run off the window's thread, and what the window shows of it.
//
// The run goes on a thread of its own while the window goes on drawing
// itself and answering. A run over within half a second changes nothing on
// screen: the clicks and keys of that moment wait until it is over, as they
// did when the run held the window. A longer one shows, under the page's
// choices, how many entries are done, and a button that stops it.
#pragma once

#include "generation_run.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

class TGenerationProgress : public QObject {
    Q_OBJECT

public:
    // The controls go into `parent`, hidden until a run takes long; while
    // they show, the controls `busy` are disabled (the page's Back and
    // Generate, which would start something else meanwhile).
    TGenerationProgress(QWidget* parent, const QList<QWidget*>& busy);

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

    using TWork = std::function<ciku::TConversionResult(ciku::TRunObserver& observer)>;
    // Runs `work` on a thread of its own, `entries` being how many entries
    // it reads (0: not known), and returns its result once it has ended; the
    // window's events are handled meanwhile. An exception `work` throws
    // comes out of here.
    ciku::TConversionResult run(const TWork& work, std::uint64_t entries);
    bool running() const { return observer_ != nullptr; }
    // Asks the run going on to stop, which it does within a moment; its
    // result is then a stop, or whatever it had come to already.
    void stop();

    // How long a run goes on before the progress shows.
    static constexpr int showAfterMs = 500;

private:
    void showProgress();
    void updateProgress();
    void hideProgress();
    // The label's text, which the cancel button's description repeats for a
    // screen reader.
    void setStatus(const QString& text);

    QWidget* window_;
    QList<QWidget*> busy_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    QTimer* updates_;
    std::uint64_t entries_ = 0;
    bool finishing_ = false;
    ciku::TRunObserver* observer_ = nullptr;
    std::atomic<std::uint64_t> done_{0};
    QPointer<QWidget> focusBefore_;
};
