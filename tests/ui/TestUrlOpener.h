#pragma once

#include "platform/UrlOpener.h"

#include <QObject>
#include <QStringList>

// The URL opener of the QML tests: records every address and takes it or not, as a test says,
// so a test sees what would have opened and what happens when nothing can open it.
class TestUrlOpener : public QObject, public UrlOpener {
    Q_OBJECT
    Q_PROPERTY(QStringList opened MEMBER opened_ NOTIFY openedChanged)
    Q_PROPERTY(bool accepts MEMBER accepts_)

public:
    bool open(const QUrl& url) override {
        opened_ << url.toString(QUrl::FullyEncoded);
        Q_EMIT openedChanged();
        return accepts_;
    }
    Q_INVOKABLE void clear() {
        opened_.clear();
        Q_EMIT openedChanged();
    }

Q_SIGNALS:
    void openedChanged();

private:
    QStringList opened_;
    bool accepts_ = true;
};
