#include "testform.h"

#include "platform/ui/testing.h"
#include "tests/support/on_the_display.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>

namespace
{

// Keys and clicks sent through the X server reach the control a person would
// reach: the click focuses the edit under the pointer, the keys go to the
// focused one, and the server shows the typed text in the window.
TEST(InputOnTheDisplay, AClickFocusesAnEditAndKeysTypeIntoIt)
{
    std::unique_ptr<TForm, FormDeleter> form(new TForm(nullptr));
    form->SetBounds(40, 40, 300, 120);
    auto *first = new TEdit(form.get());
    first->SetParent(form.get());
    first->SetBounds(10, 10, 200, 24);
    auto *second = new TEdit(form.get());
    second->SetParent(form.get());
    second->SetBounds(10, 50, 200, 24);
    ShowOnTheDisplay(form.get());
    // The edit's empty right end is the window's colour before the text.
    const TColor blank = ShownPixel(second, 150, 12);

    XClick(second, 100, 12);
    EXPECT_EQ(FocusedControl(), second);
    XType("Ab 1,ñ");
    EXPECT_EQ(second->Text(), "Ab 1,ñ");
    EXPECT_EQ(first->Text(), "");

    XKey(XK_Home, { ssShift });
    XType("x");
    EXPECT_EQ(second->Text(), "x");
    XKey(XK_Tab, { ssShift });
    EXPECT_EQ(FocusedControl(), first);
    XType("Wide text typed into the first edit");
    bool inked = false;
    for (int x = 4; x < 190 && !inked; ++x)
        inked = ShownPixel(first, x, 12) != blank;
    EXPECT_TRUE(inked) << "no text shown in the first edit";
}

} // namespace
