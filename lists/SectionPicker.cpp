/*
 * Offers every section index unless the store is busy or the list is empty, and moves the
 * selection onto the section named categoryText.
 */
#include "lists/SectionPicker.h"

QList<int> SectionPicker::sync(bool downloading, const TextList& sections, int& selectedCategory,
                               const QString& categoryText) {
    if (downloading || sections.isEmpty()) {
        return {};
    }
    if (selectedCategory < 0 || selectedCategory >= sections.size()) {
        selectedCategory = 0;
    }
    // Example: with three sections an index of 5 becomes 0; a categoryText equal to the third name
    // gives 2, and an unlisted one stays at 0.
    if (sections.at(selectedCategory) != categoryText) {
        selectedCategory = std::max<int>(0, int(sections.indexOf(categoryText)));
    }
    QList<int> indices;
    indices.reserve(sections.size());
    for (int i = 0; i < sections.size(); ++i) {
        indices.append(i);
    }
    return indices;
}
