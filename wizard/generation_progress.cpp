#include "generation_progress.h"

#include "widgets.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

namespace {

const QString generatingText = QStringLiteral("正在生成，请稍等... ...");
const QString stoppingText = QStringLiteral("正在取消，请稍等... ...");
const QString progressName = QStringLiteral("生成进度");

// Every entry is read; what is left is the format's own work (the package
// sorts, indexes and zips) and the file's way to the disk.
QString finishingText(std::uint64_t entries)
{
    return QStringLiteral("已处理 %1 条，正在写入文件，请稍等... ...").arg(entries);
}

// Under the choices, inside their box.
const QRect labelGeometry(31, 130, 377, 17);
const QRect barGeometry(31, 152, 283, 21);
const QRect cancelGeometry(333, 150, 75, 25);
constexpr int updateEveryMs = 100;

int barValue(std::uint64_t entries)
{
    return static_cast<int>(std::min<std::uint64_t>(entries, INT_MAX));
}

} // namespace

TGenerationProgress::TGenerationProgress(QWidget* parent, const QList<QWidget*>& busy)
    : QObject(parent), window_(parent->window()), busy_(busy)
{
    label_ = new QLabel(parent);
    label_->setObjectName(QStringLiteral("Label13"));
    label_->setGeometry(labelGeometry);
    label_->setTextFormat(Qt::PlainText);

    bar_ = new QProgressBar(parent);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setGeometry(barGeometry);
    bar_->setFormat(QStringLiteral("%v / %m 条"));
    bar_->setAccessibleName(progressName);

    cancel_ = new TAccessKeyButton(QStringLiteral("取消"), parent);
    cancel_->setObjectName(QStringLiteral("Button14"));
    cancel_->setGeometry(cancelGeometry);
    cancel_->setAutoDefault(true);
    // Escape stops a run, as it closes a dialog.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel_, &QPushButton::clicked, this, &TGenerationProgress::stop);

    for (QWidget* control : {static_cast<QWidget*>(label_), static_cast<QWidget*>(bar_), static_cast<QWidget*>(cancel_)})
        control->hide();

    updates_ = new QTimer(this);
    updates_->setInterval(updateEveryMs);
    connect(updates_, &QTimer::timeout, this, &TGenerationProgress::updateProgress);
}

ciku::TConversionResult TGenerationProgress::run(const TWork& work, std::uint64_t entries)
{
    ciku::TRunObserver observer;
    // Only kept here; the window looks at it ten times a second.
    observer.entriesDone = [this](std::uint64_t done) { done_.store(done, std::memory_order_relaxed); };
    entries_ = entries;
    finishing_ = false;
    done_ = 0;
    observer_ = &observer;

    ciku::TConversionResult result;
    std::exception_ptr thrown;
    QEventLoop loop;
    bool ended = false;
    {
        std::jthread worker([&] {
            try {
                result = work(observer);
            } catch (...) {
                thrown = std::current_exception();
            }
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    ended = true;
                    loop.quit();
                },
                Qt::QueuedConnection);
        });
        // Until the progress shows, the window only draws itself; clicks and
        // keys wait, so that a short run looks as it always did.
        QTimer::singleShot(showAfterMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!ended) {
            showProgress();
            loop.exec();
        }
        // The application is ending (its event loops were told to quit):
        // the run stops, and the thread is waited for here.
        if (!ended)
            observer.stop = true;
    }
    hideProgress();
    observer_ = nullptr;
    if (thrown)
        std::rethrow_exception(thrown);
    return result;
}

void TGenerationProgress::stop()
{
    if (!observer_ || observer_->stop)
        return;
    observer_->stop = true;
    // The button stays enabled: disabled, it would pass its focus on.
    if (cancel_->isVisible())
        setStatus(stoppingText);
}

void TGenerationProgress::setStatus(const QString& text)
{
    label_->setText(text);
    cancel_->setAccessibleDescription(text);
}

void TGenerationProgress::showProgress()
{
    bar_->setRange(0, barValue(entries_));
    bar_->setValue(0);
    setStatus(generatingText);
    cancel_->setEnabled(true);
    label_->show();
    bar_->show();
    cancel_->show();
    // The focus goes to the cancel button before the button that had it is
    // disabled, which would pass it on to some other control.
    focusBefore_ = QApplication::focusWidget();
    cancel_->setFocus(Qt::OtherFocusReason);
    for (QWidget* control : busy_)
        control->setEnabled(false);
    window_->setCursor(Qt::BusyCursor);
    updateProgress();
    updates_->start();
}

void TGenerationProgress::updateProgress()
{
    if (finishing_ || (observer_ && observer_->stop))
        return;
    const std::uint64_t done = done_.load(std::memory_order_relaxed);
    if (entries_ > 0 && done >= entries_) {
        // No count to show while the file is completed: the bar only moves.
        finishing_ = true;
        bar_->setValue(barValue(done));
        bar_->setRange(0, 0);
        setStatus(finishingText(done));
        return;
    }
    bar_->setValue(barValue(done));
}

void TGenerationProgress::hideProgress()
{
    updates_->stop();
    if (!cancel_->isVisible())
        return;
    window_->unsetCursor();
    for (QWidget* control : busy_)
        control->setEnabled(true);
    // Back where it was, before the cancel button that has it hides.
    if (cancel_->hasFocus() && focusBefore_ && focusBefore_->isEnabled())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    label_->hide();
    bar_->hide();
    cancel_->hide();
}
