/*
 * Tests the qx routines that reach components through published property names. It also covers
 * parsing tab- and semicolon-separated setting lines, measuring text in canvas cells, and working
 * on tables and queries. Small test-only classes publish the library's list names through
 * TClassRegistrar, so the routines can find those lists by name on classes of any kind.
 * TLookupOrders adds lookup lists and a table cache and fills its lookup fields during its
 * calculated-field step. The QxComDb fixture creates a scratch database with customer and orders
 * tables and their indexes before each test, and opens tables from that file by name.
 */
#include "controls/base/Qxcommon.h"

#include "controls/base/Qxcomdb.h"
#include "controls/base/Qxintl.h"
#include "controls/base/qxdrawing.h"
#include "platform/classes/typinfo.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/pathmap.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/graphics.h"
#include "platform/ui/services.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

namespace {

// The enum order matches FilterOptionNames. As bits, foEnabled is 1 and foShowHourGlass is 2, so
// the default options read as 3.
enum TFilterOption { foEnabled, foShowHourGlass, foCancelOnEscape };
using TFilterOptions = TSet<TFilterOption>;

// A component of no library class that publishes the library's list names.
class TForeignLists : public TComponent
{
public:
    // The getters hand out the owned lists directly. Tests compare the pointers returned by name
    // lookup against these.
    explicit TForeignLists(TComponent *owner) : TComponent(owner) {}
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    TStrings *ControlType() const { return controlType_.get(); }
    TStrings *PictureMasks() const { return masks_.get(); }
    TStrings *LookupFields() const { return lookupFields_.get(); }
    const std::string &DatabaseName() const { return db_; }
    void SetDatabaseName(const std::string &db) { db_ = db; }
    TFilterOptions Options() const { return options_; }
    void SetOptions(TFilterOptions o) { options_ = o; }

private:
    // Each list is owned by the component. The pointers stay the same for its whole life.
    std::unique_ptr<TStringList> controlType_ = std::make_unique<TStringList>();
    std::unique_ptr<TStringList> masks_ = std::make_unique<TStringList>();
    std::unique_ptr<TStringList> lookupFields_ = std::make_unique<TStringList>();
    std::string db_;
    // The default is the same value the registrar declares for OnFilterOptions.
    TFilterOptions options_ {foEnabled, foShowHourGlass};
};
const TMetaClass TForeignLists::Class { "TForeignLists", &TComponent::Class };
using PF = TPublish<TForeignLists>;
const TEnumNames FilterOptionNames = {"ofoEnabled", "ofoShowHourGlass", "ofoCancelOnEscape"};
// Publishes the lists, the database name and the options under these names. LookupLinks is left
// out, so its lookup returns null.
const TClassRegistrar<TForeignLists> foreignRegistrar({
    PF::Strings("ControlType", &TForeignLists::ControlType),
    PF::Strings("PictureMasks", &TForeignLists::PictureMasks),
    PF::Strings("LookupFields", &TForeignLists::LookupFields),
    PF::String("DatabaseName", &TForeignLists::DatabaseName, &TForeignLists::SetDatabaseName, ""),
    PF::Set("OnFilterOptions", FilterOptionNames, &TForeignLists::Options, &TForeignLists::SetOptions,
        TFilterOptions({foEnabled, foShowHourGlass})),
});

// A class named like a library dataset, so the name tests see it.
class TqxTable : public TTable
{
public:
    using TTable::TTable;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
};
const TMetaClass TqxTable::Class { "TqxTable", &TTable::Class };

// A table that publishes PictureMasks, as the library's tables do.
class TMaskedTable : public TTable
{
public:
    using TTable::TTable;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    TStrings *PictureMasks() const { return masks_.get(); }

private:
    std::unique_ptr<TStringList> masks_ = std::make_unique<TStringList>();
};
const TMetaClass TMaskedTable::Class { "TMaskedTable", &TTable::Class };
// Publishes PictureMasks alone. That is enough for qxValidateFieldsWithMasks to find the masks.
const TClassRegistrar<TMaskedTable> maskedRegistrar({TPublish<TMaskedTable>::Strings("PictureMasks", &TMaskedTable::PictureMasks)});

TEST(QxCommon, PropertiesByNameOnAComponentOfAnotherClass)
{
    TForeignLists c(nullptr);
    c.SetDatabaseName("SALES");
    EXPECT_EQ(qxGetControlTypeList(&c), c.ControlType());
    EXPECT_EQ(qxGetPictureMasksList(&c), c.PictureMasks());
    EXPECT_EQ(qxGetLookupFieldsList(&c), c.LookupFields());
    EXPECT_EQ(qxGetLookupLinksList(&c), nullptr); // not published
    EXPECT_EQ(qxGetDatabaseName(&c), "SALES");
    EXPECT_EQ(qxGetDataSourceProp(&c), nullptr);
    EXPECT_EQ(qxGetValidateWithMask(&c), 0);
    // Both option bits are set. Clearing the enabled flag leaves only the hourglass bit, 2, and
    // setting it again restores 3.
    EXPECT_EQ(qxGetFilterOptions(&c), 3);
    qxSetFilterEnabled(&c, false);
    EXPECT_EQ(qxGetFilterOptions(&c), 2);
    qxSetFilterEnabled(&c, true);
    EXPECT_EQ(qxGetFilterOptions(&c), 3);
    EXPECT_EQ(qxGetDataFieldProp(&c), ""); // not a windowed control
    EXPECT_FALSE(qxSetDataFieldProp(&c, "Name"));
    // Publishing ControlType makes it a library dataset.
    EXPECT_TRUE(qxIsLibraryDataSet(&c));
    TTable plain(nullptr);
    EXPECT_FALSE(qxIsLibraryDataSet(&plain));
    TqxTable named(nullptr);
    EXPECT_TRUE(qxIsLibraryDataSet(&named));
    // Asking about classes in a mixed order checks that each class gets its own answer.
    EXPECT_FALSE(qxIsLibraryDataSet(&plain)) << "each class keeps its own answer, asked in any order";
    EXPECT_FALSE(qxIsLibraryDataSet(&plain));
    EXPECT_TRUE(qxIsLibraryDataSet(&c));
    // The ancestor name is matched without regard to case.
    EXPECT_TRUE(qxInheritsFromName(named.ClassType(), "tdbdataset"));
    EXPECT_FALSE(qxIsLibraryDataSet(nullptr));
}

TEST(QxCommon, KeyedLinesAndControlTypes)
{
    TForeignLists c(nullptr);
    // ControlType lines read field;type;params. Both "Name" lines match "Name" regardless of case.
    c.ControlType()->Add("Name;CustomEdit;Form1.Edit1");
    c.ControlType()->Add("name;Combo;ignored: another field name case");
    c.ControlType()->Add("Name;LookupCombo;" + std::string(300, 'p') + ";more");
    c.ControlType()->Add("Notes;RichEdit");
    std::string type, params;
    qxFindControlTypeEntry(&c, "Name", type, params);
    // The last matching line wins. Its params keep everything after the type, including further
    // semicolons.
    EXPECT_EQ(type, "LookupCombo"); // the last line of the field wins
    EXPECT_EQ(params, std::string(300, 'p') + ";more"); // at any length
    qxFindControlTypeEntry(&c, "Notes", type, params);
    EXPECT_EQ(type, "RichEdit");
    EXPECT_EQ(params, "");
    qxFindControlTypeEntry(&c, "City", type, params);
    EXPECT_EQ(type, "");
    // The type check ignores case. CustomEdit and Combo are edit types, while RichEdit is not.
    EXPECT_TRUE(qxIsEditControlType("customedit"));
    EXPECT_TRUE(qxIsEditControlType("COMBO"));
    EXPECT_FALSE(qxIsEditControlType("RichEdit"));
    TStringList keyed;
    keyed.Add("Alpha\t1");
    keyed.Add("ÑANDÚ\t2");
    int index;
    // Only the key before the tab is compared. The match ignores case for non-ASCII letters as
    // well.
    EXPECT_TRUE(qxFindKeyedLine(&keyed, "ñandú", index));
    EXPECT_EQ(index, 1);
    // A prefix of a key does not match, and a failed search sets index to -1.
    EXPECT_FALSE(qxFindKeyedLine(&keyed, "Alp", index));
    EXPECT_EQ(index, -1);
}

struct TMaskCase {
    const char *Name;
    const char *Line; // "" for none
    const char *Mask;
    bool AutoFill, Use;
};
class PictureMaskEntries : public ::testing::TestWithParam<TMaskCase>
{
};
TEST_P(PictureMaskEntries, ReadTheFieldsLine)
{
    TForeignLists c(nullptr);
    // An empty Line means the field has no line of its own.
    if (*GetParam().Line)
        c.PictureMasks()->Add(GetParam().Line);
    // The other field's line is always present, so the search must skip lines for other names.
    c.PictureMasks()->Add("Other\t###\tF\tF");
    bool autoFill, use;
    std::string mask;
    qxGetPictureMaskEntry(&c, "Phone", true, autoFill, use, mask);
    EXPECT_EQ(mask, GetParam().Mask);
    EXPECT_EQ(autoFill, GetParam().AutoFill);
    EXPECT_EQ(use, GetParam().Use);
}
INSTANTIATE_TEST_SUITE_P(Lines, PictureMaskEntries,
    ::testing::Values(TMaskCase {"NoLine", "", "", true, true},
        TMaskCase {"MaskOnly", "Phone\t###-####", "###-####", false, false},
        TMaskCase {"AllFlags", "phone\t###\tT\tT", "###", true, true},
        TMaskCase {"LowerCaseFlagsAreNotT", "Phone\t###\tt\tF", "###", false, false}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(QxCommon, SettingPictureMaskEntries)
{
    TForeignLists c(nullptr);
    qxSetPictureMaskEntry(&c, "Phone", "###", true, true, true, true, false);
    // Writes one line: name, mask and two flags, separated by tabs.
    EXPECT_EQ(c.PictureMasks()->Text(), "Phone\t###\tF\tT\r\n");
    // Switches that are off keep the line's own items.
    qxSetPictureMaskEntry(&c, "phone", "#####", true, false, false, false, true);
    // The name is matched regardless of case, and the line is rewritten with the spelling given.
    EXPECT_EQ(c.PictureMasks()->Text(), "phone\t#####\tF\tT\r\n");
    // An empty mask removes the field's line altogether.
    qxSetPictureMaskEntry(&c, "Phone", "", true, true, true, true, true);
    EXPECT_EQ(c.PictureMasks()->Count(), 0);
    // An empty picture matches any text. "###" needs exactly three characters to match, so "12"
    // fails.
    EXPECT_TRUE(qxTextMatchesPicture("", "anything"));
    EXPECT_TRUE(qxTextMatchesPicture("###", "123"));
    EXPECT_FALSE(qxTextMatchesPicture("###", "12"));
}

TEST(QxCommon, ACellHoldsOneLineByTheCanvasFontOfTheMoment)
{
    // Asked again after each change of the font, as a grid asks for each cell.
    TBitmap bitmap;
    bitmap.SetSize(100, 100);
    TCanvas *canvas = bitmap.Canvas();
    canvas->Font()->SetHeight(-11);
    int tallest = 0; // the highest cell that still holds just one line
    // Sweeps heights from 1 to 99 and keeps the last one that still counts as a single line.
    for (int h = 1; h < 100; ++h)
        if (qxIsSingleLineRect(canvas, Rect(0, 0, 50, h), DT_WORDBREAK))
            tallest = h;
    ASSERT_GT(tallest, 11);
    const TRect cell = Rect(0, 0, 50, tallest);
    EXPECT_TRUE(qxIsSingleLineRect(canvas, cell, DT_WORDBREAK));
    // One pixel more is already two lines' worth, so tallest is the exact limit for this font.
    EXPECT_FALSE(qxIsSingleLineRect(canvas, Rect(0, 0, 50, tallest + 1), DT_WORDBREAK));
    canvas->Font()->SetHeight(-6);
    EXPECT_FALSE(qxIsSingleLineRect(canvas, cell, DT_WORDBREAK)) << "a smaller face leaves room for more";
    canvas->Font()->SetHeight(-11);
    EXPECT_TRUE(qxIsSingleLineRect(canvas, cell, DT_WORDBREAK));
    canvas->Font()->SetName("Courier New");
    canvas->Font()->SetHeight(-30);
    EXPECT_TRUE(qxIsSingleLineRect(canvas, cell, DT_WORDBREAK));
    EXPECT_FALSE(qxIsSingleLineRect(canvas, Rect(0, 0, 50, 60), DT_WORDBREAK));
    TFont small;
    small.SetHeight(-6);
    // Assigning a whole font counts as a change too, and the next call measures with it.
    canvas->Font()->Assign(&small);
    EXPECT_FALSE(qxIsSingleLineRect(canvas, cell, DT_WORDBREAK));
}

TEST(QxCommon, SmallRoutines)
{
    TStringList lines;
    lines.Add("one");
    lines.Add("two");
    // true joins the lines with spaces, and false joins them with CR LF.
    EXPECT_EQ(qxStringsToPChar(&lines, true), "one two");
    EXPECT_EQ(qxStringsToPChar(&lines, false), "one\r\ntwo");
    // 77 x 120 / 96 is 96,25, which gives 96. At 96 pixels per inch the value is unchanged.
    EXPECT_EQ(qxScaleByPixelsPerInch(77, 120), 96);
    EXPECT_EQ(qxScaleByPixelsPerInch(77, 96), 77);
    for (uint16_t key : {8, 32, 46, 0x30, 0x6F, 146})
        EXPECT_TRUE(qxIsCharKey(key)) << key;
    for (uint16_t key : {13, 27, 0x2F, 0x70, 145})
        EXPECT_FALSE(qxIsCharKey(key)) << key;
    // Items are numbered from 1. An empty item between two separators still counts, so "a;b;;d"
    // has 4 items and item 3 is "".
    EXPECT_EQ(qxItem("a;b;;d", ';', 4), "d");
    EXPECT_EQ(qxItem("a;b;;d", ';', 3), "");
    EXPECT_EQ(qxItem("a;b", ';', 5), "");
    EXPECT_EQ(qxItemCount("a;b;;d", ';'), 4);
    EXPECT_EQ(qxItemCount("", ';'), 0);
}

// ---- Dataset routines ---------------------------------------------------------------

class QxComDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Customer 1 has rich text in Notes and customer 2 has plain text. Order 3 points at
        // customer 9, who does not exist.
        Exec("CREATE TABLE customer (CustNo INTEGER PRIMARY KEY, Name VARCHAR(20), Phone VARCHAR(10), Notes MEMO)");
        Exec("INSERT INTO customer VALUES (1, 'Ana', '555-1234', '{\\rtf1 hi}'), (2, 'Bea', '12', 'plain')");
        Exec("CREATE TABLE orders (OrderNo INTEGER PRIMARY KEY, CustNo INTEGER, Item VARCHAR(10))");
        // ByCustItem is an index on two fields and ByItemDesc is descending. They serve the index
        // search test.
        Exec("CREATE INDEX ByCustItem ON orders (CustNo, Item)");
        Exec("CREATE INDEX ByItemDesc ON orders (Item DESC)");
        Exec("INSERT INTO orders VALUES (1, 2, 'pen'), (2, 1, 'ink'), (3, 9, 'cup')");
    }
    void Exec(const std::string &sql) { scratch_.Execute(sql); }
    std::unique_ptr<TTable> Open(const std::string &name)
    {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(file_);
        t->SetTableName(name);
        t->Open();
        return t;
    }
    ScratchDatabase scratch_ { "qxdb", "shop.db" };
    // Declared after scratch_, so that the scratch database exists when File() is read.
    const std::string file_ = scratch_.File();
};

TEST_F(QxComDb, FieldLayoutGoesBothWays)
{
    auto t = Open("customer");
    TStringList lines;
    // Layout lines read field, width and label, separated by tabs. Field names are matched
    // regardless of case.
    lines.Add("Phone\t12\tTeléfono");
    lines.Add("Missing\t5\tGap");
    lines.Add("name\t8\tCliente");
    qxApplySelectedFields(t.get(), &lines);
    TStringList back;
    qxGetSelectedFields(t.get(), &back);
    // Read back, the missing field is skipped and "name" comes back spelled as the field spells
    // it.
    EXPECT_EQ(back.Text(), "Phone\t12\tTeléfono\r\nName\t8\tCliente\r\n");
    EXPECT_EQ(t->FieldByName("Name")->Index(), 2); // the missing field leaves a gap
    // Fields that are not listed are hidden.
    EXPECT_FALSE(t->FieldByName("CustNo")->Visible());
    // A width that is no number raises, and the controls are enabled again.
    lines.Clear();
    lines.Add("Name\twide\tX");
    // A width that is not a number throws EConvertError. The controls are enabled again even so.
    EXPECT_THROW(qxApplySelectedFields(t.get(), &lines), EConvertError);
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST_F(QxComDb, RichTextFieldsByControlTypeOrContent)
{
    auto t = Open("customer");
    TField *notes = t->FieldByName("Notes");
    // With false, detection depends on the control type only, and no ControlType list is set.
    EXPECT_FALSE(qxIsRichTextField(notes, false));
    EXPECT_TRUE(qxIsRichTextField(notes, true)); // "{\rtf" at its start
    t->Next();
    // The second record's Notes are plain text, so the content check now fails.
    EXPECT_FALSE(qxIsRichTextField(notes, true));
    EXPECT_FALSE(qxIsRichTextField(t->FieldByName("Name"), true)); // not a blob
}

TEST_F(QxComDb, MissingFieldEntriesAreDropped)
{
    auto t = Open("customer");
    TStringList lookups, links, types;
    // Lookup lines and links lines go together by index. Removing the "Gone" lookup line also
    // removes its link l1.
    lookups.Add("Name;DB;T;R;I");
    lookups.Add("Gone;DB;T;R;I");
    lookups.Add("Phone;DB;T;R;I");
    links.Add("l0");
    links.Add("l1");
    links.Add("l2");
    types.Add("Gone;Combo;x");
    types.Add("Notes;RichEdit");
    qxRemoveMissingFieldEntries(t.get(), &lookups, &links, &types);
    EXPECT_EQ(lookups.Text(), "Name;DB;T;R;I\r\nPhone;DB;T;R;I\r\n");
    EXPECT_EQ(links.Text(), "l0\r\nl2\r\n");
    EXPECT_EQ(types.Text(), "Notes;RichEdit\r\n");
}

TEST_F(QxComDb, IndexesByFieldList)
{
    auto t = Open("orders");
    // The field list is matched against index fields regardless of case and in order.
    EXPECT_EQ(qxFindIndexForFields(t.get(), "custno;item"), "ByCustItem");
    EXPECT_EQ(qxFindIndexForFields(t.get(), "CustNo"), "ByCustItem"); // a leading part
    // Item is only found in the descending index, which the search reaches after the other
    // indexes.
    EXPECT_EQ(qxFindIndexForFields(t.get(), "Item"), "ByItemDesc"); // descending, on the second pass
    // The primary index does not count, so the result is empty. A field that does not exist gives
    // "?".
    EXPECT_EQ(qxFindIndexForFields(t.get(), "OrderNo"), ""); // the primary index
    EXPECT_EQ(qxFindIndexForFields(t.get(), "Cust"), "?");
}

// A dataset of the library's kind, with its lookup lists and tables.
class TLookupOrders : public TTable, public IqxLookupTableOwner
{
public:
    using TTable::TTable;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    TStrings *LookupFields() const { return const_cast<TStringList *>(&Fields); }
    TStrings *LookupLinks() const { return const_cast<TStringList *>(&Links); }
    TStringList Fields, Links;
    TqxLookupTableList Tables;
    TqxLookupTableList *LookupTables() override { return &Tables; }

protected:
    // Fills the lookup fields first, then runs the table's own calculated-field step.
    void DoOnCalcFields() override
    {
        qxCalcLookupFields(this, &Fields, &Links, &Tables);
        TTable::DoOnCalcFields();
    }
};

const TMetaClass TLookupOrders::Class { "TLookupOrders", &TTable::Class };
const TClassRegistrar<TLookupOrders> lookupOrdersRegistrar({
    TPublish<TLookupOrders>::Strings("LookupFields", &TLookupOrders::LookupFields),
    TPublish<TLookupOrders>::Strings("LookupLinks", &TLookupOrders::LookupLinks),
});

TEST_F(QxComDb, LookupFieldsSearchOncePerTableAndRecord)
{
    TLookupOrders orders(nullptr);
    orders.SetDatabaseName(file_);
    orders.SetTableName("orders");
    for (const char *name : {"OrderNo", "CustNo", "Item"}) {
        // Each field's owner is the dataset, and SetDataSet attaches it before the table opens.
        auto *f = new TStringField(&orders);
        f->SetFieldName(name);
        f->SetDataSet(&orders);
    }
    for (const char *name : {"CustName", "CustPhone"}) {
        auto *f = new TStringField(&orders);
        f->SetFieldName(name);
        f->SetFieldKind(fkCalculated);
        f->SetDataSet(&orders);
    }
    // Lookup lines have five items: target field, database file, table, result field and an empty
    // last item.
    orders.Fields.Add("CustName;" + file_ + ";customer;Name;");
    orders.Fields.Add("CustPhone;" + file_ + ";customer;Phone;");
    // A line with only four items is skipped.
    orders.Fields.Add("Ignored;" + file_ + ";customer;Name"); // four items count for nothing
    // Each links line pairs with the lookup line at the same index: source field and key field.
    orders.Links.Add("CustNo;CustNo");
    orders.Links.Add("CustNo;CustNo");
    orders.Links.Add("CustNo;CustNo");
    orders.Open();
    // Order 1 belongs to customer 2, so the name is Bea and the phone is 12.
    EXPECT_EQ(orders.FieldByName("CustName")->AsString(), "Bea");
    EXPECT_EQ(orders.FieldByName("CustPhone")->AsString(), "12");
    // Both lines name the same table, so only one lookup table is cached.
    EXPECT_EQ(orders.Tables.size(), 1u); // one table serves both lines
    orders.Next();
    EXPECT_EQ(orders.FieldByName("CustName")->AsString(), "Ana");
    orders.Next();
    EXPECT_EQ(orders.FieldByName("CustName")->AsString(), ""); // customer 9 does not exist
    std::string key;
    TField *result = nullptr;
    orders.First();
    // Gives the key used for the current record and the field that holds the looked-up value.
    EXPECT_TRUE(qxLookupFieldValue(orders.FieldByName("CustName"), key, result));
    EXPECT_EQ(key, "2");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->AsString(), "Bea");
    // A links line naming a missing source field hides the target field.
    orders.Close();
    orders.Links.SetStrings(0, "Nope;CustNo");
    orders.Open();
    EXPECT_FALSE(orders.FieldByName("CustName")->Visible());
    // The test frees the cached tables itself.
    for (auto &t : orders.Tables)
        delete t.Table;
}

TEST_F(QxComDb, MasksAreCheckedBeforePost)
{
    TMaskedTable t(nullptr);
    t.SetDatabaseName(file_);
    t.SetTableName("customer");
    // The mask line requires Phone to fill "###-####". The last flag is T.
    t.PictureMasks()->Add("Phone\t###-####\tF\tT");
    t.Open();
    t.Edit();
    EXPECT_NO_THROW(qxValidateFieldsWithMasks(&t, nullptr)); // 555-1234 fills the mask
    t.Cancel();
    t.Next();
    t.Edit();
    std::vector<std::string> invalid;
    auto handler = [&](TDataSet *, TField *f) { invalid.push_back(f->FieldName()); };
    try {
        // The handler receives each field that breaks its mask before the EDatabaseError is
        // thrown.
        qxValidateFieldsWithMasks(&t, handler);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Invalid characters. Field : Phone");
    }
    EXPECT_EQ(invalid, std::vector<std::string>({"Phone"}));
    t.FieldByName("Phone")->SetAsString("");
    // An empty value does not fill the mask either.
    EXPECT_THROW(qxValidateFieldsWithMasks(&t, nullptr), EDatabaseError); // empty fails too
    t.FieldByName("Phone")->SetReadOnly(true);
    EXPECT_NO_THROW(qxValidateFieldsWithMasks(&t, nullptr)); // read-only fields pass
    t.Cancel();
}

TEST_F(QxComDb, AnswerTablesAndAliasPaths)
{
    // Alias names are matched regardless of case. An unknown alias gives an empty path.
    Session()->AddStandardAlias("SHOP", file_);
    EXPECT_EQ(qxGetAliasPath("shop"), file_);
    EXPECT_EQ(qxGetAliasPath("NOPE"), "");
    TQuery q(nullptr);
    q.SetDatabaseName(file_);
    q.SQL()->Add("SELECT Name FROM customer ORDER BY Name DESC");
    q.Open();
    // Saves the query's result under a plain name and under an ":ALIAS:" name. Both are written to
    // the scratch database.
    EXPECT_TRUE(qxSaveAnswerTable(&q, q.Handle(), "answer"));
    EXPECT_TRUE(qxSaveAnswerTable(&q, q.Handle(), ":SHOP:answer2"));
    // A name with a drive letter is a database file of its own.
    SetPathMapper([](std::string_view p, TPathFound *) {
        std::string s(p);
        for (char &c : s)
            c = c == '\\' ? '/' : c;
        return s.rfind("Z:", 0) == 0 ? s.substr(2) : s;
    });
    std::string other = "Z:" + StringReplace((scratch_.Dir() / "other.db").string(), "/", "\\", true);
    EXPECT_TRUE(qxSaveAnswerTable(&q, q.Handle(), other));
    EXPECT_FALSE(qxSaveAnswerTable(&q, q.Handle(), ""));
    q.Close();
    auto answer = Open("answer2");
    // The query sorts names descending, so the copy's first record is Bea.
    EXPECT_EQ(answer->FieldByName("Name")->AsString(), "Bea");
    EXPECT_EQ(answer->RecordCount(), 2);
    TTable copied(nullptr);
    copied.SetDatabaseName(other);
    copied.SetTableName("other");
    copied.Open();
    EXPECT_EQ(copied.RecordCount(), 2);
    copied.Close();
    // Resets the path mapper and removes the alias, so later tests do not see them.
    SetPathMapper(nullptr);
    Session()->DeleteAlias("SHOP");
}

TEST_F(QxComDb, AnUnknownAliasInAnAnswerNameIsReported)
{
    // Captures each message box's text and answers OK, instead of showing anything.
    class TBoxes : public IMessageBoxService
    {
    public:
        std::vector<std::string> Texts;
        int Show(HWND, const std::string &text, const std::string &, uint32_t, uint16_t) override
        {
            Texts.push_back(text);
            return IDOK;
        }
    } boxes;
    IMessageBoxService *old = SetMessageBoxService(&boxes);
    TQuery q(nullptr);
    q.SetDatabaseName(file_);
    q.SQL()->Add("SELECT Name FROM customer");
    q.Open();
    EXPECT_FALSE(qxSaveAnswerTable(&q, q.Handle(), ":NOALIAS:x"));
    // Puts the previous service back before checking the captured text.
    SetMessageBoxService(old);
    EXPECT_EQ(boxes.Texts, std::vector<std::string>({"Invalid Alias in QBE"}));
}

} // namespace
