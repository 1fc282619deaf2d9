#include "lookup/LearnedCodes.h"

#include "lookup/BarcodeForms.h"
#include "lookup/BarcodeLookup.h"
#include "platform/Documents.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
const QString codeField = QStringLiteral("code");
const QString nameField = QStringLiteral("name");
const QString learnedAtField = QStringLiteral("learnedAt");

// The code and its longer standard forms (each form is longer than the one before, so this ends).
QStringList formsOf(const QString& code) {
    QStringList forms;
    for (std::optional<QString> form = code; form && !form->isEmpty();
         form = nextBarcodeForm(*form)) {
        forms.append(*form);
    }
    return forms;
}
} // namespace

LearnedCodes::LearnedCodes(const Documents& documents, std::function<qint64()> wallMillis)
    : documents_(documents)
    , wallMillis_(wallMillis ? std::move(wallMillis)
                             : [] { return QDateTime::currentMSecsSinceEpoch(); }) {
    const std::optional<QByteArray> bytes = documents_.readBytes(fileName);
    if (bytes) {
        for (const Entry& entry : parse(QString::fromUtf8(*bytes))) {
            if (indexOf(entry.code) < 0) {
                entries_.append(entry);
            }
        }
        tidy();
    }
}

QList<LearnedCodes::Entry> LearnedCodes::parse(const QString& text) {
    QList<Entry> entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(text.toUtf8()).array()) {
        Entry entry{value[codeField].toString(),
                    value[nameField].toString().left(productTextMaxCharacters),
                    value[learnedAtField].toInteger()};
        if (!entry.code.isEmpty() && !entry.name.isEmpty()) {
            entries.append(entry);
        }
    }
    return entries;
}

void LearnedCodes::tidy() {
    // The same order on every phone (codes kept before learnedAt was written all have 0), so
    // that phones holding the same codes write the same backup and none uploads it again.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::pair(a.learnedAt, a.code) < std::pair(b.learnedAt, b.code);
    });
    while (entries_.size() > capacity) {
        entries_.removeFirst();
    }
}

QString LearnedCodes::backupText() const {
    QJsonArray array;
    for (const Entry& entry : entries_) {
        array.append(QJsonObject{
            {codeField, entry.code}, {nameField, entry.name}, {learnedAtField, entry.learnedAt}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool LearnedCodes::mergeBackupText(const QString& text) {
    bool changed = false;
    for (const Entry& entry : parse(text)) {
        const qsizetype index = indexOf(entry.code);
        if (index < 0) {
            entries_.append(entry);
            changed = true;
            continue;
        }
        // The name learned last stays; of two learned at the same moment, the same one on
        // every phone.
        const Entry& known = entries_.at(index);
        if (std::pair(known.learnedAt, known.name) < std::pair(entry.learnedAt, entry.name)) {
            entries_[index] = entry;
            changed = true;
        }
    }
    if (changed) {
        tidy();
        save();
    }
    return changed;
}

void LearnedCodes::save() const {
    if (const auto error = documents_.writeText(fileName, backupText())) {
        qWarning().noquote() << QStringLiteral("Learned codes not saved: ") + *error;
    }
}

qsizetype LearnedCodes::indexOf(const QString& code) const {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).code == code) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> LearnedCodes::nameFor(const QString& code) const {
    const QStringList forms = formsOf(code);
    // The latest learned first.
    for (auto entry = entries_.crbegin(); entry != entries_.crend(); ++entry) {
        for (const QString& form : formsOf(entry->code)) {
            if (forms.contains(form)) {
                return entry->name;
            }
        }
    }
    return std::nullopt;
}

void LearnedCodes::remember(const QString& code, const QString& name) {
    const QString kept = name.trimmed().left(productTextMaxCharacters);
    if (code.isEmpty() || kept.isEmpty()) {
        return;
    }
    const qsizetype index = indexOf(code);
    if (index >= 0) {
        entries_.removeAt(index);
    }
    // After the entry learned last, so the newest stays last whatever the clock did.
    const qint64 latest = entries_.isEmpty() ? 0 : entries_.last().learnedAt;
    entries_.append({code, kept, std::max(wallMillis_(), latest + 1)});
    tidy();
    save();
}
