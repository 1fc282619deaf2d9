import QtQuick
import Kestrova

// The shopping screen's insert bar (the shared InsertBar over the store's shop sections) and the
// section sheet that its pencil opens.
InsertBar {
    id: bar
    property ShoppingListModel shopping
    property MealPlan store

    model: shopping
    sections: store ? store.shoppingSections : []
    storeFieldVisible: shopping.showStore
    onAppeared: shopping.insertBarShown()
    onScanRequested: shopping.requestScan()
    onEditSectionsRequested: shopping.openSectionSheet()
    onAddRequested: shopping.addShoppingItem()

    SectionSheet {
        objectName: "shoppingSectionSheet"
        store: bar.store
        list: SectionSheetModel.Shopping
        shown: bar.shopping.showCategoriesSheet
        onDismissed: bar.shopping.showCategoriesSheet = false
    }
}
