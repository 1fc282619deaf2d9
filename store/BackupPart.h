#pragma once

#include <QString>

// Something of the phone that the user's backup keeps beside the lists, as one child of the
// backup node: a new phone of the user takes it in, and the user's phones merge theirs through
// it (never replace).
class BackupPart {
public:
    virtual ~BackupPart() = default;

    // The child of the backup node ("learnedCodes").
    virtual QString backupKey() const = 0;
    virtual QString backupText() const = 0;
    // Takes in what a backup holds; returns whether this phone's part changed.
    virtual bool mergeBackupText(const QString& text) = 0;
};
