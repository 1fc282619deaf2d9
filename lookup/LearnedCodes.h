#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class Documents;

// The product names the user typed for scanned codes that no source knew, kept on this phone in
// the documents folder, so that the next scan of such a code finds its name at once, before any
// network lookup and also without a backend. A code is found under any of its standard forms
// (UPC-E, UPC-A, EAN-13). At most `capacity` codes are kept; the one learned longest ago goes
// first. A missing or unreadable file is an empty memory.
class LearnedCodes {
public:
    static inline const QString fileName = QStringLiteral("learnedCodes.json");
    static constexpr qsizetype capacity = 1000;

    explicit LearnedCodes(const Documents& documents);

    std::optional<QString> nameFor(const QString& code) const;
    // Remembers (or replaces) the name of `code` and writes the file. Empty codes or names are
    // not kept.
    void remember(const QString& code, const QString& name);

    qsizetype size() const { return entries_.size(); }

private:
    void load();
    void save() const;
    qsizetype indexOf(const QString& code) const;

    const Documents& documents_;
    // Oldest first: (code, name).
    QList<std::pair<QString, QString>> entries_;
};
