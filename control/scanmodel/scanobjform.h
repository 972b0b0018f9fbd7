// "Scan object data" (TScanObjForm): the fourteen values of one field rule
// in a key and value grid, filled and read by the scan model editor and the
// PDF view. Lists offer their words only; "Field name" offers the names of
// the scan model folder and takes typed text; "Id" is read-only; the four
// sizes refuse what is not a number.
#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

namespace desktop {
class ValueListEditor;
}

class TScanObjForm : public QDialog {
public:
    explicit TScanObjForm(QWidget* parent = nullptr);

    // The field names of the pick list.
    void SetFieldNames(const std::vector<std::string>& names);
    // Rows "Id" .. "Field type" (1253 texts).
    void SetValues(const std::vector<std::string>& values);
    std::vector<std::string> Values() const;

    desktop::ValueListEditor* ValueListEditor1;

private:
    std::vector<std::string> FieldNames;
    std::vector<QString> held_; // the texts taken, put back over a refused one
    bool filling_ = false;
};
