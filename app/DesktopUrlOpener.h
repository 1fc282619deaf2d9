#pragma once

#include "platform/UrlOpener.h"

#include <QDesktopServices>

// The desktop's opener: the system's browser, mail program or store handler for the address.
// It answers false when no handler could be started (a fresh desktop without a browser).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};
