#pragma once

#include "platform/VirtualScheduler.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RecordingDatabase.h"

#include <QFile>
#include <QStringList>

inline QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(LOOKUP_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}
