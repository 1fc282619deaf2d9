import QtQuick
import Kestrova

// The at-home sections: the shared section sheet over the store's `fridgeSections`.
SectionSheet {
    list: SectionSheetModel.Fridge
}
