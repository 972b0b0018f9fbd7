// ValueListEditor: the class library's value list editor as a Qt widget: a
// grid of name and value rows under two title captions ("Key", "Value").
#pragma once

#include <QTableWidget>

namespace desktop {

class ValueListEditor : public QTableWidget {
    Q_OBJECT
public:
    explicit ValueListEditor(QWidget* parent = nullptr);

    // The two title captions.
    QString TitleCaption(int index) const;
    void SetTitleCaption(int index, const QString& text);

    // Adds a row; its number. The key column widens to show the key whole.
    int InsertRow(const QString& key, const QString& value);
    QString Key(int row) const;
    QString Value(int row) const;
};

} // namespace desktop
