// The library's edit on the fields of a real SQLite table, typed into as a
// person types.
#include "controls/data/Qxdatsrc.h"
#include "controls/base/qxdbedit.h"

#include "platform/classes/typinfo.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Drives the library's data-aware edit against a scratch SQLite file on a form, pressing keys and
// moving the focus as a user would. Each test checks the dataset's fields, and also what a
// separate table reads back from the file. The fixture opens a cities table at once and leaves the
// people table closed, so a test can open it plainly or through OpenWithCity's persistent fields.
// Four edits are bound to people's columns, and a fifth, unbound edit is where the focus goes when
// a test leaves a bound one. Spanish format settings and a beep counter are in force for every
// test.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

// A table that publishes the library's picture-mask properties, as the
// library's own datasets do; the edit finds them by name.
class TMaskedTable : public TTable
{
public:
    explicit TMaskedTable(TComponent *owner)
        : TTable(owner)
    {
    }
    // Metadata answered by ClassType; its parent entry is TTable::Class, as the definition below
    // sets.
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }

    // The list the edit takes its picture from. Each line, as the tests add it, is tab-separated:
    // the field name, the mask, then two T/F flags. After SetAutoFill(false) the third part reads
    // F.
    TStrings *PictureMasks() const { return masks_.get(); }
    bool ValidateWithMask() const { return validate_; }
    void SetValidateWithMask(bool validate) { validate_ = validate; }
    TEvent<TDataSet *, TField *> OnInvalidValue;

private:
    // Owned by the table and empty until a test adds a line.
    std::unique_ptr<TStringList> masks_ = std::make_unique<TStringList>();
    bool validate_ = false;
};

const TMetaClass TMaskedTable::Class { "TMaskedTable", &TTable::Class };
using MT = TPublish<TMaskedTable>;
// Publishes the three members under the names the edit looks up, with ValidateWithMask defaulting
// to false.
const TClassRegistrar<TMaskedTable> maskedTableRegistrar({
    MT::Strings("PictureMasks", &TMaskedTable::PictureMasks),
    MT::Boolean("ValidateWithMask", &TMaskedTable::ValidateWithMask, &TMaskedTable::SetValidateWithMask, false),
    MT::Event("OnInvalidValue", &TMaskedTable::OnInvalidValue),
});

class BoundEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.Execute("CREATE TABLE cities (Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        scratch.Execute("INSERT INTO cities VALUES (1, 'Lima'), (2, 'Quito')");
        // Code is five characters wide, which fits the ##-## picture the tests give it.
        scratch.Execute("CREATE TABLE people (Id INTEGER PRIMARY KEY, Name VARCHAR(10), Code VARCHAR(5), "
                        "Age INTEGER, Born DATE, CityId INTEGER)");
        // Luis has neither a code nor a date. Eva's CityId 9 has no row in cities, which the
        // lookup test relies on.
        scratch.Execute("INSERT INTO people VALUES (1, 'Ana', '11-22', 30, 36922, 2), (2, 'Luis', NULL, 41, NULL, 1), "
                        "(3, 'Eva', '33-44', 25, NULL, 9)");

        // The form owns every component created below, so resetting it in TearDown frees them all.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 400, 300);
        cities = new TTable(form.get());
        cities->SetDatabaseName(file);
        cities->SetTableName("cities");
        // cities is opened here so a lookup on people can resolve. people stays closed so
        // OpenWithCity can add fields before it opens.
        cities->Open();
        people = new TMaskedTable(form.get());
        people->SetDatabaseName(file);
        people->SetTableName("people");
        source = new TqxDataSource(form.get());
        source->SetDataSet(people);
        // Tops 10, 40, 70 and 100 stack the edits down the form; the lookup test adds City at 130.
        name = Make("Name", 10);
        code = Make("Code", 40);
        age = Make("Age", 70);
        born = Make("Born", 100);
        // Unbound, so focusing it only serves to make a bound edit lose the focus.
        other = new TqxDBEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(200, 10, 100, 24);
        other->SetReadOnly(false);
    }
    void TearDown() override
    {
        // Frees the form and its components while the scratch file and the other fixture members
        // still exist.
        form.reset();
        // Restores the real clock, which a test may have replaced.
        SetClock(nullptr);
    }

    TqxDBEdit *Make(const std::string &field, int top)
    {
        // Named after its field, e.g. NameEdit, and bound to the shared source even while the
        // dataset is still closed.
        auto *edit = new TqxDBEdit(form.get());
        edit->SetName(field + "Edit");
        edit->SetParent(form.get());
        edit->SetBounds(10, top, 150, 24);
        edit->SetDataSource(source);
        edit->SetDataField(field);
        return edit;
    }

    // Persistent fields with a lookup of the city's name; opens the table.
    void OpenWithCity()
    {
        // Created while the table is still closed, before the Open below.
        for (const char *n : { "Id", "Age", "CityId" }) {
            auto *f = new TIntegerField(people);
            f->SetFieldName(n);
            f->SetDataSet(people);
        }
        for (const char *n : { "Name", "Code" }) {
            auto *f = new TStringField(people);
            f->SetFieldName(n);
            // Sizes match the VARCHAR widths, 10 and 5, which the edits take as their MaxLength.
            f->SetSize(std::string(n) == "Name" ? 10 : 5);
            f->SetDataSet(people);
        }
        auto *bornField = new TDateField(people);
        bornField->SetFieldName("Born");
        bornField->SetDataSet(people);
        // Has no column in the file: CityId is matched against cities.Id, and cities.Name is
        // shown.
        auto *city = new TStringField(people);
        city->SetFieldName("City");
        city->SetSize(20);
        city->SetFieldKind(fkLookup);
        city->SetLookupDataSet(cities);
        city->SetKeyFields("CityId");
        city->SetLookupKeyFields("Id");
        city->SetLookupResultField("Name");
        city->SetDataSet(people);
        people->Open();
    }

    void Focus(TWinControl *control)
    {
        control->SetFocus();
        // Lets the enter and exit handlers run before the test checks anything.
        ProcessPendingEvents();
    }

    // What the file holds now, read through a table of its own.
    std::string Stored(int id, const std::string &field)
    {
        // A separate table on the same file sees only what has been posted, not the fixture
        // dataset's record buffer.
        TTable check(nullptr);
        check.SetDatabaseName(file);
        check.SetTableName("people");
        check.Open();
        while (!check.Eof() && check.FieldByName("Id")->AsInteger() != id)
            check.Next();
        return check.Eof() ? "<none>" : check.FieldByName(field)->AsString();
    }

    // Makes dates read day first, as in 09/12/2026 for the 9th of December.
    TFormatSettingsScope spanish { SpanishFormatSettings() };
    // Counts the edits' beeps; tests read it to see whether a key was refused.
    BeepCounter beeps;
    ScratchDatabase scratch { "dbedit", "people.db" };
    const std::string file = scratch.File();
    std::unique_ptr<TForm> form;
    TTable *cities = nullptr;
    TMaskedTable *people = nullptr;
    TqxDataSource *source = nullptr;
    TqxDBEdit *name = nullptr, *code = nullptr, *age = nullptr, *born = nullptr, *other = nullptr;
};

// The window is read-only while the dataset browses and opens once typing puts it in edit. The
// field gets the text only on exit, and Post then writes it to the file.
TEST_F(BoundEdit, TypingEditsTheRecordAndPostingWritesTheFile)
{
    people->Open();
    form->Show();
    EXPECT_EQ(name->Text(), "Ana");
    EXPECT_TRUE(name->WindowStyle() & ES_READONLY) << "browsing: the window is closed to typing";
    Focus(name);
    EXPECT_EQ(name->SelLength(), 3) << "entering selects the text";
    TypeText(name, "Rosa");
    EXPECT_EQ(people->State(), dsEdit);
    EXPECT_EQ(name->Text(), "Rosa");
    EXPECT_FALSE(name->WindowStyle() & ES_READONLY);
    EXPECT_EQ(people->FieldByName("Name")->AsString(), "Ana") << "the field gets the text when the edit is left";
    Focus(other);
    EXPECT_EQ(people->FieldByName("Name")->AsString(), "Rosa");
    people->Post();
    EXPECT_EQ(Stored(1, "Name"), "Rosa");
    EXPECT_TRUE(name->WindowStyle() & ES_READONLY);
    EXPECT_EQ(beeps.Count(), 0);
}

TEST_F(BoundEdit, MovingToAnotherRecordPostsTheEditAndShowsTheNextValue)
{
    people->Open();
    form->Show();
    Focus(name);
    name->SelectAll();
    TypeText(name, "Anita");
    people->Next(); // the edit still has the focus: the record takes its text first
    EXPECT_EQ(Stored(1, "Name"), "Anita");
    EXPECT_EQ(name->Text(), "Luis");
    // Modified is cleared when the edit reloads from the new record.
    EXPECT_FALSE(name->Modified());
    people->Prior();
    EXPECT_EQ(name->Text(), "Anita");
}

TEST_F(BoundEdit, CancelAndEscapeGiveTheFieldsValueBack)
{
    people->Open();
    form->Show();
    Focus(name);
    name->SelectAll();
    TypeText(name, "Zoe");
    // Escape restores Ana and selects all three characters again, so the second TypeText replaces
    // it without a SelectAll.
    PressKey(name, VK_ESCAPE, U'\x1b');
    EXPECT_EQ(name->Text(), "Ana");
    EXPECT_FALSE(name->Modified());
    EXPECT_EQ(name->SelLength(), 3);

    TypeText(name, "Zoe");
    // Cancel discards the record edit and the edit shows Ana again; leaving it afterwards writes
    // nothing to the file.
    people->Cancel();
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(name->Text(), "Ana");
    Focus(other);
    EXPECT_EQ(Stored(1, "Name"), "Ana");
}

TEST_F(BoundEdit, WithoutAutoEditTheKeysAreIgnoredUntilTheRecordIsEdited)
{
    people->Open();
    source->SetAutoEdit(false);
    form->Show();
    Focus(name);
    // With AutoEdit off, the key neither starts an edit nor changes the text.
    TypeText(name, "x");
    EXPECT_EQ(name->Text(), "Ana");
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_FALSE(name->Modified());
    people->Edit();
    // Caret after the third character, so x is appended, giving Anax.
    name->SetSelStart(3);
    TypeText(name, "x");
    EXPECT_EQ(name->Text(), "Anax");
}

TEST_F(BoundEdit, AReadOnlyEditNeverEditsTheRecord)
{
    people->Open();
    name->SetReadOnly(true);
    form->Show();
    Focus(name);
    TypeText(name, "x");
    PressKey(name, VK_DELETE);
    EXPECT_EQ(name->Text(), "Ana");
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_FALSE(name->Modified());
}

TEST_F(BoundEdit, ANumberFieldRefusesLettersWithABeep)
{
    people->Open();
    form->Show();
    Focus(age);
    // Caret at the end of 30: the a is refused with one beep and the 5 is appended, giving 305.
    age->SetSelStart(2);
    TypeText(age, "a5");
    EXPECT_EQ(age->Text(), "305");
    EXPECT_EQ(beeps.Count(), 1);
    Focus(other);
    people->Post();
    EXPECT_EQ(Stored(1, "Age"), "305");
}

TEST_F(BoundEdit, AStringFieldsSizeLimitsTheText)
{
    people->Open();
    form->Show();
    EXPECT_EQ(name->MaxLength(), 10);
    Focus(name);
    // The 19-character name is cut at the field's size of 10, giving Maximilian.
    TypeText(name, "Maximiliano Segundo");
    EXPECT_EQ(name->Text(), "Maximilian");
    // Rebinding to Code, five wide, changes MaxLength as well.
    name->SetDataField("Code");
    EXPECT_EQ(name->MaxLength(), 5) << "a length taken from the old field goes with it";
}

TEST_F(BoundEdit, ThePictureComesFromTheDataSetsListAndFillsItsLiterals)
{
    people->PictureMasks()->Add("Code\t##-##\tT\tT");
    people->Open();
    form->Show();
    EXPECT_EQ(code->Picture()->PictureMask(), "##-##");
    Focus(code);
    code->SelectAll();
    // The dash in ##-## is a literal the edit fills: 98, the dash, the x refused with a beep, then
    // 76.
    TypeText(code, "98x76");
    EXPECT_EQ(code->Text(), "98-76");
    EXPECT_EQ(beeps.Count(), 1) << "the letter does not fit the picture";
    TypeText(code, "5");
    EXPECT_EQ(code->Text(), "98-76");
    EXPECT_EQ(beeps.Count(), 1) << "a sixth character is held back by the field's size, without a picture check";
    Focus(other);
    people->Post();
    EXPECT_EQ(Stored(1, "Code"), "98-76");

    // A mask written through the edit lands in the dataset's list.
    code->Picture()->SetAutoFill(false);
    code->Picture()->SetPictureMask("###");
    EXPECT_EQ(people->PictureMasks()->Strings(0), "Code\t###\tF\tT");
    EXPECT_FALSE(code->IsPictureStored()) << "a bound edit keeps no picture of its own in a resource";
    // The bound edit still answers false after being set to true.
    code->Picture()->SetAllowInvalidExit(true);
    EXPECT_FALSE(code->Picture()->AllowInvalidExit());
}

TEST_F(BoundEdit, ValidateWithMaskCallsTheDataSetsHandlerOrRefusesThePost)
{
    people->PictureMasks()->Add("Code\t##-##\tT\tT");
    people->SetValidateWithMask(true);
    people->Open();
    form->Show();
    Focus(code);
    code->SelectAll();
    // A single digit leaves the ##-## picture incomplete.
    TypeText(code, "1");
    // With no OnInvalidValue handler, the post throws and the dataset stays in edit.
    EXPECT_THROW(people->Post(), EDBEditError);
    EXPECT_EQ(people->State(), dsEdit);

    std::vector<std::string> invalid;
    people->OnInvalidValue = TEvent<TDataSet *, TField *>(
        [&](TDataSet *, TField *field) { invalid.push_back(field->FieldName()); }, "PeopleInvalidValue");
    // With a handler set, Post does not throw, and the handler gets the Code field.
    people->Post(); // the edit's change is still pending

    EXPECT_EQ(invalid, (std::vector<std::string> { "Code" }));
}

TEST_F(BoundEdit, SpaceFillsTheDateOfADateField)
{
    // A fixed clock, so the date that gets filled in is known.
    SetClock([] { return EncodeDate(2026, 12, 9) + EncodeTime(6, 5, 7, 0); });
    OpenWithCity();
    people->Next(); // Luis has no date
    form->Show();
    Focus(born);
    // On Luis's empty date, four spaces leave today's date, 09/12/2026, and start an edit.
    for (int i = 0; i < 4; ++i)
        PressKey(born, VK_SPACE, U' ');
    EXPECT_EQ(born->Text(), "09/12/2026");
    EXPECT_EQ(people->State(), dsEdit);
    Focus(other);
    people->Post();
    // The clock's time of day is dropped: the field holds only the date.
    EXPECT_EQ(people->FieldByName("Born")->AsDateTime(), EncodeDate(2026, 12, 9));
}

TEST_F(BoundEdit, ALookupFieldShowsTheLookedUpValueAsRecordsMove)
{
    OpenWithCity();
    auto *city = Make("City", 130);
    form->Show();
    // Ana's CityId 2 looks up Quito and Luis's 1 looks up Lima. Eva's 9 finds no row and shows an
    // empty text.
    EXPECT_EQ(city->Text(), "Quito");
    people->Next();
    EXPECT_EQ(city->Text(), "Lima");
    people->Next();
    EXPECT_EQ(city->Text(), "") << "no city 9";
    people->First();
    EXPECT_EQ(city->Text(), "Quito");
}

// A descendant of the library's source, with its own class record parented to TqxDataSource's.
class TDerivedDataSource : public TqxDataSource
{
public:
    using TqxDataSource::TqxDataSource;
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
};
const TMetaClass TDerivedDataSource::Class { "TDerivedDataSource", &TqxDataSource::Class };

TEST_F(BoundEdit, OnlyTheLibrarysDataSourceIsShownAsTheDataSource)
{
    people->Open();
    EXPECT_EQ(name->DataSource(), source);
    TDataSource plain(nullptr);
    plain.SetDataSet(people);
    // A plain TDataSource still binds the edit: DataSource answers null, but the field is shown.
    name->SetDataSource(&plain);
    EXPECT_EQ(name->DataSource(), nullptr);
    EXPECT_EQ(name->Text(), "Ana") << "it still shows the field";
    name->SetDataSource(nullptr);
    // Unbinding empties the text.
    EXPECT_EQ(name->Text(), "");

    // The class is known by name, its descendants included.
    TDerivedDataSource derived(nullptr);
    derived.SetDataSet(people);
    name->SetDataSource(&derived);
    EXPECT_EQ(name->DataSource(), &derived);
    name->SetDataSource(nullptr);
}

TEST_F(BoundEdit, FreeingTheDataSourceUnbindsTheEdit)
{
    people->Open();
    // Deleting the form-owned source leaves the edit's data link with no source and its text
    // empty. Nulling the pointer keeps later code from using the freed object.
    delete source;
    source = nullptr;
    EXPECT_EQ(name->DataLink()->DataSource(), nullptr);
    EXPECT_EQ(name->Text(), "");
}

} // namespace
