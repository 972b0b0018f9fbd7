// The document definition tabs of the preferences window: one tab per
// definition after the Global tab, made again at every showing; "Add tab"
// makes a new definition; a page's Save, Cancel, Reset and Delete are done
// here for the window, through its all-or-nothing save.
#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class TFInfoText;
class TFormMaTab;
class TPrefForm;
class cIFKEYMAP;
struct cSETTINGS;

class cDEFTABS : public QObject {
public:
    // Hangs the tabs on the window (its "Add tab" and its showing).
    explicit cDEFTABS(TPrefForm& form);
    ~cDEFTABS() override;

    TPrefForm& Form() { return form_; }
    const std::vector<TFormMaTab*>& Pages() const { return pages_; }
    TFormMaTab* PageOf(std::int32_t number) const;

    // Every definition's tab made again from the settings held.
    void Rebuild();
    TFormMaTab* AddDefinitionTab(const cIFKEYMAP& definition);
    // "Add tab".
    void BitBtnAddClick();
    // The page's buttons.
    bool SavePage(TFormMaTab& page);
    void CancelPage(TFormMaTab& page); // reload, then the Global tab
    void ResetPage(TFormMaTab& page);  // reload
    void DeletePage(TFormMaTab& page); // after the operator's OK
    void CaptionChanged(TFormMaTab& page);
    TFInfoText& InfoText();

private:
    void RemovePage(TFormMaTab* page);

    TPrefForm& form_;
    std::vector<TFormMaTab*> pages_;
    TFInfoText* info_ = nullptr;
};

// Puts the definition tabs on every preferences window.
void AttachDefinitionTabs();
// A definition page of a window opened by a login holds changes not
// saved (the idle close waits then).
bool DefinitionsUnsaved();
