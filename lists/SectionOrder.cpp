#include "lists/SectionOrder.h"

QHash<QString, qsizetype> SectionOrder::positions(const TextList& sections) {
    QHash<QString, qsizetype> position;
    // The first entry of a name wins: walking backwards, earlier entries overwrite later ones.
    for (qsizetype i = sections.size() - 1; i >= 0; --i) {
        position.insert(sections.at(i).normalized(QString::NormalizationForm_C), i);
    }
    return position;
}
