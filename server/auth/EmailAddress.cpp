/*
 * Turns typed e-mail addresses into the forms the server compares, checks and indexes them by,
 * with ICU doing the Unicode work. Each function converts its UTF-8 input to an ICU UnicodeString
 * and walks it by code point, so a surrogate pair is never split. The two functions that validate
 * return empty or false for input that is not UTF-8.
 */
#include "auth/EmailAddress.h"

#include "tree/Path.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kestrova::server {

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isInvisible(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        // Outside those categories, a default-ignorable code point or any Unicode white space also
        // counts as invisible.
        return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_isUWhiteSpace(c);
    }
}

} // namespace

std::string emailComparisonForm(std::string_view address) {
    if (!isValidUtf8(address)) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    // The NFKC instance belongs to ICU and is not deleted here; if it cannot be loaded, the
    // comparison form is empty.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString text =
        nfkc->normalize(icu::UnicodeString::fromUTF8(
                            icu::StringPiece(address.data(), static_cast<int32_t>(address.size()))),
                        status);
    if (U_FAILURE(status)) {
        return {};
    }
    // Folding runs after normalization, so a compatibility character is first mapped to its plain
    // form and only then folded.
    text.foldCase(U_FOLD_CASE_DEFAULT);
    return toUtf8(text);
}

bool hasOnlyVisibleCharacters(std::string_view address) {
    if (!isValidUtf8(address)) {
        return false;
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(address.data(), static_cast<int32_t>(address.size())));
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        if (isInvisible(text.char32At(i))) {
            return false;
        }
    }
    return true;
}

std::string userBucketKey(std::string_view address) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(address.data(), static_cast<int32_t>(address.size())));
    if (text.countChar32() < 3) {
        return "other";
    }
    // moveIndex32(0, 2) gives the UTF-16 offset past two code points, so a character outside the
    // basic plane keeps both of its units.
    icu::UnicodeString firstTwo = text.tempSubString(0, text.moveIndex32(0, 2));
    firstTwo.toLower(icu::Locale::getRoot());
    for (int32_t i = 0; i < firstTwo.length(); ++i) {
        const char16_t c = firstTwo.charAt(i);
        if (c == u'.' || c == u'#' || c == u'$' || c == u'[' || c == u']') {
            return "other";
        }
    }
    return toUtf8(firstTwo);
}

bool isBlank(std::string_view text) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        if (!u_isUWhiteSpace(unicode.char32At(i))) {
            return false;
        }
    }
    return true;
}

} // namespace kestrova::server
