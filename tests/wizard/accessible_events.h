// Records what the program tells assistive technology while it lives, in
// place of the platform's bridge.
#pragma once

#include <QAccessible>
#include <QDeadlineTimer>
#include <QObject>
#include <QTest>

#include <vector>

// Events reach anyone only while a bridge to assistive technology is up:
// under X with the AT-SPI bus (tests/wizard/with-at-spi.sh), where the
// bridge comes up shortly after the application starts.
inline bool assistiveTechnologyListens()
{
    if (qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return QAccessible::isActive();
    const QDeadlineTimer deadline(30000);
    while (!QAccessible::isActive() && !deadline.hasExpired())
        QTest::qWait(20);
    return QAccessible::isActive();
}

class TAccessibleEvents {
public:
    struct Event {
        QObject* object;
        QAccessible::Event type;
        int child; // -1: the object itself
    };

    TAccessibleEvents() : previous_(QAccessible::installUpdateHandler(&record)) { recorder() = this; }
    ~TAccessibleEvents()
    {
        QAccessible::installUpdateHandler(previous_);
        recorder() = nullptr;
    }
    TAccessibleEvents(const TAccessibleEvents&) = delete;
    TAccessibleEvents& operator=(const TAccessibleEvents&) = delete;

    // The events of one kind, in order.
    std::vector<Event> of(QAccessible::Event type) const
    {
        std::vector<Event> found;
        for (const Event& event : events)
            if (event.type == type)
                found.push_back(event);
        return found;
    }

    std::vector<Event> events;

private:
    static TAccessibleEvents*& recorder()
    {
        static TAccessibleEvents* current = nullptr;
        return current;
    }
    static void record(QAccessibleEvent* event)
    {
        if (recorder())
            recorder()->events.push_back({event->object(), event->type(), event->child()});
    }

    QAccessible::UpdateHandler previous_;
};
