/*
 * Translates Greek interface texts into English through an exact lookup and gathers the ones it
 * cannot find. TranslateLangData fills TranslationMap on first use and looks up both texts of a
 * record; a miss with non-ASCII bytes goes into UndefTexts. At program exit the destructor of
 * UndefTexts merges the collected texts into a file, dropping file lines that the table has come
 * to know. Records and the file hold code page 1253 bytes, while the table holds wide text, so
 * each lookup converts on the way in and out.
 */
#include "support/environ/langdata.h"

#include "platform/fs/filefind.h"
#include "platform/base/stringlist.h"
#include "platform/base/text.h"
#include "support/environ/environ.h"

// Defined in this order so that UndefTexts, which uses the table when it
// writes its file, is destroyed before the table.
std::map<std::u16string, std::u16string> TranslationMap;
std::map<std::string, sLANGDATA> ComponentTexts;
// Its destructor does the file work, so the write happens during static destruction, after main
// has returned or exit was called.
cUNDEF UndefTexts;

namespace {

// The texts of the control program's forms: Greek (UTF-8 in this source,
// checked to be code page 1253 text when the table is filled) and English.
struct cTRANSLATIONPAIR {
    const char* greek;
    // An empty string here would mark the Greek text as known but untranslated: TranslateText then
    // leaves the translation as it was and does not collect the text.
    const char* english;
};

// The lookup is by exact text, so accents, case and spaces count: the word for Exit has one row
// with the accent on its first letter and one without. Different Greek texts may share one English
// text, as the two rows for New do, so the table cannot be read backwards.
const cTRANSLATIONPAIR kTranslationPairs[] = {
    {"1ος εκτυπωτής", "1st printer"},
    {"2ος εκτυπωτής", "2nd printer"},
    {"3ος εκτυπωτής", "3rd printer"},
    {"A/A", "S/N"},
    {"Ascii αλλαγής σελίδας", "Ascii for new page"},
    {"Ακύρωση", "Cancel"},
    {"Εξοδος", "Exit"},
    {"Έξοδος", "Exit"},
    {"Αποθήκευση", "Save"},
    {"Αποθήκευση ως", "Save as"},
    {"Άνοιγμα", "Open"},
    {"Κλείσιμο", "Close"},
    {"Διαγραφή", "Delete"},
    {"Προσθήκη", "Add"},
    {"Νέο", "New"},
    {"Νέα", "New"},
    {"Αλλαγή", "Change"},
    {"Επεξεργασία", "Edit"},
    {"Αντιγραφή", "Copy"},
    {"Επικόλληση", "Paste"},
    {"Αποκοπή", "Cut"},
    {"Αναζήτηση", "Search"},
    {"Εύρεση", "Find"},
    {"Ανανέωση", "Refresh"},
    {"Εφαρμογή", "Apply"},
    {"Ναι", "Yes"},
    {"Όχι", "No"},
    {"Εντάξει", "OK"},
    {"Βοήθεια", "Help"},
    {"Σχετικά", "About"},
    {"Αρχείο", "File"},
    {"Αρχεία", "Files"},
    {"Εργαλεία", "Tools"},
    {"Ρυθμίσεις", "Settings"},
    {"Προτιμήσεις", "Preferences"},
    {"Παράθυρο", "Window"},
    {"Προβολή", "View"},
    {"Εκτύπωση", "Print"},
    {"Προεπισκόπηση", "Preview"},
    {"Προεπισκόπηση εκτύπωσης", "Print preview"},
    {"Εκτυπωτής", "Printer"},
    {"Εκτυπωτές", "Printers"},
    {"Προεπιλεγμένος εκτυπωτής", "Default printer"},
    {"Αντίγραφα", "Copies"},
    {"Αντίγραφο", "Copy"},
    {"Πρωτότυπο", "Original"},
    {"Μέγεθος σελίδας", "Page size"},
    {"Μέγεθος χαρτιού", "Paper size"},
    {"Προέλευση χαρτιού", "Paper source"},
    {"Προσανατολισμός", "Orientation"},
    {"Κατακόρυφος", "Portrait"},
    {"Οριζόντιος", "Landscape"},
    {"Διπλής όψης", "Duplex"},
    {"Πλάτος", "Width"},
    {"Ύψος", "Height"},
    {"Γραμματοσειρά", "Font"},
    {"Χρώμα", "Colour"},
    {"Μέγεθος", "Size"},
    {"Έντονα", "Bold"},
    {"Πλάγια", "Italic"},
    {"Υπογράμμιση", "Underline"},
    {"Αριστερά", "Left"},
    {"Δεξιά", "Right"},
    {"Πάνω", "Top"},
    {"Κάτω", "Bottom"},
    {"Κέντρο", "Centre"},
    {"Γωνία", "Angle"},
    {"Περιθώριο", "Margin"},
    {"Αριστερό περιθώριο", "Left margin"},
    {"Πάνω περιθώριο", "Top margin"},
    {"Απόσταση γραμμών", "Line distance"},
    {"Γραμμές ανά σελίδα", "Lines per page"},
    {"Πρώτη γραμμή", "First line"},
    {"Τελευταία γραμμή", "Last line"},
    {"Σελίδα", "Page"},
    {"Σελίδες", "Pages"},
    {"Γραμμή", "Line"},
    {"Στήλη", "Column"},
    {"Γραμμή απαρίθμησης", "Enum row"},
    {"Στήλη απαρίθμησης", "Enum column"},
    {"Πλάτος απαρίθμησης", "Enum width"},
    {"Ύψος σελίδας", "Page height"},
    {"Καθαρισμός γραμμών", "Clear lines"},
    {"Λέξη(εις)", "Word(s)"},
    {"Λέξεις", "Words"},
    {"Αρχικά bytes", "Header bytes"},
    {"Τελικά bytes", "Footer bytes"},
    {"Εύρεση bytes", "Find bytes"},
    {"Διαχωρισμός δεσμίδας", "Batch separation"},
    {"Κανόνες διαχωρισμού", "Separation rules"},
    {"Παραστατικό", "Document"},
    {"Παραστατικά", "Documents"},
    {"Τύπος παραστατικού", "Document type"},
    {"Τύποι παραστατικών", "Document types"},
    {"Ενέργεια εκτύπωσης", "Print action"},
    {"Ενέργειες εκτύπωσης", "Print actions"},
    {"Κύρια", "Master"},
    {"Φόρμα", "Form"},
    {"Φόρμα XML", "XML form"},
    {"Σχεδίαση φόρμας", "Form design"},
    {"Αντικείμενο", "Object"},
    {"Αντικείμενα", "Objects"},
    {"Κείμενο", "Text"},
    {"Εικόνα", "Picture"},
    {"Πλαίσιο", "Box"},
    {"Κωδικός", "Code"},
    {"Κωδικός καταστήματος", "Store code"},
    {"Περιγραφή", "Description"},
    {"Όνομα", "Name"},
    {"Ψευδώνυμο", "Alias"},
    {"Τιμή", "Value"},
    {"Τύπος", "Type"},
    {"Ημερομηνία", "Date"},
    {"Ώρα", "Time"},
    {"Ημερομηνία από", "Date from"},
    {"Ημερομηνία έως", "Date to"},
    {"Από", "From"},
    {"Έως", "To"},
    {"Ποσό", "Amount"},
    {"Σύνολο", "Total"},
    {"Πελάτης", "Customer"},
    {"Πελάτες", "Customers"},
    {"Χρήστης", "User"},
    {"Χρήστες", "Users"},
    {"Κωδικός πρόσβασης", "Password"},
    {"Διακομιστής", "Server"},
    {"Βάση δεδομένων", "Database"},
    {"Βάσεις δεδομένων", "Databases"},
    {"Πηγή δεδομένων", "Data source"},
    {"Σύνδεση", "Connection"},
    {"Δοκιμή σύνδεσης", "Test connection"},
    {"Ερώτημα", "Query"},
    {"Ερωτήματα", "Queries"},
    {"Εκτέλεση", "Run"},
    {"Αποτελέσματα", "Results"},
    {"Πίνακας", "Table"},
    {"Πίνακες", "Tables"},
    {"Δημιουργία πινάκων", "Create tables"},
    {"Συντήρηση", "Maintenance"},
    {"Καθαρισμός", "Cleanup"},
    {"Μεταφορά", "Transfer"},
    {"Αρχειοθέτηση", "Archiving"},
    {"Φάκελος", "Folder"},
    {"Φάκελοι", "Folders"},
    {"Φάκελος εξόδου", "Output folder"},
    {"Φάκελος σάρωσης", "Scan folder"},
    {"Φάκελοι σάρωσης", "Scanned folders"},
    {"Προσωρινός φάκελος", "Temporary folder"},
    {"Διαδρομή", "Path"},
    {"Όνομα αρχείου", "File name"},
    {"Επιλογή φακέλου", "Select folder"},
    {"Επιλογή αρχείου", "Select file"},
    {"Κατάσταση", "Status"},
    {"Εκκίνηση", "Start"},
    {"Διακοπή", "Stop"},
    {"Επανεκκίνηση", "Restart"},
    {"Εκκίνηση όλων", "Start all"},
    {"Διακοπή όλων", "Stop all"},
    {"Υπηρεσία", "Service"},
    {"Εγκατάσταση", "Install"},
    {"Απεγκατάσταση", "Uninstall"},
    {"Σε λειτουργία", "Running"},
    {"Σταματημένο", "Stopped"},
    {"Πρόγραμμα", "Program"},
    {"Προγράμματα", "Programs"},
    {"Έκδοση", "Version"},
    {"Ενημέρωση", "Update"},
    {"Ενημερώσεις", "Updates"},
    {"Αίτηση ενημέρωσης", "Update request"},
    {"Αρχείο καταγραφής", "Log file"},
    {"Καταγραφή", "Log"},
    {"Μηνύματα", "Messages"},
    {"Μήνυμα", "Message"},
    {"Σφάλμα", "Error"},
    {"Προειδοποίηση", "Warning"},
    {"Πληροφορίες", "Information"},
    {"Πρόοδος", "Progress"},
    {"Αναμονή", "Waiting"},
    {"Ολοκληρώθηκε", "Completed"},
    {"Αποτυχία", "Failure"},
    {"Επιτυχία", "Success"},
    {"Χρονοδιάγραμμα", "Schedule"},
    {"Προγραμματισμένες εργασίες", "Scheduled jobs"},
    {"Εντολή", "Command"},
    {"Παράμετροι", "Parameters"},
    {"Έναρξη σε", "Start in"},
    {"Λεπτό", "Minute"},
    {"Ώρα ημέρας", "Hour"},
    {"Ημέρα μήνα", "Day of month"},
    {"Μήνας", "Month"},
    {"Τρόπος εκτέλεσης", "Run how"},
    {"Φορολογικός μηχανισμός", "Fiscal device"},
    {"Φορολογικοί μηχανισμοί", "Fiscal devices"},
    {"Φορολογική σήμανση", "Fiscal signature"},
    {"Ηλεκτρονική τιμολόγηση", "E-invoicing"},
    {"Ηλεκτρονικό τιμολόγιο", "E-invoice"},
    {"Πεδίο ηλεκτρονικού τιμολογίου", "E-invoice field"},
    {"Πεδία ηλεκτρονικού τιμολογίου", "E-invoice fields"},
    {"Ομάδα αντιγράφων", "Copy group"},
    {"Ηλεκτρονικό ταχυδρομείο", "E-mail"},
    {"Αποστολή", "Send"},
    {"Αποστολή email", "Send e-mail"},
    {"Παραλήπτες", "Recipients"},
    {"Κοινοποίηση", "Cc"},
    {"Κρυφή κοινοποίηση", "Bcc"},
    {"Θέμα", "Subject"},
    {"Αποστολέας", "Sender"},
    {"Συνημμένα", "Attachments"},
    {"Θύρα", "Port"},
    {"Διεύθυνση", "Address"},
    {"Διεύθυνση IP", "IP address"},
    {"Χρονικό όριο", "Timeout"},
    {"Δευτερόλεπτα", "Seconds"},
    {"Λεπτά", "Minutes"},
    {"Κωδικοποίηση", "Encoding"},
    {"Φίλτρο", "Filter"},
    {"Φίλτρα", "Filters"},
    {"Γενικό φίλτρο", "Generic filter"},
    {"Φίλτρο απόρριψης", "Reject filter"},
    {"Αρχική λέξη", "Initial word"},
    {"Αρχείο διαφυγής", "Escape file"},
    {"Μοντέλο σάρωσης", "Scan model"},
    {"Μοντέλα σάρωσης", "Scan models"},
    {"Σάρωση", "Scan"},
    {"Ιδιότητα", "Property"},
    {"Ιδιότητες", "Properties"},
    {"Αγνόηση", "Neglect"},
    {"Αντικατάσταση", "Substitution"},
    {"Αντικαταστάσεις", "Substitutions"},
    {"Νέα τιμή", "New value"},
    {"Αρχική τιμή", "Original value"},
    {"Γραμμωτός κώδικας", "Barcode"},
    {"Γραμμωτοί κώδικες", "Barcodes"},
    {"Διαχωριστικό", "Separator"},
    {"Προσθήκη στην αρχή", "Prepend"},
    {"Προσθήκη στο τέλος", "Append"},
    {"Απόκλιση", "Deviation"},
    {"Ελάχιστο πλάτος", "Minimum width"},
    {"Ενεργό", "Enabled"},
    {"Ανενεργό", "Disabled"},
    {"Ανάλυση", "Resolution"},
    {"Σταθμός", "Station"},
    {"Αριθμός σταθμού", "Station number"},
    {"Αριθμός", "Number"},
    {"Σειρά", "Series"},
    {"Προβολή PDF", "PDF viewer"},
    {"Προβολή PDF, σελίδα #", "PDF view, page #"},
    {"Πλαίσια", "Frames"},
    {"Σώσιμο πλαισίων", "Save frames"},
    {"Γραφικά", "Graphics"},
    {"Προβολή κειμένου", "Text viewer"},
    {"Μη επεξεργασμένα αρχεία", "Unprocessed files"},
    {"Ανάλυση αρχείων καταγραφής", "Log analyzer"},
    {"Ζωντανή καταγραφή", "Live log"},
    {"Εξαγωγή", "Export"},
    {"Εισαγωγή", "Import"},
    {"Εξαγωγή ρυθμίσεων", "Export settings"},
    {"Εισαγωγή ρυθμίσεων", "Import settings"},
    {"Όλα", "All"},
    {"Κανένα", "None"},
    {"Επιλογή", "Select"},
    {"Επιλογή όλων", "Select all"},
    {"Προηγούμενο", "Previous"},
    {"Επόμενο", "Next"},
    {"Πρώτο", "First"},
    {"Τελευταίο", "Last"},
    {"Μεγέθυνση", "Zoom in"},
    {"Σμίκρυνση", "Zoom out"},
};

// Looks one text up, with three outcomes: a hit with a translation overwrites translation, a hit
// with an empty one changes nothing, and a miss is collected if the text has high bytes. On each
// path but the first, translation keeps what the caller had in it.
void TranslateText(const std::string& text, std::string& translation)
{
    if (text.empty())
        return;
    // The keys were made by WideFrom1253 in InitTranslationMap, so the same conversion is needed
    // here for the two to compare equal.
    auto it = TranslationMap.find(platform::WideFrom1253(text));
    if (it != TranslationMap.end()) {
        if (!it->second.empty())
            translation = platform::WideTo1253(it->second);
        return;
    }
    // The test comes after the lookup, so a plain ASCII key in the table would still be
    // translated; only an ASCII miss is dropped. Texts is a set, so a text that misses many times
    // is stored once.
    if (HasHighBytes(text))
        UndefTexts.Texts.insert(text);
}

} // namespace

// Assigns through operator[], so a second call writes the same values over the same keys and adds
// no rows. Entries with other keys stay as they are.
void InitTranslationMap()
{
    for (const cTRANSLATIONPAIR& pair : kTranslationPairs)
        TranslationMap[platform::WideFrom1253(platform::G(pair.greek))] =
            platform::WideFrom1253(platform::G(pair.english));
}

bool HasHighBytes(const std::string& text)
{
    // The loop variable must be unsigned: where plain char is signed, the byte 0xC1 (Greek capital
    // alpha in 1253) would be -63 and the test against 0x80 would fail. As unsigned it is 193,
    // which is above 128.
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

// Handles the two texts independently: with Ναι in Text1 and OK in Text2, Lang1 becomes Yes, while
// Lang2 stays as it was because OK is not a key and has no high bytes.
void TranslateLangData(sLANGDATA& data)
{
    // Emptiness is the only sign that the table is unfilled, so a row put into it beforehand would
    // keep the built-in pairs out.
    if (TranslationMap.empty())
        InitTranslationMap();
    TranslateText(data.Text1, data.Lang1);
    TranslateText(data.Text2, data.Lang2);
}

// Builds the new content in a list and then replaces the file with it instead of appending, so
// that lines the table now knows disappear and repeated runs do not add the same text again.
void WriteUndefFile(const std::string& path, const std::set<std::string>& texts)
{
    try {
        platform::TStringList list;
        // A TStringList applies its Duplicates setting only while it is sorted, so the settings
        // are made before the first Add.
        list.SetSorted(true);
        list.SetCaseSensitive(false);
        list.SetDuplicates(platform::TStringList::dupIgnore);
        if (platform::FileExists(path)) {
            platform::TStringList lines;
            if (lines.LoadFromFile(path)) {
                // File lines go in before the new texts, so with duplicates ignored the spelling
                // already in the file wins over one that differs only in case. If the table was
                // not filled in this run, it is empty and each non-empty line is kept.
                for (const std::string& line : lines.Items())
                    if (!line.empty() &&
                        TranslationMap.find(platform::WideFrom1253(line)) == TranslationMap.end())
                        list.Add(line);
            }
        }
        // For the texts ~cUNDEF passes no table check is needed: TranslateText collected them
        // after a lookup that missed.
        for (const std::string& text : texts)
            list.Add(text);
        list.SaveToFile(path);
    } catch (...) {
        // The file only helps to complete the table; a failure costs nothing.
    }
}

std::string UndefFilePath()
{
    // Derived again, not taken from the environment: the file is written at
    // exit, after the environment is gone.
    return DataFolderPath() + "/undef.txt";
}

cUNDEF::~cUNDEF()
{
    // Destructors are noexcept by default, so an exception leaving this one would end the program
    // through std::terminate. WriteUndefFile catches its own errors, but UndefFilePath runs before
    // it is entered and needs this outer guard.
    try {
        WriteUndefFile(UndefFilePath(), Texts);
    } catch (...) {
    }
}
