#pragma once

#include "store/BackupPart.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Documents;

// The product names the user typed for scanned codes that no source knew, kept on this phone in
// the documents folder, so that the next scan of such a code finds its name at once, before any
// network lookup and also without a backend, and in the user's backup, so that the user's other
// phones learn them too. A code is found under any of its standard forms (UPC-E, UPC-A, EAN-13).
// At most `capacity` codes are kept; the one learned longest ago goes first. Merging keeps per
// code the name learned last. A missing or unreadable file is an empty memory.
class LearnedCodes final : public BackupPart {
public:
    static inline const QString fileName = QStringLiteral("learnedCodes.json");
    static constexpr qsizetype capacity = 1000;

    // `wallMillis` tells when a name is learned; by default the system clock.
    explicit LearnedCodes(const Documents& documents, std::function<qint64()> wallMillis = {});

    std::optional<QString> nameFor(const QString& code) const;
    // Remembers (or replaces) the name of `code` and writes the file. Empty codes or names are
    // not kept.
    void remember(const QString& code, const QString& name);

    qsizetype size() const { return entries_.size(); }

    QString backupKey() const override { return QStringLiteral("learnedCodes"); }
    QString backupText() const override;
    bool mergeBackupText(const QString& text) override;

private:
    struct Entry {
        QString code;
        QString name;
        qint64 learnedAt = 0; // wall time in milliseconds
    };

    // The entries of a text as the file and the backup hold it; unusable ones are left out.
    static QList<Entry> parse(const QString& text);
    // Orders the entries by when they were learned and forgets the oldest beyond the cap.
    void tidy();
    void save() const;
    qsizetype indexOf(const QString& code) const;

    const Documents& documents_;
    std::function<qint64()> wallMillis_;
    // Oldest first.
    QList<Entry> entries_;
};
