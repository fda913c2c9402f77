/*
 * Tests the data-aware rich edit against a scratch SQLite table of three notes: an RTF body, a
 * plain body full of RTF-like codes, and a NULL body. Each test builds a form holding a table, a
 * data source, the TqxDBRichEdit and a second edit, then calls Bind to attach the control to a
 * field. Because binding happens inside the test, a test can change options such as AutoDisplay
 * before the first record is shown. Typed changes reach the file only after focus leaves the
 * control and the table posts. StoredBody then reads the file back through a separate table.
 */
#include "controls/widgets/qxriched.h"

#include "platform/classes/filer.h"
#include "platform/db/dbtables.h"
#include "platform/rich/rtf.h"
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// Brackets the whole test run with the rich edit unit's initialization and finalization.
class RichUnit : public ::testing::Environment
{
public:
    void SetUp() override { InitializeQxRichEd(); }
    void TearDown() override { FinalizeQxRichEd(); }
};

} // namespace

// gtest sets environments up in the order they are added and tears them down in reverse, so the
// application exists before the rich edit unit starts and outlives its finalization.
static auto *const dbApp = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
static auto *const dbUnit = ::testing::AddGlobalTestEnvironment(new RichUnit);

namespace
{

// Record 1's body; the tests rely on its text reading "Hello bold world", with the middle word
// bold and the font Arial.
const char *const kRtfNote = R"({\rtf1\ansi{\fonttbl\f0\fswiss Arial;}\f0\fs20 Hello {\b bold} world\par})";
// Record 2's body: braces and a \par that must show as typed, because the content does not begin
// with {\rtf. Neither constant holds a single quote, which would end the SQL literals they are
// pasted into.
const char *const kPlainNote = "plain {braces} and \\par stay";

// Notes in a fresh SQLite file, on a form with the rich edit and an edit to
// move the focus to.
class DBRichEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scratch.Execute("CREATE TABLE notes (Id INTEGER PRIMARY KEY, Title VARCHAR(40), Body BLOB)");
        // CAST makes each body a BLOB value rather than text.
        scratch.Execute(std::string("INSERT INTO notes VALUES (1, 'rich', CAST('") + kRtfNote + "' AS BLOB))");
        scratch.Execute(std::string("INSERT INTO notes VALUES (2, 'plain', CAST('") + kPlainNote + "' AS BLOB))");
        // A NULL body gives the empty-content case.
        scratch.Execute("INSERT INTO notes VALUES (3, 'empty', NULL)");
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 420, 300);
        // Every component is owned by the form, so resetting the form frees them all.
        table = new TTable(form.get());
        table->SetDatabaseName(file);
        table->SetTableName("notes");
        table->Open();
        source = new TDataSource(form.get());
        source->SetDataSet(table);
        // Created unbound; Bind attaches it to a field later.
        edit = new TqxDBRichEdit(form.get());
        edit->SetName("Notes");
        edit->SetParent(form.get());
        edit->SetBounds(10, 10, 380, 200);
        other = new TEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(10, 230, 100, 24);
        form->Show();
        // Lets the shown form create its windows before a test sends keys or reads text.
        ProcessPendingEvents();
    }
    void TearDown() override
    {
        form.reset();
    }
    // Binding with the table already open shows the current record, record 1.
    void Bind(const std::string &field)
    {
        edit->SetDataSource(source);
        edit->SetDataField(field);
    }
    // The body of record id as it is in the file now.
    std::string StoredBody(int id)
    {
        // A second, unowned table reads the file independently of the bound table's edit buffer,
        // so cancelled or unposted changes cannot show here; the unique_ptr closes it on return.
        auto check = std::make_unique<TTable>(nullptr);
        check->SetDatabaseName(file);
        check->SetTableName("notes");
        check->Open();
        // Scans from the first record until Id matches.
        while (!check->Eof() && check->FieldByName("Id")->AsInteger() != id)
            check->Next();
        return check->FieldByName("Body")->AsString();
    }
    std::string Shown() { return edit->Text(); }

    // Declared before file, which is initialised from it; members are built in declaration order.
    ScratchDatabase scratch { "dbrich", "notes.db" };
    const std::string file = scratch.File();
    std::unique_ptr<TForm> form;
    TTable *table = nullptr;
    TDataSource *source = nullptr;
    TqxDBRichEdit *edit = nullptr;
    TEdit *other = nullptr;
    ScriptedMessageBoxes boxes;
};

TEST_F(DBRichEdit, RichAndPlainBlobsAreToldApartByTheirStart)
{
    Bind("Body");
    EXPECT_TRUE(edit->IsRichTextLoaded());
    EXPECT_EQ(Shown(), "Hello bold world\r\n");
    // Characters 6 to 9 are "bold", the run the RTF marks with \b.
    edit->SetSelStart(6);
    edit->SetSelLength(4);
    EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold)) << "the RTF's formats are read";
    EXPECT_EQ(edit->SelAttributes()->Name(), "Arial");

    // Record 2 starts with "plain", so it is loaded as text.
    table->Next();
    EXPECT_EQ(Shown(), kPlainNote) << "content that does not start with {\\rtf is text, codes and all";

    // Record 3 is NULL: the control must fall back to default paragraph and character formats
    // rather than keep record 2's.
    table->Next();
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(edit->Paragraph()->Numbering(), nsNone);
    EXPECT_EQ(edit->Paragraph()->Alignment(), taLeftJustify);
    EXPECT_EQ(edit->DefAttributes()->Color(), clBlack);
    EXPECT_EQ(table->State(), dsBrowse) << "showing records edits nothing";
}

TEST_F(DBRichEdit, TypingEditsTheRecordAndPostingStoresRtf)
{
    Bind("Body");
    edit->SetFocus();
    edit->SetSelStart(0);
    // Focus alone does not start editing the record.
    EXPECT_TRUE(edit->DataLink()->Editing() == false);
    TypeText(edit, "New ");
    EXPECT_EQ(table->State(), dsEdit) << "the first key puts the record in edit state";
    EXPECT_EQ(Shown(), "New Hello bold world\r\n") << "no key is lost to the change of state";
    other->SetFocus(); // leaving hands the content to the field
    table->Post();
    std::string stored = StoredBody(1);
    ASSERT_TRUE(IsRtf(stored)) << stored;
    TRichDocument document = ReadRtf(stored);
    EXPECT_EQ(document.PlainText(), "New Hello bold world\r\n");

    // Record 2, the plain note.
    table->Next();
    edit->SetFocus();
    edit->SetSelStart(0);
    // Deletes the leading 'p'; the stored result must be RTF whose text is the note without it.
    PressKey(edit, VK_DELETE);
    EXPECT_EQ(table->State(), dsEdit) << "Delete edits too";
    table->Post();
    EXPECT_TRUE(IsRtf(StoredBody(2))) << "an edited plain note is stored as RTF";
    EXPECT_EQ(ReadRtf(StoredBody(2)).PlainText(), std::string(kPlainNote).substr(1));
}

TEST_F(DBRichEdit, CancelAndEscapeBringBackTheRecord)
{
    Bind("Body");
    edit->SetFocus();
    edit->SetSelStart(0);
    TypeText(edit, "xyz");
    ASSERT_EQ(Shown(), "xyzHello bold world\r\n");
    // Cancel drops the table's edit, and the control reloads the stored body and clears Modified.
    table->Cancel();
    EXPECT_EQ(Shown(), "Hello bold world\r\n");
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(StoredBody(1), kRtfNote) << "the file is untouched";

    edit->SetSelStart(0);
    TypeText(edit, "q");
    // Escape (character 27) reverts the typed 'q' without a call to Cancel.
    PressKey(edit, VK_ESCAPE, 27);
    EXPECT_EQ(Shown(), "Hello bold world\r\n") << "Escape shows the record's value again";
}

TEST_F(DBRichEdit, AReadOnlyControlTypesNothingAndEditsNothing)
{
    Bind("Body");
    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->ReadOnly());
    edit->SetFocus();
    edit->SetSelStart(0);
    // Typing, Delete and Backspace are all tried; none may change the text or the table state.
    TypeText(edit, "abc");
    PressKey(edit, VK_DELETE);
    PressKey(edit, VK_BACK, 8);
    EXPECT_EQ(Shown(), "Hello bold world\r\n");
    EXPECT_EQ(table->State(), dsBrowse);

    edit->SetReadOnly(false);
    // A second table on the same file, opened read-only; pointing the source at it must make the
    // control read-only even though its own property was just cleared.
    auto *readOnlyTable = new TTable(form.get());
    readOnlyTable->SetDatabaseName(file);
    readOnlyTable->SetTableName("notes");
    readOnlyTable->SetReadOnly(true);
    readOnlyTable->Open();
    source->SetDataSet(readOnlyTable);
    EXPECT_TRUE(edit->ReadOnly()) << "a dataset that cannot be changed makes the control read-only";
}

TEST_F(DBRichEdit, WithoutAutoDisplayTheLabelWaitsForEnterOrADoubleClick)
{
    // Set before Bind, so the first record is not loaded when the control is bound.
    edit->SetAutoDisplay(false);
    Bind("Body");
    // The field's display label supplies the placeholder, shown in parentheses.
    table->FieldByName("Body")->SetDisplayLabel("Notes");
    table->First();
    EXPECT_EQ(Shown(), "(Notes)");
    EXPECT_FALSE(edit->IsRichTextLoaded());
    edit->SetFocus();
    TypeText(edit, "z");
    EXPECT_EQ(Shown(), "(Notes)") << "keys do nothing before the content is loaded";
    EXPECT_EQ(table->State(), dsBrowse);
    // Enter (character 13) loads the content without putting the record in edit state.
    PressKey(edit, VK_RETURN, 13);
    EXPECT_EQ(Shown(), "Hello bold world\r\n");

    table->Next();
    EXPECT_EQ(Shown(), "(Notes)");
    DoubleClickControl(edit);
    EXPECT_EQ(Shown(), kPlainNote);
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(DBRichEdit, AFieldThatIsNoBlobIsItsText)
{
    // Title is a VARCHAR column, so the control shows and stores it as plain text.
    Bind("Title");
    EXPECT_EQ(Shown(), "rich");
    edit->SetFocus();
    // Position 4 is the end of "rich".
    edit->SetSelStart(4);
    TypeText(edit, "er");
    EXPECT_EQ(table->State(), dsEdit);
    other->SetFocus();
    table->Post();
    EXPECT_EQ(table->FieldByName("Title")->AsString(), "richer");
    // Editing Title leaves the Body bytes as inserted.
    EXPECT_EQ(StoredBody(1), kRtfNote);
}

TEST_F(DBRichEdit, ABoundControlWritesNoDataIntoItsFormResource)
{
    // An unbound control answers CM_GETDATALINK with 0.
    EXPECT_EQ(edit->Perform(CM_GETDATALINK, 0, 0), 0);
    edit->SetText("unbound");
    std::string unbound = WriteComponentText(edit);
    // Unbound, the content is written to the form resource as Data.
    EXPECT_NE(unbound.find("Data = {"), std::string::npos) << unbound;
    Bind("Body");
    EXPECT_EQ(edit->Perform(CM_GETDATALINK, 0, 0), reinterpret_cast<LRESULT>(edit->DataLink()));
    std::string bound = WriteComponentText(edit);
    // Bound, the content belongs to the field: no Data is written, only the DataField name.
    EXPECT_EQ(bound.find("Data = {"), std::string::npos) << bound;
    EXPECT_NE(bound.find("DataField = 'Body'"), std::string::npos) << bound;
}

} // namespace
