#pragma once

#include "platform/UrlOpener.h"

#include <QObject>

// The app's way out to the browser, the mail program and the store: the platform's opener, and a
// signal when nothing took an address, so the root view can show the address with a copy button
// instead of doing nothing visible.
class AddressOpener final : public QObject, public UrlOpener {
    Q_OBJECT
public:
    explicit AddressOpener(UrlOpener& platform, QObject* parent = nullptr)
        : QObject(parent)
        , platform_(platform) {}

    bool open(const QUrl& url) override {
        if (platform_.open(url)) {
            return true;
        }
        Q_EMIT notOpened(url.toString(QUrl::FullyEncoded));
        return false;
    }

Q_SIGNALS:
    void notOpened(const QString& address);

private:
    UrlOpener& platform_;
};
