// TAdoSpecForm, the "ADO Specifications" window: a thin view over
// cADOSPECMODEL, one tab per database source, each holding a page
// (TFrameEx1) of the source's fields and the tools beside them. Made once
// at start; shown modally by the preferences' "ADO" button and by the
// table maker; accepted only after a complete save.
#pragma once

#include "control/prefs/settingssave.h"
#include "control/sources/ado/adospec.h"
#include "control/sources/ado/sourcetools.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// One source's page.
class TFrameEx1 : public QWidget {
    Q_OBJECT
public:
    TFrameEx1(QPushButton* save_button, QWidget* parent = nullptr);

    // The page's controls from the record / into it (connection strings
    // through their masks).
    void Load(const cADOPAGE& page);
    void Store(cADOPAGE& page) const;
    void ShowTempCatalog();

    QLineEdit* EditAlias;
    QComboBox* ComboBoxDbTy;
    QComboBox* ComboBoxEnc;
    QCheckBox* CheckBoxFTS;
    QComboBox* ComboBoxZip;
    QTabWidget* PageControlIn;
    QLineEdit* EditCostr;
    QLineEdit* EditCostrOld;
    QLineEdit* EditCostrCache;
    QLineEdit* EditDbCat;
    QLineEdit* EditDbCat1;
    QLineEdit* EditDbCat2;
    QLineEdit* EditDbCat3;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QDateEdit* DateTimePicker3;
    QLineEdit* EditDexSrcFilter;
    QLineEdit* EditFnXfields;
    QLineEdit* EditDexExportDir;
    QLineEdit* EditDexImgReloadDir;
    QLineEdit* EditDexImgPosX;
    QLineEdit* EditDexImgPosY;
    QLineEdit* EditDexImgHeight;
    QCheckBox* CheckBoxDexTrans;
    QLineEdit* EditCacheDays;
    QPushButton* BitBtnUpdCache;
    QLabel* StaticText1;
    QToolButton* BitBtn1;
    QPushButton* SaveButton;
    std::string TempCatalog;

    // The tools, public for the tests as the operator's clicks.
    void TestConnection(QLineEdit* edit);
    void EditConnectionString(QLineEdit* edit);
    void ChooseFolder(QLineEdit* edit);
    void BitBtnUpdCacheClick();
    // Where the connection test connects (tests: their own).
    cNEWCONNECTION NewConnection;

private:
    // The stored connection string behind each masked edit.
    std::string& Held(QLineEdit* edit) const;
    std::string Connection(QLineEdit* edit) const;
    mutable std::string held_[3];
};

class TAdoSpecForm : public QDialog {
    Q_OBJECT
public:
    // notify: tells the running programs to reload after a save.
    TAdoSpecForm(cENVIRON& env, std::function<void()> notify, QWidget* parent = nullptr);

    cADOSPECMODEL Model;

    void ShowSources();
    void BitBtnAddClick();
    void BitBtnDelClick();
    void BitBtnSaveClick();
    void BitBtnResetPrefClick() { ShowSources(); }
    std::int32_t HighestSourceNumber();
    TFrameEx1* Page(int index) const { return frames_.at(static_cast<std::size_t>(index)); }

    QTabWidget* PageControl1;
    QPushButton* BitBtnAdd;
    QPushButton* BitBtnDel;
    QPushButton* BitBtnSave;
    QPushButton* BitBtnCancel;
    QPushButton* BitBtnResetPref;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The pages into the model and back.
    void StorePages();
    void LoadPages();

    cENVIRON& env_;
    cSETTINGSSAVE saver_;
    std::vector<TFrameEx1*> frames_;
};
