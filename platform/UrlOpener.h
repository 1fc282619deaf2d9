#pragma once

#include <QUrl>

// The platform's URL opener (browser, mail program, app store). `open` answers whether anything
// took the address, so a caller can offer the address another way when nothing did.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl& url) = 0;
};

// Where nothing can open an address (the CLI, tests that do not look at links).
class NoUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl&) override { return false; }
};
