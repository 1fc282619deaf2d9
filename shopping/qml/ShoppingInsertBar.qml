import QtQuick
import Kestrova.Shopping
import Kestrova.Platform
import Kestrova.Lists

// The shopping screen's insert bar: the shared InsertBar over the tab's entry row and scan state,
// with the store field while the store switch is on.
InsertBar {
    property ShoppingListModel shopping

    entry: shopping.entry
    scan: shopping.scan
    storeFieldVisible: shopping.showStore
}
