/*
 * Switches widget texts between Greek and English. TextsOf reduces a widget to a list of texts
 * with setters, so TranslateComponent handles captions and items alike. The first visit records
 * each text and its translation in the shared ComponentTexts map; later visits use that record,
 * whatever the widget shows by then. UiText translates a single caption without touching the map.
 */
#include "desktop/translate.h"

#include "desktop/qtext.h"
#include "desktop/valuelisteditor.h"
#include "platform/base/text.h"
#include "support/environ/langdata.h"

#include <QComboBox>
#include <QTreeWidget>

#include <cstring>
#include <functional>

namespace desktop {

namespace {

// Compares the exact class name, so a derived class does not match, as it would with qobject_cast.
// A match is what justifies the static_casts in TextsOf.
bool ClassIs(const QObject* component, const char* name)
{
    return std::strcmp(component->metaObject()->className(), name) == 0;
}

// One translatable text of the component: its current value and a setter.
struct ComponentText {
    QString text;
    // Captures raw pointers into the widget, so it may be called only while the widget and its
    // header items live.
    std::function<void(const QString&)> set;
};

// The position in the result becomes part of the map key, so the order must stay the same between
// calls.
std::vector<ComponentText> TextsOf(QObject* component)
{
    std::vector<ComponentText> texts;
    if (ClassIs(component, "QTreeWidget")) {
        auto* view = static_cast<QTreeWidget*>(component);
        QTreeWidgetItem* header = view->headerItem();
        for (int col = 0; header && col < view->columnCount(); ++col)
            texts.push_back(
                {header->text(col), [header, col](const QString& t) { header->setText(col, t); }});
    } else if (ClassIs(component, ValueListEditor::staticMetaObject.className())) {
        auto* editor = static_cast<ValueListEditor*>(component);
        if (editor->rowCount() > 0)
            for (int i = 0; i < 2; ++i)
                texts.push_back({editor->TitleCaption(i),
                                 [editor, i](const QString& t) { editor->SetTitleCaption(i, t); }});
    } else if (ClassIs(component, "QComboBox")) {
        auto* combo = static_cast<QComboBox*>(component);
        for (int i = 0; i < combo->count(); ++i)
            texts.push_back(
                {combo->itemText(i), [combo, i](const QString& t) { combo->setItemText(i, t); }});
    }
    return texts;
}

} // namespace

void TranslateComponent(const std::string& prefix, QObject* component, int mode)
{
    if (!component)
        return;
    if (TranslationMap.empty())
        InitTranslationMap();

    const std::string name = QTo1253(component->objectName());
    std::vector<ComponentText> texts = TextsOf(component);
    for (std::size_t n = 0; n < texts.size(); ++n) {
        // The second item of ComboBox1 in TestForm gets the key "TestForm.ComboBox1.1".
        const std::string key = prefix + "." + name + "." + std::to_string(n);
        auto it = ComponentTexts.find(key);
        const bool seen = it != ComponentTexts.end();
        if (!seen) {
            sLANGDATA data(QTo1253(texts[n].text), std::string());
            TranslateLangData(data);
            it = ComponentTexts.emplace(key, data).first;
        }
        if (mode == TranslateToEnglish) {
            if (!it->second.Lang1.empty())
                texts[n].set(QFrom1253(it->second.Lang1));
        } else if (seen) {
            // A text recorded just now is already what the widget shows, so only earlier records
            // are put back.
            texts[n].set(QFrom1253(it->second.Text1));
        }
    }
}

QString UiText(const char* greek)
{
    sLANGDATA data(platform::G(greek), std::string());
    TranslateLangData(data);
    return QFrom1253(data.Lang1.empty() ? data.Text1 : data.Lang1);
}

} // namespace desktop
