#pragma once

#include <QString>
#include <QVariant>

// A local copy of one watched node, kept current by the event stream's "put" and "patch" events.
class TreeCache {
public:
    const QVariant& value() const { return value_; }

    // `path` is relative to the node ("/" for the node itself); an invalid value deletes.
    void put(const QString& path, const QVariant& value);
    // Each key of `children` is a relative path below `path`.
    void patch(const QString& path, const QVariantMap& children);

private:
    QVariant value_;
};
