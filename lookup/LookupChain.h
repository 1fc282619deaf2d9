#pragma once

#include "lookup/LookupServices.h"
#include "platform/HttpClient.h"
#include "platform/RealtimeDatabase.h"

#include <QUrl>

#include <memory>

// One pass of the lookup chain for one code. Each step either finishes the lookup or hands the
// code on to the next; the last step may start a new pass with a longer form of the code.
class LookupChain : public std::enable_shared_from_this<LookupChain> {
public:
    static void run(std::shared_ptr<const LookupServices> services, const QString& code,
                    LookupCompletion completion);

    // `base` + `pathAndQuery` (already encoded), without a doubled slash between them.
    static QUrl serviceUrl(const QString& base, const QByteArray& pathAndQuery);
    // A name or quantity as a lookup hands it on: at most `productTextMaxCharacters` long.
    static std::optional<QString> limited(const std::optional<QString>& text);

private:
    LookupChain(std::shared_ptr<const LookupServices> services, QString code,
                LookupCompletion completion);

    void builtInTable();
    void productDatabase();
    void sharedCache();
    void barcodeService();
    void upcService();
    void nextForm();

    void get(const QUrl& url, std::function<void(const HttpResponse&)> then);
    void finish(const std::optional<QString>& name, const std::optional<QString>& quantity);
    void finishAndRemember(const QString& name);

    std::shared_ptr<const LookupServices> services_;
    QString code_;
    QByteArray encodedCode_;
    LookupCompletion completion_;
};
