// The search history combo box and its entries in the settings store.
#include "capture/settings_store.h"
#include "support/pcap_builder.h"
#include "ui/mru_combo_box.h"

#include <QLineEdit>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Group name shared by openHistory, storedValues and the tests that touch the file directly. It
// has to be the same in all of them, or a test would look for values in a group the combo box
// never wrote.
const QString kSection = QStringLiteral("Find MRU");

// Each test gets its own directory and INI file, and SetUp points the settings store at it before
// any combo box exists. Tests therefore start with an empty history and cannot see each other's
// entries.
class MruComboBoxTest : public ::testing::Test
{
protected:
    testsupport::TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in declaration
    // order.
    std::string iniPath = dir + "/Brindle.ini";

    void SetUp() override { settings::useFile(QString::fromStdString(iniPath)); }
    void TearDown() override { settings::useFile(QString()); }

    // A combo box set up the way every search dialog sets it up.
    static std::unique_ptr<CMRUComboBox> openHistory()
    {
        auto combo = std::make_unique<CMRUComboBox>();
        // The section and the number format have to be set before loadMRU, which returns false
        // while either is missing.
        combo->setMRURegKey(kSection);
        EXPECT_TRUE(combo->setMRUValueFormat(QStringLiteral("Query #%d")));
        combo->setAutoRefreshAfterAdd(true);
        combo->setAutoSaveAfterAdd(true);
        EXPECT_TRUE(combo->loadMRU());
        combo->refreshCtrl();
        // With nothing stored there is no item 0 to select, so the field is left as the combo box
        // made it.
        if (combo->count() > 0) {
            combo->setCurrentIndex(0);
            combo->setEditText(combo->itemText(0));
        }
        return combo;
    }

    // Adds the texts oldest first, so the last one ends up as Query #1. The combo box is destroyed
    // on return, so a caller reads the file after both the save on each add and the save on
    // destruction.
    void search(const std::vector<QString> &texts)
    {
        auto combo = openHistory();
        for (const QString &text : texts)
            combo->addToMRU(text);
    }

    // The stored values, read back from the file by a store of its own.
    std::map<QString, QString> storedValues() const
    {
        QSettings file(QString::fromStdString(iniPath), QSettings::IniFormat);
        file.beginGroup(kSection);
        std::map<QString, QString> values;
        for (const QString &key : file.childKeys())
            values[key] = file.value(key).toString();
        return values;
    }

    // Lists what the drop-down shows, which can be shorter than history(): empty entries keep
    // their place there but are not listed.
    static QStringList items(const CMRUComboBox &combo)
    {
        QStringList list;
        for (int i = 0; i < combo.count(); ++i)
            list << combo.itemText(i);
        return list;
    }
};

TEST_F(MruComboBoxTest, RepeatedTextMovesToTopWithoutDuplicate)
{
    // The history goes from abc to def, abc and then to abc, def: the third add moves the existing
    // entry up instead of making a third one.
    search({ "abc", "def", "abc" });
    const std::map<QString, QString> expected { { "Query #1", "abc" }, { "Query #2", "def" } };
    EXPECT_EQ(storedValues(), expected);
    EXPECT_EQ(items(*openHistory()), QStringList({ "abc", "def" }));
}

TEST_F(MruComboBoxTest, ComparisonIsCaseSensitive)
{
    search({ "abc", "Abc" });
    const std::map<QString, QString> expected { { "Query #1", "Abc" }, { "Query #2", "abc" } };
    EXPECT_EQ(storedValues(), expected);
}

TEST_F(MruComboBoxTest, KeepsTheTwentyFiveMostRecent)
{
    std::vector<QString> texts;
    // One text more than the history holds. Entry n ends up with text(26 - n), so #1 is text25,
    // #25 is text1, and text0 has dropped out.
    for (int i = 0; i < 26; ++i)
        texts.push_back(QStringLiteral("text%1").arg(i));
    search(texts);
    const auto values = storedValues();
    EXPECT_EQ(values.size(), 25u);
    EXPECT_EQ(values.at("Query #1"), "text25");
    EXPECT_EQ(values.at("Query #25"), "text1"); // the second search
    EXPECT_EQ(values.count("Query #26"), 0u);
    EXPECT_EQ(openHistory()->count(), 25);
}

TEST_F(MruComboBoxTest, EmptyTextIsAnEntryButNeitherStoredNorListed)
{
    {
        auto combo = openHistory();
        combo->addToMRU("abc");
        // Added last, the empty text takes index 0 and pushes abc to index 1, which is stored as
        // number 2.
        combo->addToMRU("");
        ASSERT_NE(combo->history(), nullptr);
        EXPECT_EQ((*combo->history())[0], "");
        EXPECT_EQ((*combo->history())[1], "abc");
        EXPECT_EQ(items(*combo), QStringList({ "abc" }));
    }
    // Stored under the entry's own number: Query #1 (the empty entry) has no value.
    const std::map<QString, QString> expected { { "Query #2", "abc" } };
    EXPECT_EQ(storedValues(), expected);
    // Reloading meets the gap at Query #1 and still selects abc, because openHistory picks the
    // first listed item, not the first entry.
    EXPECT_EQ(openHistory()->currentText(), "abc");
}

TEST_F(MruComboBoxTest, NothingStoredShowsAnEmptyField)
{
    auto combo = openHistory();
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentText(), "");
}

TEST_F(MruComboBoxTest, EmptyingKeepsTypedTextAndRemovesTheSection)
{
    search({ "abc", "def" });
    auto combo = openHistory();
    combo->setEditText("typed");
    combo->emptyMRU();
    combo->refreshCtrl();
    // Saving an empty history must remove the old values as well. Otherwise abc and def would be
    // back the next time the history is opened.
    EXPECT_TRUE(combo->saveMRU());
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->currentText(), "typed");
    QSettings file(QString::fromStdString(iniPath), QSettings::IniFormat);
    EXPECT_FALSE(file.childGroups().contains(kSection));
}

TEST_F(MruComboBoxTest, LaterValueAloneIsListedFirst)
{
    {
        QSettings &store = settings::store();
        // Numbers start at 1 and indexes at 0, so Query #3 loads into history index 2, with the
        // two entries before it left empty.
        store.setValue(kSection + "/Query #3", "third");
        store.sync();
    }
    auto combo = openHistory();
    ASSERT_NE(combo->history(), nullptr);
    EXPECT_EQ((*combo->history())[2], "third");
    EXPECT_EQ(items(*combo), QStringList({ "third" }));
    EXPECT_EQ(combo->currentText(), "third");
}

TEST_F(MruComboBoxTest, SectionsAreSeparate)
{
    search({ "abc" });
    auto other = std::make_unique<CMRUComboBox>();
    other->setMRURegKey("Find in Packet MRU");
    // The format is the same as in openHistory, so only the section name keeps the two histories
    // apart.
    other->setMRUValueFormat("Query #%d");
    ASSERT_TRUE(other->loadMRU());
    other->refreshCtrl();
    EXPECT_EQ(other->count(), 0);
}

TEST_F(MruComboBoxTest, TextsWithSeparatorsSurviveTheStore)
{
    // Characters that mean something in an INI file or to QSettings: list commas, the @ prefix,
    // comment and key separators, quotes, escapes, and one letter outside ASCII.
    const std::vector<QString> texts { "a,b", "@Variant(x)", "x;y", "#c", "\"q\"", "back\\slash",
        "=", "caf\u00e9" };
    search(texts);
    settings::useFile(QString::fromStdString(iniPath)); // read the file afresh
    auto combo = openHistory();
    ASSERT_EQ(combo->count(), int(texts.size()));
    // The newest text is listed first, so the order is reversed: with eight texts, texts[0] is
    // item 7.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(combo->itemText(int(texts.size() - 1 - i)), texts[i]);
}

TEST_F(MruComboBoxTest, InvalidParametersAreRefused)
{
    CMRUComboBox combo;
    EXPECT_FALSE(combo.setMRUValueFormat("Query #"));
    EXPECT_FALSE(combo.loadMRU()); // no section, no format
    combo.setMRURegKey(kSection);
    EXPECT_FALSE(combo.loadMRU()); // still no format
    EXPECT_FALSE(combo.saveMRU());
    EXPECT_FALSE(combo.addToMRU("abc"));
    EXPECT_TRUE(combo.setMRUValueFormat("Query #%d"));
    // Unlike in openHistory, auto refresh has not been turned on here, and turning auto save on is
    // refused. Turning it off is accepted.
    EXPECT_FALSE(combo.setAutoSaveAfterAdd(true));
    EXPECT_TRUE(combo.setAutoSaveAfterAdd(false));
    EXPECT_TRUE(combo.addToMRU("abc"));
    EXPECT_TRUE(storedValues().empty()); // not saved after adding, saved on destruction
}

TEST_F(MruComboBoxTest, SavedOnDestruction)
{
    {
        CMRUComboBox combo;
        combo.setMRURegKey(kSection);
        combo.setMRUValueFormat("Query #%d");
        // Neither loadMRU nor saveMRU is called, so the value can only reach the file when the
        // combo box goes out of scope.
        combo.addToMRU("kept");
    }
    const std::map<QString, QString> expected { { "Query #1", "kept" } };
    EXPECT_EQ(storedValues(), expected);
}

TEST_F(MruComboBoxTest, EditFieldTakesAtMostAnEntry)
{
    CMRUComboBox combo;
    // The 2000 characters must exceed kMaximumTextLength, or nothing would be cut and the test
    // would show nothing.
    combo.lineEdit()->setText(QString(2000, QLatin1Char('x')));
    EXPECT_EQ(combo.currentText().size(), CMRUComboBox::kMaximumTextLength);
}

} // namespace
