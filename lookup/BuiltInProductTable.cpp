/*
 * Parses the bundled tab-separated product table once into a hash and answers exact-code lookups
 * from it.
 */
#include "lookup/BuiltInProductTable.h"

#include <QFile>

namespace {
const QHash<QString, QString>& table() {
    // A function-local static is initialised exactly once, and other threads that ask meanwhile
    // wait until it is complete.
    static const QHash<QString, QString> loaded = [] {
        QFile file(QStringLiteral(":/products/products.tsv"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("The built-in product table is missing from the resources");
            // A missing resource leaves an empty table: every lookup misses, and the warning
            // appears once.
            return QHash<QString, QString>();
        }
        return parseProductTable(file.readAll());
    }();
    return loaded;
}
} // namespace

std::optional<QString> builtInProductName(const QString& code) {
    const auto& products = table();
    const auto it = products.constFind(code);
    if (it == products.cend()) {
        return std::nullopt;
    }
    return it.value();
}

QHash<QString, QString> parseProductTable(const QByteArray& text) {
    QHash<QString, QString> products;
    products.reserve(640);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0) {
            end = text.size();
        }
        QByteArrayView line(text.constData() + start, end - start);
        // A line ending in CR LF loses its CR, so a name never ends in it.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype tab = line.indexOf('\t');
        // Index 0 means an empty code and -1 means no tab; both lines are skipped. For example,
        // "123\tMilk" maps "123" to "Milk", while "123\t" maps it to an empty name.
        if (tab > 0) {
            products.insert(QString::fromUtf8(line.first(tab)),
                            QString::fromUtf8(line.sliced(tab + 1)));
        }
        start = end + 1;
    }
    return products;
}
