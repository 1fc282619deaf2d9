#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Texts are counted and compared as the user sees them: a character is a user-perceived
// character (a grapheme cluster: "é" written as e + combining accent is one character, and so is
// a carriage return + line feed), and texts that differ only in how their characters are composed
// are the same text.

// Removes trailing blanks (" " only; tabs and other white space stay). A final line feed is
// removed too and trimming goes on; a final carriage return + line feed is one character and
// ends the trimming. A blank that belongs to the character before it (after a prepended mark) is
// not a character of its own and stays.
QString trimTrailingBlanks(const QString& text);
// The length of `text` once trailing blank characters are removed (blanks only, no line feeds).
qsizetype lengthWithoutTrailingBlanks(QStringView text);

// The number of characters of `text`.
qsizetype characterCount(QStringView text);
// `text` cut into its characters.
QStringList characters(QStringView text);
// At most the first `maxCharacters` characters of `text`; a character is never cut in two.
QString leftCharacters(const QString& text, qsizetype maxCharacters);

// A text the user typed, as the app keeps it: canonically composed (NFC), so that a name typed
// with a composed or a decomposed accent is one name.
QString typedText(const QString& text);
// `text` lowercased with the full Unicode lowercase mapping, canonically composed: two texts
// that differ only in case (as lowercasing sees it) or in composition give the same key. Case
// folding is not applied: "Straße" and "STRASSE" stay different ("straße", "strasse").
QString lowercaseKey(const QString& text);
// Whether `text` and `other` lowercased are the same text.
bool sameLowercased(const QString& text, const QString& other);
// Whether `text` lowercased begins with `lowercasePrefix` (a `lowercaseKey`), character by
// character: "caf" begins "Café", "cafe" does not.
bool startsWithLowercased(const QString& text, const QString& lowercasePrefix);
