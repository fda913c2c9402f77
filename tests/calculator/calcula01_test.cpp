/*
 * Drives the calculator form the way a user would and checks what it shows. It clicks its speed
 * buttons, sends keys to its window, and reads the display, the memory box, the tape list and the
 * engine's state. The Calculator fixture builds and shows a new form before each test and deletes
 * it afterwards. While a test runs, Spanish format settings are in force, message boxes are
 * scripted and beeps are counted. EnglishCalculator adds an English format scope on top of these.
 * Some tests also save screenshots, or send real X key events to a form placed on the display.
 */
#include "calculator/CalculaAcercaDe.h"
#include "calculator/calcula01.h"
#include "calculator/tabuloicon.h"
#include "calculator/zrutinas.h"
#include "controls/base/qxdbedit.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/clipbrd.h"
#include "platform/ui/forms.h"
#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <X11/keysym.h>

#include <filesystem>
#include <map>

namespace
{

// Gives each test its own freshly shown form. Members are declared so the format scope exists
// before the form is made.
class Calculator : public ::testing::Test
{
protected:
    // Creates the form with Application as owner and shows it. It then drains the event queue, so
    // pending show and layout work is handled before the first click or key.
    void SetUp() override
    {
        form = NewForm<TCalculadora>(Application);
        form->Show();
        ProcessPendingEvents();
    }
    // The fixture's members are destroyed after TearDown. So the form is deleted while the Spanish
    // settings, the scripted boxes and the beep counter still apply.
    void TearDown() override { delete form; }

    // Presses the calculator's buttons with the mouse: digits, "D" for 00,
    // "," + - x / % =, "<" backspace, "C" clear entry, "A" clear all,
    // "M" M+, "m" M-, "T" TM, "B" BM.
    void Press(const std::string &keys)
    {
        // Each character is one separate click. So 'D' enters two zeros with a single click.
        for (char key : keys)
            ClickControl(Key(key));
    }
    // Two clicks on one button, quick enough to make a double click.
    void PressTwiceQuickly(char key) { DoubleClickControl(Key(key)); }
    // Maps a key character to one of the form's buttons through a pointer-to-member table.
    TSpeedButton *Key(char key) const
    {
        // The table is rebuilt on every call. It maps each character that Press accepts to a
        // TCalculadora button field, for example 'x' to BMultiplicar and 'D' to BDobleCero.
        const std::map<char, TSpeedButton * TCalculadora::*> buttons { { '0', &TCalculadora::BCero },
            { '1', &TCalculadora::BUno }, { '2', &TCalculadora::BDos }, { '3', &TCalculadora::BTres },
            { '4', &TCalculadora::BCuatro }, { '5', &TCalculadora::BCinco }, { '6', &TCalculadora::BSeis },
            { '7', &TCalculadora::BSiete }, { '8', &TCalculadora::BOcho }, { '9', &TCalculadora::BNueve },
            { 'D', &TCalculadora::BDobleCero }, { ',', &TCalculadora::BComa }, { '+', &TCalculadora::BSumar },
            { '-', &TCalculadora::BRestar }, { 'x', &TCalculadora::BMultiplicar },
            { '/', &TCalculadora::BDividir }, { '%', &TCalculadora::BPorcentaje },
            { '=', &TCalculadora::BIgual }, { '<', &TCalculadora::BRetroceder },
            { 'C', &TCalculadora::BBorrar }, { 'A', &TCalculadora::BBorrarTodo },
            { 'M', &TCalculadora::BMemMas }, { 'm', &TCalculadora::BMemRestar },
            { 'T', &TCalculadora::BMemTomar }, { 'B', &TCalculadora::BMemBorrar } };
        // std::map::at throws std::out_of_range for a character missing from the table. So a
        // mistyped key ends the test with an exception instead of clicking nothing.
        return form->*buttons.at(key);
    }

    // Types on the keyboard, as the form's window receives it.
    void Type(const std::string &keys)
    {
        // Sends both the virtual key and the character itself. The form can then react to
        // whichever one its handlers look at.
        for (char key : keys)
            PressKey(form, VirtualKeyOf(key), static_cast<char32_t>(key));
    }
    // Types faster than the calculator works: every key is queued before
    // the first is handled, then the message loop runs until it is idle.
    void TypeAhead(const std::string &keys)
    {
        // All keys are posted first and none is handled yet. This is what lets the test check that
        // later keys wait for earlier ones.
        for (char key : keys)
            PostKey(form, VirtualKeyOf(key), static_cast<char32_t>(key));
        // Runs the loop once per queued key plus one extra pass. For "5+3=" that is five passes.
        for (size_t i = 0; i <= keys.size(); ++i)
            ProcessPendingEvents();
    }
    static uint16_t VirtualKeyOf(char key)
    {
        // Operators and control characters get their own virtual key codes. '*', '+', '-' and '/'
        // map to the numeric keypad keys, and '=' maps to the OEM plus key. Everything else,
        // including digits, falls through as its own code.
        switch (key) {
        case '+':
            return VK_ADD;
        case '-':
            return VK_SUBTRACT;
        case '*':
            return VK_MULTIPLY;
        case '/':
            return VK_DIVIDE;
        case ',':
            return VK_OEM_COMMA;
        case '.':
            return VK_OEM_PERIOD;
        case '=':
            return VK_OEM_PLUS;
        case '\r':
            return VK_RETURN;
        case '\b':
            return VK_BACK;
        // 27 is the Escape character. ClosingAsksForConfirmation types it as "\x1b".
        case 27:
            return VK_ESCAPE;
        default:
            return static_cast<uint16_t>(key);
        }
    }

    // Copies every LbTira item in list order. Tests can then compare the whole tape with one Lines
    // value.
    std::vector<std::string> Tape() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < form->LbTira->Items()->Count(); ++i)
            lines.push_back(form->LbTira->Items()->Strings(i));
        return lines;
    }
    // Display and Memory read the two read-only edits as text. So expectations use the format
    // settings' separators.
    std::string Display() const { return form->EVisor->Text(); }
    std::string Memory() const { return form->EMemoria->Text(); }

    TFormatSettingsScope spanish { SpanishFormatSettings() };
    // Records each message box's text, caption, flags and language, and returns the answer set
    // with Answer. Count and Last are how tests inspect it.
    ScriptedMessageBoxes boxes;
    // Counts beeps, so tests can check that a refused key made exactly one.
    BeepCounter beeps;
    // Created in SetUp and deleted in TearDown. Tests may only use it between the two.
    TCalculadora *form = nullptr;
};

using Lines = std::vector<std::string>;

// ---- The form as its resource makes it -----------------------------------------------------

TEST_F(Calculator, StartsCleanWithTwoDecimalsAndRightAlignedDisplays)
{
    EXPECT_EQ(form->Caption(), "ORVEX Tabulo");
    EXPECT_EQ(Application->Title(), "ORVEX Tabulo");
    // The resource's design-time lines are cleared when the form is created, so the tape starts
    // empty.
    EXPECT_TRUE(Tape().empty()); // the design-time lines are gone
    // Index 2 is the two-decimal choice. That is why tape values in later tests end in ",00".
    EXPECT_EQ(form->rgDecimales->ItemIndex(), 2);
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(Memory(), "");
    for (TqxDBEdit *edit : { form->EVisor, form->EMemoria }) {
        // WS_EX_RIGHT right-aligns the text inside the edit.
        EXPECT_TRUE(edit->WindowExStyle() & WS_EX_RIGHT) << edit->Name();
        EXPECT_TRUE(edit->ReadOnly()) << edit->Name();
        EXPECT_FALSE(edit->TabStop()) << edit->Name();
    }
    EXPECT_EQ(form->EVisor->PopupMenu(), form->pmEdit);
    EXPECT_EQ(form->EMemoria->PopupMenu(), form->pmEditNada);
    EXPECT_EQ(form->pmEditNada->Items()->Count(), 0);
    EXPECT_EQ(form->LbTira->Style(), lbOwnerDrawFixed);
    EXPECT_EQ(form->LbTira->ItemHeight(), 13);
    // KeyPreview lets the form see keystrokes before the focused control does. The keyboard tests
    // depend on this.
    EXPECT_TRUE(form->KeyPreview());
}

TEST_F(Calculator, EveryButtonHasItsCaptionHintAndHandler)
{
    struct Row {
        TSpeedButton *button;
        const char *caption, *hint, *handler;
    };
    // One row per button: its caption, its hint and the name of its OnClick handler. Only the
    // digits 0 and 9 are listed here.
    const Row rows[] = {
        { form->BIgual, "=", "Obtener resultado", "BIgualClick" },
        { form->BSumar, "+", "Sumar", "BSumarClick" },
        { form->BRestar, "-", "Restar", "BRestarClick" },
        { form->BMultiplicar, "x", "Multiplicar", "BMultiplicarClick" },
        { form->BDividir, "/", "Dividir", "BDividirClick" },
        { form->BCero, "0", "", "BCeroClick" },
        { form->BNueve, "9", "", "BNueveClick" },
        { form->BDobleCero, "00", "Doble cero", "BDobleCeroClick" },
        { form->BComa, ",", "", "BComaClick" },
        { form->BMemMas, "M+", "Sumar a memoria", "BMemMasClick" },
        { form->BMemRestar, "M-", "Restar de memoria", "BMemRestarClick" },
        { form->BMemTomar, "TM", "Tomar memoria", "BMemTomarClick" },
        { form->BMemBorrar, "BM", "Borrar memoria", "BMemBorrarClick" },
        { form->BPorcentaje, "%", "Aplicar porcentaje", "BPorcentajeClick" },
        { form->BRetroceder, "<-", "Retroceder borrando", "BRetrocederClick" },
        { form->BBorrar, "Borrar", "Borrar cálculo actual", "BBorrarClick" },
        { form->BBorrarTodo, "Borrar todo", "Borrar todo", "BBorrarTodoClick" },
    };
    for (const Row &row : rows) {
        // ASSERT ends the test on a null button, before the lines below dereference it.
        ASSERT_NE(row.button, nullptr) << row.handler;
        EXPECT_EQ(row.button->Caption(), row.caption);
        EXPECT_EQ(row.button->Hint(), row.hint);
        // Comparing handler names catches two buttons whose handlers were swapped.
        EXPECT_EQ(row.button->OnClick.HandlerName(), row.handler);
        EXPECT_TRUE(row.button->Flat());
    }
    EXPECT_EQ(form->BBorrar->Width(), 60);
    EXPECT_EQ(form->BBorrarTodo->Width(), 112);
    EXPECT_EQ(form->EMemoria->Hint(), "Contenido de la memoria");
    EXPECT_EQ(form->imSalir->Caption(), "Salir");
    EXPECT_EQ(form->imAcercaDe->OnClick.HandlerName(), "imAcercaDeClick");
    EXPECT_EQ(form->imEditPegar->OnClick.HandlerName(), "imEditPegarClick");
    EXPECT_EQ(form->rgDecimales->Caption(), "Decimales");
    EXPECT_EQ(form->rgDecimales->Columns(), 5);
}

// ---- Arithmetic and tape ---------------------------------------------------------------------

TEST_F(Calculator, FivePlusThreeWritesFiveLines)
{
    Press("5+3=");
    // The tape writes the first operand indented by two spaces, then the operator and the second
    // operand, a "-" rule, the result and an empty line. The display shows the result without
    // trailing zeros.
    EXPECT_EQ(Tape(), (Lines { "  5,00", "+ 3,00", "-", "  8,00", "" }));
    EXPECT_EQ(Display(), "8");
    // After equals, no operation is left pending.
    EXPECT_EQ(form->Engine().PendingOperation(), coNone);
}

TEST_F(Calculator, PercentTakesThePercentageOfTheAccumulator)
{
    // 200 % 10 is ten per cent of the accumulator, 200 x 10 / 100 = 20.
    Press("200%10=");
    EXPECT_EQ(Display(), "20");
    EXPECT_EQ(Tape(), (Lines { "  200,00", "% 10,00", "-", "  20,00", "" }));
}

TEST_F(Calculator, DivisionByZeroShowsTheErrorAndKeepsTheChain)
{
    Press("7/0=");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Intento de división por cero.");
    // A failed division writes only the first operand to the tape. The display shows "0".
    EXPECT_EQ(Tape(), (Lines { "  7,00" }));
    EXPECT_EQ(Display(), "0");
    // Value holds 7 as 70000, which is four decimal places in fixed point.
    EXPECT_EQ(form->Engine().Accumulator().Value, 70000);
    // Clearing the entry empties the operand but keeps the accumulator and the pending divide. So
    // "2=" then gives 7 / 2 = 3,5.
    Press("C");
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(form->Engine().Operand().Value, 0);
    Press("2=");
    EXPECT_EQ(Display(), "3,5");
}

TEST_F(Calculator, ProductTiesToEvenAtTheFourthDecimal)
{
    form->rgDecimales->SetItemIndex(4);
    // 0,0001 x 0,5 is 0,00005, exactly halfway between 0,0000 and 0,0001 at four decimals. The tie
    // goes to the even 0,0000.
    Press("0,0001x0,5=");
    EXPECT_EQ(Display(), "0");
    EXPECT_EQ(Tape().back(), "");
    // Index 3 is the result line, after the first operand, the operator line and the rule.
    EXPECT_EQ(Tape()[3], "  0,0000");
}

TEST_F(Calculator, QuotientRoundsToFourThenHalfAwayToTheDecimals)
{
    // 2 / 3 = 0,6666…, which shows as 0,67 at two decimals.
    Press("2/3=");
    EXPECT_EQ(Display(), "0,67");
    form->rgDecimales->SetItemIndex(4);
    // 4,5 / 400 is 0,01125, halfway at the fourth decimal. The display is expected to show 0,0112,
    // not 0,0113.
    Press("4,5/400=");
    EXPECT_EQ(Display(), "0,0112");
}

TEST_F(Calculator, FewerDecimalsTruncateBothDisplays)
{
    form->rgDecimales->SetItemIndex(4);
    // 2,9999 needs four decimals, so the choice is raised to four before entering it.
    Press("2,9999M");
    EXPECT_EQ(Memory(), "2,9999");
    // Going down to no decimals shows 2 in both boxes, not 3. This is truncation, not rounding.
    // Memory keys write nothing, so the tape stays empty.
    form->rgDecimales->SetItemIndex(0);
    EXPECT_EQ(Display(), "2");
    EXPECT_EQ(Memory(), "2");
    EXPECT_TRUE(Tape().empty());
}

TEST_F(Calculator, EqualsAfterANumberAlone)
{
    Press("5=");
    // A number followed by "=" with no operator still writes the operand, the rule, the result and
    // the gap line.
    EXPECT_EQ(Tape(), (Lines { "  5,00", "-", "  5,00", "" }));
    EXPECT_EQ(Display(), "5");
}

TEST_F(Calculator, OverflowShowsTheErrorAndKeepsTheAccumulator)
{
    form->rgDecimales->SetItemIndex(0);
    Press("2000000000x2000000000=");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Invalid floating point operation.");
    EXPECT_EQ(form->Engine().Accumulator().Value, 20000000000000);
    EXPECT_EQ(Tape(), (Lines { "  2.000.000.000" }));
    Press("C400000=");
    EXPECT_EQ(Display(), "800000000000000");
}

// ---- Entry ---------------------------------------------------------------------------------

TEST_F(Calculator, SeparatorAloneBeepsAndAfterZeroIsAccepted)
{
    // A separator with no digit before it is refused with a beep.
    Press(",");
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(beeps.Count(), 1);
    Press("0,");
    EXPECT_EQ(Display(), "0,");
    EXPECT_EQ(beeps.Count(), 1);
    // A second separator in the same entry is also refused, and the beep count reaches two.
    Press(",");
    EXPECT_EQ(Display(), "0,");
    EXPECT_EQ(beeps.Count(), 2);
}

TEST_F(Calculator, DecimalsBeyondTheChoiceBeepOnce)
{
    // With two decimals chosen, the third decimal digit is dropped and makes a single beep.
    Press("1,234");
    EXPECT_EQ(Display(), "1,23");
    EXPECT_EQ(beeps.Count(), 1);
    Press("C1,2D");
    EXPECT_EQ(Display(), "1,200");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST_F(Calculator, ASeventhDecimalBeepsWhereADoubleWouldSeeATie)
{
    // (0,0100005 - 0) x 1.000.000 is 10.000,5 in double precision, a tie
    // that rounds to an even 10.000: two decimals. The value is above the tie.
    Press("0,0100005");
    // The seventh decimal is beyond any choice the radio group offers, so it is refused.
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(Display(), "0,010000");
}

TEST_F(Calculator, IntegerPartBeyond32BitsBeeps)
{
    // 2147483647 is the largest signed 32-bit value and is accepted without a beep. Any further
    // digit in the integer part is refused.
    Press("2147483647");
    EXPECT_EQ(beeps.Count(), 0);
    Press("0");
    EXPECT_EQ(Display(), "2147483647");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST_F(Calculator, BackspaceEditsAResultButTheNextDigitStartsAnew)
{
    Press("12+3=");
    EXPECT_EQ(Display(), "15");
    // Backspace can trim a shown result from "15" to "1". But NewEntry stays set, so the next
    // digit replaces what is shown instead of being appended.
    Press("<");
    EXPECT_EQ(Display(), "1");
    EXPECT_TRUE(form->NewEntry());
    Press("<<");
    EXPECT_EQ(Display(), "");
    Press("7");
    EXPECT_EQ(Display(), "7");
}

TEST_F(Calculator, ClearAllEmptiesTapeMemoryAndState)
{
    // Builds up memory, a pending addition and an accumulator, so that "A" has something of each
    // kind to clear.
    Press("9M4+");
    Press("A");
    EXPECT_TRUE(Tape().empty());
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(Memory(), "");
    EXPECT_EQ(form->Engine().PendingOperation(), coNone);
    EXPECT_EQ(form->Engine().Accumulator().Value, 0);
}

// ---- Memory --------------------------------------------------------------------------------

TEST_F(Calculator, MemoryKeysAddSubtractRecallAndClear)
{
    // Recalling an empty memory leaves the display empty and the operand at 0.
    Press("T");
    EXPECT_EQ(Display(), "");
    EXPECT_EQ(form->Engine().Operand().Value, 0);
    // 12,5 M+ stores 12,5, then 2 M- leaves 10,5.
    Press("12,5M");
    EXPECT_EQ(Memory(), "12,5");
    Press("2m");
    EXPECT_EQ(Memory(), "10,5");
    EXPECT_TRUE(Tape().empty()); // memory keys write nothing on the tape
    // TM recalls 10,5 as the operand of the pending multiply, so "=" gives 3 x 10,5 = 31,5.
    Press("3x");
    Press("T");
    EXPECT_EQ(Display(), "10,5");
    Press("=");
    EXPECT_EQ(Display(), "31,5");
    Press("B");
    EXPECT_EQ(Memory(), "");
}

TEST_F(Calculator, TwoQuickClicksOnAKeyPressItTwice)
{
    // A double click counts as two presses: '1' twice gives "11".
    PressTwiceQuickly('1');
    EXPECT_EQ(Display(), "11");
    Press("234");
    // "11234" loses two digits to a double backspace and becomes "112".
    PressTwiceQuickly('<');
    EXPECT_EQ(Display(), "112");
    Press("A5");
    // A double click on M+ adds 5 twice, so memory holds 10.
    PressTwiceQuickly('M');
    EXPECT_EQ(Memory(), "10");
}

// ---- Keyboard, clipboard, closing ---------------------------------------------------------

TEST_F(Calculator, TheKeyboardDrivesTheSameKeys)
{
    // On the keyboard, '*' multiplies and Return acts as equals: 12 x 3 = 36.
    Type("12*3\r");
    EXPECT_EQ(Display(), "36");
    Type("/4=");
    EXPECT_EQ(Display(), "9");
    // Under Spanish settings both '.' and ',' are taken as the decimal separator: 1,5 - 0,5 = 1.
    Type("1.5-0,5=");
    EXPECT_EQ(Display(), "1");
    Type("99\b");
    EXPECT_EQ(Display(), "9");
    Type("+1=");
    EXPECT_EQ(Tape().back(), "");
    // 9 + 1 leaves the 10 result one line above the closing empty line.
    EXPECT_EQ(Tape()[Tape().size() - 2], "  10,00");
}

TEST_F(Calculator, KeysTypedAheadWaitForTheOperationBeforeThem)
{
    // All four keys are queued before any runs, yet the tape matches the clicked "5+3=" exactly.
    TypeAhead("5+3=");
    EXPECT_EQ(Display(), "8");
    EXPECT_EQ(Tape(), (Lines { "  5,00", "+ 3,00", "-", "  8,00", "" }));

    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "1+";
    // Each "1+" adds one to a running total and one "+ 1,00" line to the tape. Twenty of them show
    // 20 and add 20 lines after the first five.
    TypeAhead(twenty);
    EXPECT_EQ(Display(), "20");
    EXPECT_EQ(Tape().size(), 5u + 20u);
    EXPECT_EQ(Tape().back(), "+ 1,00");
}

TEST_F(Calculator, CopyPutsTheDisplayOnTheClipboard)
{
    Press("3,25");
    // Copy takes the whole display text. It leaves no selection behind in the read-only edit.
    form->imCopiar->Click();
    EXPECT_EQ(Clipboard()->AsText(), "3,25");
    EXPECT_EQ(Display(), "3,25");
    EXPECT_EQ(form->EVisor->SelLength(), 0);
}

TEST_F(Calculator, PasteTakesAValidNumberAndRefusesOtherText)
{
    Clipboard()->SetAsText("12,5");
    // A valid number pasted through the form's menu fills the display. The edit stays read-only,
    // and the paste then works as an operand.
    form->imPegar->Click();
    EXPECT_EQ(Display(), "12,5");
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(form->EVisor->ReadOnly());
    Press("+1=");
    EXPECT_EQ(Display(), "13,5");

    Clipboard()->SetAsText("abc");
    // Text that is not a number beeps, shows the Spanish error box and empties the display.
    form->imEditPegar->Click();
    EXPECT_EQ(beeps.Count(), 1);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Valor pegado inválido.");
    EXPECT_EQ(boxes.Last().Caption, "Error");
    EXPECT_EQ(Display(), "");

    Clipboard()->SetAsText("1,234");
    // "1,234" has more decimals than the two chosen, so it is refused like other invalid text.
    form->imPegar->Click();
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(Display(), "");
}

TEST_F(Calculator, PasteLeavesTheNewEntryFlagAsItWas)
{
    // Over a shown result the next digit still starts a new entry ...
    Press("12+3=");
    Clipboard()->SetAsText("7");
    form->imPegar->Click();
    EXPECT_EQ(Display(), "7");
    Press("8");
    EXPECT_EQ(Display(), "8");
    // ... and within an entry it goes on after the pasted text.
    Press("A");
    Clipboard()->SetAsText("7");
    form->imEditPegar->Click();
    Press("8");
    EXPECT_EQ(Display(), "78");
    // A refused paste changes the flag no more than a good one.
    Press("2=");
    Clipboard()->SetAsText("x");
    form->imPegar->Click();
    Press("5");
    EXPECT_EQ(Display(), "5");
}

TEST_F(Calculator, ClosingAsksForConfirmation)
{
    // The first confirmation is answered No, so Escape must leave the form open.
    boxes.Answer(IDNO);
    Type("\x1b");
    ASSERT_EQ(boxes.Count(), 1);
    // The exact question text, caption, icon and buttons, and the Spanish language of the box are
    // all checked.
    EXPECT_EQ(boxes.Last().Text, "Cierre de la calculadora\n\n Confirma ?");
    EXPECT_EQ(boxes.Last().Caption, "Pregunta");
    EXPECT_EQ(boxes.Last().Flags, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(boxes.Last().Language, LANG_SPANISH);
    EXPECT_TRUE(form->Visible());
    boxes.Answer(IDYES);
    // With Yes scripted, Salir closes the form. The close only takes effect after the event loop
    // runs, which is why events are processed before checking.
    form->imSalir->Click();
    ProcessPendingEvents();
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_FALSE(form->Visible());
}

TEST_F(Calculator, AChangedDisplayGivesUpTheFocus)
{
    // Puts the focus on the radio group. The test then checks that a changed display takes focus
    // away from it.
    form->SetActiveControl(form->rgDecimales);
    Press("4");
    EXPECT_EQ(form->ActiveControl(), nullptr);
}

// ---- How it looks ------------------------------------------------------------------------

TEST_F(Calculator, TapeNumbersAreRightAlignedWithARuleAcrossTheLine)
{
    // Produces the tape "  1.234,50", "+ 6,00", "-", "  1.240,50", "". M+ writes nothing to it.
    // Item 2 is the rule and item 4 is the empty gap.
    Press("1234,5M+6=");
    ProcessPendingEvents();
    const std::string path = ORVEX_BINARY_DIR "/screenshots/calculator.png";
    EXPECT_GT(SaveScreenshot(form, path), 0);

    TListBox *tape = form->LbTira;
    // Counts pure black pixels within the item's rectangle, limited to the columns from `from` up
    // to but not including `to`. The mask drops the byte above RGB before comparing with zero.
    auto inkIn = [&](int index, int from, int to) {
        const TRect r = tape->ItemRect(index);
        int ink = 0;
        for (int x = std::max(r.Left, from); x < std::min(r.Right, to); ++x)
            for (int y = r.Top; y < r.Bottom; ++y)
                ink += (ColorToRGB(PixelOf(tape, x, y)) & 0xFFFFFF) == 0 ? 1 : 0;
        return ink;
    };
    const int width = tape->ClientWidth();
    // Numbers end one pixel from the right edge and leave the left side blank.
    EXPECT_GT(inkIn(0, width - 12, width), 0);
    EXPECT_EQ(inkIn(0, 0, 20), 0);
    // The rule runs across the whole line.
    EXPECT_GT(inkIn(2, 0, 12), 0);
    EXPECT_GT(inkIn(2, width / 2 - 6, width / 2 + 6), 0);
    EXPECT_EQ(inkIn(4, 0, width), 0); // the gap
}

// ---- About box ----------------------------------------------------------------------------

TEST_F(Calculator, AboutBoxShowsTheProgramsIconNameAndVersion)
{
    // The icon comes from embedded bytes and is set as the application's icon. The about box can
    // then be checked for showing an icon of the same width.
    TIcon icon;
    icon.LoadFromBytes(std::string(TabuloIconBytes()));
    Application->SetIcon(&icon);
    bool seen = false;
    // The queued call runs from the message loop once the about box is up. It finds the box among
    // Screen's forms, checks it and presses Enter on OK. That closes the box and lets the Click
    // below return.
    QueueCall([&] {
        TfCalculaAcercaDe *about = nullptr;
        for (int i = 0; i < Screen->FormCount() && !about; ++i)
            about = dynamic_cast<TfCalculaAcercaDe *>(Screen->Forms(i));
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about->Caption(), "");
        EXPECT_EQ(about->ProductName->Caption(), "ORVEX Tabulo");
        EXPECT_EQ(about->Version->Caption(), "Versión 2.01");
        EXPECT_EQ(about->OKButton->Caption(), "Aceptar");
        EXPECT_TRUE(about->OKButton->Default());
        EXPECT_FALSE(about->OKButton->Cancel());
        EXPECT_EQ(about->ClientWidth(), 298);
        EXPECT_EQ(about->ClientHeight(), 187);
        ASSERT_NE(about->ProgramIcon->Picture()->Graphic(), nullptr);
        EXPECT_FALSE(about->ProgramIcon->Picture()->Graphic()->Empty());
        EXPECT_EQ(about->ProgramIcon->Picture()->Width(), icon.Width());
        SaveScreenshot(about, ORVEX_BINARY_DIR "/screenshots/calculator-about.png");
        PressKey(about->OKButton, VK_RETURN, U'\r');
    });
    form->imAcercaDe->Click();
    // seen proves the queued checks actually ran. FormCount 1 shows the about box is gone once it
    // is closed.
    EXPECT_TRUE(seen);
    EXPECT_EQ(Screen->FormCount(), 1);
}

// ---- Under the English profile ----------------------------------------------------------------

class EnglishCalculator : public Calculator
{
protected:
    // Base members are constructed first, so this scope starts after the Spanish one and replaces
    // it. It is also the first to be destroyed.
    TFormatSettingsScope english { EnglishFormatSettings() };
};

TEST_F(EnglishCalculator, ThePointIsTheSeparator)
{
    // The separator button still enters a decimal point. The tape uses '.' for decimals and ','
    // for thousands.
    Press("1,5+2=");
    EXPECT_EQ(Display(), "3.5");
    EXPECT_EQ(Tape(), (Lines { "  1.50", "+ 2.00", "-", "  3.50", "" }));
    // Typed '.' is the separator here: 1234,5 x 2 = 2469.
    Type("1234.5*2=");
    EXPECT_EQ(Display(), "2469");
    EXPECT_EQ(Tape()[Tape().size() - 2], "  2,469.00");
    // Under English settings "2,5" is not a valid number and is refused.
    Clipboard()->SetAsText("2,5");
    form->imPegar->Click();
    EXPECT_EQ(boxes.Last().Text, "Valor pegado inválido.");
}

// F10 opens the menu as a bare Alt and Down do: "Archivo" drops.
TEST_F(Calculator, F10OpensTheMenuOnTheDisplay)
{
    // Places the form on the real display, so X key events reach it.
    ShowOnTheDisplay(form);
    // Returns the title of the active popup menu, or an empty string when no menu is open.
    const auto opened = [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu ? menu->title().toStdString() : std::string();
    };
    XKey(XK_Alt_L);
    XKey(XK_Down);
    EXPECT_EQ(opened(), "Archivo") << "a bare Alt";
    // Two Escapes close the dropped menu and then leave the menu bar. The ASSERT makes sure
    // nothing is open before F10 is tried.
    XKey(XK_Escape);
    XKey(XK_Escape);
    ASSERT_EQ(opened(), "");
    XKey(XK_F10);
    EXPECT_EQ(opened(), "Archivo") << "F10";
    XKey(XK_Escape);
    XKey(XK_Escape);
}

} // namespace
