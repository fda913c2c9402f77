// Form resources: reading every construct, writing them back, inherited
// resources, references, Loaded, and malformed texts.
#include <gtest/gtest.h>

#include "testcomponents.h"

namespace
{

// Fixture for the form resource tests. Journal is cleared before each test and LiveComponents must
// be back at zero after it. So every component a test creates, directly or through a read, has to
// be freed by the time the test's locals are destroyed.
class FormResourceTest : public ::testing::Test
{
protected:
    // Journal is shared by all tests. Clearing it lets a test compare the whole journal, as the
    // Loaded tests do, and not only its tail.
    void SetUp() override { Journal.clear(); }
    void TearDown() override { EXPECT_EQ(LiveComponents, 0) << "a test component leaked"; }

    // Reads text into form, which writes it back unchanged; that written text
    // read into again writes back unchanged too.
    static void RoundTrip(TTestForm &form, TTestForm &again, const std::string &text)
    {
        // The two reads use different file names, and the file name appears in the position of any
        // resource error. So a failure shows whether the given text or the written one was
        // refused.
        ReadComponentText(&form, text, "read.dfm");
        const std::string written = WriteComponentText(&form);
        // The comparison is exact, so a text passed here must already be in the writer's layout:
        // two spaces per level, one property per line and a newline after the last end.
        EXPECT_EQ(written, text);
        // Reading the written text into a second, fresh form shows that the output can be read
        // back without loss, not only that it matches.
        ReadComponentText(&again, written, "written.dfm");
        EXPECT_EQ(WriteComponentText(&again), text);
    }
};

// Every kind of property, a nested object, a forward reference (Buddy),
// handlers, defined properties; exactly as the writer lays it out.
const char *const FullResource = R"(object Main: TTestForm
  Caption = 'Calculadora ñ'#13#10'línea'
  OnCreate = FormCreate
  object Panel1: TTestControl
    Tag = 7
    Left = -12
    Width = 65535
    Visible = False
    Align = alClient
    Anchors = []
    Color = clRed
    Caption = 'It''s'
    Ratio = 0.25
    Price = 1234.5678
    Start = 45000.5
    Lines.Strings = (
      'uno'
      ''
      'tres')
    Font.Name = 'Arial'
    Font.Size = 12
    Font.Style = [fsBold, fsUnderline]
    Columns = <
      item
        Title = 'Uno'
        Width = 10
      end
      item
        Kind = ckNumber
      end>
    Buddy = Button1
    OnClick = ButtonClick
    OnKey = KeyPress
    Extra = (
      1
      -2
      3)
    Blob = {
      00FF7F}
    object Button1: TTestControl
      Color = 16711680
      Caption = 'OK'
      OnClick = ButtonClick
    end
  end
  object Label1: TTestLabel
    Left = -1
    Price = -0.5
    FocusControl = Panel1
  end
end
)";

// Checks that each construct in FullResource lands in the right property, field, collection item
// or handler.
TEST_F(FormResourceTest, ReadsEveryConstruct)
{
    TTestForm form;
    ReadComponentText(&form, FullResource, "full.dfm");

    EXPECT_EQ(form.Name(), "Main");
    EXPECT_EQ(form.Caption(), "Calculadora ñ\r\nlínea");
    // Three components, not two. Button1 is nested inside Panel1 yet is owned by the form: nesting
    // sets the parent, while the objects in the text are owned by the root.
    ASSERT_EQ(form.ComponentCount(), 3);
    auto *panel = static_cast<TTestControl *>(form.FindComponent("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Owner(), &form);
    // A top-level object gets no parent; only an enclosing object block gives one.
    EXPECT_EQ(panel->Parent(), nullptr);
    EXPECT_EQ(form.Button1->Parent(), panel) << "nesting gives the parent";
    // Reading fills the form's field of the same name, so the field and FindComponent return the
    // same pointer.
    EXPECT_EQ(form.Label1, form.FindComponent("Label1")) << "fields are filled";

    EXPECT_EQ(panel->Tag(), 7);
    EXPECT_EQ(panel->Left(), -12);
    // 65535 is the largest Width accepted; the IntegerPastItsType case refuses 65536.
    EXPECT_EQ(panel->Width(), 65535);
    EXPECT_FALSE(panel->Visible());
    EXPECT_EQ(panel->Align(), alClient);
    // An empty set in the text is read as an empty set, not left at the property's default.
    EXPECT_TRUE(panel->Anchors().Empty());
    // A colour may be named, as here, or numeric, as Button1's 16711680.
    EXPECT_EQ(panel->Color(), clRed);
    EXPECT_EQ(panel->Caption(), "It's");
    EXPECT_EQ(panel->Ratio(), 0.25);
    // Price holds a scaled integer with four decimals: 1234.5678 becomes 12345678, and Label1's
    // -0.5 becomes -5000.
    EXPECT_EQ(panel->Price().Value, 12345678);
    EXPECT_EQ(panel->Start(), 45000.5);
    // Text puts CRLF after every string, the empty middle one included, giving uno, an empty line
    // and tres.
    EXPECT_EQ(panel->Lines()->Text(), "uno\r\n\r\ntres\r\n");
    EXPECT_EQ(panel->Font()->Name(), "Arial");
    EXPECT_EQ(panel->Font()->Size(), 12);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(panel->Font()->Style(), (TTestFontStyles { fsBold, fsUnderline }));
    ASSERT_EQ(panel->Columns()->Count(), 2);
    auto *col0 = static_cast<TTestColumn *>(panel->Columns()->Items(0));
    auto *col1 = static_cast<TTestColumn *>(panel->Columns()->Items(1));
    EXPECT_EQ(col0->Title(), "Uno");
    EXPECT_EQ(col0->Width(), 10);
    EXPECT_EQ(col1->Kind(), ckNumber);
    // The second item gives no Width, so it keeps its default of 64.
    EXPECT_EQ(col1->Width(), 64);
    // Button1 comes after Panel1's Buddy line in the text, so this reference was held until
    // Button1 existed.
    EXPECT_EQ(panel->Buddy(), form.Button1);
    EXPECT_EQ(panel->Extra, (std::vector<int> { 1, -2, 3 }));
    // The length is given because the data holds a zero byte, which would end a plain C string.
    EXPECT_EQ(panel->Blob, std::string("\x00\xFF\x7F", 3));
    EXPECT_EQ(form.Label1->FocusControl(), panel);
    EXPECT_EQ(form.Label1->Price().Value, -5000);

    // Bound handlers call the form's methods and keep their names.
    EXPECT_EQ(panel->OnClick.HandlerName(), "ButtonClick");
    // The call order fixes the journal indices checked below: the click entry is third from the
    // end, the key entry second, and FormCreate last.
    panel->OnClick(panel);
    int key = 13;
    // OnKey takes the key by reference. KeyPress records the value it got, 13, and then sets the
    // caller's key to 0.
    panel->OnKey(panel, key);
    form.OnCreate(&form);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(Journal.back(), "FormCreate");
    // The click entry names both the handler and the sender, so ButtonClick received Panel1 as its
    // sender.
    EXPECT_EQ(Journal[Journal.size() - 3], "ButtonClick Panel1");
    EXPECT_EQ(Journal[Journal.size() - 2], "KeyPress 13");
}

TEST_F(FormResourceTest, WritesBackWhatItRead)
{
    TTestForm form, again;
    // FullResource is already in the writer's own layout, so reading and writing it must give the
    // same text on both passes.
    RoundTrip(form, again, FullResource);
}

// The form is built in code rather than read, and the writer emits only its name and class lines.
TEST_F(FormResourceTest, WriterLeavesOutDefaultsAndUnstoredValues)
{
    TTestForm form;
    form.SetName("Plain");
    // The control is owned by the form, so it is destroyed with it and the leak check in TearDown
    // holds.
    auto *c = new TTestControl(&form);
    c->SetName("C");
    c->SetCaption("(auto)"); // its stored rule says no
    c->OnClick = TNotifyEvent([](TObject *) {}); // bound in code, no handler name
    // Neither Caption nor OnClick appears. Caption is left out by its stored rule, and OnClick has
    // no handler name to write.
    EXPECT_EQ(WriteComponentText(&form), "object Plain: TTestForm\n  object C: TTestControl\n  end\nend\n");
}

TEST_F(FormResourceTest, ReaderAcceptsEveryNotation)
{
    // A byte order mark, keywords in any case, hex numbers, continued
    // strings with character codes, typed floats, exponent, item indexes,
    // dotted and nil references.
    const char *text = "\xEF\xBB\xBF"
                       "OBJECT Main: TTestForm\n"
                       "  caption = 'a' +\n"
                       "    'b'#$41#66'''' +\n"
                       "    #241\n"
                       "  object Panel1: TTestControl\n"
                       "    Left = -$10\n"
                       "    Color = $FF\n"
                       "    Visible = true\n"
                       "    Ratio = 1.5e2\n"
                       "    Start = 2.5d\n"
                       "    Price = 1.23456c\n"
                       "    Buddy = Main.Label1\n"
                       "    Columns = <\n"
                       "      item [0]\n"
                       "        Title = 'x'\n"
                       "      end>\n"
                       "  end\n"
                       "  object Label1: TTestLabel\n"
                       "    FocusControl = nil\n"
                       "    OnClick = nil\n"
                       "  END\n"
                       "End";
    TTestForm form;
    ReadComponentText(&form, text, "notation.dfm");
    // The strings joined by + across lines give ab. #$41 (hex) and #66 (decimal) give A and B,
    // '''' inside quotes is one quote, and #241 gives ñ, so the caption is abAB'ñ.
    EXPECT_EQ(form.Caption(), "abAB'ñ");
    auto *panel = static_cast<TTestControl *>(form.FindComponent("Panel1"));
    // -$10 is hex 10, sixteen, negated.
    EXPECT_EQ(panel->Left(), -16);
    EXPECT_EQ(panel->Color(), 255);
    EXPECT_TRUE(panel->Visible());
    // 1.5e2 reads as 150.
    EXPECT_EQ(panel->Ratio(), 150.0);
    EXPECT_EQ(panel->Start(), 2.5);
    // The value with the c suffix is rounded to four decimals: 1.23456 becomes 1.2346, stored as
    // 12346.
    EXPECT_EQ(panel->Price().Value, 12346);
    // Main.Label1 starts with the root's name and resolves to the form's own Label1, although
    // Label1 comes later in the text.
    EXPECT_EQ(panel->Buddy(), form.Label1);
    // The [0] index on the item is accepted, and the collection has the one item.
    EXPECT_EQ(panel->Columns()->Count(), 1);
    // nil leaves the reference empty.
    EXPECT_EQ(form.Label1->FocusControl(), nullptr);
}

// Loaded runs only after the whole text is read and every reference resolved. It goes in creation
// order: the root first, then the objects in text order, so Button1 (inside Panel1) comes before
// Label1.
TEST_F(FormResourceTest, LoadedRunsInCreationOrderAfterEveryReference)
{
    TTestForm form;
    ReadComponentText(&form, FullResource, "full.dfm");
    EXPECT_EQ(Journal,
        (std::vector<std::string> { "Loaded Main", "Loaded Panel1", "Loaded Button1", "Loaded Label1" }));
    auto *panel = static_cast<TTestControl *>(form.FindComponent("Panel1"));
    EXPECT_TRUE(panel->LoadedWhileLoading);
    // Panel1 records its Buddy's name when its Loaded runs. It is already Button1, though Button1
    // is defined after Panel1.
    EXPECT_EQ(panel->BuddyAtLoaded, "Button1") << "the forward reference was resolved before Loaded";
    // After the read, neither the root nor a child keeps the loading or reading state.
    for (TComponent *c : { static_cast<TComponent *>(&form), static_cast<TComponent *>(panel) }) {
        EXPECT_FALSE(c->ComponentState().Contains(csLoading));
        EXPECT_FALSE(c->ComponentState().Contains(csReading));
    }
}

// The reference's first part names another root, which is found through the global finder; here
// the finder knows only Other.
TEST_F(FormResourceTest, ReferenceToAnotherRootThroughTheGlobalFinder)
{
    TTestForm other;
    other.SetName("Other");
    auto *remote = new TTestControl(&other);
    remote->SetName("Remote");
    // The finder captures the local form by reference. It is removed right after the read so it
    // cannot outlive that form.
    SetFindGlobalComponent(
        [&](const std::string &name) -> TComponent * { return name == "Other" ? &other : nullptr; });
    TTestForm form;
    ReadComponentText(&form,
        "object Main: TTestForm\n  object A: TTestControl\n    Buddy = Other.Remote\n  end\nend\n",
        "global.dfm");
    SetFindGlobalComponent(nullptr);
    auto *a = static_cast<TTestControl *>(form.FindComponent("A"));
    EXPECT_EQ(a->Buddy(), remote);
    // The writer keeps the root name on a reference across roots, so the text comes back as
    // Other.Remote.
    EXPECT_EQ(WriteComponentText(&form),
        "object Main: TTestForm\n  object A: TTestControl\n    Buddy = Other.Remote\n  end\nend\n");
    // Destroying the referenced component empties Buddy through the free notification the
    // reference asked for.
    delete remote;
    EXPECT_EQ(a->Buddy(), nullptr) << "a reference across roots asks for a free notification";
}

TEST_F(FormResourceTest, InheritedResourceAppliesOverItsAncestor)
{
    // Resources are registered by class name, and an unregistered name gives nullptr.
    ASSERT_NE(FindFormResource("TTestDerivedForm"), nullptr);
    EXPECT_EQ(FindFormResource("TTestDerivedForm")->FileName, "derived.dfm");
    EXPECT_EQ(FindFormResource("TTestNothing"), nullptr);

    TTestDerivedForm form;
    // The derived form takes its ancestor's resource and then its own. Ok keeps the ancestor's
    // Caption but gets Left 20 instead of the base's 10, and Cancel is added.
    EXPECT_TRUE(InitInheritedComponent(&form, TTestForm::Class));
    EXPECT_EQ(form.Name(), "DerivedForm");
    EXPECT_EQ(form.Caption(), "Derived");
    // Two components: Ok from the ancestor, and Cancel, which the base form alone lacks.
    ASSERT_EQ(form.ComponentCount(), 2);
    ASSERT_NE(form.Ok, nullptr);
    ASSERT_NE(form.Cancel, nullptr);
    EXPECT_EQ(form.Ok->Left(), 20) << "overridden";
    EXPECT_EQ(form.Ok->Caption(), "OK") << "kept from the ancestor";
    EXPECT_EQ(form.Ok->OnClick.HandlerName(), "OkClick");
    EXPECT_EQ(form.Cancel->Buddy(), form.Ok);
    // Cancel's OnClick runs OkClick, the handler the derived text binds to it.
    form.Cancel->OnClick(form.Cancel);
    EXPECT_EQ(Journal.back(), "OkClick");
    // Loaded once for each component, after both layers.
    EXPECT_EQ(std::count(Journal.begin(), Journal.end(), "Loaded Ok"), 1);

    TTestBaseForm base;
    EXPECT_TRUE(InitInheritedComponent(&base, TTestForm::Class));
    EXPECT_EQ(base.Ok->Left(), 10);
    EXPECT_EQ(base.ComponentCount(), 1);

    TTestForm plain;
    // A plain TTestForm gets false.
    EXPECT_FALSE(InitInheritedComponent(&plain, TTestForm::Class));
    try {
        // Reading an unregistered resource throws EResNotFound; FAIL is reached only if the call
        // returns.
        ReadComponentRes("TTestNothing", &plain);
        FAIL();
    } catch (const EResNotFound &e) {
        EXPECT_EQ(e.Message(), "Resource TTestNothing not found");
    }
}

TEST_F(FormResourceTest, AFaultInALaterLayerUndoesTheEarlierOnesToo)
{
    // The derived layer holds the fault; what the base layer created goes too.
    TTestDerivedForm form;
    // The base resource alone reads into a derived form and leaves exactly one component.
    ASSERT_NO_THROW(ReadComponentRes("TTestBaseForm", &form));
    EXPECT_EQ(form.ComponentCount(), 1);
    TTestDerivedForm other;
    EXPECT_THROW(
        ReadComponentText(&other, "inherited D: TTestDerivedForm\n  inherited Ok: TTestControl\n  end\nend\n",
            "derived-alone.dfm"),
        EFormResourceError);
    // After the throw the form holds no components at all.
    EXPECT_EQ(other.ComponentCount(), 0);
}

// One malformed text, the name used for its test, and the exact error it must raise.
struct BadCase {
    // Becomes the generated test name through the naming lambda of the instantiation.
    const char *label;
    // A std::string, so a case such as Nul can carry a zero byte inside the text when built with
    // its full length.
    std::string text;
    const char *message;
};

// Not derived from FormResourceTest, so the test clears Journal and checks LiveComponents itself.
class MalformedResourceTest : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(MalformedResourceTest, IsRefusedWithItsPositionAndLeavesNothing)
{
    const BadCase &c = GetParam();
    Journal.clear();
    {
        // The braces end the form's life before the final check, so the count is checked both
        // while the form lives and after its destructor has run.
        TTestForm form;
        try {
            ReadComponentText(&form, c.text, "bad.dfm");
            // Reached only if the read returned without throwing.
            FAIL() << "accepted";
        } catch (const EFormResourceError &e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(form.ComponentCount(), 0);
        // The fields must be null again after a refused read, not left pointing at components the
        // failure freed.
        EXPECT_EQ(form.Button1, nullptr);
        EXPECT_EQ(form.Label1, nullptr);
        // The loading and reading states are cleared on the failure path as well.
        EXPECT_FALSE(form.ComponentState().Contains(csLoading));
        EXPECT_FALSE(form.ComponentState().Contains(csReading));
        EXPECT_EQ(LiveComponents, 0);
    }
    EXPECT_EQ(LiveComponents, 0);
}

// Each text breaks one thing, most of them after a component was created.
INSTANTIATE_TEST_SUITE_P(Faults, MalformedResourceTest,
    ::testing::Values(BadCase { "UnknownClass",
                          "object Main: TTestForm\n  object Panel1: TTestControl\n  end\n  object X1: "
                          "TNoSuchClass\n  end\nend\n",
                          "bad.dfm(4,14): Class TNoSuchClass not found" },
        BadCase { "UnknownProperty",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Captio = 'x'\n  end\nend\n",
            "bad.dfm(3,5): Property Captio does not exist" },
        BadCase { "UnknownNestedProperty",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Font.Nmae = 'x'\n  end\nend\n",
            "bad.dfm(3,5): Property Font.Nmae does not exist" },
        BadCase { "StringForInteger",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Left = 'abc'\n  end\nend\n",
            "bad.dfm(3,12): Invalid value 'abc' for property Left" },
        BadCase { "UnknownEnumValue",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Align = alSideways\n  end\nend\n",
            "bad.dfm(3,13): Invalid value alSideways for property Align" },
        BadCase { "UnknownSetElement",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Anchors = [akLeft, akMiddle]\n  "
            "end\nend\n",
            "bad.dfm(3,24): Invalid value akMiddle for property Anchors" },
        BadCase { "IntegerPastItsType",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Width = 65536\n  end\nend\n",
            "bad.dfm(3,13): Value 65536 is out of range for property Width" },
        BadCase { "NumberPastInt64",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Left = 99999999999999999999\n  "
            "end\nend\n",
            "bad.dfm(3,12): Number out of range" },
        BadCase { "UnterminatedString",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Caption = 'abc\n  end\nend\n",
            "bad.dfm(3,15): Unterminated string" },
        BadCase { "MissingEnd",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Left = 1\n  end\n",
            "bad.dfm(5,1): Missing end of object Main" },
        BadCase { "MissingReference",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Buddy = Nobody\n  end\nend\n",
            "bad.dfm(3,13): Component Nobody referenced by Buddy does not exist" },
        BadCase { "ReferenceOfWrongClass",
            "object Main: TTestForm\n  object Label1: TTestLabel\n    FocusControl = Main\n  end\nend\n",
            "bad.dfm(3,20): Component Main is a TTestForm, not a TTestControl" },
        BadCase { "UnknownHandler",
            "object Main: TTestForm\n  object Button1: TTestControl\n    OnClick = NoSuchHandler\n  "
            "end\nend\n",
            "bad.dfm(3,15): Handler NoSuchHandler does not exist in TTestForm" },
        BadCase { "HandlerOfWrongSignature",
            "object Main: TTestForm\n  object Button1: TTestControl\n    OnClick = KeyPress\n  end\nend\n",
            "bad.dfm(3,15): Handler KeyPress does not fit event OnClick" },
        BadCase { "DuplicateName",
            "object Main: TTestForm\n  object Button1: TTestControl\n  end\n  object Button1: TTestControl\n "
            " end\nend\n",
            "bad.dfm(4,10): A component named Button1 already exists" },
        BadCase { "SetterRefuses",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Caption = 'boom'\n  end\nend\n",
            "bad.dfm(3,15): Caption boom refused" },
        BadCase { "WrongRootClass", "object Main: TTestControl\nend\n",
            "bad.dfm(1,14): Resource of class TTestControl cannot be read into a TTestForm" },
        BadCase { "MissingAncestor", "object Main: TTestForm\n  inherited Ghost: TTestControl\n  end\nend\n",
            "bad.dfm(2,13): Ancestor component Ghost does not exist" },
        BadCase { "FieldOfWrongClass", "object Main: TTestForm\n  object Label1: TTestControl\n  end\nend\n",
            "bad.dfm(2,18): Field Label1 of TTestForm is a TTestLabel, not a TTestControl" },
        BadCase { "TextAfterEnd",
            "object Main: TTestForm\n  object Button1: TTestControl\n  end\nend\nextra\n",
            "bad.dfm(5,1): Unexpected extra after the end of the resource" },
        BadCase { "OddBinary",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Blob = {ABC}\n  end\nend\n",
            "bad.dfm(3,16): Odd number of hexadecimal digits in binary data" },
        BadCase { "UnclosedStringList",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Lines.Strings = (\n      'a'\n  "
            "end\nend\n",
            "bad.dfm(5,3): Expected a string but found end" },
        BadCase { "UnclosedCollection",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Columns = <\n      item\n      "
            "end\n  end\nend\n",
            "bad.dfm(6,3): Expected item but found end" },
        // a character given by its code, a byte that is no UTF-8 by its value
        BadCase { "InvalidCharacter",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Left = @\n  end\nend\n",
            "bad.dfm(3,12): Invalid character #64" },
        BadCase { "Nul", std::string("object Main: TTestForm\n  Left = \0\nend\n", 38),
            "bad.dfm(2,10): Invalid character #0" },
        BadCase { "ControlCharacter", "object Main: TTestForm\n  Left = \x01\nend\n",
            "bad.dfm(2,10): Invalid character #1" },
        BadCase { "NotAscii", "object Main: TTestForm\n  Left = \xE2\x82\xAC\nend\n",
            "bad.dfm(2,10): Invalid character #8364" },
        BadCase { "StrayByte", "object Main: TTestForm\n  Left = \xFF\nend\n",
            "bad.dfm(2,10): Invalid character $FF" },
        BadCase { "MissingEquals",
            "object Main: TTestForm\n  object Button1: TTestControl\n    Left 5\n  end\nend\n",
            "bad.dfm(3,10): Expected '=' but found 5" },
        BadCase { "Empty", "", "bad.dfm(1,1): Expected object but found end of file" }),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace

namespace
{

TEST_F(FormResourceTest, InlineFrameOverridesItsOwnComponents)
{
    // The inline block creates the frame with its own components and then applies the outer text
    // to them: Tag on the frame, and Left and OnClick on its Inner.
    const char *text = R"(object Main: TTestForm
  inline Frame1: TTestFrame
    Tag = 3
    inherited Inner: TTestControl
      Left = 5
      OnClick = ButtonClick
    end
  end
  object A: TTestControl
    Buddy = Frame1.Inner
  end
end
)";
    TTestForm form;
    ReadComponentText(&form, text, "inline.dfm");
    auto *frame = static_cast<TTestFrame *>(form.FindComponent("Frame1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Tag(), 3);
    // Inner is the frame's field for its own component, which now has the outer text's Left.
    EXPECT_EQ(frame->Inner->Left(), 5);
    // Frame1.Inner reaches into the frame through the frame's name.
    EXPECT_EQ(static_cast<TTestControl *>(form.FindComponent("A"))->Buddy(), frame->Inner);
    frame->Inner->OnClick(frame->Inner);
    EXPECT_EQ(Journal.back(), "ButtonClick Inner") << "handlers of an inline block belong to the outer root";
    // The writer gives back the inline and inherited blocks exactly as read.
    EXPECT_EQ(WriteComponentText(&form), text);
}

} // namespace

namespace
{

// Components the outer resource adds inside a frame, beside its own or inside
// them, are written as objects: the text reads back to the same components.
TEST_F(FormResourceTest, AnInlineFramesOwnChildrenAreInheritedAndAddedOnesAreObjects)
{
    // Inner belongs to the frame and is written as inherited. InInner and L are added by the outer
    // text and are written as object blocks.
    const char *text = R"(object Main: TTestForm
  inline Frame1: TTestFrame
    inherited Inner: TTestControl
      Left = 5
      object InInner: TTestControl
        Left = 1
      end
    end
    object L: TTestControl
      Left = 2
    end
  end
end
)";
    TTestForm form, again;
    // The checks below look at the second form, so they cover what the written text reads back
    // into.
    RoundTrip(form, again, text);
    auto *frame = static_cast<TTestFrame *>(again.FindComponent("Frame1"));
    ASSERT_NE(frame, nullptr);
    // All three components belong to the frame, including InInner, whose parent is Inner.
    ASSERT_EQ(frame->ComponentCount(), 3);
    EXPECT_EQ(frame->Inner->Left(), 5);
    auto *inInner = static_cast<TTestControl *>(frame->FindComponent("InInner"));
    ASSERT_NE(inInner, nullptr);
    EXPECT_EQ(inInner->Parent(), frame->Inner);
    EXPECT_EQ(static_cast<TTestControl *>(frame->FindComponent("L"))->Left(), 2);
}

TEST_F(FormResourceTest, ASecondFormOfOneNameGetsANumberedName)
{
    TTestForm application;
    // Both forms are owned by application, which frees them at the end of the test.
    auto *first = new TTestForm(&application);
    ReadComponentText(first, "object Main: TTestForm\nend\n", "main.dfm");
    auto *second = new TTestForm(&application);
    ReadComponentText(second, "object Main: TTestForm\nend\n", "main.dfm");
    EXPECT_EQ(first->Name(), "Main");
    // The second form's name would clash with its sibling's, so it gets the suffix _1.
    EXPECT_EQ(second->Name(), "Main_1");
}

TEST_F(FormResourceTest, UnnamedComponentsRoundTrip)
{
    // The object line gives only a class, with no name.
    const char *text = "object Main: TTestForm\n  object TTestControl\n    Left = 1\n  end\nend\n";
    TTestForm form;
    ReadComponentText(&form, text, "unnamed.dfm");
    ASSERT_EQ(form.ComponentCount(), 1);
    // The unnamed component keeps an empty name, and the writer leaves the name out again.
    EXPECT_EQ(form.Components(0)->Name(), "");
    EXPECT_EQ(WriteComponentText(&form), text);
}

TEST_F(FormResourceTest, AFailingLoadedUndoesTheLoad)
{
    TTestForm form;
    try {
        // The caption 'fail on load' makes A's Loaded throw EInvalidOperation after the text
        // itself was read without fault.
        ReadComponentText(&form,
            "object Main: TTestForm\n  object A: TTestControl\n    Caption = 'fail on load'\n"
            "  end\nend\n",
            "loaded.dfm");
        FAIL();
    } catch (const EInvalidOperation &e) {
        EXPECT_EQ(e.Message(), "Loaded refused") << "not a resource fault: no position";
    }
    // The load is undone: A is gone and the form has left the loading state.
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));
}

} // namespace

namespace
{

TEST_F(FormResourceTest, ALoadedThatFreesALaterComponentSkipsIt)
{
    TTestForm form;
    // A's caption makes its Loaded free B, its Buddy. B comes later in the text, so B's own Loaded
    // has not run yet.
    ReadComponentText(&form,
        "object Main: TTestForm\n  object A: TTestControl\n    Caption = 'free buddy on load'\n"
        "    Buddy = B\n  end\n  object B: TTestControl\n  end\nend\n",
        "free.dfm");
    // No Loaded B entry appears: the reader skips a component freed by an earlier Loaded. ~B
    // precedes Loaded A, so A's entry is made after the freeing.
    EXPECT_EQ(Journal, (std::vector<std::string> { "Loaded Main", "~B", "Loaded A" }));
    // Only A remains.
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST_F(FormResourceTest, NestingIsBounded)
{
    std::string text = "object Main: TTestForm\n";
    for (int i = 0; i < 300; ++i)
        text += "object C" + std::to_string(i) + ": TTestControl\n";
    TTestForm form;
    try {
        ReadComponentText(&form, text, "deep.dfm");
        FAIL();
    } catch (const EFormResourceError &e) {
        EXPECT_EQ(e.Message(), "deep.dfm(257,1): Objects nested too deeply");
    }
    // Everything created before the limit was hit is freed.
    EXPECT_EQ(form.ComponentCount(), 0);
}

} // namespace

namespace
{

TEST_F(FormResourceTest, ReadStateWrapsTheReadingOfAComponent)
{
    TTestForm form;
    ReadComponentText(&form,
        "object Main: TTestForm\n  object Label1: TTestLabel\n  end\n"
        "  object Label2: TTestLabel\n    Left = 5\n  end\nend\n",
        "state.dfm");
    // Label1's text sets no Left, yet Label1 ends at -1; Label2 keeps the 5 from its text.
    EXPECT_EQ(form.Label1->Left(), -1);
    EXPECT_EQ(static_cast<TTestLabel *>(form.FindComponent("Label2"))->Left(), 5);

    TTestForm broken;
    // A static switch shared by every test, so it is reset right after the try. ADD_FAILURE is
    // used instead of FAIL because FAIL returns from the test and would leave the switch on.
    TTestLabel::SkipInheritedReadState = true;
    try {
        ReadComponentText(
            &broken, "object Main: TTestForm\n  object Label1: TTestLabel\n  end\nend\n", "state.dfm");
        ADD_FAILURE();
    } catch (const EFormResourceError &e) {
        // The reader checks that a component's ReadState actually read it, and names the class and
        // the component when it did not.
        EXPECT_EQ(e.Message(), "state.dfm(2,3): ReadState of TTestLabel did not read Label1");
    }
    TTestLabel::SkipInheritedReadState = false;
    // Nothing remains after this refusal either.
    EXPECT_EQ(broken.ComponentCount(), 0);
}

} // namespace
