// The dialog "XML object data" (TXmlObjForm): one object's kind and
// properties on five pages of key/value rows (cOBJECTPAGES).
#pragma once

#include "control/designer/form/objectdata.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QTabWidget;
class QTableWidget;

class TXmlObjForm : public QDialog {
public:
    explicit TXmlObjForm(QWidget* parent = nullptr);

    // Shows the object's lines (kind name, then "name=value") and its Id.
    void SetObject(const std::vector<std::string>& object_data, std::int32_t id);
    // The lines to hand back after OK.
    std::vector<std::string> ObjectData() const { return Pages.Result(); }
    // A value typed into a row of the current page; the message when a
    // number row refuses it (empty: taken).
    std::string EnterValue(const std::string& key, const std::string& value);
    // The general setting AllowSourceEdit as SetObject found it: the Font
    // row can be typed into.
    bool AllowSourceEdit = false;

    cOBJECTPAGES Pages;
    QTabWidget* PageControl;
    QTableWidget* Grids[cOBJECTPAGES::PAGE_COUNT];
    QLabel* LabelId;
    QComboBox* KindBox;

    // The row buttons: the font menu's "Edit" and "Delete", the picture
    // file's "Select", and the colour dialog; each writes its row.
    void ChooseFont(int page, const std::string& key);
    void ChoosePicture(int page, const std::string& path);
    void ChooseColour(int page, const std::string& key);

private:
    void RowButton(int page, int row, const std::string& key);
    void ShowValues();
    bool filling_ = false;
};
