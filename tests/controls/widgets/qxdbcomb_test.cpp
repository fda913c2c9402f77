// The combo base and the combo box on a real form, over a SQLite table, with
// the keys and the mouse a person uses.
#include "controls/widgets/qxdbcomb.h"

#include "controls/data/Qxdatsrc.h"
#include "platform/classes/filer.h"
#include "platform/classes/typinfo.h"
#include "platform/db/dbtables.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "platform/ui/testing_environment.h"
#include "tests/support/scratch_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The static keeps the result of registering the application environment, so the registration runs
// during static initialisation, before the test runner starts; the runner then owns the
// environment.
static auto *const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

namespace
{

// Each test gets a new form with the combo at the top and a second edit far below it. The tests
// move the focus to that edit when they need the combo to lose it, for example before a Post.
class Combo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The form has no owner. The combo, the edit, and any table or data source made later all
        // get the form as their owner, and no test deletes them separately: TearDown only resets
        // the form.
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 360, 260);
        form->SetCaption("Combos");
        combo = new TqxDBComboBox(form.get());
        combo->SetParent(form.get());
        combo->SetBounds(10, 10, 150, 24);
        other = new TqxDBEdit(form.get());
        other->SetParent(form.get());
        other->SetBounds(10, 200, 100, 24);
        other->SetReadOnly(false);
    }
    void TearDown() override
    {
        form.reset();
    }

    // Each line is "display<TAB>value". The first test shows that ValueOfDisplay("Green") gives
    // "G", so the text after the tab is what goes to the field. Green and Grey share the prefix
    // "Gr", which the typing tests use.
    void Colours(TqxDBComboBox *c)
    {
        c->SetMapList(true);
        for (const char *line : { "Red\tR", "Green\tG", "Grey\tY", "Blue\tB" })
            c->Items()->Add(line);
    }

    // A table of cars with their colour codes in a fresh SQLite file.
    void Bind(TqxDBComboBox *c, const std::string &field)
    {
        // Emplacing replaces any earlier scratch database, so each Bind starts from a new file.
        // Record 3 holds the colour 'X', which no line of the Colours map has, so tests can check
        // a value without a display.
        file = scratch.emplace("combo", "cars.db").File();
        scratch->Execute("CREATE TABLE cars (Id INTEGER PRIMARY KEY, Colour VARCHAR(1), Make VARCHAR(12))");
        scratch->Execute("INSERT INTO cars VALUES (1, 'G', 'Seat'), (2, 'R', 'Fiat'), (3, 'X', 'Lada')");
        // The table and the data source are owned by the form, so TearDown frees them together
        // with the combo that uses them.
        table = new TTable(form.get());
        table->SetDatabaseName(file);
        table->SetTableName("cars");
        table->Open();
        source = new TqxDataSource(form.get());
        source->SetDataSet(table);
        c->SetDataSource(source);
        c->SetDataField(field);
    }

    std::string Stored(int id, const std::string &field)
    {
        TTable check(nullptr);
        check.SetDatabaseName(file);
        check.SetTableName("cars");
        check.Open();
        while (!check.Eof() && check.FieldByName("Id")->AsInteger() != id)
            check.Next();
        return check.Eof() ? "<none>" : check.FieldByName(field)->AsString();
    }

    void Show()
    {
        form->Show();
        // Letting pending events run makes the window system's show and focus messages arrive
        // before the test reads any state.
        ProcessPendingEvents();
    }
    void Focus(TWinControl *control)
    {
        control->SetFocus();
        ProcessPendingEvents();
    }

    // These members are built before SetUp and destroyed after TearDown has already reset the
    // form. So the Spanish formats, the 1024x768 screen and the beep counter stay in force for the
    // whole life of the form.
    TFormatSettingsScope spanish { SpanishFormatSettings() };
    FixedScreen screen { 1024, 768 };
    BeepCounter beeps;
    std::unique_ptr<TForm> form;
    TqxDBComboBox *combo = nullptr;
    TqxDBEdit *other = nullptr;
    TTable *table = nullptr;
    TqxDataSource *source = nullptr;
    std::optional<ScratchDatabase> scratch; // made by Bind
    std::string file;
};

// ---- Item maps ----------------------------------------------------------------------------

TEST_F(Combo, AnItemMapTurnsDisplayTextsIntoValuesAndBack)
{
    Colours(combo);
    EXPECT_EQ(combo->ValueOfDisplay("Green"), "G");
    EXPECT_EQ(combo->DisplayOfValue("R"), "Red");
    // The map compares exactly, so "green" finds nothing, and a value with no line ("Z") gives an
    // empty display.
    EXPECT_EQ(combo->ValueOfDisplay("green"), "") << "the map compares exactly";
    EXPECT_EQ(combo->DisplayOfValue("Z"), "");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "Green");

    // With the map off, both lookups hand their argument back unchanged.
    combo->SetMapList(false);
    EXPECT_EQ(combo->ValueOfDisplay("whatever"), "whatever");
    EXPECT_EQ(combo->DisplayOfValue("x"), "x");
}

TEST_F(Combo, AnItemIndexOutsideTheLinesIsNone)
{
    Colours(combo);
    combo->SetItemIndex(2);
    EXPECT_EQ(combo->Text(), "Grey");
    // With four lines, index 4 and above and every negative index all give -1 and an empty text.
    for (int bad : { 4, 99, -2, -100 }) {
        combo->SetItemIndex(bad);
        EXPECT_EQ(combo->ItemIndex(), -1) << bad;
        EXPECT_EQ(combo->Text(), "") << bad;
    }
    combo->SetItemIndex(3);
    combo->Items()->Delete(3);
    EXPECT_EQ(combo->ItemIndex(), -1) << "a line that went is no longer selected";
}

TEST_F(Combo, ABoundMappedComboShowsTheDisplayOfTheFieldsValue)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Bind(combo, "Colour");
    Show();
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(combo->ItemIndex(), 1);
    table->Next();
    EXPECT_EQ(combo->Text(), "Red");
    table->Next();
    EXPECT_EQ(combo->Text(), "") << "no line for X";
    EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(Combo, ChoosingALineWithTheKeysStoresItsValue)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Bind(combo, "Colour");
    Show();
    Focus(combo);
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 1) << "the list opens on the current line";
    PressKey(combo, VK_UP);
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 0);
    EXPECT_EQ(combo->Text(), "Green") << "the arrows move only the list";
    PressKey(combo, VK_RETURN, U'\r');
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->Text(), "Red");
    // Taking a line with Enter put the table into edit. Focus then moves to the other edit before
    // Post, as in every bound test here, and the file holds R.
    EXPECT_EQ(table->State(), dsEdit);
    Focus(other);
    table->Post();
    EXPECT_EQ(Stored(1, "Colour"), "R");
}

TEST_F(Combo, EscapeClosesTheListWithoutChoosing)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Bind(combo, "Colour");
    Show();
    Focus(combo);
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    // Down moves the highlight from Green to Grey. Escape throws that away: the text stays Green
    // and the table never leaves browse.
    PressKey(combo, VK_DOWN);
    PressKey(combo, VK_ESCAPE, U'\x1b');
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_TRUE(form->Visible()) << "Escape went to the list, not to the form";
}

TEST_F(Combo, AnUnmappedDropDownStoresTheTypedText)
{
    // Without a map the field's text is shown and stored as it is. SelectAll followed by typing
    // replaces all of it.
    combo->Items()->Add("Seat");
    combo->Items()->Add("Fiat");
    Bind(combo, "Make");
    Show();
    EXPECT_EQ(combo->Text(), "Seat");
    Focus(combo);
    combo->SelectAll();
    TypeText(combo, "Opel");
    Focus(other);
    table->Post();
    EXPECT_EQ(Stored(1, "Make"), "Opel");
}

// ---- The list -----------------------------------------------------------------------------

TEST_F(Combo, TheListFitsItsLinesAndOpensBelowOrAbove)
{
    combo->Items()->Add("one");
    combo->Items()->Add("two");
    combo->Items()->Add("three");
    Show();
    ClickControl(combo->Button());
    ASSERT_TRUE(combo->IsDroppedDown());
    TqxPopupListbox *list = combo->ListBox();
    // Three lines make the list three line heights plus 4 pixels tall. Without a drop-down width,
    // the list is as wide as the combo.
    EXPECT_EQ(list->Height(), 3 * list->ItemHeight() + 4);
    EXPECT_EQ(list->Width(), combo->Width());
    const TPoint corner = combo->ClientToScreen({ 0, 0 });
    // This is the combo's outer top on screen: the client origin moved up by half the border. For
    // example, with an outer height of 24, a client height of 20 and a client origin at Y=112, top
    // is 110 and the list starts at 133, one pixel over the combo's bottom edge.
    const int top = corner.Y - (combo->Height() - combo->ClientHeight()) / 2;
    EXPECT_EQ(list->Top(), top + combo->Height() - 1);
    ClickControl(combo->Button());
    EXPECT_FALSE(combo->IsDroppedDown()) << "the button closes what it opened";

    // Near the bottom of the screen the list opens above the combo.
    FixedScreen low(1024, top + combo->Height() + 10);
    combo->SetDropDownWidth(200);
    ClickControl(combo->Button());
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(list->Top(), top - list->Height());
    EXPECT_EQ(list->Width(), 200);
    // The list is closed here with false. In the later tests, CloseUp(true) takes the highlighted
    // line.
    combo->CloseUp(false);
}

TEST_F(Combo, AClickOnALineChoosesItAndAClickOutsideClosesTheList)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Show();
    ClickControl(combo->Button());
    ProcessPendingEvents(); // the list lays its lines out
    TqxPopupListbox *list = combo->ListBox();
    // The click lands 5 pixels in from the left of Blue's line and halfway down it.
    const TRect line = list->ItemRect(3);
    ClickControl(list, line.Left + 5, (line.Top + line.Bottom) / 2);
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->Text(), "Blue");
    EXPECT_EQ(combo->ItemIndex(), 3);
    // The offscreen platform makes every window it shows the active one; a
    // desktop's window manager leaves a drop-down inactive.
    form->BringToFront();
    ProcessPendingEvents();

    ClickControl(combo->Button());
    ASSERT_TRUE(combo->IsDroppedDown());
    // The point (300,150) lies on the form, clear of both the combo and its list, so this is a
    // click outside. It closes the list and leaves the chosen Blue in place.
    ClickControl(form.get(), 300, 150);
    ProcessPendingEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->Text(), "Blue");
}

TEST_F(Combo, TabWhileDownTakesTheHighlightedLine)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Show();
    Focus(combo);
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    // The unbound combo has no line selected, so the first Down highlights Red and the second
    // highlights Green. Tab then takes that line as it closes the list.
    PressKey(combo, VK_DOWN);
    PressKey(combo, VK_DOWN);
    PressKey(combo, VK_TAB, U'\t');
    ProcessPendingEvents();
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(combo->Text(), "Green");
}

TEST_F(Combo, TypingWhileDownSearchesTheList)
{
    for (const char *line : { "Alicante", "Almería", "Ávila", "Badajoz" })
        combo->Items()->Add(line);
    Show();
    Focus(combo);
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    TypeText(combo, "alm");
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 1);
    EXPECT_EQ(combo->ListBox()->SearchText(), "alm");
    TypeText(combo, "x");
    EXPECT_EQ(combo->ListBox()->ItemIndex(), -1) << "no line begins so: nothing is highlighted";
    // Backspace takes the last character off the search, leaving "alm". Then "alme" still finds
    // Almería, so an é in the line matches a typed e. Two more Backspaces leave "al", and "i"
    // makes "ali", which finds Alicante.
    PressKey(combo, VK_BACK, U'\b');
    TypeText(combo, "e");
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 1) << "the search compares capitals, accents too";
    EXPECT_EQ(combo->ListBox()->SearchText(), "alme");
    PressKey(combo, VK_BACK, U'\b');
    PressKey(combo, VK_BACK, U'\b');
    TypeText(combo, "i");
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 0);
    PressKey(combo, VK_RETURN, U'\r');
    EXPECT_EQ(combo->Text(), "Alicante");
}

TEST_F(Combo, TheSearchOfAnOwnerDrawnListKeepsItsCapAndItsPlace)
{
    // The clock stays at 1000 until Advance moves it, so only the explicit Advance below counts as
    // a pause.
    FixedClock clock(1000);
    combo->SetStyle(csOwnerDrawFixed);
    combo->Items()->Add(std::string(40, 'a'));
    combo->Items()->Add("abc");
    combo->SetItemIndex(1);
    Show();
    Focus(combo);
    combo->SetSelStart(3); // the caret of the combo's own text has nothing to do with the search
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    for (int i = 0; i < 40; ++i)
        TypeText(combo, "a");
    EXPECT_EQ(combo->ListBox()->SearchText(), std::string(31, 'a'));
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 0);
    clock.Advance(1600); // a pause starts a new search
    TypeText(combo, "ab");
    EXPECT_EQ(combo->ListBox()->SearchText(), "ab");
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 1);
    combo->CloseUp(true);
    EXPECT_EQ(combo->Text(), "abc");
}

// ---- Typing without the list ----------------------------------------------------------------

TEST_F(Combo, MatchTextSelectsTheLineAsItIsTyped)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    combo->SetShowMatchText(true);
    combo->SetAllowClearKey(true);
    Bind(combo, "Colour");
    // The last record holds X, so the combo starts out showing nothing.
    table->Last(); // colour X: nothing shown
    Show();
    Focus(combo);
    // Typing "g" completes to Green: the typed "G" lies before the caret and "reen" is selected
    // (SelStart 1, SelLength 4). After "re", only "en" is still selected.
    TypeText(combo, "g");
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(combo->SelStart(), 1);
    EXPECT_EQ(combo->SelLength(), 4);
    TypeText(combo, "re");
    EXPECT_EQ(combo->Text(), "Green");
    EXPECT_EQ(combo->SelText(), "en");
    // With "gre" typed, a "y" moves the match to Grey. A "q" would make "greyq", which matches
    // nothing, so the key is dropped.
    TypeText(combo, "y");
    EXPECT_EQ(combo->Text(), "Grey");
    TypeText(combo, "q");
    EXPECT_EQ(combo->Text(), "Grey") << "a key that matches nothing is dropped";
    // Backspace leaves "Gre" as the typed part, so SelStart drops from 4 to 3 and only "y" is
    // selected, while the text stays Grey.
    PressKey(combo, VK_BACK, U'\b');
    EXPECT_EQ(combo->SelStart(), 3) << "Backspace shrinks the matched part";
    EXPECT_EQ(combo->SelText(), "y");
    EXPECT_EQ(combo->Text(), "Grey");

    // With AllowClearKey on, Delete over the whole text empties the combo and the selection.
    // Record 3 then reads back empty instead of X.
    combo->SelectAll();
    PressKey(combo, VK_DELETE);
    EXPECT_EQ(combo->Text(), "");
    EXPECT_EQ(combo->ItemIndex(), -1);
    Focus(other);
    table->Post();
    EXPECT_EQ(Stored(3, "Colour"), "");
}

TEST_F(Combo, AFirstLetterPicksTheNextLineThatBeginsWithIt)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Show();
    Focus(combo);
    // Each press of G goes to the next line after the current one that begins with G: Green, then
    // Grey, then back round to Green.
    PressKey(combo, 'G', U'g');
    EXPECT_EQ(combo->Text(), "Green");
    PressKey(combo, 'G', U'g');
    EXPECT_EQ(combo->Text(), "Grey");
    PressKey(combo, 'G', U'g');
    EXPECT_EQ(combo->Text(), "Green") << "the search goes round";
    // From Green, Down gives Grey. Three Ups give Green, then Red, and the third stays on Red, the
    // first line. The list never opens.
    PressKey(combo, VK_DOWN);
    EXPECT_EQ(combo->Text(), "Grey");
    PressKey(combo, VK_UP);
    PressKey(combo, VK_UP);
    PressKey(combo, VK_UP);
    EXPECT_EQ(combo->Text(), "Red") << "and the arrows stop at the first line";
    EXPECT_FALSE(combo->IsDroppedDown());
}

TEST_F(Combo, AutoDropDownOpensTheListOnTheFirstKey)
{
    Colours(combo);
    combo->SetAutoDropDown(true);
    Show();
    Focus(combo);
    TypeText(combo, "b");
    EXPECT_TRUE(combo->IsDroppedDown());
    EXPECT_EQ(combo->ListBox()->ItemIndex(), 3);
    combo->CloseUp(true);
    EXPECT_EQ(combo->Text(), "Blue");
}

TEST_F(Combo, OwnerDrawingNeverAsksForALineThatIsNotThere)
{
    combo->SetStyle(csOwnerDrawFixed);
    combo->Items()->Add("uno");
    combo->Items()->Add("dos");
    combo->Items()->Add("tres");
    std::vector<int> drawn;
    // The handler only records the index of each line it is asked to draw.
    combo->OnDrawItem = [&](TWinControl *, int index, TRect, TOwnerDrawState) { drawn.push_back(index); };
    Show();
    combo->SetItemIndex(2);
    PixelOf(combo, 5, 5);
    EXPECT_EQ(drawn, (std::vector<int> { 2 }));
    combo->Items()->Delete(2);
    drawn.clear();
    combo->Invalidate();
    PixelOf(combo, 5, 5);
    combo->SetItemIndex(7);
    PixelOf(combo, 5, 5);
    EXPECT_TRUE(drawn.empty());
}

// ---- The combo base -------------------------------------------------------------------------

TEST_F(Combo, TheButtonRunsTheClickEventAndClearsItsFlagEvenWhenItRaises)
{
    // The base combo has a button but no list of its own. The button only opens something when
    // OnButtonClick is set.
    auto *dots = new TqxDBCustomCombo(form.get());
    dots->SetParent(form.get());
    dots->SetBounds(10, 60, 150, 24);
    dots->SetReadOnly(false);
    Show();
    Focus(dots);
    PressKey(dots, VK_DOWN, 0, TShiftState { ssAlt });
    EXPECT_FALSE(dots->IsDroppedDown()) << "without a click event nothing happens";

    std::vector<bool> running;
    // The handler records the dropped-down flag while it runs. A click and Alt+Down each run it
    // once, and each time the flag is true; afterwards it is false again.
    dots->OnButtonClick = [&](TObject *) { running.push_back(dots->IsDroppedDown()); };
    ClickControl(dots->Button());
    PressKey(dots, VK_DOWN, 0, TShiftState { ssAlt });
    EXPECT_EQ(running, (std::vector<bool> { true, true }));
    EXPECT_FALSE(dots->IsDroppedDown());

    // The exception leaves DropDown, yet the dropped-down flag is still cleared.
    dots->OnButtonClick = [](TObject *) { throw std::runtime_error("refused"); };
    EXPECT_THROW(dots->DropDown(), std::runtime_error);
    EXPECT_FALSE(dots->IsDroppedDown());
}

TEST_F(Combo, WithoutTheButtonTheTextTakesTheWholeWidth)
{
    Show();
    TRect rect;
    // EM_GETRECT fills in the text's formatting rectangle. Its right edge stops 2 pixels short of
    // the button's parent, or 2 pixels short of the client width when the button is hidden.
    combo->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.Right, combo->Button()->Parent()->Left() - 2);
    combo->SetShowButton(false);
    combo->Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.Right, combo->ClientWidth() - 2);
    EXPECT_FALSE(combo->ShowButton());
    // Hiding the button lasts only until the style passes through csSimple and back to csDropDown.
    combo->SetStyle(csSimple);
    combo->SetStyle(csDropDown);
    EXPECT_TRUE(combo->ShowButton()) << "leaving the simple style shows the button again";
}

// ---- Pictures -------------------------------------------------------------------------------

TEST_F(Combo, ScreenshotsOfBothCombosDroppedDown)
{
    Colours(combo);
    combo->SetStyle(csDropDownList);
    Bind(combo, "Colour");
    auto *makes = new TqxDBComboBox(form.get());
    makes->SetParent(form.get());
    makes->SetBounds(190, 10, 150, 24);
    makes->SetStyle(csOwnerDrawFixed);
    makes->SetItemHeight(18);
    for (const char *line : { "Red", "Green", "Blue", "Yellow" })
        makes->Items()->Add(line);
    makes->SetItemIndex(2);
    // The swatches are read by line index, one for each of the four lines.
    const TColor swatches[] = { clRed, clGreen, clBlue, clYellow };
    // A swatch and the name: drawn on the canvas the combo hands out, the
    // list's while the list draws.
    makes->OnDrawItem = [&](TWinControl *, int index, TRect rect, TOwnerDrawState state) {
        // The handler draws on whatever canvas makes->Canvas() returns when it runs: the combo's
        // face for the closed combo, the list's canvas while the list draws.
        TCanvas *canvas = makes->Canvas();
        canvas->FillRect(rect);
        canvas->Brush()->SetColor(swatches[index]);
        canvas->FillRect(Rect(rect.Left + 2, rect.Top + 2, rect.Left + 22, rect.Bottom - 2));
        canvas->Brush()->SetStyle(bsClear);
        canvas->Font()->SetColor(state.Contains(odSelected) ? clHighlightText : clWindowText);
        canvas->TextOut(rect.Left + 28, rect.Top + 2, makes->Items()->Strings(index));
    };
    Show();
    Focus(combo);
    PressKey(combo, VK_DOWN, 0, TShiftState { ssAlt });
    PressKey(combo, VK_DOWN);
    ASSERT_TRUE(combo->IsDroppedDown());
    ProcessPendingEvents();
    EXPECT_GT(SaveScreenshot(form.get(), ORVEX_BINARY_DIR "/screenshots/combo-box-mapped.png"), 0);
    // The first list is closed before the second combo drops, so each picture shows only one list.
    combo->CloseUp(false);

    Focus(makes);
    PressKey(makes, VK_DOWN, 0, TShiftState { ssAlt });
    ASSERT_TRUE(makes->IsDroppedDown());
    ProcessPendingEvents();
    EXPECT_GT(SaveScreenshot(form.get(), ORVEX_BINARY_DIR "/screenshots/combo-box-owner-drawn.png"), 0);
}

TEST_F(Combo, DeleteEmptiesTheSelectedTextOfAnUnboundComboMadeInCode)
{
    // The combo is unbound and its text is set in code. Delete over the selected text empties it
    // unless ReadOnly is on.
    combo->SetText("Rojo");
    Show();
    Focus(combo);
    combo->SelectAll();
    PressKey(combo, VK_DELETE);
    EXPECT_EQ(combo->Text(), "");
    combo->SetReadOnly(true);
    combo->SetText("Rojo");
    combo->SelectAll();
    PressKey(combo, VK_DELETE);
    EXPECT_EQ(combo->Text(), "Rojo") << "ReadOnly still keeps it";
}

TEST(ComboResource, AFormResourceSetsTheDataTypeByItsName)
{
    std::unique_ptr<TForm> host(new TForm(nullptr));
    // The resource names the enum value as text, so reading it must turn the name "qxEdtTime" into
    // the value. GetEnumProp turns it back into the same name.
    ReadComponentText(host.get(), R"(object Host: TForm
  object Dates: TqxDBComboBox
    Left = 8
    Top = 8
    Width = 120
    Height = 24
    Style = csDropDownList
    UnboundDataType = qxEdtTime
  end
end
)",
        "host.dfm");
    auto *dates = dynamic_cast<TqxDBComboBox *>(host->FindComponent("Dates"));
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->UnboundDataType(), qxEdtTime);
    EXPECT_EQ(GetEnumProp(dates, "UnboundDataType"), "qxEdtTime");
    EXPECT_EQ(dates->Style(), csDropDownList);
}

} // namespace
