#pragma once

#include "store/StoreTypes.h"
#include "sync/ListsReplica.h"

#include <QHash>
#include <QJsonObject>

// What a phone that sends its lists without metadata (one that knows only the payloads) sent
// last, per list: its rows with the ids they were given here. Its next lists are read as changes
// against these.
struct SenderLists {
    Table shopping;
    QStringList shoppingIds;
    Table fridge;
    QStringList fridgeIds;
    TextList stores;
    TextList shoppingSections;
    TextList fridgeSections;
    // Which lists have been received at least once.
    QStringList known;

    QJsonObject toJson() const;
    static SenderLists fromJson(const QJsonObject& json);
};

// Reads one payload of such a sender (`kind` as ChangePayloads::Kind, `body` without the prefix)
// as changes to `replica`: rows equal to the ones it sent last keep their ids, a row whose name
// stayed but whose other cells changed is an edit, rows it no longer sends are removed, and new
// rows take the id of an equal row `replica` has (it got them from here) or an id derived from
// the sender, the time and the row, so that every receiver of the message gives the same id.
// Changes carry the message's time as their clock. `memory` becomes what it sent.
void mergePlainPayload(int kind, const QString& body, const QString& sender, qint64 timestamp,
                       SenderLists& memory, ListsReplica& replica);
