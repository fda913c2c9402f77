/*
 * Exercises the platform's Win32-style message queue on a shown form with two probe edits. Posted
 * messages wait in post order until ProcessPendingEvents delivers them. PeekMessage can look at a
 * queued message or take it out, filtered by window and message range. Each posted message also
 * carries the keyboard state from the moment it was posted. SetUp builds the form and both edits
 * and flushes pending events, so every test starts with an empty queue.
 */
#include "platform/ui/forms.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

// A private message number above WM_USER, so it cannot clash with messages TEdit handles itself.
constexpr uint32_t WM_PROBE = WM_USER + 7;

// An edit that records the probe messages it handles and whether Control
// was down for each.
class TProbeEdit : public TEdit
{
public:
    using TEdit::TEdit;
    // WParam of each probe, in the order it was handled; controlDown is parallel, one entry per
    // probe at the same index.
    std::vector<WPARAM> probes;
    std::vector<bool> controlDown;

protected:
    void WndProc(TMessage &message) override
    {
        if (message.Msg == WM_PROBE) {
            probes.push_back(message.WParam);
            // A negative GetKeyState means Control is down. It is read while the probe is handled,
            // so it shows the keyboard state delivered with that message.
            controlDown.push_back(GetKeyState(VK_CONTROL) < 0);
            // Returning keeps probes away from TEdit.
            return;
        }
        TEdit::WndProc(message);
    }
};

class MessageQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(100, 100, 300, 200);
        // The form owns both edits, so they are destroyed with it; other sits at top 40 so the two
        // edits do not overlap.
        edit = new TProbeEdit(form.get());
        edit->SetParent(form.get());
        other = new TProbeEdit(form.get());
        other->SetParent(form.get());
        other->SetTop(40);
        form->Show();
        // Lets showing the form finish before a test posts anything.
        ProcessPendingEvents();
    }
    HWND Handle(TWinControl *control) { return control->Handle(); }

    std::unique_ptr<TForm> form;
    TProbeEdit *edit = nullptr;
    TProbeEdit *other = nullptr;
};

TEST_F(MessageQueue, PostedMessagesWaitInOrderAndATakenOneIsNeverHandled)
{
    for (WPARAM i = 1; i <= 3; ++i)
        ASSERT_TRUE(PostMessage(Handle(edit), WM_PROBE, i, 0));
    ASSERT_TRUE(PostMessage(Handle(other), WM_PROBE, 9, 0));
    TMsg msg;
    // PM_NOREMOVE leaves message 9 queued, and the later check shows it is still delivered to
    // other.
    ASSERT_TRUE(PeekMessage(msg, Handle(other), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.WParam, 9u);
    // The key range excludes WM_PROBE, so nothing matches and nothing is removed.
    EXPECT_FALSE(PeekMessage(msg, Handle(edit), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    // Removes the edit's oldest probe, 1, so only 2 and 3 are handled afterwards.
    ASSERT_TRUE(PeekMessage(msg, Handle(edit), WM_PROBE, WM_PROBE, PM_REMOVE));
    EXPECT_EQ(msg.Window, Handle(edit));
    EXPECT_EQ(msg.Message, WM_PROBE);
    EXPECT_EQ(msg.WParam, 1u);
    ProcessPendingEvents();
    EXPECT_EQ(edit->probes, (std::vector<WPARAM> { 2, 3 }));
    EXPECT_EQ(other->probes, (std::vector<WPARAM> { 9 }));
    // A null window matches every window; after the flush no probe remains.
    EXPECT_FALSE(PeekMessage(msg, nullptr, WM_PROBE, WM_PROBE, PM_NOREMOVE));
}

TEST_F(MessageQueue, KeysTypedAheadAreKeyMessagesOfTheirWindow)
{
    edit->SetFocus();
    PostKey(edit, 'A', U'a');
    PostKey(edit, 'B', U'b');
    TMsg msg;
    // A null window still finds the edit's key down first, because it was posted first.
    ASSERT_TRUE(PeekMessage(msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(msg.Window, Handle(edit));
    EXPECT_EQ(msg.Message, WM_KEYDOWN);
    EXPECT_EQ(msg.WParam, 'A');
    // Taken out, the a is never typed; its key up and the b still arrive.
    ASSERT_TRUE(PeekMessage(msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(msg.Message, WM_KEYUP);
    EXPECT_EQ(msg.WParam, 'A');
    ProcessPendingEvents();
    ProcessPendingEvents();
    EXPECT_EQ(edit->Text(), "b");
    EXPECT_FALSE(PeekMessage(msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
}

TEST_F(MessageQueue, APostedMessageCarriesTheKeyboardOfItsMoment)
{
    TKeyboardState saved, held;
    GetKeyboardState(saved);
    EXPECT_EQ(saved[VK_CONTROL], 0);
    held = saved;
    // 0x81 sets the high (down) bit and the low (toggle) bit; GetKeyState is then negative.
    held[VK_CONTROL] = 0x81;
    SetKeyboardState(held);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    // Probe 1 is posted with Control held and probe 2 after it is released. Both are handled
    // later, yet controlDown reads {true, false}.
    PostMessage(Handle(edit), WM_PROBE, 1, 0);
    SetKeyboardState(saved);
    PostMessage(Handle(edit), WM_PROBE, 2, 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
    ProcessPendingEvents();
    EXPECT_EQ(edit->controlDown, (std::vector<bool> { true, false }));
    // Handling the messages does not leave the held state behind as the current state.
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);

    // A message posted right after Ctrl+End, while the shift state still
    // says Ctrl, leaves no Ctrl behind once handled: the next plain key
    // comes without it.
    edit->SetFocus();
    PressKey(edit, VK_END, 0, { ssCtrl });
    PostMessage(Handle(edit), WM_PROBE, 3, 0);
    ProcessPendingEvents();
    PressKey(edit, 'A', U'a');
    TKeyboardState after;
    GetKeyboardState(after);
    // The plain A left VK_CONTROL clear in the stored keyboard state as well.
    EXPECT_EQ(after[VK_CONTROL], 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

} // namespace
