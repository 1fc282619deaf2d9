#pragma once

#include "platform/Texts.h"
#include "platform/qml/ViewClock.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <qqmlregistration.h>

// What every view uses from the platform, as QML sees it: the visible texts and the app's clock.
// The program's entry (or a test's setup) hands them over; QML never constructs them.
struct TextsForeign {
    Q_GADGET
    QML_FOREIGN(Texts)
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON

public:
    static inline Texts* instance = nullptr;
    static Texts* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};

struct ViewClockForeign {
    Q_GADGET
    QML_FOREIGN(ViewClock)
    QML_NAMED_ELEMENT(ViewClock)
    QML_SINGLETON

public:
    static inline ViewClock* instance = nullptr;
    static ViewClock* create(QQmlEngine*, QJSEngine*) {
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    }
};
