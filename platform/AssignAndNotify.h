#pragma once

#include <QObject>

#include <utility>

// The one setter idiom of every model: stores `value` in `field` and emits `changed` when the
// two differ. Returns whether the field changed.
//
//   void EntryRow::setNewQuantity(const QString& value) {
//       assignAndNotify(this, newQuantity_, value, &EntryRow::newQuantityChanged);
//   }
template <typename Owner, typename Field, typename Value, typename Signal>
bool assignAndNotify(Owner* owner, Field& field, Value&& value, Signal changed) {
    if (field == value) {
        return false;
    }
    field = std::forward<Value>(value);
    Q_EMIT(owner->*changed)();
    return true;
}
