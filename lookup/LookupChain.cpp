/*
 * Runs one lookup pass for one code through a fixed order of sources: the built-in table, the
 * product database, the shared cache node, the barcode service and the UPC service. After those it
 * may start a new pass with a longer form of the code. Each step method either calls `finish` or
 * calls the next step, and an empty service address skips that service. `run` creates the chain in
 * a shared pointer, and each asynchronous callback captures `shared_from_this()`, so the chain
 * stays alive until its pending callback has run. Names found by the two barcode services are also
 * written to the shared cache node, so the next lookup of that code stops at the cache.
 */
#include "lookup/LookupChain.h"

#include "lookup/BarcodeForms.h"
#include "lookup/BuiltInProductTable.h"
#include "lookup/ServiceAnswers.h"
#include "store/TextHelpers.h"

namespace {
const QString cacheNode = QStringLiteral("barcodelookup");
} // namespace

// Nothing keeps the returned pointer; once `builtInTable` has handed off or finished, only the
// callbacks' captured references hold the chain.
void LookupChain::run(std::shared_ptr<const LookupServices> services, const QString& code,
                      LookupCompletion completion) {
    std::shared_ptr<LookupChain> chain(
        new LookupChain(std::move(services), code, std::move(completion)));
    chain->builtInTable();
}

QUrl LookupChain::serviceUrl(const QString& base, const QByteArray& pathAndQuery) {
    QByteArray address = base.trimmed().toUtf8();
    while (address.endsWith('/')) {
        address.chop(1);
    }
    return QUrl::fromEncoded(address + pathAndQuery, QUrl::StrictMode);
}

// The code is percent-encoded once here, and every service path reuses `encodedCode_`.
LookupChain::LookupChain(std::shared_ptr<const LookupServices> services, QString code,
                         LookupCompletion completion)
    : services_(std::move(services))
    , code_(std::move(code))
    , encodedCode_(QUrl::toPercentEncoding(code_))
    , completion_(std::move(completion)) {}

// This step makes no request. An empty name from the table counts as a miss and moves on to the
// product database.
void LookupChain::builtInTable() {
    const std::optional<QString> name = builtInProductName(code_);
    if (isFoundProductName(name)) {
        finish(name, QString());
        return;
    }
    productDatabase();
}

// A failed request and a body without a usable name both fall through to the shared cache. A found
// name finishes with the quantity the database gave, and it is not written to the cache.
void LookupChain::productDatabase() {
    const QString& base = services_->settings.productDatabaseUrl;
    if (base.isEmpty()) {
        sharedCache();
        return;
    }
    get(serviceUrl(base, "/api/v2/product/" + encodedCode_ + ".json"),
        [self = shared_from_this()](const HttpResponse& response) {
            if (response.isSuccess()) {
                if (const auto answer = readProductDatabaseAnswer(
                        response.body, self->services_->settings.languageCode)) {
                    self->finish(answer->name, answer->quantity);
                    return;
                }
            }
            self->sharedCache();
        });
}

// Without a database, or when the code is not a valid key, this step is skipped and no read is
// made.
void LookupChain::sharedCache() {
    const auto node = services_->codeNode(cacheNode, code_);
    if (!node) {
        barcodeService();
        return;
    }
    node->readOnce([self = shared_from_this()](const std::optional<Failure>& error,
                                               const DatabaseSnapshot& snapshot) {
        // A read error, a missing node or a null value all count as a miss and go on to the
        // barcode service.
        if (!error && snapshot.exists && !snapshot.value.isNull()) {
            // A value that is not text ends the lookup all the same, without a name.
            if (snapshot.value.typeId() == QMetaType::QString) {
                self->finish(snapshot.value.toString(), QString());
            } else {
                self->finish(std::nullopt, QString());
            }
            return;
        }
        self->barcodeService();
    });
}

void LookupChain::barcodeService() {
    const ProductLookupSettings& settings = services_->settings;
    if (settings.barcodeServiceUrl.isEmpty()) {
        upcService();
        return;
    }
    // The service key is percent-encoded as well, so any character in the configured key keeps the
    // query intact.
    const QByteArray pathAndQuery =
        "/feed/?v=3&keycode=" + QUrl::toPercentEncoding(settings.barcodeServiceKey) +
        "&mode=json&find=" + encodedCode_;
    get(serviceUrl(settings.barcodeServiceUrl, pathAndQuery),
        [self = shared_from_this()](const HttpResponse& response) {
            if (response.isSuccess()) {
                if (const auto name = readBarcodeServiceAnswer(response.body)) {
                    self->finishAndRemember(*name);
                    return;
                }
            }
            self->upcService();
        });
}

void LookupChain::upcService() {
    const QString& base = services_->settings.upcServiceUrl;
    if (base.isEmpty()) {
        nextForm();
        return;
    }
    get(serviceUrl(base, "/prod/trial/lookup?upc=" + encodedCode_),
        [self = shared_from_this()](const HttpResponse& response) {
            if (!response.isSuccess()) {
                // A failing last service (rate limit, outage) ends the lookup: the longer forms
                // of the code would only meet the same failure.
                self->finish(std::nullopt, std::nullopt);
                return;
            }
            // A successful answer without a known title is a plain miss, so the next longer form
            // is tried.
            if (const auto title = readUpcServiceAnswer(response.body)) {
                self->finishAndRemember(*title);
                return;
            }
            self->nextForm();
        });
}

// The new pass takes over `completion_`, which leaves this chain empty, so this chain must not
// call `finish` afterwards. When no longer form exists, both name and quantity are absent, which
// is a plain miss.
void LookupChain::nextForm() {
    if (const auto longer = nextBarcodeForm(code_)) {
        run(services_, *longer, std::move(completion_));
        return;
    }
    finish(std::nullopt, std::nullopt);
}

// Every request carries the configured timeout and the product-lookup User-Agent header.
void LookupChain::get(const QUrl& url, std::function<void(const HttpResponse&)> then) {
    HttpRequest request;
    request.url = url;
    request.timeout = services_->settings.timeout;
    request.headers.append({QByteArrayLiteral("User-Agent"), productLookupUserAgent().toUtf8()});
    services_->http->get(request, std::move(then));
}

// An absent text stays absent. Present text is cut to `productTextMaxCharacters`, so a
// 600-character name is passed on as its first 500 characters.
std::optional<QString> LookupChain::limited(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    return leftCharacters(*text, productTextMaxCharacters);
}

// The completion is moved out and the member cleared before the call. A second `finish` on the
// same chain would then trip the assertion, so the caller hears the result at most once.
void LookupChain::finish(const std::optional<QString>& name,
                         const std::optional<QString>& quantity) {
    Q_ASSERT(completion_);
    const LookupCompletion completion = std::move(completion_);
    completion_ = nullptr;
    completion(limited(name), limited(quantity));
}

void LookupChain::finishAndRemember(const QString& name) {
    // The name stored in the cache is the cut name, the same text the caller receives. The
    // quantity is reported as empty because neither barcode service gives one.
    const QString kept = *limited(name);
    finish(kept, QString());
    if (const auto node = services_->codeNode(cacheNode, code_)) {
        node->setValue(kept);
    }
}
