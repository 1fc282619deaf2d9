#include "lookup/LearnedCodes.h"

#include "lookup/BarcodeForms.h"
#include "lookup/BarcodeLookup.h"
#include "platform/Documents.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString codeField = QStringLiteral("code");
const QString nameField = QStringLiteral("name");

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

LearnedCodes::LearnedCodes(const Documents& documents) : documents_(documents) {
    load();
}

void LearnedCodes::load() {
    const std::optional<QByteArray> bytes = documents_.readBytes(fileName);
    if (!bytes) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    for (const QJsonValue& value : document.array()) {
        const QString code = value[codeField].toString();
        const QString name = value[nameField].toString().left(productTextMaxCharacters);
        if (!code.isEmpty() && !name.isEmpty() && indexOf(code) < 0) {
            entries_.append({code, name});
        }
    }
    while (entries_.size() > capacity) {
        entries_.removeFirst();
    }
}

void LearnedCodes::save() const {
    QJsonArray array;
    for (const auto& [code, name] : entries_) {
        array.append(QJsonObject{{codeField, code}, {nameField, name}});
    }
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (const auto error = documents_.writeText(fileName, text)) {
        qWarning().noquote() << QStringLiteral("Learned codes not saved: ") + *error;
    }
}

qsizetype LearnedCodes::indexOf(const QString& code) const {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).first == code) {
            return i;
        }
    }
    return -1;
}

std::optional<QString> LearnedCodes::nameFor(const QString& code) const {
    const QStringList forms = formsOf(code);
    // The latest learned first.
    for (auto entry = entries_.crbegin(); entry != entries_.crend(); ++entry) {
        for (const QString& form : formsOf(entry->first)) {
            if (forms.contains(form)) {
                return entry->second;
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
    entries_.append({code, kept});
    while (entries_.size() > capacity) {
        entries_.removeFirst();
    }
    save();
}
