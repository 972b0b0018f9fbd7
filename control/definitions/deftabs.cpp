/*
 * Keeps one page per held definition on the preferences window and carries out the page buttons
 * through the definition store. Each showing of the window runs Rebuild, which drops the pages and
 * makes them again from the settings in memory, so edits not saved do not outlive it. Save, Reset
 * and Cancel change the page's model first, then refresh its widgets and the tab caption. A list
 * of live objects lets the idle check look for unsaved pages.
 */
#include "control/definitions/deftabs.h"

#include "control/definitions/defstore.h"
#include "control/definitions/formmatab.h"
#include "control/prefs/prefform.h"
#include "control/widgets/infotext.h"
#include "desktop/qtext.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace {

// Each object enters itself in its constructor and leaves in its destructor, so the pointers here
// stay valid.
std::vector<cDEFTABS*>& LiveTabs()
{
    static std::vector<cDEFTABS*> tabs;
    return tabs;
}

} // namespace

cDEFTABS::~cDEFTABS()
{
    std::erase(LiveTabs(), this);
}

cDEFTABS::cDEFTABS(TPrefForm& form) : QObject(&form), form_(form)
{
    LiveTabs().push_back(this);
    form_.BitBtnAdd->setEnabled(true);
    connect(form_.BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
    form_.OnShown([this] { Rebuild(); });
}

TFormMaTab* cDEFTABS::PageOf(std::int32_t number) const
{
    for (TFormMaTab* page : pages_)
        if (page->Model().Number == number)
            return page;
    return nullptr;
}

// The page is deleted later, not at once, because its own Delete button may still be running the
// handler that led here.
void cDEFTABS::RemovePage(TFormMaTab* page)
{
    const int index = form_.PageControl1->indexOf(page);
    if (index >= 0)
        form_.PageControl1->removeTab(index);
    std::erase(pages_, page);
    page->deleteLater();
}

void cDEFTABS::Rebuild()
{
    // Walks a copy, since RemovePage erases from pages_ during the loop.
    for (TFormMaTab* page : std::vector<TFormMaTab*>(pages_))
        RemovePage(page);
    const std::shared_ptr<const cSETTINGS> settings = form_.Environ().Settings();
    for (const cIFKEYMAP& definition : settings->Maps)
        AddDefinitionTab(definition);
}

TFormMaTab* cDEFTABS::AddDefinitionTab(const cIFKEYMAP& definition)
{
    auto* page = new TFormMaTab(*this, form_.Lists());
    page->Model().Fill(definition, *form_.Environ().Settings());
    page->Refresh();
    pages_.push_back(page);
    form_.AddPageTab(page, desktop::QFrom1253(page->Model().Caption()));
    connect(page, &TFormMaTab::CaptionChanged, this, [this, page] { CaptionChanged(*page); });
    return page;
}

void cDEFTABS::BitBtnAddClick()
{
    const cIFKEYMAP definition = AddNewDefinition(form_.Environ());
    TFormMaTab* page = AddDefinitionTab(definition);
    // Without autosave the new page counts as unsaved. With it the alias is written at once, and a
    // refusal leaves the new tab in place but does not switch to it.
    if (!form_.AutosaveTab->isChecked()) {
        page->Model().SaveEnabled = true;
        page->Refresh();
    } else if (!WriteAlias(definition.Id, definition.Alias)) {
        return;
    }
    if (form_.GotonewTab->isChecked())
        form_.PageControl1->setCurrentWidget(page);
}

bool cDEFTABS::SavePage(TFormMaTab& page)
{
    const bool saved = StoreDefinition(page.Model(), form_.Saver(), form_.Environ(), form_.Lists());
    page.Refresh();
    CaptionChanged(page);
    return saved;
}

void cDEFTABS::ResetPage(TFormMaTab& page)
{
    ReloadDefinition(page.Model(), form_.Environ());
    page.Refresh();
    CaptionChanged(page);
}

void cDEFTABS::CancelPage(TFormMaTab& page)
{
    ResetPage(page);
    // The Global tab: the one after the login tab.
    if (form_.PageControl1->count() > 1)
        form_.PageControl1->setCurrentIndex(1);
}

void cDEFTABS::DeletePage(TFormMaTab& page)
{
    if (!DeleteDefinition(page.Model().Number, form_.Saver()))
        return;
    // The Global tab is chosen first, so that the tab widget does not pick a neighbour when the
    // page goes.
    if (form_.PageControl1->count() > 1)
        form_.PageControl1->setCurrentIndex(1);
    RemovePage(&page);
}

void cDEFTABS::CaptionChanged(TFormMaTab& page)
{
    const int index = form_.PageControl1->indexOf(&page);
    if (index >= 0)
        form_.PageControl1->setTabText(index, desktop::QFrom1253(page.Model().Caption()));
}

TFInfoText& cDEFTABS::InfoText()
{
    if (!info_)
        info_ = new TFInfoText(&form_);
    return *info_;
}

void AttachDefinitionTabs()
{
    // Nothing keeps the pointer: the form is the object's Qt parent and deletes it.
    TPrefForm::AddExtension([](TPrefForm& form) { new cDEFTABS(form); });
}

bool DefinitionsUnsaved()
{
    for (cDEFTABS* tabs : LiveTabs()) {
        // Pages of a window without a login do not hold back the idle close.
        if (!tabs->Form().LoggedIn())
            continue;
        for (TFormMaTab* page : tabs->Pages())
            if (page->Model().SaveEnabled)
                return true;
    }
    return false;
}
