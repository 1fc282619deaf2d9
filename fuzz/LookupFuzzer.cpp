// The lookup chain on scanned text it has never seen and on any answer the product services may
// give: every request address keeps the code inside its one path segment or query value, every
// database place is the barcode node and one key, and each lookup completes exactly once.
#include "fuzz/FuzzCheck.h"
#include "lookup/BarcodeForms.h"
#include "lookup/BarcodeLookup.h"
#include "lookup/ServiceAnswers.h"
#include "platform/HttpClient.h"
#include "platform/RealtimeDatabase.h"
#include "store/TextHelpers.h"

#include <QStringDecoder>
#include <QUrlQuery>

#include <cstdint>

namespace {

// Answers at once: 200 with the fuzzed body for the services chosen by `succeeding`, else 404.
class InstantHttp : public HttpClient {
public:
    // Records every address, then reads one bit of succeeding by host: products.test is bit 0,
    // barcodes.test bit 1, any other host bit 2. With succeeding 5 (binary 101) the product
    // database and the third service answer 200 and barcodes.test answers 404. The completion runs
    // before get returns, so a lookup finishes inside its own call.
    void get(const HttpRequest& request, Completion completion) override {
        urls.append(request.url);
        HttpResponse response;
        response.isHttp = true;
        const int service = request.url.host() == QLatin1String("products.test")   ? 0
                            : request.url.host() == QLatin1String("barcodes.test") ? 1
                                                                                   : 2;
        response.statusCode = (succeeding >> service) & 1 ? 200 : 404;
        // A 404 carries the same fuzzed body too.
        response.body = body;
        completion(response);
    }
    QList<QUrl> urls;
    unsigned succeeding = 0;
    QByteArray body;
};

// Every node is missing; records the places read, written and removed.
class InstantDatabase : public RealtimeDatabase {
public:
    QString newKey() override { return QStringLiteral("k"); }
    void setValue(const QString& path, const QVariant&) override { paths.append(path); }
    void removeValue(const QString& path) override { paths.append(path); }
    // No error and an empty snapshot: each read finds the node missing, and its place is recorded
    // for checkPlace.
    void readOnce(const QString& path, ReadCompletion completion) override {
        paths.append(path);
        completion(std::nullopt, DatabaseSnapshot{});
    }
    void watch(const QString&, WatchCallback) override {}
    void removeAllWatchers(const QString&) override {}
    // Every write records its place and reports a default outcome at once.
    void setValue(const QString& path, const QVariant&, WriteCompletion done) override {
        paths.append(path);
        done(WriteOutcome{});
    }
    void updateChildren(const QString& path, const QVariantMap&, WriteCompletion done) override {
        paths.append(path);
        done(WriteOutcome{});
    }
    // The versioned read also finds nothing and gives an empty version.
    void readVersioned(const QString& path, VersionedReadCompletion completion) override {
        paths.append(path);
        completion(std::nullopt, DatabaseSnapshot{}, QString());
    }
    void setValueIfUnchanged(const QString& path, const QVariant&, const QString&,
                             WriteCompletion done) override {
        paths.append(path);
        done(WriteOutcome{});
    }
    QStringList paths;
};

// Percent-decodes, then reads UTF-8, so an encoded value compares with the forms as plain text;
// "%2F" turns back into "/".
QString decoded(const QByteArray& encoded) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

void checkAddress(const QUrl& url, const QStringList& forms) {
    FUZZ_CHECK(url.isValid());
    FUZZ_CHECK(url.scheme() == QLatin1String("https"));
    FUZZ_CHECK(!url.hasFragment());
    // The fully encoded path keeps an encoded slash as %2F, so a '/' found in the segment means
    // the code broke out of it.
    const QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
    const QUrlQuery query(url);
    if (url.host() == QLatin1String("products.test")) {
        const QByteArray prefix = "/api/v2/product/";
        FUZZ_CHECK(path.startsWith(prefix) && path.endsWith(".json") && !url.hasQuery());
        // Drops the prefix and the five characters of ".json": "/api/v2/product/12345.json" leaves
        // "12345".
        const QByteArray segment = path.mid(prefix.size(), path.size() - prefix.size() - 5);
        FUZZ_CHECK(!segment.contains('/'));
        FUZZ_CHECK(forms.contains(decoded(segment)));
    } else if (url.host() == QLatin1String("barcodes.test")) {
        FUZZ_CHECK(path == "/feed/");
        const auto items = query.queryItems(QUrl::FullyEncoded);
        // The code must be the fourth of exactly four query items, and the second item's value
        // must still be the configured key.
        FUZZ_CHECK(items.size() == 4 && items[3].first == QLatin1String("find"));
        FUZZ_CHECK(forms.contains(decoded(items[3].second.toUtf8())));
        FUZZ_CHECK(items[1].second == QLatin1String("0123456789ABCDEF"));
    } else {
        FUZZ_CHECK(url.host() == QLatin1String("upc.test"));
        FUZZ_CHECK(path == "/prod/trial/lookup");
        const auto items = query.queryItems(QUrl::FullyEncoded);
        FUZZ_CHECK(items.size() == 1 && items[0].first == QLatin1String("upc"));
        FUZZ_CHECK(forms.contains(decoded(items[0].second.toUtf8())));
    }
}

void checkPlace(const QString& path, const QStringList& forms) {
    // A code that carried a '/' into the place would split it into more than two keys.
    const QStringList keys = path.split(u'/');
    FUZZ_CHECK(keys.size() == 2);
    FUZZ_CHECK(keys[0] == QLatin1String("barcodelookup") ||
               keys[0] == QLatin1String("barcodeguess"));
    FUZZ_CHECK(forms.contains(keys[1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // Byte 0: which services answer 200; then the scanned text up to a line feed; the rest is
    // the body every successful answer carries.
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Without a line feed the whole rest is the code, and every answer has an empty body.
    const qsizetype newline = rest.indexOf('\n');
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString code = utf8.decode(newline < 0 ? rest : rest.left(newline));
    const QByteArray body = newline < 0 ? QByteArray() : rest.mid(newline + 1);

    // The standard forms: each longer form has 12 or 13 characters and starts from the last.
    QStringList forms{code};
    // The check before each append stops the chain at three forms: the scanned code and at most
    // two longer ones.
    while (const auto longer = nextBarcodeForm(forms.last())) {
        const qsizetype length = characterCount(*longer);
        FUZZ_CHECK(length == 12 || length == 13);
        FUZZ_CHECK(forms.size() < 3);
        forms.append(*longer);
    }
    // Expansion gives text only for a code of 8 characters.
    const QString expanded = expandUpcE(code);
    FUZZ_CHECK(expanded.isEmpty() || characterCount(code) == 8);

    // The answer readers: a name they find is never empty.
    const auto product = readProductDatabaseAnswer(body, QStringLiteral("de"));
    FUZZ_CHECK(!product || !product->name.isEmpty());
    for (const auto& name : {readBarcodeServiceAnswer(body), readUpcServiceAnswer(body)}) {
        FUZZ_CHECK(!name || (!name->isEmpty() && name->toLower() != QLatin1String("unknown")));
    }

    InstantHttp http;
    // Bits 0 to 2 choose which services answer 200; bit 3 of the same byte later sets
    // resolveBarcodeGuess's flag.
    http.succeeding = data[0];
    http.body = body;
    InstantDatabase database;
    ProductLookupSettings settings;
    // These hosts are the ones InstantHttp and checkAddress tell apart.
    settings.productDatabaseUrl = QStringLiteral("https://products.test/");
    settings.barcodeServiceUrl = QStringLiteral("https://barcodes.test");
    settings.barcodeServiceKey = QStringLiteral("0123456789ABCDEF");
    settings.upcServiceUrl = QStringLiteral("https://upc.test");
    settings.languageCode = QStringLiteral("de");
    const BarcodeLookup lookup(http, &database, settings);

    // Both fakes answer synchronously, so each completion must have run exactly once by the time
    // its lookup call returns; the counter runs across both calls, hence 1 and then 2.
    int completions = 0;
    lookup.lookUpBarcode(code,
                         [&](const std::optional<QString>& name, const std::optional<QString>&) {
                             ++completions;
                             FUZZ_CHECK(!name || characterCount(*name) <= productTextMaxCharacters);
                         });
    FUZZ_CHECK(completions == 1);
    // A form the guess reports must be one of the forms built above.
    lookup.lookUpBarcodeGuess(
        code, [&](const std::optional<QString>&, const std::optional<QString>& form) {
            ++completions;
            FUZZ_CHECK(!form || forms.contains(*form));
        });
    FUZZ_CHECK(completions == 2);
    lookup.recordBarcodeGuess(code, QStringLiteral("name"));
    lookup.resolveBarcodeGuess(code, QStringLiteral("name"), (data[0] & 8) != 0);

    // Every address and place recorded across all four calls is checked only now, against the
    // forms built from the scanned code.
    for (const QUrl& url : http.urls) {
        checkAddress(url, forms);
    }
    for (const QString& path : database.paths) {
        checkPlace(path, forms);
    }
    return 0;
}
