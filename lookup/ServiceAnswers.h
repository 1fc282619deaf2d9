#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the three product services answer, read from a successful response body. Anything
// missing, of the wrong type or empty reads as "not found" (nothing).

struct ProductDatabaseAnswer {
    QString name;
    // As received, or empty when the service gave no quantity with characters besides blanks.
    QString quantity;
};

// The public product database: "product" → the first of "product_name_<language>",
// "product_name_en" and "product_name" that holds a string; an empty one ends the search.
std::optional<ProductDatabaseAnswer> readProductDatabaseAnswer(const QByteArray& body,
                                                               const QString& languageCode);

// The second barcode service: "product" → "attributes" → "product".
std::optional<QString> readBarcodeServiceAnswer(const QByteArray& body);

// The third barcode service: the "title" of the first element of "items".
std::optional<QString> readUpcServiceAnswer(const QByteArray& body);
