// Saving document definitions through the page's model into a scratch
// registry, read back by the workers' own reader (a fresh cENVIRON): the
// values of a definition and of its print actions in their order and
// forms, the Source table's out-of-range values, the one identity of a
// print action (its key "cp" and place, its barcode settings by its name),
// and the all-or-nothing save.
#include "control/definitions/definitionwrite.h"
#include "control/definitions/defstore.h"

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "support/settings/settingstree.h"
#include "support/tests/environ_fixture.h"
#include "support/tests/message_catcher.h"
#include "support/tests/stored_values.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <variant>

using ::testing::ElementsAre;
namespace tree = settingstree;
namespace m = settingstree::maps;

namespace {

std::string Path(const std::string& below)
{
    // The key of definition 0 without its last character, the number, is the prefix common to the
    // definitions: Path("6") is the key of definition 6 and Path("3\\cp1") an action's key below
    // definition 3.
    return "\\" + DefinitionKey(0).substr(0, DefinitionKey(0).size() - 1) + below;
}

// Writes values into a key (made when missing).
void Put(const std::string& key, const std::vector<std::pair<std::string, Stored>>& values)
{
    platform::TRegistry reg;
    reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
    // A failed ASSERT leaves only this function; the calling test records the failure and goes on.
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto& [name, value] : values) {
        // The type held by the Stored decides the type in the registry: an int is written as an
        // integer, a string as text. Another alternative would be passed over.
        if (const auto* number = std::get_if<std::int32_t>(&value))
            reg.WriteInteger(name, *number);
        else if (const auto* text = std::get_if<std::string>(&value))
            reg.WriteString(name, *text);
    }
}

// Every value of an action as the save writes it: two actions are the
// same when these are.
struct cTEXTS {
    // Takes the place of the registry writer in the Put...Values functions: it offers the same
    // Write calls and records each as "name=value", so both the order of the writes and their
    // contents can be compared.
    std::vector<std::string> Lines;
    void WriteString(std::string_view n, std::string_view v) { Lines.push_back(std::string(n) + "=" + std::string(v)); }
    void WriteWideString(std::string_view n, std::u16string_view v)
    {
        // Code page 1253 has no "é", so a printer name such as "Café" is also compared in its wide
        // form by the test that needs it.
        Lines.push_back(std::string(n) + "=" + platform::WideTo1253(v));
    }
    void WriteInteger(std::string_view n, int v) { Lines.push_back(std::string(n) + "=" + std::to_string(v)); }
    void WriteBool(std::string_view n, bool v) { Lines.push_back(std::string(n) + "=" + (v ? "1" : "0")); }
};
// Cuts at the first '=', so a value that holds one itself does not disturb the name.
std::vector<std::string> NamesOf(const cTEXTS& texts)
{
    std::vector<std::string> names;
    for (const std::string& line : texts.Lines)
        names.push_back(line.substr(0, line.find('=')));
    return names;
}
// Runs the save's own writer over the action, so two actions are compared in the forms that a save
// gives them.
std::vector<std::string> Texts(const cPRACTION& action)
{
    cTEXTS texts;
    PutPrintActionValues(texts, action);
    return texts.Lines;
}

// An action with every value away from its default.
cPRACTION FullAction(const std::string& name, int seed)
{
    cPRACTION a(name);
    a.ServerIp = "10.0.0." + std::to_string(seed) + ":20004";
    a.Printer = u"Λογιστήριο Café " + platform::WideFrom1253(std::to_string(seed));
    a.PrnTimeout = 20000 + seed;
    a.PrnOutDir = u"/srv/out/" + platform::WideFrom1253(std::to_string(seed));
    a.PrnOutCopy = "/srv/copy";
    a.PrnExType = "pdf";
    a.PrnCpyFilterKey = "ΤΙΜΟΛΟΓΙΟ";
    a.PrnCpyFilterType = 2;
    a.PrnOutZip = true;
    a.MakeEinvCopy = "3;12;1";
    a.PrintDpi = 600;
    a.PageSize = 11;
    a.UserWidth = 100;
    a.UserHeight = 200;
    a.PaperSource = 260;
    a.Orientation = 2;
    a.Duplex = 3;
    a.Copies = 2 + seed;
    a.Font = "Arial;10;0;161";
    a.OpaqueText = false;
    a.XmlFile = "invoice.xml";
    // The last two numbers are the margins: 15 is read back as LeftMargin and 25 as TopMargin.
    a.RawTextInfo = cRAWTEXTINFO("PCL;2;ab;15;25");
    a.MakeBarcode = 3;
    a.Barcode39 = cBAR39INFO("1;10;20;1.5;A;B;Arial");
    a.Barcode239 = cBAR39INFO("1;30;40;0;C;D;Tahoma");
    a.BarDataSep = "|";
    a.Barcode128 = cBAR128INFO("1;50;60;40;Courier");
    a.EmailFinding = 1;
    a.SubstitutionWord = "ΑΒΓ";
    a.QrCodePosX = 11;
    a.QrCodePosY = 12;
    a.QrCodeWidth = 13;
    a.MyQrCodePosX = 14;
    a.MyQrCodePosY = 15;
    a.MyQrCodeWidth = 16;
    a.MyMarkPrint = true;
    a.MyMarkPosX = 17;
    a.MyMarkPosY = 18;
    a.MyMarkFont = "Arial;8;0;161";
    return a;
}

// Joins the three parts a save needs: the environment with the settings in memory, the saver built
// on it, and the lists the pages show. Tests change a page, save it, and then compare the
// registry, the held settings and a fresh reading.
class DefSave : public EnvironTest {
protected:
    void SetUp() override
    {
        PointFolders();
        // The spool folders a save makes lie in the test's folder.
        Put("\\" + std::string(tree::BaseKey), {{"TempAscii", Spool()}});
        // Made after the spool root is written, so that the settings it reads already hold that
        // folder.
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        // The callback stands for telling the workers; counting its calls shows that a save tells
        // them once and a refused one not at all.
        saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
    }

    std::string Spool() const { return scratch_ / "spool"; }

    // The settings read again from the registry, as by a worker starting.
    void ReadAgain()
    {
        // Cleared first, because the assignment below destroys the old environment and the global
        // pointer must not be left on it.
        TheEnviron = nullptr;
        env_ = std::make_unique<cENVIRON>();
        TheEnviron = env_.get();
        // The old saver was built on the environment just replaced, so it is made anew on the
        // present one.
        saver_ = std::make_unique<cSETTINGSSAVE>(*env_, [this] { ++notified_; });
        lists_.FillDatabaseList(*env_->Settings());
    }

    // Reads the registry through an environment of its own, so the result owes nothing to what
    // env_ holds in memory. The shared pointer keeps the settings alive after that environment is
    // gone.
    std::shared_ptr<const cSETTINGS> ReadAsAWorker()
    {
        cENVIRON fresh;
        return fresh.Settings();
    }

    // Gives a pointer into the settings passed in, not a copy, and null when no definition has the
    // number.
    const cIFKEYMAP* Find(const cSETTINGS& s, std::int32_t number)
    {
        for (const cIFKEYMAP& d : s.Maps)
            if (d.Id == number)
                return &d;
        return nullptr;
    }

    // The page of a held definition.
    cDEFPAGE PageOf(std::int32_t number)
    {
        // A function that returns a value cannot use ASSERT, so a missing definition is recorded
        // as a failure and the page comes back unfilled.
        cDEFPAGE page(lists_);
        const cIFKEYMAP* d = Find(*env_->Settings(), number);
        EXPECT_NE(d, nullptr);
        if (d)
            page.Fill(*d, *env_->Settings());
        return page;
    }

    bool Save(cDEFPAGE& page) { return StoreDefinition(page, *saver_, *env_, lists_); }

    cPREFLISTS lists_;
    std::unique_ptr<cSETTINGSSAVE> saver_;
    int notified_ = 0;
};

} // namespace

TEST_F(DefSave, DefinitionSixWithMasterAndTwoCopiesOneHiddenIsReadBackByTheWorkers)
{
    // With 1, 2 and 5 held, the new definition gets 6: one more than the highest number, not the
    // first gap at 3.
    env_->UpdateSettings([](cSETTINGS& s) {
        for (int n : {1, 2, 5})
            s.Maps.emplace_back(n);
    });
    const cIFKEYMAP added = AddNewDefinition(*env_);
    ASSERT_EQ(added.Id, 6);
    EXPECT_EQ(added.Alias, "New Id 6");

    cDEFPAGE page(lists_);
    page.Fill(added, *env_->Settings());
    EXPECT_EQ(page.Caption(), "6# New Id 6");
    // The first action added becomes the Master and the next two are copies, which with Source
    // makes four tabs.
    page.AddAction();
    page.AddAction();
    page.AddAction();
    ASSERT_EQ(page.TabCount(), 4);
    EXPECT_EQ(page.TabCaption(1), "Master");
    EXPECT_EQ(page.TabCaption(2), "Copy");
    EXPECT_EQ(page.TabCaption(3), "Copy #3") << "the readers' name for the third place";

    page.SetAlias("Τιμολόγια");
    // Four letters, against the three of the SubstitutionWord in FullAction, so the save below has
    // no reason to warn about the lengths.
    page.SetSourceText(cSRCROW::InitialWord, "ΑΒΓΔ");
    page.SetAction(1, FullAction("ignored: the Master keeps its name", 1));
    page.SetAction(3, FullAction("Αντίγραφο", 3));
    page.ActiveTab = 2;
    {
        MessageCatcher messages;
        page.RemoveAction();
        EXPECT_THAT(messages.Texts, ElementsAre("All data in copy tabsheet [Copy] will be destroyed.\r\nAre you sure?"));
    }
    EXPECT_FALSE(page.TabVisible(2));
    EXPECT_EQ(page.ActiveTab, 1);
    ASSERT_TRUE(page.SaveEnabled);

    {
        MessageCatcher messages;
        ASSERT_TRUE(Save(page));
        EXPECT_TRUE(messages.Texts.empty());
    }
    EXPECT_EQ(notified_, 1);
    EXPECT_FALSE(page.SaveEnabled);
    // The hidden tab 2 gets no key and the tab after it is not moved up, so the numbers have a
    // gap. The flag true asks for subkeys, false for value names.
    EXPECT_THAT(Names(Path("6"), true), ElementsAre("cp1", "cp3")) << "keys named by the tabs' places";

    const auto worker = ReadAsAWorker();
    const cIFKEYMAP* d = Find(*worker, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Alias, "Τιμολόγια");
    EXPECT_EQ(d->InitialWord, "ΑΒΓΔ");
    ASSERT_EQ(d->Actions.size(), 2u);
    cPRACTION master = FullAction("Master", 1);
    cPRACTION copy = FullAction("Αντίγραφο", 3);
    // The expected actions go through the same normalising function, so the comparison below is
    // between normalised forms and not with the texts as typed in FullAction.
    for (cPRACTION* a : {&master, &copy})
        NormalisePrintAction(*a);
    EXPECT_EQ(Texts(d->Actions[0]), Texts(master));
    EXPECT_EQ(Texts(d->Actions[1]), Texts(copy));
    EXPECT_EQ(d->Actions[0].Printer, u"Λογιστήριο Café 1") << "printer names kept as they are";
    EXPECT_EQ(d->Actions[0].RawTextInfo.LeftMargin, 15) << "PCL margins stored";
    EXPECT_EQ(d->Actions[0].RawTextInfo.TopMargin, 25);
    EXPECT_EQ(d->Actions[1].MakeEinvCopy, "3;12;1");
    // The program's own settings took the same.
    const cIFKEYMAP* held = Find(*env_->Settings(), 6);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->Actions.size(), 2u);
    EXPECT_EQ(Texts(held->Actions[1]), Texts(copy));

    // The page shows what was stored: the two actions in the first two
    // places, the surplus tab hidden.
    EXPECT_EQ(page.TabCount(), 4);
    // The action saved as "cp3" is the second one in the settings, so the refilled page shows it
    // at place 2. The tab count does not shrink; place 3 is only hidden.
    EXPECT_EQ(page.TabCaption(2), "Αντίγραφο");
    EXPECT_FALSE(page.TabVisible(3));
    // Saved again after the reload, the actions keep their keys in order.
    page.SetSourceText(cSRCROW::LinesPerPage, "70");
    ASSERT_TRUE(Save(page));
    // Keys follow the places of the tabs, so the second action now lies in "cp2" and the old "cp3"
    // has to be gone, or a worker would read a third action.
    EXPECT_THAT(Names(Path("6"), true), ElementsAre("cp1", "cp2"));
    EXPECT_EQ(Find(*ReadAsAWorker(), 6)->Actions.size(), 2u);
}

TEST_F(DefSave, TheValuesAreWrittenInTheirOrderAndForms)
{
    // The definition is held in memory only; its key appears in the registry with the first save.
    env_->UpdateSettings([](cSETTINGS& s) { s.Maps.emplace_back(4); });
    cDEFPAGE page = PageOf(4);
    page.AddAction();
    page.SetAction(1, FullAction("Master", 2));
    {
        MessageCatcher messages;
        ASSERT_TRUE(Save(page));
        // The initial word is still empty, so the three letters of the substitution word are
        // longer. This is a warning and not a refusal: the save succeeds and the value is stored.
        EXPECT_THAT(messages.Texts, ElementsAre("Substitution string longer then initial word!"));
        EXPECT_EQ(ReadStored(Path("4\\cp1"), "SubstitutionWord"), Stored(std::string("ΑΒΓ"))) << "written all the same";
    }
    page.SetSourceText(cSRCROW::InitialWord, "ΑΒΓΔ");
    ASSERT_TRUE(Save(page));

    // The order of the writes, and the values the key holds.
    const cIFKEYMAP& held = *Find(*env_->Settings(), 4);
    cTEXTS definition_writes;
    // Only the names are taken from these recorded writes, in the order of the calls; the stored
    // values themselves are read from the registry further down.
    PutDefinitionValues(definition_writes, held, "0,0,0");
    cTEXTS action_writes;
    PutPrintActionValues(action_writes, held.Actions[0]);
    std::vector<std::string> expected;
    for (const cSETTINGDEF* def : m::DefinitionValues())
        expected.push_back(def->Name);
    // One more than the 22 rows of the Source table: LastLinePos and LastLinePos2 are two stored
    // values, but the table has a single row for the pair, shown as "0,0".
    ASSERT_EQ(expected.size(), 23u);
    EXPECT_THAT(expected, ElementsAre("Encoding", "EscFile", "FileTypesOther", "GenericFilter", "GenFilterType",
                                      "RejectFilterTab", "LinesPerPage", "PageSeparator", "ProcessCRasNL",
                                      "FirstPageLine", "FirstLinePos", "LastLinePos", "LastLinePos2", "FirstItemPos",
                                      "FirstFooterPos", "FloatFieldReset", "SaveImage", "TxtDbPref", "ForwardEafdss",
                                      "ScanFolder", "ScanModel", "EafdssPackage", "InitialWord"));
    EXPECT_EQ(NamesOf(definition_writes), expected);
    // The alias is not among the writes of PutDefinitionValues, yet it lies in the same key, so it
    // joins the list only after the order has been compared.
    expected.push_back("Alias");
    // The registry listing shows which values exist and not when they were written, hence no order
    // here; the recorded writes above prove the order.
    EXPECT_THAT(Names(Path("4"), false), ::testing::UnorderedElementsAreArray(expected));
    expected.clear();
    for (const cSETTINGDEF* def : m::ActionValues())
        expected.push_back(def->Name);
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_THAT(std::vector<std::string>(expected.begin(), expected.begin() + 12),
                ElementsAre("Aname", "ServerIp", "Printer", "PrnTimeout", "PrnOutDir", "PrnOutCopy", "PrnExType",
                            "PrnCpyFilterKey", "PrnCpyFilterType", "PrnOutZip", "MakeEinvCopy", "PrintDpi"));
    // Places 19 to 29 of the 40 names. Those not spelled out here are still compared with the
    // settings tree's list below.
    EXPECT_THAT(std::vector<std::string>(expected.begin() + 19, expected.begin() + 30),
                ElementsAre("Font", "OpaqueText", "XmlFile", "RawTextInfo", "MakeBarcode", "Barcode39", "Barcode239",
                            "BarDataSep", "Barcode128", "EmailFinding", "SubstitutionWord"));
    EXPECT_EQ(expected.back(), "MyMarkFont");
    EXPECT_EQ(NamesOf(action_writes), expected);
    EXPECT_THAT(Names(Path("4\\cp1"), false), ::testing::UnorderedElementsAreArray(expected));

    const std::string key = Path("4");
    EXPECT_EQ(ReadStored(key, "PageSeparator"), Stored(12));
    EXPECT_EQ(ReadStored(key, "LinesPerPage"), Stored(66));
    EXPECT_EQ(ReadStored(key, "LastLinePos2"), Stored(0));
    EXPECT_EQ(ReadStored(key, "FloatFieldReset"), Stored(std::string("0,0,0")));
    EXPECT_EQ(ReadStored(key, "TxtDbPref"), Stored(-1)) << "\"No database\"";
    EXPECT_EQ(ReadStored(key, "ProcessCRasNL"), Stored(0));
    const std::string action = Path("4\\cp1");
    EXPECT_EQ(ReadStored(action, "MakeEinvCopy"), Stored(std::string("3;12;1")));
    EXPECT_EQ(ReadStored(action, "RawTextInfo"), Stored(std::string("PCL;2;ab;15;25")));
    // Booleans are stored as the integers 1 and 0.
    EXPECT_EQ(ReadStored(action, "PrnOutZip"), Stored(1));
    EXPECT_EQ(ReadStored(action, "OpaqueText"), Stored(0));

    // The forms of one number: "0x0C" is hexadecimal 12, "014" is octal, 1 * 8 + 4 = 12, and "268"
    // keeps its low 8 bits, 268 - 256 = 12. The empty text comes after "13", so the 12 found then
    // must have been written by that save and is not left from an earlier one.
    struct Case {
        std::string separator;
        std::int32_t stored;
    } separators[] = {{"\\f", 12}, {"12", 12}, {"0x0C", 12}, {"014", 12}, {"268", 12}, {"13", 13}, {"", 12}};
    for (const Case& c : separators) {
        SCOPED_TRACE(c.separator);
        page.SetSourceText(cSRCROW::PageSeparator, c.separator);
        ASSERT_TRUE(Save(page));
        EXPECT_EQ(ReadStored(key, "PageSeparator"), Stored(c.stored));
        EXPECT_EQ(Find(*ReadAsAWorker(), 4)->PageSeparator, c.stored);
    }

    // An accepted item may have a dot and a blank before it. The TX types are refused with or
    // without the dot and in either case, a wildcard also behind a comma, and an empty item also
    // after a last ';', although a wholly empty text is accepted.
    struct Types {
        std::string text;
        std::string message; // "" when accepted
    } types[] = {
        {"pdf; .xml", ""},
        {"", ""},
        {".txt", "Can not specify .TX(any)"},
        {".TX1", "Can not specify .TX(any)"},
        {"pdf;tx5", "Can not specify .TX(any)"},
        {".txx", "Can not specify .TX(any)"},
        {"*.pdf", "Wildcards not allowed!"},
        {"pd?", "Wildcards not allowed!"},
        {"pdf,*.x", "Wildcards not allowed!"},
        {"pdf;;xml", "Empty file type not allowed!"},
        {"pdf;", "Empty file type not allowed!"},
    };
    for (const Types& t : types) {
        SCOPED_TRACE(t.text);
        const Stored before = ReadStored(key, "FileTypesOther");
        const int notified = notified_;
        page.SetSourceText(cSRCROW::FileTypesOther, t.text);
        // An accepted case stores 60, a refused one tries 99. The first two cases are accepted, so
        // 60 is in the registry before the first refusal, and finding it afterwards proves that
        // the other rows were not written either.
        page.SetSourceText(cSRCROW::LinesPerPage, t.message.empty() ? "60" : "99");
        MessageCatcher messages;
        EXPECT_EQ(Save(page), t.message.empty());
        if (t.message.empty()) {
            EXPECT_TRUE(messages.Texts.empty());
            EXPECT_EQ(ReadStored(key, "FileTypesOther"), Stored(t.text)) << "stored exactly as typed";
        } else {
            EXPECT_THAT(messages.Texts, ElementsAre(t.message));
            EXPECT_EQ(ReadStored(key, "FileTypesOther"), before);
            EXPECT_EQ(ReadStored(key, "LinesPerPage"), Stored(60)) << "nothing written";
            EXPECT_EQ(notified_, notified) << "the workers are not told";
            // The edits are still unsaved, so the operator can correct the text and save again.
            EXPECT_TRUE(page.SaveEnabled);
        }
    }
}

TEST_F(DefSave, StoredValuesOutOfRangeAreShownAsTheFirstEntryAndSavedAsShown)
{
    // Each case stores one value, expects the text shown for it, and expects what a save makes of
    // that text. Valid values stand beside the invalid ones to show that only the latter fall
    // back. The first entry is not always 0: TxtDbPref 9 is shown as "No database" and saved as
    // -1. Encoding keeps its own number, 1800, and not its place in the list.
    struct Case {
        const char* name;
        std::int32_t stored;
        cSRCROW row;
        std::string shown;
        std::int32_t saved;
    } cases[] = {
        {"GenFilterType", 7, cSRCROW::GenFilterType, "Normal, required", 0},
        {"GenFilterType", -1, cSRCROW::GenFilterType, "Normal, required", 0},
        {"GenFilterType", 3, cSRCROW::GenFilterType, "Regular expression, exclude", 3},
        {"FirstLinePos", 5, cSRCROW::FirstLinePos, "No", 0},
        {"FirstLinePos", 2, cSRCROW::FirstLinePos, "Double (move up+down)", 2},
        {"Encoding", 999, cSRCROW::Encoding, "No encoding", 0},
        {"Encoding", 1800, cSRCROW::Encoding, "UTF-8", 1800},
        {"RejectFilterTab", 42, cSRCROW::RejectFilterTab, "0#", 0},
        {"RejectFilterTab", 8, cSRCROW::RejectFilterTab, "8# Αποδείξεις", 8},
        {"TxtDbPref", 9, cSRCROW::TxtDbPref, "No database", -1},
        {"PageSeparator", 13, cSRCROW::PageSeparator, "13", 13},
        {"PageSeparator", 12, cSRCROW::PageSeparator, "\\f", 12},
        {"LastLinePos", 5, cSRCROW::LastLinePos, "5,1", 5},
    };
    // Definition 8 must be held for the value 8 to find its entry; no definition 42 exists, so
    // that value falls back to "0#".
    Put(Path("8"), {{"Alias", std::string("Αποδείξεις")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        // Only this value is stored for definition 7, and it has to be in the registry before
        // ReadAgain, as the page is filled from the settings read there.
        Put(Path("7"), {{c.name, c.stored}});
        ReadAgain();
        cDEFPAGE page = PageOf(7);
        EXPECT_EQ(page.Source[c.row].Value, c.shown);
        // Changes something other than the row under test, so the value saved for that row comes
        // from the text the page showed and not from an edit.
        page.SetAlias("seven");
        ASSERT_TRUE(Save(page));
        EXPECT_EQ(ReadStored(Path("7"), c.name), Stored(c.saved));
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_LOCAL_MACHINE);
        // Removes all that the save wrote, so the next case starts again with a single stored
        // value.
        reg.DeleteKey(Path("7"));
    }
}

TEST_F(DefSave, ABarcodeSetUpIsNeverAPrintActionAndFollowsItsAction)
{
    // Definition 3 as a save left it, with the barcode settings of both
    // actions beside them, and definition 9 of an older installation whose
    // action key is named "Master" and holds its barcode settings too.
    Put(Path("3"), {{"Alias", std::string("Invoices")}});
    Put(Path("3\\cp1"), {{"Aname", std::string("Master")}, {"Copies", 1}});
    Put(Path("3\\cp2"), {{"Aname", std::string("Copy")}, {"Copies", 2}});
    // These keys hold barcode settings and no Aname, while "Master" of definition 9 holds both
    // kinds. The reader must pass over the first sort and take the second as an action, though
    // both lie beside or in place of the "cp" keys.
    Put(Path("3\\Master"), {{"MRV_BarX", 10}, {"MRV_Symbology", std::string("Code128")}});
    Put(Path("3\\Copy"), {{"MRV_BarX", 20}});
    Put(Path("9\\Master"), {{"Aname", std::string("Master")}, {"Copies", 4}, {"MRV_BarX", 90}});
    ReadAgain();

    const cIFKEYMAP* three = Find(*env_->Settings(), 3);
    ASSERT_NE(three, nullptr);
    ASSERT_EQ(three->Actions.size(), 2u) << "no phantom print from a barcode set-up";
    EXPECT_EQ(three->Actions[1].Copies, 2);
    const cIFKEYMAP* nine = Find(*env_->Settings(), 9);
    ASSERT_NE(nine, nullptr);
    ASSERT_EQ(nine->Actions.size(), 1u);
    EXPECT_EQ(nine->Actions[0].Copies, 4);

    // Renamed, and a third action made a duplicate of it.
    cDEFPAGE page = PageOf(3);
    // Starts from the present action so that only the name changes. Actions[1] is the same action
    // as tab 2, because tabs count Source as place 0.
    cPRACTION renamed = page.Actions[1].Action;
    renamed.Aname = "Invoice copy";
    page.SetAction(2, renamed);
    page.AddAction();
    // The active tab is the one that receives the duplicate.
    page.ActiveTab = 3;
    page.DuplicateCopyTab([](const std::string& label, const std::vector<std::string>& entries) {
        // The receiving tab is not offered as a source, and the entries show the new name although
        // it has not been saved yet.
        EXPECT_EQ(label, "Duplicate Tab \"Copy #3\" from:");
        EXPECT_THAT(entries, ElementsAre("Master", "Invoice copy"));
        return std::optional<std::string>("Invoice copy");
    });
    EXPECT_EQ(page.TabCaption(3), "Copy #3") << "the name is not copied";
    ASSERT_TRUE(Save(page));
    // The 20 was stored under "Copy". The renamed action takes it along to its new name, and the
    // duplicate gets a copy of it under its own.
    EXPECT_EQ(ReadStored(Path("3\\Invoice copy"), "MRV_BarX"), Stored(20));
    EXPECT_EQ(ReadStored(Path("3\\Copy #3"), "MRV_BarX"), Stored(20));
    EXPECT_EQ(ReadStored(Path("3\\Master"), "MRV_Symbology"), Stored(std::string("Code128")));
    EXPECT_THAT(Names(Path("3"), true), ::testing::UnorderedElementsAre("cp1", "cp2", "cp3", "Master", "Invoice copy", "Copy #3"))
        << "the old name's settings moved";
    const auto worker = ReadAsAWorker();
    ASSERT_EQ(Find(*worker, 3)->Actions.size(), 3u);
    EXPECT_EQ(Find(*worker, 3)->Actions[2].Copies, 2) << "the duplicate took the values";

    // The older installation's action key becomes what it also was, the
    // Master's barcode settings, once the action has its "cp1".
    cDEFPAGE old = PageOf(9);
    old.SetAlias("Old");
    ASSERT_TRUE(Save(old));
    // Aname and Copies have left this key for "cp1"; only the barcode value remains.
    EXPECT_THAT(Names(Path("9\\Master"), false), ElementsAre("MRV_BarX"));
    const cIFKEYMAP* nine_again = Find(*ReadAsAWorker(), 9);
    ASSERT_EQ(nine_again->Actions.size(), 1u) << "not read twice";
    EXPECT_EQ(nine_again->Actions[0].Copies, 4);

    // Duplicating the whole definition brings the barcode settings along.
    cDEFPAGE nine_page = PageOf(9);
    // Definition 9 is the page's own, so definition 3 is the only entry.
    nine_page.DuplicateMainTab(*env_->Settings(), [](const std::string&, const std::vector<std::string>& entries) {
        EXPECT_THAT(entries, ElementsAre("3# Invoices"));
        return std::optional<std::string>(entries[0]);
    });
    EXPECT_EQ(nine_page.Caption(), "9# Old") << "number and alias kept";
    ASSERT_TRUE(Save(nine_page));
    EXPECT_EQ(ReadStored(Path("9\\Invoice copy"), "MRV_BarX"), Stored(20));
    // This was 90 before; the 10 belongs to definition 3, so the duplicate has replaced the
    // Master's barcode settings as well.
    EXPECT_EQ(ReadStored(Path("9\\Master"), "MRV_BarX"), Stored(10));
    EXPECT_EQ(Find(*ReadAsAWorker(), 9)->Actions.size(), 3u);

    // A name holding "\" would write below another key: refused.
    cPRACTION bad = nine_page.Actions[1].Action;
    bad.Aname = "a\\b";
    // The name lies in the action as the key for its barcode settings, so the refusal has to come
    // before anything is written.
    nine_page.SetAction(2, bad);
    MessageCatcher messages;
    EXPECT_FALSE(Save(nine_page));
    EXPECT_EQ(messages.Texts.size(), 1u);
}

TEST_F(DefSave, ASaveThatStopsHalfWayLeavesTheDefinitionAsItWas)
{
    Put(Path("5"), {{"Alias", std::string("Five")}, {"LinesPerPage", 50}});
    Put(Path("5\\cp1"), {{"Aname", std::string("Master")}, {"Copies", 1}});
    Put(Path("5\\cp2"), {{"Aname", std::string("Copy")}, {"Copies", 2}});
    ReadAgain();
    cDEFPAGE page = PageOf(5);
    // Differs from the stored 50, so a half-done save would be visible in the registry.
    page.SetSourceText(cSRCROW::LinesPerPage, "77");
    // The third action needs the key "cp3", which does not exist yet.
    page.AddAction();

    sqlite3* db = nullptr;
    // A second connection to the database file behind the registry, used to make a write fail in
    // the middle of a save.
    ASSERT_EQ(sqlite3_open(platform::RegHiveFile(platform::HKEY_LOCAL_MACHINE).c_str(), &db), SQLITE_OK);
    // Waits up to ten seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 10000);
    // Only the insertion of "cp3" is refused, so a save can get past other writes first. ABORT
    // undoes just the failing statement and leaves the transaction open; undoing the rest is left
    // to the save.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON keys WHEN NEW.name = 'cp3' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        MessageCatcher messages;
        EXPECT_FALSE(Save(page));
        EXPECT_EQ(messages.Texts.size(), 1u);
    }
    EXPECT_EQ(notified_, 0);
    EXPECT_TRUE(page.SaveEnabled);
    EXPECT_EQ(ReadStored(Path("5"), "LinesPerPage"), Stored(50));
    EXPECT_THAT(Names(Path("5"), true), ElementsAre("cp1", "cp2")) << "the actions are all there";
    // The settings in memory must not run ahead of the registry: they too still hold the old
    // value.
    EXPECT_EQ(Find(*env_->Settings(), 5)->LinesPerPage, 50);
    EXPECT_EQ(Find(*ReadAsAWorker(), 5)->Actions.size(), 2u);

    sqlite3_exec(db, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The page was not filled again, so the refused save has kept the edits and the same page can
    // be saved once the cause is gone.
    EXPECT_TRUE(Save(page));
    EXPECT_EQ(notified_, 1);
    EXPECT_EQ(Find(*ReadAsAWorker(), 5)->Actions.size(), 3u);
}

TEST_F(DefSave, ADeletedDefinitionIsGoneAndTheWorkersAreTold)
{
    Put(Path("2\\cp1"), {{"Aname", std::string("Master")}});
    // A barcode key beside the action key, so that the deletion has subkeys of both sorts to
    // remove.
    Put(Path("2\\Master"), {{"MRV_BarX", 1}});
    ReadAgain();
    ASSERT_NE(Find(*env_->Settings(), 2), nullptr);
    ASSERT_TRUE(DeleteDefinition(2, *saver_));
    EXPECT_EQ(notified_, 1);
    EXPECT_TRUE(Names(Path("2"), true).empty());
    // Gone from the settings in memory without reading them again; the next line checks the
    // registry through a fresh reader.
    EXPECT_EQ(Find(*env_->Settings(), 2), nullptr);
    EXPECT_EQ(Find(*ReadAsAWorker(), 2), nullptr);
}

TEST_F(DefSave, AddTabNumbersAndWriteAlias)
{
    // With no definition held the numbering starts at 1.
    EXPECT_EQ(NewDefinitionNumber(*env_->Settings()), 1);
    const cIFKEYMAP first = AddNewDefinition(*env_);
    EXPECT_EQ(first.Id, 1);
    EXPECT_TRUE(first.Actions.empty());
    // Works from the number and the text alone, with no page and no saver, so the alias can be
    // stored before the definition's first save.
    ASSERT_TRUE(WriteAlias(first.Id, first.Alias));
    EXPECT_EQ(ReadStored(Path("1"), "Alias"), Stored(std::string("New Id 1")));
}

TEST_F(DefSave, ANewDefinitionSavedInTheWindowsHasItsSpoolFolder)
{
    const cIFKEYMAP added = AddNewDefinition(*env_);
    cDEFPAGE page(lists_);
    page.Fill(added, *env_->Settings());
    page.AddAction();
    // The folder must be absent now, or finding it after the save would not prove that the save
    // made it.
    ASSERT_FALSE(std::filesystem::exists(Spool() + "/" + std::to_string(added.Id)));
    {
        MessageCatcher messages;
        ASSERT_TRUE(Save(page));
        EXPECT_TRUE(messages.Texts.empty()) << messages.Texts[0];
    }
    EXPECT_TRUE(std::filesystem::is_directory(Spool() + "/" + std::to_string(added.Id)));

    // A spool root that cannot hold folders: the save stands, and the
    // operator is told which folder is missing.
    env_->UpdateSettings([&](cSETTINGS& s) { s.TempAscii = platform::WideFrom1253(Spool() + "/file"); });
    // The first save made Spool() as the parent of the definition's folder, so a file can be put
    // there. The new root applies only to the settings in memory, which the next save uses.
    WriteFileText(Spool() + "/file", "x");
    page.SetAlias("Receipts");
    MessageCatcher messages;
    // A failure to make the folder is reported but does not undo the save or turn its result to
    // false.
    ASSERT_TRUE(Save(page));
    ASSERT_EQ(messages.Texts.size(), 1u);
    EXPECT_THAT(messages.Texts[0], ::testing::HasSubstr("The spool folder " + Spool() + "/file/" +
                                                        std::to_string(added.Id) + " is missing and could not be made"));
    EXPECT_EQ(Find(*ReadAsAWorker(), added.Id)->Alias, "Receipts");
}
