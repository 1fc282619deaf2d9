#pragma once

#include <QString>

// How addresses are compared, the same way the server tells accounts apart: NFKC, then full
// case folding. "\u212Aevin@Ex.com" (with a Kelvin sign) and "kevin@ex.com" are one address, and
// so are "STRASSE@x" and "straße@x"; letters of other scripts that only look alike are not.
namespace EmailAddress {

QString comparisonForm(const QString& address);
bool sameAddress(const QString& address, const QString& other);

} // namespace EmailAddress
