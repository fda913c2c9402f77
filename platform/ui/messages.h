/*
 * Declares Win32-style message records, message numbers, style bits and virtual key codes that the
 * controls share. TMessage carries one message through a control and its Result back to the
 * sender; TMsg is a queue entry of the kind PeekMessage reads. Message numbers compare for
 * equality, while style and key-state values combine as bit flags. The CM and CN ranges hold the
 * class library's own messages, apart from the standard numbers.
 */
#pragma once

#include <cstdint>

// Window messages as the controls receive them. The Qt backend translates its
// events into these; code may also send them itself with Perform or
// SendMessage, and then the native widget's default handling runs the same way.

struct HWND__;
using HWND = HWND__ *; // a window handle; 0 when the control has no window yet
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// Msg picks the meaning, WParam and LParam carry its arguments and Result is what the handler
// gives back to the sender; all four start at zero.
struct TMessage {
    uint32_t Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// A message waiting in the program's queue (PeekMessage).
struct TMsg {
    // Window names the target; the other fields match TMessage's, with no Result since a queued
    // message answers no one.
    HWND Window = nullptr;
    uint32_t Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};
// PM_NOREMOVE leaves the message in the queue for a later read; PM_REMOVE takes it out.
constexpr uint32_t PM_NOREMOVE = 0x0000;
constexpr uint32_t PM_REMOVE = 0x0001;

// Window messages.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;
// WM_KEYFIRST and WM_KEYLAST bound the keyboard messages, 0x0100 to 0x0109, for range tests;
// WM_COMMAND (0x0111) and WM_SYSCOMMAND (0x0112) lie outside that range.
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
// SC_KEYMENU is a command value carried in WM_SYSCOMMAND's WParam, not a message number.
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t WM_KEYLAST = 0x0109;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
// Each mouse button has a down, up and double-click message in a run of three: 0x0201 to 0x0203
// for the left button.
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_UNDO = 0x0304;
// Numbers from WM_USER on belong to particular control classes: EM_GETSELTEXT is 0x0400 + 62 =
// 0x043E.
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t BM_CLICK = 0x00F5; // a button clicks itself

// Scroll-bar requests in the low word of WM_VSCROLL and WM_HSCROLL (the
// thumb position in the high word for the two thumb codes).
constexpr uint32_t SB_LINEUP = 0;
constexpr uint32_t SB_LINEDOWN = 1;
constexpr uint32_t SB_PAGEUP = 2;
constexpr uint32_t SB_PAGEDOWN = 3;
// Only SB_THUMBPOSITION and SB_THUMBTRACK carry a position: a WParam of (37 << 16) | 5 reports the
// thumb dragged to 37.
constexpr uint32_t SB_THUMBPOSITION = 4;
constexpr uint32_t SB_THUMBTRACK = 5;
constexpr uint32_t SB_TOP = 6;
constexpr uint32_t SB_BOTTOM = 7;
constexpr uint32_t SB_ENDSCROLL = 8;

// Mouse key state in WParam of mouse messages.
constexpr uint32_t MK_LBUTTON = 0x0001;
// The flags combine: a mouse message sent while the left button and Ctrl are held has WParam
// 0x0001 | 0x0008 = 0x0009.
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

// Edit control messages.
constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_GETRECT = 0x00B2;
constexpr uint32_t EM_SETRECT = 0x00B3;
constexpr uint32_t EM_SETRECTNP = 0x00B4;
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
constexpr uint32_t EM_REPLACESEL = 0x00C2;
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
constexpr uint32_t EM_CANUNDO = 0x00C6;
constexpr uint32_t EM_UNDO = 0x00C7;
constexpr uint32_t EM_SETPASSWORDCHAR = 0x00CC;
constexpr uint32_t EM_SETREADONLY = 0x00CF;
// Rich edit: the selected text into the buffer LParam points to (UTF-8, with a terminator).
constexpr uint32_t EM_GETSELTEXT = WM_USER + 62;

// List box messages. Indexes are 0-based; LB_ERR answers a bad index.
constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_INSERTSTRING = 0x0181;
constexpr uint32_t LB_DELETESTRING = 0x0182;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
constexpr uint32_t LB_GETITEMRECT = 0x0198;
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_SETITEMHEIGHT = 0x01A0;
constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
// LB_ERR is -1 as an LRESULT, so it can't be mistaken for a valid 0-based index.
constexpr LRESULT LB_ERR = -1;

// The class library's own control messages.
constexpr uint32_t CM_BASE = 0xB000;
// CM numbers are offsets from CM_BASE (0xB000) and are not listed in numeric order: CM_MOUSEENTER
// is 0xB013 and CM_CANCELMODE 0xB03C, both below CN_BASE.
constexpr uint32_t CM_ACTIVATE = CM_BASE + 0;
constexpr uint32_t CM_DEACTIVATE = CM_BASE + 1;
constexpr uint32_t CM_ENABLEDCHANGED = CM_BASE + 3;
constexpr uint32_t CM_COLORCHANGED = CM_BASE + 4;
constexpr uint32_t CM_FONTCHANGED = CM_BASE + 5;
constexpr uint32_t CM_CURSORCHANGED = CM_BASE + 6;
constexpr uint32_t CM_PARENTFONTCHANGED = CM_BASE + 8;
constexpr uint32_t CM_PARENTCOLORCHANGED = CM_BASE + 9;
constexpr uint32_t CM_SHOWHINTCHANGED = CM_BASE + 12;
constexpr uint32_t CM_ENTER = CM_BASE + 16;
constexpr uint32_t CM_EXIT = CM_BASE + 17;
constexpr uint32_t CM_DIALOGKEY = CM_BASE + 21;
constexpr uint32_t CM_DIALOGCHAR = CM_BASE + 22;
constexpr uint32_t CM_FOCUSCHANGED = CM_BASE + 23;
constexpr uint32_t CM_VISIBLECHANGED = CM_BASE + 25;
constexpr uint32_t CM_TEXTCHANGED = CM_BASE + 36;
constexpr uint32_t CM_MOUSEENTER = CM_BASE + 19;
constexpr uint32_t CM_MOUSELEAVE = CM_BASE + 20;
constexpr uint32_t CM_GETDATALINK = CM_BASE + 48;
constexpr uint32_t CM_CANCELMODE = CM_BASE + 60; // LParam: the control that sent it, or 0
// Notifications reflected back to the control that caused them.
constexpr uint32_t CN_BASE = 0xBC00;
// A CN code is CN_BASE plus the original message, so CN_KEYDOWN is 0xBC00 + 0x0100 = 0xBD00, and
// subtracting CN_BASE gives the original back.
constexpr uint32_t CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
constexpr uint32_t CN_CHAR = CN_BASE + WM_CHAR;

// Window styles (GWL_STYLE).
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_BORDER = 0x00800000;
// WS_CAPTION is WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000), so a window has a caption only
// when style & WS_CAPTION equals WS_CAPTION.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_POPUP = 0x80000000;
// WS_MINIMIZEBOX and WS_MAXIMIZEBOX use the same bits as WS_GROUP and WS_TABSTOP, so a style value
// alone can't tell which is meant.
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Extended window styles (GWL_EXSTYLE).
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_RIGHT = 0x00001000;
constexpr uint32_t WS_EX_RTLREADING = 0x00002000;
constexpr uint32_t WS_EX_LEFTSCROLLBAR = 0x00004000;
// Edit styles.
constexpr uint32_t ES_LEFT = 0x0000;
// ES_LEFT is 0, so left alignment is the absence of ES_CENTER (1) and ES_RIGHT (2) and can't be
// tested as a bit.
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_UPPERCASE = 0x0008;
constexpr uint32_t ES_LOWERCASE = 0x0010;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_NOHIDESEL = 0x0100;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_WANTRETURN = 0x1000;
// List box styles.
constexpr uint32_t LBS_NOTIFY = 0x0001;
// Owner-drawn lists use one item height when fixed and a height per item when variable.
constexpr uint32_t LBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr uint32_t LBS_HASSTRINGS = 0x0040;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
// Combo box styles.
constexpr uint32_t CBS_SIMPLE = 0x0001;
// The combo kind is a two-bit value, not flags: CBS_DROPDOWNLIST (3) has both the CBS_SIMPLE (1)
// and CBS_DROPDOWN (2) bits set, so compare style & 3 with one of the three values.
constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;

// These negative numbers choose which style word is read or written; they are not bits.
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

// Virtual key codes.
constexpr uint16_t VK_LBUTTON = 0x01;
// VK_LBUTTON, VK_RBUTTON and VK_MBUTTON give mouse buttons key codes; QtKeyOf maps none of them.
constexpr uint16_t VK_RBUTTON = 0x02;
constexpr uint16_t VK_CANCEL = 0x03;
constexpr uint16_t VK_MBUTTON = 0x04;
constexpr uint16_t VK_BACK = 0x08;
constexpr uint16_t VK_TAB = 0x09;
constexpr uint16_t VK_CLEAR = 0x0C;
constexpr uint16_t VK_RETURN = 0x0D;
// These are the modifier keys themselves, VK_MENU being Alt; in a TShortCut the modifiers are the
// scShift, scCtrl and scAlt bits instead.
constexpr uint16_t VK_SHIFT = 0x10;
constexpr uint16_t VK_CONTROL = 0x11;
constexpr uint16_t VK_MENU = 0x12;
constexpr uint16_t VK_PAUSE = 0x13;
constexpr uint16_t VK_CAPITAL = 0x14;
constexpr uint16_t VK_ESCAPE = 0x1B;
constexpr uint16_t VK_SPACE = 0x20;
constexpr uint16_t VK_PRIOR = 0x21;
constexpr uint16_t VK_NEXT = 0x22;
constexpr uint16_t VK_END = 0x23;
constexpr uint16_t VK_HOME = 0x24;
constexpr uint16_t VK_LEFT = 0x25;
constexpr uint16_t VK_UP = 0x26;
constexpr uint16_t VK_RIGHT = 0x27;
constexpr uint16_t VK_DOWN = 0x28;
constexpr uint16_t VK_INSERT = 0x2D;
constexpr uint16_t VK_DELETE = 0x2E;
constexpr uint16_t VK_HELP = 0x2F;
// '0'..'9' and 'A'..'Z' are their own codes.
constexpr uint16_t VK_NUMPAD0 = 0x60;
// The pad digits form one contiguous run, 0x60 to 0x69, which QtKeyOf maps by offset to the plain
// digit keys.
constexpr uint16_t VK_NUMPAD9 = 0x69;
constexpr uint16_t VK_MULTIPLY = 0x6A;
constexpr uint16_t VK_ADD = 0x6B;
// VK_SEPARATOR and VK_DECIMAL sit among the pad keys, but QtKeyOf maps neither.
constexpr uint16_t VK_SEPARATOR = 0x6C;
constexpr uint16_t VK_SUBTRACT = 0x6D;
constexpr uint16_t VK_DECIMAL = 0x6E;
constexpr uint16_t VK_DIVIDE = 0x6F;
// F1 to F12 run contiguously from 0x70 to 0x7B, so VK_F10 is 0x70 + 9; QtKeyOf relies on this run.
constexpr uint16_t VK_F1 = 0x70;
constexpr uint16_t VK_F2 = 0x71;
constexpr uint16_t VK_F3 = 0x72;
constexpr uint16_t VK_F4 = 0x73;
constexpr uint16_t VK_F5 = 0x74;
constexpr uint16_t VK_F6 = 0x75;
constexpr uint16_t VK_F7 = 0x76;
constexpr uint16_t VK_F8 = 0x77;
constexpr uint16_t VK_F9 = 0x78;
constexpr uint16_t VK_F10 = 0x79;
constexpr uint16_t VK_F11 = 0x7A;
constexpr uint16_t VK_F12 = 0x7B;
// Every code here fits in one byte, as the low byte of a TShortCut requires.
constexpr uint16_t VK_NUMLOCK = 0x90;
constexpr uint16_t VK_SCROLL = 0x91;
constexpr uint16_t VK_OEM_1 = 0xBA; // ;:
// QtKeyOf has no mapping for the VK_OEM keys, so a shortcut on one of them yields an empty key
// sequence and no menu shortcut.
constexpr uint16_t VK_OEM_PLUS = 0xBB;
constexpr uint16_t VK_OEM_COMMA = 0xBC;
constexpr uint16_t VK_OEM_MINUS = 0xBD;
constexpr uint16_t VK_OEM_PERIOD = 0xBE;
constexpr uint16_t VK_OEM_2 = 0xBF; // /?
constexpr uint16_t VK_OEM_5 = 0xDC; // backslash and bar
