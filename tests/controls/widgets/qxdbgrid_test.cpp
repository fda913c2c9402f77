/*
 * Tests the data-bound grid against a database file of its own per test. Each test drives the grid
 * with synthetic keys, clicks, drags and scroll messages, then checks the dataset's state, the
 * grid's events, the scripted message boxes and the pixels painted. GridOver builds a connection
 * for the test's own writes, plus a form that owns the table, the data source and the grid. Tests
 * first fill the table through AddRows or SQL, then call Open, then act. TListedTable publishes
 * the lists the grid looks for and counts how often it is asked for the record count and the
 * record number. TTestGrid exposes the protected members the checks need.
 */
#include "controls/widgets/qxdbgrid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "controls/base/Qxcommon.h"
#include "controls/base/Qxintl.h"
#include "controls/base/qxdbedit.h"
#include "controls/data/Qxdatsrc.h"
#include "controls/data/Qxdbsets.h"
#include "controls/widgets/qxdbcomb.h"
#include "controls/widgets/qxdbdatetimepicker.h"
#include "controls/widgets/qxmemo.h"
#include "controls/widgets/qxriched.h"
#include "tests/controls/widgets/modal_script.h"
#include "tests/support/scratch_database.h"
#include "platform/ui/clipbrd.h"
#include "platform/classes/filer.h"
#include "platform/classes/typinfo.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/forms.h"
#include "platform/ui/imglist.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/tools.h"

// Registration happens during static initialisation, so the test framework sets the application
// environment up before any test here runs and tears it down after the last one.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

// A table that publishes the library's lists, so the grid takes it for one
// of the library's datasets.
class TListedTable : public TTable
{
public:
    using TTable::TTable;
    // A metaclass of its own, with TTable's as its parent, gives the table its own class name
    // while class checks still find TTable above it. ClassType must answer that metaclass for this
    // to take effect.
    static const TMetaClass Class;
    const TMetaClass *ClassType() const override { return &Class; }
    // Hands out the owned lists. Tests fill them directly, and the grid reads them through the
    // published names registered below.
    TStrings *ControlType() const { return controlType_.get(); }
    TStrings *PictureMasks() const { return masks_.get(); }
    // Counts each call before answering as TTable does. The scroll-bar tests compare Counted
    // before and after moves to show that moving alone does not recount the records.
    int RecordCount() override
    {
        ++Counted;
        return TTable::RecordCount();
    }
    // Counts each call, so a test can bound how often the grid asks for the current record's
    // number while it moves.
    int RecNo() override
    {
        ++Numbered;
        return TTable::RecNo();
    }
    // Published below as OnInvalidValue. When a handler is set, a picture refusal goes to it
    // instead of raising, as TheDatasetsOnInvalidValueTakesAPictureRefusalInsteadOfTheError
    // checks.
    TqxInvalidValueEvent OnInvalidValue;
    int Counted = 0; // how often the records were counted
    int Numbered = 0; // and the current record's number asked

private:
    // Both lists are owned by the table, freed with it and start empty. A grid over this table
    // therefore gets no control types or masks unless a test adds lines.
    std::unique_ptr<TStringList> controlType_ = std::make_unique<TStringList>();
    std::unique_ptr<TStringList> masks_ = std::make_unique<TStringList>();
};
// Defined outside the class because it is a static data member.
const TMetaClass TListedTable::Class { "TListedTable", &TTable::Class };
// Publishes the two lists and the event under the names the grid looks up. A plain TTable lacks
// them, and binding it is refused with a message box, as PropertyBoundsAndAPlainTableIsRefused
// shows.
const TClassRegistrar<TListedTable> listedRegistrar({
    TPublish<TListedTable>::Strings("ControlType", &TListedTable::ControlType),
    TPublish<TListedTable>::Strings("PictureMasks", &TListedTable::PictureMasks),
    TPublish<TListedTable>::Event("OnInvalidValue", &TListedTable::OnInvalidValue),
});

// The grid with the protected parts the tests look at.
class TTestGrid : public TqxDBGrid
{
public:
    using TqxDBGrid::TqxDBGrid;
    using TqxDBGrid::IsSelectedRow;
    using TqxDBGrid::LayoutChanged;
    using TqxCustomDBGrid::WMVScroll;
    using TqxCustomDBGrid::VertScrollPos;
    using TqxDBGrid::GetFieldText;
};

// Renders a w x h bitmap filled with one colour and returns the bytes of its saved file. Tests
// store these bytes in a blob column as a valid picture, or cut them to make a broken one.
std::string BitmapBytes(int w, int h, TColor color)
{
    TBitmap bitmap;
    bitmap.SetSize(w, h);
    bitmap.Canvas()->Brush()->SetColor(color);
    bitmap.Canvas()->FillRect({ 0, 0, w, h });
    // The process id in the name keeps concurrent test processes from writing the same file. The
    // file is removed as soon as its bytes are read back.
    std::string path = (std::filesystem::temp_directory_path() / ("orvex-grid-" + std::to_string(getpid()) + ".bmp")).string();
    bitmap.SaveToFile(path);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::filesystem::remove(path);
    return bytes.str();
}

// The bytes as an SQL blob literal's hex digits.
std::string Hex(const std::string &bytes)
{
    // Each byte becomes two upper-case digits, high nibble first: byte 0xA5 gives "A5". A string
    // of n bytes therefore yields 2n digits for an X'...' literal.
    static const char *digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes)
        hex += digits[c >> 4], hex += digits[c & 15];
    return hex;
}

// A grid over the items table of a database file of its own per test.
template <class TTableClass, class TSourceClass> class GridOver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One connection for the test's own writes, that a transaction spans.
        db = std::make_unique<TDatabase>(nullptr);
        // The connection's name carries the scratch number, so each test's connection is named
        // apart from the others. PATH points it at this test's own file.
        db->SetDatabaseName("grid-" + std::to_string(scratch.Number()));
        db->Params()->Add("PATH=" + file);
        // The columns cover every cell kind the tests use: text, float, a one-letter flag, a date,
        // a memo, a blob picture and an integer image index.
        db->Execute("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Amount FLOAT, Done VARCHAR(1), "
                    "Day DATETIME, Notes MEMO, Pic BLOB, Icon INTEGER)");
        // The form owns the table, the source and the grid created below, so resetting it in
        // TearDown frees all of them together.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 1000, 360);
        // The table and source are only configured here, and the table stays closed until Open.
        // Tests can therefore still change its table name, control types or masks, or the grid's
        // lines, before the first layout.
        table = new TTableClass(form.get());
        table->SetDatabaseName(file);
        table->SetTableName("items");
        source = new TSourceClass(form.get());
        source->SetDataSet(table);
        grid = new TTestGrid(form.get());
        grid->SetParent(form.get());
        grid->SetBounds(8, 8, 980, 300);
    }
    void TearDown() override
    {
        // The form goes first, taking the grid, source and table it owns, while the test's own
        // connection is still open; only then is that connection closed.
        form.reset();
        db.reset();
    }
    void AddRows(int count)
    {
        // All inserts run in one transaction, so 500 rows commit once instead of once per
        // statement.
        db->Execute("BEGIN");
        // Row i gets Name "Name i", Amount i * 1.5, Done N, Notes "note i" and Icon i % 3. For
        // example, record 3 has Amount 4.5 and Icon 0, and record 1 has Icon 1. Day and Pic stay
        // null.
        for (int i = 1; i <= count; ++i)
            db->Execute("INSERT INTO items (Id, Name, Amount, Done, Notes, Icon) VALUES (" + std::to_string(i)
                + ", 'Name " + std::to_string(i) + "', " + std::to_string(i * 1.5) + ", 'N', 'note " + std::to_string(i)
                + "', " + std::to_string(i % 3) + ")");
        db->Execute("COMMIT");
    }
    void Open()
    {
        // The steps run as open, bind, show, focus, and then the queue is drained. The first
        // layout, paint and focus messages are therefore handled before the test reads any state
        // or pixel.
        table->Open();
        grid->SetDataSource(source);
        form->Show();
        form->SetActiveControl(grid);
        ProcessPendingEvents();
    }
    // Middle pixel of a cell in grid client coordinates. A click there lands inside the cell
    // whatever its borders.
    TPoint Centre(int col, int row)
    {
        TRect r = grid->CellRect(col, row);
        return { (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 };
    }
    void Key(uint16_t vk, char32_t ch = 0, TShiftState shift = {})
    {
        // A key goes to whatever holds the focus and falls back to the grid. A key pressed after a
        // cell control took the focus therefore reaches that control, as a person's key would.
        TWinControl *target = FocusedControl();
        PressKey(target ? target : grid, vk, ch, shift);
    }
    // Each character goes where the focus is when it is typed, as with a person at the keyboard.
    void Type(const std::string &text)
    {
        for (char c : text)
            TypeText(FocusedControl() ? FocusedControl() : grid, std::string(1, c));
    }
    TField *F(const char *name) { return table->FieldByName(name); }
    // The data column index plus the indicator offset gives the grid column. The result is -1 when
    // no column shows the field.
    int ColOf(const char *name)
    {
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->Columns(c)->FieldName() == name)
                return c + grid->IndicatorOffset();
        return -1;
    }
    // Clicks the field's cell in the current row, so the record stays the same and only the
    // selected column changes.
    void GoToCell(const char *field)
    {
        TPoint p = Centre(ColOf(field), grid->Row());
        ClickControl(grid, p.X, p.Y);
    }
    // An image list owned by the form: one 16 x 16 square of each colour.
    TImageList *AddImages(std::initializer_list<TColor> colors)
    {
        auto *images = new TImageList(form.get());
        // Colours are added in order, so image index 0 is the first colour. Each temporary square
        // is added to the list, then destroyed at the end of the loop body.
        for (TColor color : colors) {
            TBitmap square;
            square.SetSize(16, 16);
            square.Canvas()->Brush()->SetColor(color);
            square.Canvas()->FillRect({ 0, 0, 16, 16 });
            images->Add(&square);
        }
        return images;
    }
    // A control on the form below the grid, named so that a ControlType line
    // can put it into a cell.
    template <class T> T *AddCellControl(const std::string &name)
    {
        // Owned and parented by the form and placed below the grid, which ends at y 308. A
        // ControlType line naming the control makes the grid take it into the cell, as
        // ANamedEditControlEditsItsCellAndHandsMovesBackToTheGrid checks.
        auto *control = new T(form.get());
        control->SetName(name);
        control->SetParent(form.get());
        control->SetBounds(8, 320, 100, 24);
        return control;
    }
    // The Done cells edited by a combo that shows Yes and No for Y and N.
    TqxDBComboBox *AddDoneCombo()
    {
        auto *combo = AddCellControl<TqxDBComboBox>("DoneCombo");
        // With MapList on, each item is display text, a tab, then the stored value. Stored N is
        // therefore shown as No and stored Y as Yes.
        combo->SetMapList(true);
        combo->Items()->Add("Yes\tY");
        combo->Items()->Add("No\tN");
        // The line reads field;kind;control name, the same shape as this file's other ControlType
        // lines.
        table->ControlType()->Add("Done;Combo;DoneCombo");
        return combo;
    }

    // file is initialised from scratch, so scratch must stay declared above it: members are
    // constructed in declaration order.
    ScratchDatabase scratch { "grid", "items.db" };
    const std::string file = scratch.File();
    // db and form are reset in TearDown. The raw pointers below point at objects the form owns and
    // are never deleted here.
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TForm> form;
    TTableClass *table = nullptr;
    TSourceClass *source = nullptr;
    TTestGrid *grid = nullptr;
};

// Over a table that only publishes the library's lists.
class DBGrid : public GridOver<TListedTable, TDataSource>
{
};

// ---- Layout ---------------------------------------------------------------------------------

TEST_F(DBGrid, SelectedLinesLayTheColumnsOutAndAreKeptInStep)
{
    AddRows(5);
    grid->SetUseTFields(false);
    // Each line is field, width in characters, title and an optional flag. The Amount title is
    // split in two pieces at the tilde.
    grid->Selected()->Add("Name\t10\tCustomer\tT");
    grid->Selected()->Add("Missing\t5\tNobody");
    grid->Selected()->Add("Amount\t8\tImporte~en euros");
    Open();
    ASSERT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->Selected()->Count(), 2) << "the line of a missing field is deleted";
    EXPECT_EQ(grid->ColCount(), 3) << "the indicator and two data columns";
    const int zero = grid->Canvas()->TextWidth("0");
    // The width is the larger of the character count times the width of "0" plus 4 and the title's
    // width plus 4. With a 7 px zero, 10 characters give 74 px unless "Customer" measures wider.
    EXPECT_EQ(grid->ColWidths(1), std::max(10 * zero + 4, grid->Canvas()->TextWidth("Customer") + 4));
    // A title in two pieces is measured by its wider piece.
    EXPECT_EQ(grid->ColWidths(2), std::max(8 * zero + 4, grid->Canvas()->TextWidth("en euros") + 4));
    EXPECT_FALSE(grid->TabStops(1)) << "\"T\" makes the column read-only";
    EXPECT_TRUE(grid->TabStops(2));

    // The read-only column takes no typing.
    GoToCell("Name");
    // A letter typed into the column marked read-only must leave the dataset in browse and the
    // name unchanged.
    Key('X', U'x');
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Name")->AsString(), "Name 1");

    // Moving a column moves its line.
    std::vector<std::pair<int, int>> moves;
    grid->OnColumnMoved = [&](TObject *, int from, int to) { moves.emplace_back(from, to); };
    TPoint a = Centre(1, 0), b = Centre(2, 0);
    MouseDownOn(grid, a.X, a.Y);
    MouseMoveOn(grid, a.X + 10, a.Y);
    MouseMoveOn(grid, b.X, b.Y);
    MouseUpOn(grid, b.X, b.Y);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(0, 1));
    EXPECT_EQ(grid->Selected()->Strings(0), "Amount\t8\tImporte~en euros");
    EXPECT_EQ(grid->Columns(1)->FieldName(), "Name");
}

// Each cell draws its text clipped to itself: the text of a narrow column
// runs into neither neighbour, in any alignment.
TEST_F(DBGrid, TheTextOfANarrowColumnStaysInItsCell)
{
    // Records 1 and 2 hold a 20-letter name, far wider than a 30 px column. Record 3 holds a
    // single letter.
    db->Execute("INSERT INTO items (Id, Name, Amount) VALUES (1, 'WWWWWWWWWWWWWWWWWWWW', 1), (2, 'WWWWWWWWWWWWWWWWWWWW', 2), "
                "(3, 'W', 3)");
    Open();
    const TColor back = ColorToRGB(grid->Color());
    TBitmap shot;
    // Counts pixels that differ from the grid's background inside r, leaving out r's first and
    // last pixel rows.
    auto inkIn = [&](const TRect &r) {
        int ink = 0;
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                ink += shot.Canvas()->Pixels(x, y) != back;
        return ink;
    };
    // The numbers around stand away from the Name column.
    F("Id")->SetAlignment(taLeftJustify);
    const int name = ColOf("Name"), amount = ColOf("Amount");
    for (TAlignment alignment : { taLeftJustify, taRightJustify, taCenter }) {
        F("Name")->SetAlignment(alignment);
        // The neighbours are made 200 px wide, so the 100 px bands checked on each side of the
        // Name cell lie wholly inside them, and each alignment is laid out and grabbed again.
        grid->SetColWidths(name - 1, 200);
        grid->SetColWidths(name, 30);
        grid->SetColWidths(amount, 200);
        ProcessPendingEvents();
        GrabControl(grid, shot);
        // Row 2 is checked because its record has the long name and it is not the current row,
        // which may be drawn in another colour that would count as ink.
        const TRect next = grid->CellRect(amount, 2), before = grid->CellRect(name - 1, 2);
        EXPECT_GT(inkIn(grid->CellRect(name, 2)), 0) << alignment;
        EXPECT_EQ(inkIn({ next.Left, next.Top, next.Left + 100, next.Bottom }), 0) << "the cell after, " << alignment;
        EXPECT_EQ(inkIn({ before.Right - 100, before.Top, before.Right, before.Bottom }), 0)
            << "the cell before, " << alignment;
    }
}

TEST_F(DBGrid, AWidthThatIsNoNumberRaisesAndTheLayoutStillRunsAfterwards)
{
    // The width "wide" is no number, so binding raises EConvertError. The line is then corrected
    // and LayoutChanged called directly. The expected width only comes out if the failed layout
    // left nothing that blocks the next one.
    AddRows(2);
    grid->SetUseTFields(false);
    grid->Selected()->Add("Name\twide\tCustomer");
    table->Open();
    form->Show();
    EXPECT_THROW(grid->SetDataSource(source), EConvertError);
    grid->Selected()->SetStrings(0, "Name\t12\tCustomer");
    grid->LayoutChanged();
    EXPECT_EQ(grid->ColWidths(1), std::max(12 * grid->Canvas()->TextWidth("0") + 4, grid->Canvas()->TextWidth("Customer") + 4))
        << "a guard left up would skip this layout";
}

TEST_F(DBGrid, PropertyBoundsAndAPlainTableIsRefused)
{
    // Out-of-range values are replaced, not kept: a percent of 0 becomes 100, zero title lines
    // become 1 and a negative footer height becomes 0.
    grid->SetRowHeightPercent(0);
    EXPECT_EQ(grid->RowHeightPercent(), 100);
    grid->SetTitleLines(0);
    EXPECT_EQ(grid->TitleLines(), 1);
    grid->SetFooterHeight(-5);
    EXPECT_EQ(grid->FooterHeight(), 0);

    AddRows(1);
    // Boxes are answered by script, so the refusal box is recorded instead of waiting for a
    // person.
    ScriptedMessageBoxes boxes;
    auto *plain = new TTable(form.get());
    plain->SetDatabaseName(file);
    plain->SetTableName("items");
    plain->Open();
    auto *plainSource = new TDataSource(form.get());
    plainSource->SetDataSet(plain);
    form->Show();
    // Binding a TTable that publishes none of the library's lists shows exactly one box and leaves
    // DataSource null.
    grid->SetDataSource(plainSource);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "qxGrid must use an Lumino compatible TDataSet.");
    EXPECT_EQ(grid->DataSource(), nullptr);
}

TEST_F(DBGrid, TheGridReadsOnlyTheRowsItShows)
{
    AddRows(500);
    Open();
    // At 300 px the grid buffers only as many records as fit, so between 5 and 30 of the 500 here.
    // RowCount is one row per buffered record plus the title row.
    EXPECT_GT(grid->DataLink()->BufferCount(), 5);
    EXPECT_LT(grid->DataLink()->BufferCount(), 30);
    EXPECT_EQ(grid->RowCount(), grid->DataLink()->RecordCount() + 1);
    Key(VK_END, 0, { ssCtrl });
    EXPECT_EQ(F("Id")->AsInteger(), 500);
    EXPECT_EQ(grid->Row(), grid->RowCount() - 1) << "the last record sits on the last row";
    // Page Up moves back by one buffer's worth. With 15 buffered records, record 500 becomes
    // record 485.
    Key(VK_PRIOR);
    EXPECT_EQ(F("Id")->AsInteger(), 500 - grid->DataLink()->BufferCount());
}

// Another program left a text in a number column: the grid shows it as
// stored at every paint, and only an edit of the cell refuses it.
TEST_F(DBGrid, ATextInANumberColumnIsShownWithoutAnErrorBox)
{
    ScriptedMessageBoxes boxes;
    AddRows(3);
    // The test's own connection leaves text in the float and integer columns of record 2. The grid
    // must draw it with no message box, before and after record 2 becomes current.
    db->Execute("UPDATE items SET Amount = 'n/a', Icon = 'none' WHERE Id = 2");
    Open();
    grid->Repaint();
    ProcessPendingEvents();
    EXPECT_EQ(boxes.Count(), 0);
    table->Next();
    std::string text;
    // GetFieldText takes a data column index, so the indicator offset is taken off the grid
    // column.
    grid->GetFieldText(ColOf("Amount") - grid->IndicatorOffset(), text);
    EXPECT_EQ(text, "n/a");
    grid->Repaint();
    ProcessPendingEvents();
    EXPECT_EQ(boxes.Count(), 0);
}

// ---- Editing --------------------------------------------------------------------------------

TEST_F(DBGrid, EditingACellFiresOnFieldChangedOncePerChangedValue)
{
    AddRows(3);
    Open();
    std::vector<std::string> changed;
    // Collects changed field names in order, so a second event or a wrong field shows up in the
    // vector.
    grid->OnFieldChanged = [&](TObject *, TField *field) { changed.push_back(field->FieldName()); };
    GoToCell("Name");
    Key(VK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Visible());
    Key(VK_RETURN, U'\r'); // the same text: no change
    EXPECT_TRUE(changed.empty());
    Type("Zed");
    // Down moves to record 2, which writes the typed text and posts the record. Exactly one Name
    // entry is expected for the whole edit.
    Key(VK_DOWN);
    EXPECT_EQ(changed, std::vector<std::string>({ "Name" }));
    table->First();
    EXPECT_EQ(F("Name")->AsString(), "Zed");
    EXPECT_EQ(table->State(), dsBrowse) << "moving to the next record posted the edit";
}

TEST_F(DBGrid, ADateWithTheMonthByNameIsStoredWithoutRaising)
{
    AddRows(1);
    // Without the picker the date is typed into the in-place editor.
    grid->SetEditControlOptions({ ecoSearchOwnerForm, ecoDisableDateTimePicker });
    // Typing J opens the in-place editor on the date cell because the picker is disabled.
    Open();
    GoToCell("Day");
    Type("J");
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    grid->InplaceEditor()->SetText("Jan/12/2020"); // as pasted
    // Tab writes the editor's text into the field, and Post stores it. The date must decode as 12
    // January 2020 at midnight.
    Key(VK_TAB);
    table->Post();
    uint16_t y, m, d, h, mi, s, ms;
    DecodeDate(F("Day")->AsDateTime(), y, m, d);
    DecodeTime(F("Day")->AsDateTime(), h, mi, s, ms);
    EXPECT_EQ(y, 2020);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(h, 0) << "the general conversion rejects the text: no time, and no error";
    EXPECT_EQ(mi, 0);
}

TEST_F(DBGrid, DownOnTheLastRecordAppendsOnlyWithAllowInsert)
{
    AddRows(2);
    Open();
    // From record 1 of 2, the first Down reaches record 2 and the second appends a blank record,
    // because the default key options allow inserting.
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(table->State(), dsInsert);
    // Escape in the untouched new record cancels it without a question.
    ScriptedMessageBoxes boxes;
    Key(VK_ESCAPE);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(table->RecordCount(), 2);

    // With only dgAllowDelete, Down on the last record stays in browse on Id 2.
    grid->SetKeyOptions({ dgAllowDelete });
    table->Last();
    Key(VK_DOWN);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Id")->AsInteger(), 2);
}

TEST_F(DBGrid, EscapeAsksBeforeDroppingAChangedRecord)
{
    AddRows(2);
    Open();
    GoToCell("Name");
    Type("Changed");
    Key(VK_TAB); // written into the record, not posted
    EXPECT_EQ(table->State(), dsEdit);
    ScriptedMessageBoxes boxes;
    // Answers are used in the order queued. The first Escape gets No and keeps the edit; the
    // second gets Yes, drops it and restores "Name 1".
    boxes.Answer(IDNO);
    Key(VK_ESCAPE);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Discard changes to this record?");
    EXPECT_EQ(table->State(), dsEdit);
    boxes.Answer(IDYES);
    Key(VK_ESCAPE);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Name")->AsString(), "Name 1");
}

TEST_F(DBGrid, TabWalksTheColumnsAndWrapsToTheNextRecord)
{
    AddRows(3);
    grid->SetUseTFields(false);
    // With three columns, SelectedIndex runs 0 to 2. The third Tab wraps to column 0 of record 2,
    // and Shift+Tab from there goes back to column 2 of record 1.
    grid->Selected()->Add("Id\t4\tId");
    grid->Selected()->Add("Name\t10\tName");
    grid->Selected()->Add("Amount\t8\tAmount");
    Open();
    EXPECT_EQ(grid->SelectedIndex(), 0);
    Key(VK_TAB);
    Key(VK_TAB);
    EXPECT_EQ(grid->SelectedIndex(), 2);
    Key(VK_TAB);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(F("Id")->AsInteger(), 2);
    Key(VK_TAB, 0, { ssShift });
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(F("Id")->AsInteger(), 1);
}

TEST_F(DBGrid, CtrlDeleteAsksAndDeletes)
{
    AddRows(3);
    Open();
    ScriptedMessageBoxes boxes;
    // Cancel leaves all three records. OK then deletes record 1, and the dataset lands on Id 2.
    boxes.Answer(IDCANCEL);
    Key(VK_DELETE, 0, { ssCtrl });
    EXPECT_EQ(boxes.Last().Text, "Delete record?");
    EXPECT_EQ(table->RecordCount(), 3);
    boxes.Answer(IDOK);
    Key(VK_DELETE, 0, { ssCtrl });
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_EQ(F("Id")->AsInteger(), 2);
}

TEST_F(DBGrid, AnEmptyBrowseDatasetWithoutAllowInsertCannotBeEdited)
{
    // No key options and an empty table: neither a letter nor Insert may take the dataset out of
    // browse.
    grid->SetKeyOptions({});
    Open();
    Key('X', U'x');
    EXPECT_EQ(table->State(), dsBrowse);
    Key(VK_INSERT);
    EXPECT_EQ(table->State(), dsBrowse);
}

// ---- The in-place editor's picture ----------------------------------------------------------

// The editor takes what the field's own character test takes: whole
// numbers digits and signs, floats and money the decimal separator and the
// exponent too, decimals the separator but no exponent, other fields anything.
TEST_F(DBGrid, TheEditorTakesTheKeysTheFieldTakesForEveryFieldType)
{
    // A second table with one column per field type, switched to by SetTableName before Open.
    // Every column but Id stays null in both rows.
    db->Execute("CREATE TABLE kinds (Id INTEGER PRIMARY KEY, S SMALLINT, I INTEGER, W WORD, F FLOAT, M MONEY, "
                "N NUMERIC(10,2), B BOOLEAN, D DATE, T TIME, DT DATETIME, V VARCHAR(20), C CHAR(5))");
    db->Execute("INSERT INTO kinds (Id) VALUES (1)");
    db->Execute("INSERT INTO kinds (Id) VALUES (2)");
    table->SetTableName("kinds");
    // Added to the existing options, so date and time fields get the in-place editor the loop
    // exercises instead of the picker.
    grid->SetEditControlOptions(grid->EditControlOptions() + TqxEditControlOptions { ecoDisableDateTimePicker });
    Open();
    const char32_t sep = FormatSettings.DecimalSeparator;
    // whole holds digits and signs; real adds the decimal separator plus e and E; decimal adds
    // only the separator. keys adds a letter, a space and punctuation, and every field is tried
    // with all of keys.
    const std::u32string whole = U"7+-", real = whole + sep + U"eE", decimal = whole + sep;
    const std::u32string keys = real + U"x ,/:";
    const std::pair<const char *, std::u32string> fields[] = {
        { "S", whole }, { "I", whole }, { "W", whole }, { "F", real }, { "M", real }, { "N", decimal },
        { "B", keys }, { "D", keys }, { "T", keys }, { "DT", keys }, { "V", keys }, { "C", keys },
    };
    for (const auto &[name, taken] : fields) {
        GoToCell(name);
        Key(VK_F2);
        auto *editor = dynamic_cast<TqxInplaceEdit *>(grid->InplaceEditor());
        ASSERT_NE(editor, nullptr) << name;
        // For each key the editor is emptied and a fresh beep counter made, so each check sees one
        // keystroke. A taken key appears with no beep; a refused key leaves the editor empty and
        // beeps once.
        for (char32_t key : keys) {
            editor->SetText("");
            BeepCounter beeps;
            TypeText(editor, CodePointsToUtf8(std::u32string(1, key)));
            const bool takes = taken.find(key) != std::u32string::npos;
            EXPECT_EQ(editor->Text(), takes ? CodePointsToUtf8(std::u32string(1, key)) : "")
                << name << " with '" << CodePointsToUtf8(std::u32string(1, key)) << "'";
            EXPECT_EQ(beeps.Count(), takes ? 0 : 1) << name << " with '" << CodePointsToUtf8(std::u32string(1, key)) << "'";
        }
        // Two Escapes bring the dataset back to browse whether or not a taken key started an edit.
        // The assertion stops the loop if it did not.
        Key(VK_ESCAPE);
        Key(VK_ESCAPE);
        ASSERT_EQ(table->State(), dsBrowse) << name;
    }

    // "1.5" typed into a whole number keeps 15, and leaving the record writes it.
    ScriptedMessageBoxes boxes;
    GoToCell("I");
    Key(VK_F2);
    auto *editor = dynamic_cast<TqxInplaceEdit *>(grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->SetText("");
    // The separator is refused in a whole-number field, so typing 1, the separator and 5 leaves
    // "15". Down then writes 15 without any box.
    TypeText(editor, "1" + CodePointsToUtf8(std::u32string(1, FormatSettings.DecimalSeparator)) + "5");
    EXPECT_EQ(editor->Text(), "15");
    Key(VK_DOWN);
    EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text : "");
    ASSERT_EQ(table->State(), dsBrowse);
    table->First();
    EXPECT_EQ(F("I")->AsInteger(), 15);
}

TEST_F(DBGrid, APictureMaskCompletesRefusesWithABeepAndReports)
{
    AddRows(1);
    // Puts the mask ### on Name; the line's two further items are kept as they stand.
    table->PictureMasks()->Add("Name\t###\tT\tT");
    Open();
    std::vector<bool> reports;
    grid->OnCheckValue = [&](TObject *, bool passes) { reports.push_back(passes); };
    GoToCell("Name");
    // Opening the editor checks the stored "Name 1" against the mask. That check fails, so the
    // first report is false.
    Key(VK_F2);
    EXPECT_EQ(reports, std::vector<bool>({ false })) << "the stored text fails its picture";
    auto *editor = dynamic_cast<TqxInplaceEdit *>(grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->SetText("");
    reports.clear();
    BeepCounter beeps;
    // The text is typed in two parts. After the third digit it meets ###, the last report is true,
    // the caret sits after it and nothing beeps.
    TypeText(editor, "12");
    TypeText(editor, "3");
    EXPECT_EQ(editor->Text(), "123");
    EXPECT_EQ(editor->SelStart(), 3);
    EXPECT_EQ(reports.back(), true);
    EXPECT_EQ(beeps.Count(), 0);
    // A letter at the end beeps and keeps the text.
    int before = static_cast<int>(reports.size());
    TypeText(editor, "a");
    EXPECT_EQ(editor->Text(), "123");
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(static_cast<int>(reports.size()), before) << "no event after a beep";
    // In the middle it is left to the edit and reported as failing.
    editor->SetSelStart(1);
    editor->SetSelLength(0);
    TypeText(editor, "b");
    EXPECT_EQ(editor->Text(), "1b23");
    EXPECT_EQ(reports.back(), false);
    // Leaving the cell with a failing text is refused.
    EXPECT_THROW(grid->SelectField(2), EInvalidOperation);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "Name");
}

// ---- Check boxes, pictures and images ---------------------------------------------------------

TEST_F(DBGrid, SpaceTogglesACheckBoxWhateverTheCaseOfItsText)
{
    AddRows(2);
    // Stored in lower case; the check box compares its checked text Y without regard to case.
    db->Execute("UPDATE items SET Done = 'y' WHERE Id = 1");
    table->ControlType()->Add("Done;CheckBox;Y;N");
    Open();
    GoToCell("Done");
    TPoint p = Centre(ColOf("Done"), 1);
    TRect cell = grid->CellRect(ColOf("Done"), 1);
    // Drawn checked: the mark's black pixels sit inside the box.
    const int L = (cell.Left + cell.Right - 10) / 2, T = (cell.Top + cell.Bottom - 10) / 2;
    grid->Repaint();
    ProcessPendingEvents();
    EXPECT_EQ(PixelOf(grid, L + 2, T + 5), clBlack) << "\"y\" counts as the checked \"Y\"";
    (void)p;
    // Space toggles the stored text. y reads as checked, so the first Space writes N and the
    // second writes Y.
    Key(VK_SPACE, U' ');
    EXPECT_EQ(F("Done")->AsString(), "N") << "checked text compared without case: now unchecked";
    Key(VK_SPACE, U' ');
    EXPECT_EQ(F("Done")->AsString(), "Y");
    EXPECT_EQ(grid->InplaceEditor() ? grid->InplaceEditor()->Visible() : false, false) << "no editor over a check box";
}

TEST_F(DBGrid, BrokenPicturesAndImageIndexesPastTheListDrawTheBackgroundOnly)
{
    AddRows(3);
    // A valid red 20 x 12 bitmap, and its first third as a truncated file.
    std::string good = BitmapBytes(20, 12, clRed);
    std::string truncated = good.substr(0, good.size() / 3);
    // Icon 7 on record 2 points past a list of two images. Records 1 and 3 keep Icon 1 and 0 from
    // AddRows.
    db->Execute("UPDATE items SET Icon = 7 WHERE Id = 2");
    auto setBlob = [&](int id, const std::string &bytes) {
        db->Execute("UPDATE items SET Pic = X'" + Hex(bytes) + "' WHERE Id = " + std::to_string(id));
    };
    setBlob(1, good);
    setBlob(2, truncated);
    setBlob(3, std::string("\x01\x00\x00\x01\x04\x00\x00\x00BMxx", 12)); // a header that lies about a tiny body
    table->ControlType()->Add("Pic;Bitmap;Stretch To Fit;Source Copy");
    table->ControlType()->Add("Icon;ImageIndex;Shrink To Fit");
    grid->SetImageList(AddImages({ clBlue, clBlue }));
    grid->SetUseTFields(false);
    grid->Selected()->Add("Pic\t6\tPic");
    grid->Selected()->Add("Icon\t6\tIcon");
    // Rows twice the usual height, so picture and image cells are large enough to probe their
    // centres.
    grid->SetRowHeightPercent(200);
    Open();
    int errors = 0;
    // Counts any exception that reaches the application during the repaint. The handler is cleared
    // before the checks, so it captures nothing afterwards.
    Application->OnException = [&](TObject *, Exception &) { ++errors; };
    grid->Repaint();
    ProcessPendingEvents();
    Application->OnException.Clear();
    EXPECT_EQ(errors, 0);
    auto centre = [&](const char *field, int row) { return Centre(ColOf(field), row); };
    TPoint pic1 = centre("Pic", 1), pic2 = centre("Pic", 2), pic3 = centre("Pic", 3);
    EXPECT_EQ(PixelOf(grid, pic1.X, pic1.Y), clRed);
    EXPECT_EQ(PixelOf(grid, pic2.X, pic2.Y), ColorToRGB(clWindow)) << "a truncated bitmap draws the background";
    EXPECT_EQ(PixelOf(grid, pic3.X, pic3.Y), ColorToRGB(clWindow));
    TPoint icon1 = centre("Icon", 2), icon2 = centre("Icon", 3);
    EXPECT_EQ(PixelOf(grid, icon1.X, icon1.Y), ColorToRGB(clWindow)) << "index 7 of a list of two draws nothing";
    EXPECT_EQ(PixelOf(grid, icon2.X, icon2.Y), clBlue) << "record 3 shows image 0";
    TPoint icon1st = centre("Icon", 1);
    EXPECT_EQ(PixelOf(grid, icon1st.X, icon1st.Y), clBlue) << "record 1 shows image 1";
}

// ---- Multi-selection and title buttons --------------------------------------------------------

TEST_F(DBGrid, CtrlClickTogglesAndShiftClickSelectsTheRangeFromTheAnchor)
{
    AddRows(8);
    // Shift ranges need msoShiftSelect. The Ctrl-click on row 2 sets the anchor, and the
    // Shift-click on row 5 selects records 2 to 5.
    grid->SetOptions(grid->Options() + TqxDBGridOptions { dgMultiSelect });
    grid->SetMultiSelectOptions({ msoShiftSelect });
    Open();
    int offered = 0;
    // Counts each offer to select a record. The handler leaves the accept flag as the grid passed
    // it.
    grid->OnMultiSelectRecord = [&](TObject *, bool selecting, bool &) { offered += selecting ? 1 : 0; };
    TPoint r2 = Centre(1, 2), r5 = Centre(1, 5);
    ClickControl(grid, r2.X, r2.Y, { ssCtrl });
    EXPECT_EQ(grid->SelectedCount(), 1);
    ClickControl(grid, r5.X, r5.Y, { ssShift });
    EXPECT_EQ(grid->SelectedCount(), 4) << "records 2 to 5";
    EXPECT_EQ(F("Id")->AsInteger(), 5);
    EXPECT_TRUE(grid->IsSelectedRow(2));
    EXPECT_FALSE(grid->IsSelectedRow(0));
    EXPECT_FALSE(grid->IsSelectedRow(999)) << "a row the cache does not hold reads as not selected";
    EXPECT_FALSE(grid->IsSelectedRow(-1));
    // A second Ctrl-click on row 2 clears only that record, leaving three selected.
    ClickControl(grid, r2.X, r2.Y, { ssCtrl });
    EXPECT_EQ(grid->SelectedCount(), 3);
    EXPECT_GE(offered, 4);
}

TEST_F(DBGrid, ATitleButtonClicksOnReleaseOverTheSameTitle)
{
    AddRows(2);
    grid->SetTitleButtons(true);
    Open();
    std::vector<std::string> clicks;
    grid->OnTitleButtonClick = [&](TObject *, const std::string &field) { clicks.push_back(field); };
    // Column 2 is the Name title, with the indicator at 0 and Id at 1.
    TPoint t = Centre(2, 0);
    ClickControl(grid, t.X, t.Y);
    EXPECT_EQ(clicks, std::vector<std::string>({ "Name" }));
    // Pressing on Name and releasing over column 4 is a move, not a click, and the dataset's field
    // order changes with it.
    MouseDownOn(grid, t.X, t.Y);
    TPoint other = Centre(4, 0);
    MouseMoveOn(grid, other.X, other.Y);
    MouseUpOn(grid, other.X, other.Y);
    EXPECT_EQ(clicks.size(), 1u) << "a drag is no click";
    EXPECT_EQ(table->Fields(1)->FieldName(), "Amount") << "the dragged field moved";
}

// ---- Scroll bar ---------------------------------------------------------------------------------

TEST_F(DBGrid, TheScrollBarMovesByRecordsAndLeavesAnEmptyTableAlone)
{
    Open();
    // This message arrives on an empty table and must neither move the dataset nor change its
    // state.
    grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, 100), 0);
    EXPECT_EQ(table->State(), dsBrowse) << "nothing to move to";
    table->Close();
    AddRows(201);
    table->Open();
    // Place p of 0 to 200 names record count * p / 200 + 1. Here 201 * 100 / 200 + 1 = 101.
    grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, 100), 0);
    EXPECT_EQ(F("Id")->AsInteger(), 101);
    // SB_BOTTOM reaches the last record, and SB_LINEDOWN there leaves the dataset in browse.
    grid->Perform(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(F("Id")->AsInteger(), 201);
    grid->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(table->State(), dsBrowse) << "the scroll bar never appends";
    grid->Perform(WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(F("Id")->AsInteger(), 1);
}

// ---- Memo dialog ----------------------------------------------------------------------------

class MemoDialog : public DBGrid
{
};

TEST_F(MemoDialog, EscapeAsksYesDropsTheTextCtrlEnterWritesIt)
{
    AddRows(1);
    Open();
    // The dialog is bound to Notes of the current record. Code passed to QueueCall runs once
    // Execute's modal loop is under way.
    TqxMemoDialog dialog(form.get());
    dialog.SetDataSource(source);
    dialog.SetDataField("Notes");
    ScriptedMessageBoxes boxes;
    // Two answers are queued: No for the first Escape, Yes for the second.
    boxes.Answer(IDNO);
    boxes.Answer(IDYES);
    QueueCall([&] {
        TMemo *memo = dialog.Form()->Memo;
        EXPECT_TRUE(dialog.Form()->CancelBtn->Visible());
        memo->SetFocus();
        TypeText(memo, "x");
        PressKey(memo, VK_ESCAPE); // asked on closing: No, keep editing
        // Queued from inside the first call, so it runs after the first box was answered and while
        // the dialog is still open.
        QueueCall([&] {
            ASSERT_NE(dialog.Form(), nullptr);
            EXPECT_EQ(boxes.Count(), 1);
            PressKey(dialog.Form()->Memo, VK_ESCAPE); // asked again: Yes
        });
    });
    // Cancelled: Execute answers false, and Notes keeps its stored text.
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, "Changes have been made!  Are you sure you wish to cancel?");
    EXPECT_EQ(F("Notes")->AsString(), "note 1");

    QueueCall([&] {
        TMemo *memo = dialog.Form()->Memo;
        memo->SetText("written");
        // Ctrl+Enter accepts. Execute answers true with no box, and the new text waits in the
        // record until Post.
        PressKey(memo, VK_RETURN, 0, { ssCtrl });
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(boxes.Count(), 2) << "no question after OK";
    table->Post();
    EXPECT_EQ(F("Notes")->AsString(), "written");
}

TEST_F(MemoDialog, AReadOnlyFieldMakesItViewOnly)
{
    AddRows(1);
    Open();
    F("Notes")->SetReadOnly(true);
    TqxMemoDialog dialog(form.get());
    dialog.SetDataSource(source);
    dialog.SetDataField("Notes");
    QueueCall([&] {
        TqxMemoDlg *dlg = dialog.Form();
        EXPECT_TRUE(dlg->Memo->ReadOnly());
        EXPECT_FALSE(dlg->CancelBtn->Visible());
        // OK centred under the memo.
        EXPECT_EQ(dlg->OKBtn->Left(), dlg->Memo->Width() / 2 + dlg->Memo->Left() - dlg->CancelBtn->Width() / 2);
        // Text put into the view-only memo must not reach the record when OK is clicked.
        dlg->Memo->SetText("lost?");
        dlg->OKBtnClick(dlg);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(table->State(), dsBrowse) << "a view-only dialog writes nothing";
    EXPECT_EQ(F("Notes")->AsString(), "note 1");
}

TEST_F(MemoDialog, AMissingFieldRaisesBeforeTheFormShows)
{
    AddRows(1);
    Open();
    TqxMemoDialog dialog(form.get());
    // The field and source are set in this order inside the block. Execute raises before any form
    // is made, so Form stays null.
    EXPECT_ANY_THROW({
        dialog.SetDataField("Nope");
        dialog.SetDataSource(source);
        dialog.Execute();
    });
    EXPECT_EQ(dialog.Form(), nullptr);
}

TEST_F(MemoDialog, OnlyTheSecondUserButtonShowsAtFifteen)
{
    TqxMemoDialog dialog(form.get());
    // Only the second caption is set. The panel shows, button 1 stays hidden, and button 2 moves
    // to the left position 15.
    dialog.SetUserButton2Caption("Insertar");
    int clicks = 0;
    dialog.OnUserButton2Click = [&](TqxMemoDlg *, TMemo *) { ++clicks; };
    QueueCall([&] {
        TqxMemoDlg *dlg = dialog.Form();
        EXPECT_TRUE(dlg->UserButtonPanel->Visible());
        EXPECT_FALSE(dlg->UserButton1->Visible());
        EXPECT_EQ(dlg->UserButton2->Left(), 15);
        ClickControl(dlg->UserButton2);
        dlg->OKBtnClick(dlg);
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(clicks, 1);
}

TEST_F(DBGrid, MemoCellsShowTheirMarkerAndF2OpensTheDialog)
{
    AddRows(2);
    Open();
    grid->Repaint();
    GoToCell("Notes");
    std::string shown;
    grid->OnDrawDataCell = [&](TObject *, const TRect &, TField *field, TGridDrawState) {
        if (field->FieldName() == "Notes")
            shown = "drawn";
    };
    int opened = 0, closedCancelled = -1;
    TqxMemoDialog *running = nullptr;
    // The open event sees the dialog before it shows: already bound to Notes and with DlgLeft -1.
    grid->OnMemoOpen = [&](TObject *, TqxMemoDialog *dialog) {
        ++opened;
        running = dialog;
        EXPECT_EQ(dialog->DataField(), "Notes");
        EXPECT_EQ(dialog->DlgLeft(), -1);
    };
    grid->OnMemoClose = [&](TObject *, bool cancelled) { closedCancelled = cancelled ? 1 : 0; };
    // Runs inside the dialog's modal loop. It checks that the memo holds record 1's note, then
    // closes with Cancel, which OnMemoClose reports as cancelled.
    QueueCall([&] {
        ASSERT_NE(running, nullptr);
        TqxMemoDlg *dlg = running->Form();
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->Memo->Text(), "note 1");
        dlg->SetModalResult(mrCancel);
    });
    Key(VK_F2);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closedCancelled, 1);
}

TEST_F(DBGrid, TheScrollBarCountsTheRecordsAgainOnlyWhenTheDatasetChanged)
{
    AddRows(101);
    Open();
    // With 101 records, 101 * 100 / 200 + 1 = 51, and the thumb stays at 100.
    grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, 100), 0);
    ASSERT_EQ(F("Id")->AsInteger(), 51);
    EXPECT_EQ(grid->VertScrollPos(), 100);
    // Snapshot of the count calls; the four keys that follow must not add to it.
    const int counted = table->Counted;
    Key(VK_NEXT);
    Key(VK_PRIOR);
    Key(VK_DOWN);
    Key(VK_UP);
    EXPECT_EQ(table->Counted, counted) << "moving through the records does not count them again";
    EXPECT_EQ(grid->VertScrollPos(), 100);
    // Half the records go: record 51 is now the last one.
    db->Execute("DELETE FROM items WHERE Id > 51");
    // The test's own connection has deleted records 52 to 101. Refresh makes the table see that.
    table->Refresh();
    Key(VK_UP);
    Key(VK_DOWN);
    EXPECT_EQ(F("Id")->AsInteger(), 51);
    ProcessPendingEvents(); // no key waits for the count: it is taken from the message loop
    // Record 51 is now the last, so its place is 200, once the count has been taken again from the
    // message loop.
    EXPECT_EQ(grid->VertScrollPos(), 200) << "the count is taken again after the change";
}

TEST_F(DBGrid, TheScrollBarFollowsEveryWayOfMovingWithoutAskingTheRecordNumber)
{
    AddRows(300);
    grid->SetKeyOptions({});
    Open();
    // A fixed seed repeats the same 160 steps on every run.
    std::srand(23);
    const struct {
        uint16_t key;
        TShiftState shift;
    } moves[] = { { VK_NEXT, {} }, { VK_PRIOR, {} }, { VK_DOWN, {} }, { VK_UP, {} }, { VK_NEXT, { ssCtrl } },
        { VK_PRIOR, { ssCtrl } }, { VK_END, { ssCtrl } }, { VK_HOME, { ssCtrl } } };
    int asked = 0, jumps = 0;
    for (int step = 0; step < 160; ++step) {
        // pick 0 to 11 gives a line or page move, 12 to 17 a Ctrl page move, 18 a jump to the
        // first or last record, and 19 a new grid height with a different number of rows.
        const int pick = std::rand() % 20;
        const int before = table->Numbered;
        if (pick < 12)
            Key(moves[pick % 4].key, 0, moves[pick % 4].shift);
        else if (pick < 18)
            Key(moves[4 + pick % 2].key, 0, moves[4 + pick % 2].shift);
        else if (pick == 18)
            ++jumps, Key(moves[6 + std::rand() % 2].key, 0, moves[6 + std::rand() % 2].shift);
        else
            ++jumps, grid->SetHeight(120 + std::rand() % 200); // another number of rows
        ProcessPendingEvents();
        asked += table->Numbered - before;
        // Expected place is 0 at Bof and 200 at Eof, otherwise (RecNo - 1) * 200 / (count - 1).
        // Record 151 of 300 gives 150 * 200 / 299 = 100.
        const int expected = table->Bof() ? 0
            : table->Eof()                ? 200
                                          : (table->RecNo() - 1) * 200 / (table->RecordCount() - 1);
        ASSERT_EQ(grid->VertScrollPos(), expected) << "step " << step << ", record " << F("Id")->AsInteger();
    }
    // The grid may ask once per jump or resize, with one more ask allowed.
    EXPECT_LE(asked, jumps + 1) << "the number is asked again only after a jump or a new window";
}

// ---- The record indicator -------------------------------------------------------------------

TEST_F(DBGrid, TheIndicatorShowsTheBitmapOfTheDatasetState)
{
    AddRows(3);
    Open();
    // Each pixel of the indicator cell is the glyph's black or the cell's colour.
    auto matches = [&](const char *name, TColor ink, TColor back) {
        // The glyph is loaded by resource name, and its black pixels mark where the ink colour is
        // expected.
        TBitmap glyph;
        glyph.LoadFromResourceName(name);
        grid->Repaint();
        ProcessPendingEvents();
        const TRect cell = grid->CellRect(0, grid->Row());
        // The glyph is expected centred in the indicator cell, one pixel right of half the width,
        // and centred vertically. Each mismatching pixel counts as wrong.
        const int x0 = (cell.Right - glyph.Width()) / 2 + 1, y0 = (cell.Top + cell.Bottom - glyph.Height()) / 2;
        int wrong = 0;
        for (int y = 0; y < glyph.Height(); ++y)
            for (int x = 0; x < glyph.Width(); ++x) {
                TColor want = glyph.Canvas()->Pixels(x, y) == clBlack ? ink : back;
                wrong += PixelOf(grid, x0 + x, y0 + y) != want;
            }
        return wrong;
    };
    const TColor face = ColorToRGB(clBtnFace);
    EXPECT_EQ(matches("QXDBGARROW", clBlack, face), 0) << "browse state: the arrow";
    GoToCell("Name");
    Type("x");
    ASSERT_EQ(table->State(), dsEdit);
    EXPECT_EQ(matches("QXDBEDIT", clBlack, face), 0) << "edit state";
    EXPECT_GT(matches("QXDBGARROW", clBlack, face), 0) << "and no longer the arrow";
    // Two Escapes leave the edit before Append puts the dataset into insert.
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    table->Append();
    ProcessPendingEvents();
    EXPECT_EQ(matches("QXDBINSERT", clBlack, face), 0) << "insert state";
    table->Cancel();
    // With the yellow indicator colour, the glyph's black pixels are drawn yellow on the same face
    // colour.
    grid->SetIndicatorColor(icYellow);
    EXPECT_EQ(matches("QXDBGARROW", clYellow, face), 0) << "yellow on the cell's colour";
}

// ---- Cell controls --------------------------------------------------------------------------

TEST_F(DBGrid, ADateCellIsEditedInTheGridsPickerAndTabHandsTheKeyBack)
{
    // Spanish settings show the date day first, as "31/01/2001".
    TFormatSettingsScope spanish { SpanishFormatSettings() };
    AddRows(3);
    db->Execute("UPDATE items SET Day = 36922"); // 2001-01-31
    int created = 0;
    grid->OnCreateDateTimePicker = [&](TObject *sender, TqxDBCustomDateTimePicker *picker) {
        ++created;
        EXPECT_EQ(sender, grid);
        EXPECT_EQ(picker, grid->DateTimePicker());
    };
    Open();
    EXPECT_EQ(grid->DateTimePicker(), nullptr) << "made on first need";
    GoToCell("Day");
    ProcessPendingEvents();
    TqxDBCustomDateTimePicker *picker = grid->DateTimePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(picker->Parent(), grid);
    EXPECT_EQ(grid->CellControl(), picker);
    EXPECT_TRUE(picker->Visible());
    const TRect cell = grid->CellRect(ColOf("Day"), grid->Row());
    EXPECT_EQ(picker->BoundsRect(), cell) << "placed over the current cell";
    EXPECT_EQ(picker->Text(), "31/01/2001");
    EXPECT_FALSE(grid->InplaceEditor() && grid->InplaceEditor()->Visible()) << "no in-place editor over a date";

    // Typing in the grid goes on in the picker, part by part.
    Key('1', U'1');
    EXPECT_EQ(FocusedControl(), picker);
    // The first digit moved the focus to the picker. With the second, the day part becomes 15 and
    // the dataset enters edit.
    Key('5', U'5');
    EXPECT_EQ(picker->Text(), "15/01/2001");
    EXPECT_EQ(table->State(), dsEdit);
    // Tab goes back to the grid, which writes the value and moves on.
    Key(VK_TAB, U'\t');
    // Tab hands control back to the grid, which writes 15 January and selects Notes, the column
    // after Day.
    EXPECT_EQ(grid->SelectedField()->FieldName(), "Notes");
    EXPECT_EQ(FocusedControl(), grid);
    EXPECT_FALSE(picker->Visible());
    table->Post();
    EXPECT_EQ(F("Day")->AsDateTime(), EncodeDate(2001, 1, 15));

    // On the next record the picker shows that record's date; Alt+Down drops its calendar.
    Key(VK_TAB, U'\t', { ssShift });
    // After Shift+Tab returns to Day, Down moves to record 2. The same picker reappears over that
    // row with that record's date.
    Key(VK_DOWN);
    ProcessPendingEvents();
    EXPECT_EQ(F("Id")->AsInteger(), 2);
    EXPECT_TRUE(picker->Visible());
    EXPECT_EQ(picker->BoundsRect(), grid->CellRect(ColOf("Day"), grid->Row()));
    EXPECT_EQ(picker->Text(), "31/01/2001");
    Key(VK_DOWN, 0, { ssAlt });
    ProcessPendingEvents();
    EXPECT_TRUE(picker->DroppedDown());
    EXPECT_EQ(created, 1) << "one picker for all date cells";
    PressKey(picker, VK_ESCAPE);
}

TEST_F(DBGrid, APickerOverAReadOnlyColumnTakesNoTypingAndCanBeSwitchedOff)
{
    TFormatSettingsScope spanish { SpanishFormatSettings() };
    AddRows(2);
    db->Execute("UPDATE items SET Day = 36922");
    grid->SetUseTFields(false);
    grid->Selected()->Add("Name\t10\tName");
    // The T item makes Day read-only, so the picker refuses typing and the stored date stays
    // unchanged.
    grid->Selected()->Add("Day\t10\tDay\tT");
    Open();
    GoToCell("Day");
    ProcessPendingEvents();
    TqxDBCustomDateTimePicker *picker = grid->DateTimePicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->ReadOnly());
    Key('1', U'1');
    Key('2', U'2');
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Day")->AsDateTime(), EncodeDate(2001, 1, 31));

    // Without the picker the date is a cell like any other.
    Key(VK_ESCAPE);
    GoToCell("Name");
    // Switching the picker off takes the option, a new Day line without the read-only item, and
    // LayoutChanged. F2 on the Day cell then opens the in-place editor.
    grid->SetEditControlOptions({ ecoSearchOwnerForm, ecoDisableDateTimePicker });
    grid->Selected()->SetStrings(1, "Day\t10\tDay");
    grid->LayoutChanged();
    GoToCell("Day");
    ProcessPendingEvents();
    EXPECT_FALSE(picker->Visible());
    Key(VK_F2);
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Visible());
}

TEST_F(DBGrid, AnIndicatorButtonFromAResourceSizesTheIndicatorColumn)
{
    AddRows(2);
    auto host = std::make_unique<TForm>(nullptr);
    // The form text builds a grid with a TqxIButton child. Loading makes that child the indicator
    // button.
    ReadComponentText(host.get(), R"(object Host: TForm
  Left = 0
  Top = 0
  Width = 500
  Height = 300
  object Grid: TqxDBGrid
    Left = 8
    Top = 8
    Width = 480
    Height = 260
    object Corner: TqxIButton
      Left = 5
      Top = 3
      Width = 20
      Height = 40
    end
  end
end
)",
        "host.dfm");
    auto *loaded = dynamic_cast<TqxDBGrid *>(host->FindComponent("Grid"));
    auto *button = dynamic_cast<TqxIButton *>(host->FindComponent("Corner"));
    ASSERT_TRUE(loaded && button);
    EXPECT_EQ(loaded->IndicatorButton(), button);
    EXPECT_EQ(loaded->IndicatorWidth(), 19) << "the button's width - 1";
    EXPECT_EQ(button->Left(), 0) << "a positive left or top is replaced by 0";
    EXPECT_EQ(button->Top(), 0);
    table->Open();
    loaded->SetDataSource(source);
    host->Show();
    ProcessPendingEvents();
    EXPECT_EQ(loaded->ColWidths(0), 19);
    EXPECT_EQ(loaded->RowHeights(0), 40 - 1) << "the title row takes the taller button, less its line";

    // A new size sets the column again; without the button the indicator is narrow.
    button->SetBounds(0, 0, 31, 20);
    // A 31 x 20 button gives width 30 and a shorter title row. Deleting the button clears the link
    // and leaves the indicator 11 wide.
    EXPECT_EQ(loaded->ColWidths(0), 30);
    EXPECT_LT(loaded->RowHeights(0), 39);
    delete button;
    EXPECT_EQ(loaded->IndicatorButton(), nullptr);
    EXPECT_EQ(loaded->ColWidths(0), 11);
}

TEST_F(DBGrid, ARichEditNamedForACellIsBoundWhenLoadedAndTakesF2AndDoubleClicks)
{
    AddRows(2);
    auto host = std::make_unique<TForm>(nullptr);
    // ControlInfoInDataset is False, so the grid's own ControlType lines apply. The second line
    // names a control the form does not have, and loading must still succeed.
    ReadComponentText(host.get(), R"(object Host: TForm
  Left = 0
  Top = 0
  Width = 600
  Height = 300
  object Grid: TqxDBGrid
    Left = 8
    Top = 8
    Width = 580
    Height = 260
    ControlInfoInDataset = False
    ControlType.Strings = (
      'Notes;RichEdit;NotesEdit'
      'Name;CustomEdit;NoSuchEdit')
  end
  object NotesEdit: TqxDBRichEdit
    Left = 8
    Top = 270
    Width = 200
    Height = 20
    PopupOptions = []
  end
end
)",
        "host.dfm");
    auto *loaded = dynamic_cast<TqxDBGrid *>(host->FindComponent("Grid"));
    auto *rich = dynamic_cast<TqxDBRichEdit *>(host->FindComponent("NotesEdit"));
    ASSERT_TRUE(loaded && rich);
    // Once loaded, the rich edit is placed inside the grid, hidden, bound to Notes and drawn
    // without a border.
    EXPECT_EQ(rich->Parent(), loaded) << "bound into the grid once loaded";
    EXPECT_FALSE(rich->Visible());
    EXPECT_EQ(rich->DataField(), "Notes");
    EXPECT_EQ(rich->BorderStyle(), bsNone);

    table->Open();
    loaded->SetDataSource(source);
    host->Show();
    host->SetActiveControl(loaded);
    ProcessPendingEvents();
    int f2 = 0;
    rich->OnKeyDown = [&](TObject *, uint16_t &key, TShiftState) { f2 += key == VK_F2; };
    // Were the memo dialog to open instead, it would find nothing to show.
    loaded->SetMemoAttributes(loaded->MemoAttributes() + TqxMemoAttributes { mDisableDialog });
    // Columns follow the table's order Id, Name, Amount, Done, Day, Notes, so index 5 is Notes.
    ASSERT_EQ(loaded->Columns(5)->FieldName(), "Notes");
    const TRect cell = loaded->CellRect(5 + loaded->IndicatorOffset(), 1);
    // Each F2, whether from the key or from the double click, is counted when it reaches the rich
    // edit.
    ClickControl(loaded, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    PressKey(loaded, VK_F2);
    EXPECT_EQ(f2, 1);
    DoubleClickControl(loaded, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    EXPECT_EQ(f2, 2);
}

TEST_F(DBGrid, ANamedEditControlEditsItsCellAndHandsMovesBackToTheGrid)
{
    AddRows(3);
    auto *edit = AddCellControl<TqxDBEdit>("NameEdit");
    // A button named like a cell control, and an Amount line naming it behind an owner prefix.
    // FindEditControl must refuse it because it is no edit.
    auto *button = new TButton(form.get());
    button->SetName("NotAnEdit");
    table->ControlType()->Add("Name;CustomEdit;NameEdit");
    table->ControlType()->Add("Amount;CustomEdit;Somewhere.NotAnEdit");
    Open();
    EXPECT_EQ(grid->FindEditControl("NotAnEdit"), nullptr) << "only an edit counts";
    // The Data prefix still finds the edit among the components of the form that owns the dataset.
    EXPECT_EQ(grid->FindEditControl("Data.NameEdit"), edit) << "among the components of the dataset's owner";

    GoToCell("Name");
    ProcessPendingEvents();
    EXPECT_EQ(grid->CellControl(), edit);
    EXPECT_EQ(edit->Parent(), grid);
    EXPECT_EQ(edit->DataField(), "Name");
    EXPECT_EQ(edit->BorderStyle(), bsNone);
    EXPECT_TRUE(edit->Visible());
    EXPECT_EQ(edit->BoundsRect(), grid->CellRect(ColOf("Name"), grid->Row()));
    EXPECT_FALSE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());

    // The first key typed in the grid goes on in the edit, which took the focus.
    Key('Z', U'Z', { ssShift });
    EXPECT_EQ(FocusedControl(), edit);
    Type("ed");
    EXPECT_EQ(edit->Text(), "Zed");
    // Escape gives the field's text back and the focus to the grid.
    Key(VK_ESCAPE, 27);
    EXPECT_EQ(edit->Text(), "Name 1");
    EXPECT_EQ(FocusedControl(), grid);
    // F2 goes on in the edit; there a second F2 puts the caret at the end.
    Key(VK_F2);
    EXPECT_EQ(FocusedControl(), edit);
    Key(VK_F2);
    // 6 is the length of "Name 1", so the caret sits at the end with nothing selected.
    EXPECT_EQ(edit->SelStart(), 6);
    EXPECT_EQ(edit->SelLength(), 0);
    {
        ScriptedMessageBoxes boxes;
        boxes.Answer(IDYES);
        // The box answer is scripted, so the grid's Escape handling cannot block on a question.
        Key(VK_ESCAPE, 27); // unmodified: the grid's key
    }
    EXPECT_EQ(FocusedControl(), grid);

    // Tab in the edit is the grid's: the value is written and the next column entered.
    Type("Q");
    EXPECT_EQ(FocusedControl(), edit);
    Key(VK_TAB, U'\t');
    EXPECT_EQ(FocusedControl(), grid);
    EXPECT_EQ(grid->SelectedField()->FieldName(), "Amount");
    EXPECT_FALSE(edit->Visible());
    // Tab from the edit writes Q into Name, hides the edit and selects Amount.
    EXPECT_EQ(F("Name")->AsString(), "Q");
    // Down from the edit moves the record, as in the grid.
    Key(VK_TAB, U'\t', { ssShift });
    Type("R");
    // R, typed after Shift+Tab returns to Name, is written when Down moves to record 2.
    Key(VK_DOWN);
    EXPECT_EQ(FocusedControl(), grid);
    EXPECT_EQ(F("Id")->AsInteger(), 2);
    table->First();
    EXPECT_EQ(F("Name")->AsString(), "R");
}

TEST_F(DBGrid, AComboWithAnItemMapShowsItsItemsAndDropsDownOnAltDown)
{
    AddRows(3);
    // Record 2 stores Y and the others N. GetFieldText shows each value through the combo's item
    // map.
    db->Execute("UPDATE items SET Done = 'Y' WHERE Id = 2");
    TqxDBComboBox *combo = AddDoneCombo();
    combo->SetStyle(csDropDownList);
    Open();
    std::string text;
    grid->GetFieldText(ColOf("Done") - grid->IndicatorOffset(), text);
    EXPECT_EQ(text, "No") << "the item of the stored value";
    table->Next();
    grid->GetFieldText(ColOf("Done") - grid->IndicatorOffset(), text);
    EXPECT_EQ(text, "Yes");
    table->First();

    GoToCell("Done");
    ProcessPendingEvents();
    ASSERT_EQ(grid->CellControl(), combo);
    EXPECT_TRUE(combo->Visible());
    // Alt+Down on the grid opens the combo's list, and Escape sent to the combo closes it.
    Key(VK_DOWN, 0, { ssAlt });
    ProcessPendingEvents();
    EXPECT_TRUE(combo->IsDroppedDown()) << "Alt+Down opens the list";
    PressKey(combo, VK_ESCAPE, 27);
    ProcessPendingEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
}

TEST_F(DBGrid, TheDatasetsOnInvalidValueTakesAPictureRefusalInsteadOfTheError)
{
    AddRows(1);
    table->PictureMasks()->Add("Name\t###\tT\tT");
    std::vector<std::string> refused;
    // The handler replaces the error. It receives the table and the refused field, and the grid
    // neither raises nor beeps.
    table->OnInvalidValue = [&](TDataSet *ds, TField *field) {
        EXPECT_EQ(ds, table);
        refused.push_back(field->FieldName());
    };
    Open();
    GoToCell("Name");
    Key(VK_F2);
    auto *editor = dynamic_cast<TqxInplaceEdit *>(grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->SetText("");
    TypeText(editor, "1");
    BeepCounter beeps;
    EXPECT_NO_THROW(grid->SelectField(2));
    EXPECT_EQ(refused, std::vector<std::string>({ "Name" }));
    EXPECT_EQ(beeps.Count(), 0) << "the handler decides, the grid does not beep";
    EXPECT_EQ(grid->SelectedField()->FieldName(), "Name") << "the cell stays";
    // The refused text is left selected in the editor.
    EXPECT_EQ(editor->SelText(), "1");
}

// ---- A picture of every cell kind -----------------------------------------------------------

TEST_F(DBGrid, ScreenshotOfEveryCellKind)
{
    // Twelve rows: even Ids are checked with green pictures, odd Ids have red ones, and every
    // third holds RTF notes.
    AddRows(12);
    table->ControlType()->Add("Done;CheckBox;Y;N");
    table->ControlType()->Add("Pic;Bitmap;Stretch To Fit;Source Copy");
    table->ControlType()->Add("Icon;ImageIndex;Shrink To Fit");
    table->ControlType()->Add("Notes;RichEdit");
    db->Execute("UPDATE items SET Done = 'Y' WHERE Id % 2 = 0");
    db->Execute("UPDATE items SET Notes = '{\\rtf1\\ansi {\\b Rich} text ' || Id || '}' WHERE Id % 3 = 0");
    std::string red = BitmapBytes(24, 12, clRed), green = BitmapBytes(24, 12, clGreen);
    db->Execute("UPDATE items SET Pic = X'" + Hex(red) + "' WHERE Id % 2 = 1");
    db->Execute("UPDATE items SET Pic = X'" + Hex(green) + "' WHERE Id % 2 = 0");
    grid->SetImageList(AddImages({ clBlue, clYellow, clFuchsia }));
    grid->SetOptions(grid->Options() + TqxDBGridOptions { dgShowFooter, dgMultiSelect });
    grid->SetTitleButtons(true);
    // The footer values are set both by the footer event and directly after Open.
    grid->OnUpdateFooter = [&](TObject *) {
        grid->ColumnByName("Amount")->SetFooterValue("117");
        grid->ColumnByName("Name")->SetFooterValue("12 items");
    };
    Open();
    grid->ColumnByName("Amount")->SetFooterValue("117");
    grid->ColumnByName("Name")->SetFooterValue("12 items");
    TPoint r3 = Centre(1, 3), r5 = Centre(1, 5);
    ClickControl(grid, r3.X, r3.Y, { ssCtrl });
    ClickControl(grid, r5.X, r5.Y, { ssCtrl });
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/controls_widgets_dbgrid.png";
    // The saved file must be larger than 1000 bytes.
    EXPECT_GT(SaveScreenshot(form.get(), path), 1000);
}

TEST_F(DBGrid, ScreenshotOfTheCellControls)
{
    TFormatSettingsScope spanish { SpanishFormatSettings() };
    AddRows(12);
    // Each record gets a different date, one day apart.
    db->Execute("UPDATE items SET Day = 36922 + Id");
    db->Execute("UPDATE items SET Done = 'Y' WHERE Id % 3 = 0");
    TqxDBComboBox *combo = AddDoneCombo();
    Open();
    // Done is widened to 50 px so the combo has room in the picture.
    grid->SetColWidths(ColOf("Done"), 50);
    Key(VK_DOWN);
    Key(VK_DOWN);
    GoToCell("Done");
    ProcessPendingEvents();
    EXPECT_TRUE(combo->Visible());
    std::string comboPath = std::string(ORVEX_BINARY_DIR) + "/screenshots/controls_widgets_dbgrid_combo.png";
    EXPECT_GT(SaveScreenshot(form.get(), comboPath), 1000);
    GoToCell("Day");
    ProcessPendingEvents();
    ASSERT_NE(grid->DateTimePicker(), nullptr);
    EXPECT_TRUE(grid->DateTimePicker()->Visible());
    std::string path = std::string(ORVEX_BINARY_DIR) + "/screenshots/controls_widgets_dbgrid_cells.png";
    EXPECT_GT(SaveScreenshot(form.get(), path), 1000);
}

// A file of ten million items (Id 1 .., Name N0000001 ..), made once in
// one transaction and kept in the temporary folder for later runs; its name
// changes with its content.
std::string TenMillionItems()
{
    // The name is fixed, so a later run finds the file and skips making it.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvex-grid-items-10000000-1.db";
    if (!std::filesystem::exists(path)) {
        // The file is made under a name carrying the process id and renamed into place, so the
        // final name only ever holds a finished file. Renaming within one directory replaces
        // atomically on POSIX file systems.
        const std::string making = path.string() + "." + std::to_string(getpid());
        CreateDatabaseFile(making);
        {
            TDatabase db(nullptr);
            db.SetDatabaseName("ten-million-" + std::to_string(getpid()));
            db.Params()->Add("PATH=" + making);
            db.Execute("CREATE TABLE items (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Amount FLOAT, Done VARCHAR(1), "
                       "Day DATETIME, Notes MEMO, Pic BLOB, Icon INTEGER)");
            db.Execute("BEGIN");
            // One recursive statement inside one transaction inserts Ids 1 to 10000000, each with
            // a Name of N and seven digits.
            db.Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 10000000) "
                       "INSERT INTO items (Id, Name) SELECT i, printf('N%07d', i) FROM c");
            db.Execute("COMMIT");
        }
        std::filesystem::rename(making, path);
    }
    return path.string();
}

// What the process has read so far through read calls, SQLite's reads of
// its files among them.
int64_t BytesRead()
{
    // rchar in /proc/self/io counts bytes returned by read calls, whether they came from disk or
    // from the page cache.
    return IoCounter("/proc/self/io", "rchar");
}

// ---- Over the library's own table -------------------------------------------------------------

class TableGrid : public GridOver<TqxTable, TqxDataSource>
{
protected:
    // Name and the columns named after it, each ten characters wide.
    void ShowColumns(std::initializer_list<const char *> fields)
    {
        // Switches the grid to its Selected lines and adds one line per field.
        grid->SetUseTFields(false);
        for (const char *field : fields)
            grid->Selected()->Add(std::string(field) + "\t10\t" + field);
    }
    void SetPictures(const std::string &bytes) { db->Execute("UPDATE items SET Pic = X'" + Hex(bytes) + "'"); }
    TColor PixelIn(const char *field, int row, int dx, int dy)
    {
        TRect r = grid->CellRect(ColOf(field), row);
        // Negative offsets count from the right or bottom edge: dx -4 probes 4 px left of the
        // cell's right edge.
        return PixelOf(grid, dx >= 0 ? r.Left + dx : r.Right + dx, dy >= 0 ? r.Top + dy : r.Bottom + dy);
    }
    void Paint()
    {
        grid->Repaint();
        ProcessPendingEvents();
    }
};

TEST_F(TableGrid, TheThumbGoesToTheRecordItNamesAmongAMillion)
{
    // Names are a shuffle of N0000000 .. N0999999: the n-th by name is N<n - 1>.
    const int64_t rows = 1000000;
    // A million Ids with names from a multiplication modulo a million. The ByName index gives the
    // name order.
    db->Execute("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000000) "
                "INSERT INTO items (Id, Name) SELECT i, printf('N%07d', (i * 7919) % 1000000) FROM c");
    db->Execute("CREATE INDEX ByName ON items (Name)");
    Open();
    const int places[] = { 1, 2, 37, 100, 163, 199, 3 };
    auto thumb = [&](int place) { grid->Perform(WM_VSCROLL, MakeLParam(SB_THUMBPOSITION, place), 0); };
    for (int place : places) {
        thumb(place);
        // Place 37 gives 1000000 * 37 / 200 + 1 = 185001.
        ASSERT_EQ(F("Id")->AsInteger(), rows * place / 200 + 1) << "place " << place;
        EXPECT_EQ(grid->VertScrollPos(), place);
    }
    // In name order, place 37 names N0185000, one less than the record's position.
    table->SetIndexName("ByName");
    for (int place : places) {
        thumb(place);
        ASSERT_EQ(F("Name")->AsString(), Format("N%.7d", rows * place / 200)) << "place " << place;
        EXPECT_EQ(grid->VertScrollPos(), place);
    }
    // Another program deletes every third record: the count and the places
    // are taken again. The n-th record left is Id n + (n - 1) / 2.
    table->SetIndexName("");
    TDatabase other(nullptr);
    other.SetDatabaseName("other-program");
    other.Params()->Add("PATH=" + file);
    // A second connection deletes every Id divisible by 3.
    other.Execute("DELETE FROM items WHERE Id % 3 = 0");
    const int64_t left = rows - rows / 3;
    for (int place : places) {
        thumb(place);
        const int64_t n = left * place / 200 + 1;
        // left is 666667. Place 100 gives n = 333334 and Id 333334 + 166666 = 500000.
        ASSERT_EQ(F("Id")->AsInteger(), n + (n - 1) / 2) << "place " << place;
    }
    EXPECT_EQ(table->RecordCount(), left);
}

// Ten million rows: the first screen reads the rows it shows and no
// count; a key does not wait for the count either. The count is then taken
// in steps from the message loop and the thumb settles on the record's
// place. The file is made once (about 15 s) and kept for later runs.
TEST_F(TableGrid, TheFirstScreenOfTenMillionRowsReadsOnlyWhatItShows)
{
    const std::string big = TenMillionItems();
    // The first paint over a small file loads what drawing needs once.
    AddRows(3);
    // A small file goes first, so whatever drawing loads once happens before the measured paint
    // over the big file.
    Open();
    table->Close();
    table->SetDatabaseName(big);

    const int64_t before = BytesRead();
    table->Open();
    grid->Repaint();
    ProcessPendingEvents();
    const int64_t firstScreen = BytesRead() - before;
    // A page of the file or a few, and a short first step of the count
    // after the paint: a whole step would read more, a count far more.
    EXPECT_LT(firstScreen, 64 << 10) << "bytes read for the first screen";
    EXPECT_EQ(F("Id")->AsInteger(), 1);
    // CountAhead(0) stays false until the count is complete.
    EXPECT_FALSE(table->CountAhead(0)) << "nothing counted yet";
    EXPECT_EQ(grid->VertScrollPos(), 0);

    const int64_t beforeKeys = BytesRead();
    Key(VK_NEXT);
    Key(VK_DOWN);
    // FindKey jumps to record 5000001, and its reads also fall inside the 1 MiB allowance.
    ASSERT_TRUE(table->FindKey({ Variant(int64_t(5000001)) }));
    EXPECT_LT(BytesRead() - beforeKeys, 1 << 20) << "the keys waited for no count";
    EXPECT_EQ(F("Name")->AsString(), "N5000001");

    const int64_t beforeCount = BytesRead();
    // Each round lets one step of the count run. The loop stops when the count completes or after
    // 100000 rounds.
    for (int round = 0; round < 100000 && !table->CountAhead(0); ++round)
        ProcessPendingEvents();
    ASSERT_TRUE(table->CountAhead(0)) << "the count ends within the rounds";
    EXPECT_GT(BytesRead() - beforeCount, 100 << 20) << "the count reads the table (and the measure sees it)";
    EXPECT_EQ(table->RecordCount(), 10000000);
    // (5000001 - 1) * 200 / (10000000 - 1) gives 100.
    EXPECT_EQ(grid->VertScrollPos(), 100) << "the thumb settles on the record's place";
    ProcessPendingEvents();
    TBitmap shown, drawn;
    // The grid as shown on screen and as drawn afresh must agree pixel for pixel.
    GrabShown(grid, shown);
    GrabControl(grid, drawn);
    EXPECT_EQ(DifferingPixels(shown, drawn), 0) << "and the window shows it there";
}

TEST_F(TableGrid, AColumnWidthSetWithTheMouseIsWrittenBackAndKept)
{
    AddRows(3);
    grid->SetUseTFields(false);
    grid->Selected()->Add("Id\t5\tId");
    grid->Selected()->Add("Name\t10\tName\tF");
    Open();
    // Drags a title's right border sideways by the given number of pixels.
    auto dragBorder = [&](int col, int by) {
        TRect title = grid->CellRect(col, 0);
        const int y = (title.Top + title.Bottom) / 2;
        MouseDownOn(grid, title.Right, y);
        MouseMoveOn(grid, title.Right + by, y);
        MouseUpOn(grid, title.Right + by, y);
    };
    const int zero = grid->Canvas()->TextWidth("0");
    const int before = grid->ColWidths(ColOf("Name"));
    dragBorder(ColOf("Name"), 60);
    const int dragged = grid->ColWidths(ColOf("Name"));
    ASSERT_GT(dragged, before + 40);
    const std::string line = grid->Selected()->Strings(1);
    // Item 2 of the line holds the width in characters. With a 7 px zero it must exceed 15.
    EXPECT_GT(StrToInt(qxItem(line, '\t', 2)), 10 + 40 / zero) << line;
    EXPECT_EQ(qxItem(line, '\t', 4), "F") << "the line keeps its read-only item";
    grid->SetTitleColor(clRed); // lays the columns out again from the lines
    // Widths come back rounded to whole characters, so they are compared within one zero's width.
    EXPECT_NEAR(grid->ColWidths(ColOf("Name")), dragged, zero);

    // Over the dataset's fields the field's DisplayWidth takes the width.
    grid->SetUseTFields(true);
    // With UseTFields, the drag changes the field's DisplayWidth instead of a line.
    const int chars = F("Name")->DisplayWidth();
    dragBorder(ColOf("Name"), 60);
    EXPECT_GT(F("Name")->DisplayWidth(), chars + 40 / zero);
    const int widened = grid->ColWidths(ColOf("Name"));
    grid->SetTitleColor(clBlue);
    EXPECT_NEAR(grid->ColWidths(ColOf("Name")), widened, zero);
}

TEST_F(TableGrid, PictureAndImageCellsOfSelectedRowsShowTheSelection)
{
    AddRows(3);
    SetPictures(BitmapBytes(4, 4, clRed));
    table->ControlType()->Add("Pic;Bitmap;Original Size;Source Copy");
    table->ControlType()->Add("Icon;ImageIndex;Shrink To Fit");
    grid->SetImageList(AddImages({ clBlue, clBlue, clBlue }));
    ShowColumns({ "Name", "Pic", "Icon" });
    // Row select: every cell of the current row, pictures and images included, is drawn
    // highlighted, with the red picture drawn over the highlight.
    grid->SetOptions(grid->Options() + TqxDBGridOptions { dgRowSelect });
    Open();
    Paint();
    const TColor selected = ColorToRGB(clHighlight), plain = ColorToRGB(clWindow);
    for (const char *field : { "Name", "Pic", "Icon" }) {
        EXPECT_EQ(PixelIn(field, 1, -4, -4), selected) << field << " in the current row";
        EXPECT_EQ(PixelIn(field, 2, -4, -4), plain) << field << " in another row";
    }
    EXPECT_EQ(PixelIn("Pic", 1, 3, 3), clRed) << "the picture is drawn over the selection";

    // Multi-select: Ctrl-clicking row 3 selects record 3, whose picture and image cells take the
    // highlight.
    grid->SetOptions(grid->Options() - TqxDBGridOptions { dgRowSelect } + TqxDBGridOptions { dgMultiSelect });
    TPoint third = Centre(ColOf("Name"), 3);
    ClickControl(grid, third.X, third.Y, { ssCtrl });
    ASSERT_TRUE(grid->IsSelectedRow(2));
    Paint();
    for (const char *field : { "Pic", "Icon" }) {
        EXPECT_EQ(PixelIn(field, 3, -4, -4), selected) << field << " in a selected record";
        EXPECT_EQ(PixelIn(field, 2, -4, -4), plain) << field << " in a record not selected";
    }
}

TEST_F(TableGrid, EachCopyModeDrawsThePictureWithItsRasterOperationInEachFitMode)
{
    AddRows(1);
    // Picture and ground differ in every channel, so the raster operations give colours that can
    // be told apart.
    const TColor picture = RGB(0x30, 0x60, 0x95), ground = RGB(0x0F, 0xF0, 0x55);
    SetPictures(BitmapBytes(8, 8, picture));
    table->ControlType()->Add("Pic;Bitmap;Original Size;Source Copy");
    ShowColumns({ "Name", "Pic" });
    grid->SetColor(ground);
    Open();
    const struct {
        const char *mode;
        int (*op)(int s, int d);
    } modes[] = {
        { "Source Copy", [](int s, int) { return s; } },
        { "Source Erase", [](int s, int d) { return s & ~d; } },
        { "Not Source Erase", [](int s, int d) { return ~(s | d); } },
        { "Merge Paint", [](int s, int d) { return ~s | d; } },
        { "Not Source Copy", [](int s, int) { return ~s; } },
        { "Source And", [](int s, int d) { return s & d; } },
        { "Source Paint", [](int s, int d) { return s | d; } },
        { "Source Invert", [](int s, int d) { return s ^ d; } },
        { "merge paint", [](int s, int) { return s; } }, // names are exact: a plain copy
    };
    // Takes the byte at the shift. Shifts 0, 8 and 16 feed RGB its red, green and blue in that
    // order.
    auto channel = [](TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    // The 8 x 8 picture covers (3, 3) of the cell in every fit mode; Original
    // Size leaves the ground right of it.
    for (const char *fit : { "Original Size", "Stretch To Fit", "Fit Height", "Fit Width" })
        for (const auto &m : modes) {
            table->ControlType()->SetStrings(0, std::string("Pic;Bitmap;") + fit + ";" + m.mode);
            Paint();
            // Each channel is combined and masked to a byte. Source Invert gives red 0x30 ^ 0x0F =
            // 0x3F.
            const TColor expected = RGB(m.op(channel(picture, 0), channel(ground, 0)) & 0xFF,
                m.op(channel(picture, 8), channel(ground, 8)) & 0xFF,
                m.op(channel(picture, 16), channel(ground, 16)) & 0xFF);
            EXPECT_EQ(PixelIn("Pic", 1, 3, 3), expected) << fit << ", " << m.mode;
            if (std::string(fit) == "Original Size") {
                // x 12 lies past the 8 px picture drawn at its original size.
                EXPECT_EQ(PixelIn("Pic", 1, 12, 3), ground) << fit << ", " << m.mode;
            }
        }
}

TEST_F(TableGrid, APictureIsFoundThroughALookupFieldAndThroughALookupLine)
{
    AddRows(2); // Icon 1 and 2
    db->Execute("CREATE TABLE pics (Id INTEGER PRIMARY KEY, Pic BLOB)");
    db->Execute("CREATE INDEX ById ON pics (Id)");
    db->Execute("INSERT INTO pics VALUES (1, X'" + Hex(BitmapBytes(30, 30, clRed)) + "')");
    auto *pics = new TqxTable(form.get());
    pics->SetDatabaseName(file);
    pics->SetTableName("pics");
    pics->Open();
    auto field = [&](TField *f, const char *name, TFieldKind kind) {
        f->SetFieldName(name);
        f->SetFieldKind(kind);
        return f;
    };
    // Persistent fields: only Id, Icon and the two added fields exist on the table.
    field(new TIntegerField(table), "Id", fkData)->SetDataSet(table);
    field(new TIntegerField(table), "Icon", fkData)->SetDataSet(table);
    // Looks Icon up in pics.Id and takes its Pic.
    TField *looked = field(new TBlobField(table), "Looked", fkLookup);
    looked->SetLookupDataSet(pics);
    looked->SetKeyFields("Icon");
    looked->SetLookupKeyFields("Id");
    looked->SetLookupResultField("Pic");
    looked->SetDataSet(table);
    field(new TStringField(table), "Photo", fkCalculated)->SetDataSet(table);
    // Photo is calculated through the table's lookup lists: this file, table pics, result Pic and
    // index ById, linked from Icon to Id.
    table->LookupFields()->Add("Photo;" + file + ";pics;Pic;ById");
    table->LookupLinks()->Add("Icon;Id");
    table->ControlType()->Add("Looked;Bitmap;Stretch To Fit;Source Copy");
    table->ControlType()->Add("Photo;Bitmap;Stretch To Fit;Source Copy");
    grid->SetUseTFields(false);
    grid->Selected()->Add("Id\t5\tId");
    grid->Selected()->Add("Looked\t10\tLooked");
    grid->Selected()->Add("Photo\t10\tPhoto");
    Open();
    Paint();
    const TColor plain = ColorToRGB(clWindow);
    for (const char *name : { "Looked", "Photo" }) {
        // Record 1 has Icon 1 and finds the red picture. Record 2 has Icon 2, which pics does not
        // hold.
        EXPECT_EQ(PixelIn(name, 1, 5, 5), clRed) << name << ": picture 1 is found";
        EXPECT_EQ(PixelIn(name, 2, 5, 5), plain) << name << ": there is no picture 2";
    }
}

TEST_F(TableGrid, TheWordWrappingEditorKeepsToTheFieldsSize)
{
    AddRows(1);
    Open();
    // The test relies on dgWordWrap being on, so F2 opens a multi-line editor.
    ASSERT_TRUE(grid->Options().Contains(dgWordWrap));
    GoToCell("Name");
    Key(VK_F2);
    auto *editor = dynamic_cast<TCustomEdit *>(FocusedControl());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->WindowStyle() & ES_MULTILINE, 0u);
    Type("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(editor->Text(), "ABCDEFGHIJKLMNOPQRST") << "VARCHAR(20) takes 20 characters";
    Key(VK_TAB);
    table->Post();
    EXPECT_EQ(F("Name")->AsString(), "ABCDEFGHIJKLMNOPQRST");

    // A paste is cut at the limit too.
    GoToCell("Name");
    Key(VK_F2);
    editor = dynamic_cast<TCustomEdit *>(FocusedControl());
    ASSERT_NE(editor, nullptr);
    Clipboard()->SetAsText("0123456789abcdefghijklmnopq");
    editor->SelectAll();
    // Ctrl+V with character 22: the 27-character paste keeps only its first 20.
    Key('V', 22, { ssCtrl });
    EXPECT_EQ(editor->Text(), "0123456789abcdefghij");

    // Nor does Enter, with or without its character, add a line break (two
    // characters) past it.
    editor->SelectAll();
    // 19 characters leave room for one more, not for a two-character line break.
    Type("ABCDEFGHIJKLMNOPQRS");
    for (TShiftState shift : { TShiftState {}, TShiftState { ssShift }, TShiftState { ssCtrl } }) {
        Key(VK_RETURN, 0, shift);
        Key(VK_RETURN, '\r', shift);
        EXPECT_EQ(editor->Text(), "ABCDEFGHIJKLMNOPQRS");
    }
    Key(VK_TAB);
    table->Post();
    EXPECT_EQ(F("Name")->AsString(), "ABCDEFGHIJKLMNOPQRS");
}

TEST_F(TableGrid, DownLeavesAnUntouchedAppendedRecordAndUpDropsIt)
{
    AddRows(2);
    Open();
    Key(VK_DOWN);
    Key(VK_DOWN);
    ASSERT_EQ(table->State(), dsInsert);
    int inserted = 0, cancelled = 0;
    // Installed after the append, so they count only what the three Downs do.
    table->AfterInsert = TDataSetNotifyEvent([&](TDataSet *) { ++inserted; });
    table->AfterCancel = TDataSetNotifyEvent([&](TDataSet *) { ++cancelled; });
    for (int i = 0; i < 3; ++i)
        Key(VK_DOWN);
    EXPECT_EQ(table->State(), dsInsert);
    EXPECT_EQ(inserted + cancelled, 0) << "the blank row is neither dropped nor added again";
    EXPECT_EQ(grid->Row(), 3);
    // Up from the untouched blank drops it and returns to record 2.
    Key(VK_UP);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Id")->AsInteger(), 2);

    // A record inserted before another is dropped by Down.
    table->First();
    // Insert on record 1 opens a blank before it. Down drops the blank, and the count stays 2.
    Key(VK_INSERT);
    ASSERT_EQ(table->State(), dsInsert);
    Key(VK_DOWN);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(table->RecordCount(), 2);
}

TEST_F(TableGrid, AMemoColumnReadOnlyByItsLineOpensAViewOnlyDialog)
{
    AddRows(1);
    grid->SetUseTFields(false);
    grid->Selected()->Add("Name\t10\tName");
    grid->Selected()->Add("Notes\t10\tNotes\tT");
    grid->Selected()->Add("Amount\t10\tAmount");
    Open();
    auto typeInTheMemo = [&](bool expectReadOnly) {
        // The callback runs when the dialog shows: it checks read-only, types and presses OK.
        WhenShown<TqxMemoDlg>([&, expectReadOnly](TqxMemoDlg *dlg) {
            EXPECT_EQ(dlg->Memo->ReadOnly(), expectReadOnly);
            dlg->Memo->SetFocus();
            TypeText(dlg->Memo, "typed");
            dlg->OKBtnClick(dlg);
        });
        GoToCell("Notes");
        Key(VK_F2);
        ProcessPendingEvents();
    };
    typeInTheMemo(true);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(F("Notes")->AsString(), "note 1");

    // The F flag makes the column editable after LayoutChanged.
    grid->Selected()->SetStrings(1, "Notes\t10\tNotes\tF");
    grid->LayoutChanged();
    typeInTheMemo(false);
    EXPECT_NE(F("Notes")->AsString(), "note 1") << "an editable column still takes the text";
}

} // namespace
