/*
 * Implements a rich-text edit on the platform's rich edit window, with its state in the private
 * QxImpl reached through q: options, dialogs, popup items, print margins and saved content. Lines
 * goes through TqxRichEditStrings, which reads and writes single lines by edit messages and leaves
 * whole-text loading and saving to the base control's lines. DestroyWnd saves the content to a
 * memory stream and CreateWnd loads it back, so it survives window recreation. StreamInContent
 * feeds a stream to the window with CR LF line breaks. Measurements convert between twips and
 * inches or centimetres, and the window procedure puts the print margins into every EM_FORMATRANGE
 * that Print sends. The popup menu and the find, replace and font dialogs exist only outside the
 * designer and drive the formatting and search methods.
 */
#include "controls/widgets/qxriched.h"

#include "controls/widgets/qxriched_p.h"
#include "controls/widgets/qxrich.h"
#include "controls/widgets/qxrchdlg.h"
#include "controls/widgets/qxrichtb.h"
#include "controls/base/Qxintl.h"
#include "controls/widgets/qxrichole.h"
#include "controls/widgets/qxricholecallback.h"

#include "platform/classes/filer.h"
#include "platform/rich/rtf.h"
#include "platform/classes/typinfo.h"
#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/system/process.h"
#include "platform/system/windows.h"
#include "platform/ui/buttons.h"
#include "platform/ui/forms.h"
#include "platform/ui/menus.h"
#include "platform/ui/printers.h"
#include "platform/ui/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

const TMetaClass TqxPrintMargins::Class { "TqxPrintMargins", &TPersistent::Class };
const TMetaClass TqxRichMemoryStream::Class { "TqxRichMemoryStream", &TMemoryStream::Class };
const TMetaClass TqxCustomRichEdit::Class { "TqxCustomRichEdit", &TCustomRichEdit::Class };

// clang-format off
namespace {
using PM = TPublish<TqxPrintMargins>;
// The four margins are published as float properties, each with a stored default of 1.0, in the
// current MeasurementUnits.
const TClassRegistrar<TqxPrintMargins> marginsRegistrar({
    //          name      getter                  setter                     default
    PM::Float  ("Top",    &TqxPrintMargins::Top,    &TqxPrintMargins::SetTop,    1.0),
    PM::Float  ("Bottom", &TqxPrintMargins::Bottom, &TqxPrintMargins::SetBottom, 1.0),
    PM::Float  ("Left",   &TqxPrintMargins::Left,   &TqxPrintMargins::SetLeft,   1.0),
    PM::Float  ("Right",  &TqxPrintMargins::Right,  &TqxPrintMargins::SetRight,  1.0),
});
// The stored names of the scroll styles, listed by their position.
const TEnumNames ScrollStyleNames = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
using PE = TPublish<TqxCustomRichEdit>;
// Only ScrollBars and Lines are published at this level. Lines reads and writes through the
// control's own TqxRichEditStrings.
const TClassRegistrar<TqxCustomRichEdit> customRegistrar({
    PE::Enum    ("ScrollBars", ScrollStyleNames, &TqxCustomRichEdit::ScrollBars, &TqxCustomRichEdit::SetScrollBars, ssNone),
    PE::Strings ("Lines",                        &TqxCustomRichEdit::Lines),
});
} // namespace
// clang-format on

namespace
{

constexpr double kInchesPerCentimetre = 0.39416633819471817; // 1 / 2.537
// Used when twips become centimetres; it is the reciprocal of the factor above.
constexpr double kCentimetresPerInch = 2.537;
// Memory streams grow in steps of 131072 bytes (128 KiB), so repeated appends reallocate rarely.
constexpr int kStreamStep = 131072;
constexpr int kScrollThumb = 16; // SM_CXHTHUMB

// The popup menu's items in order, each with the name of its caption among
// the library's texts; a null name is a separator.
struct TPopupItem {
    const char *label;
    int option; // its TqxRichEditPopupOption, or -1 for a separator
};
// The order here is the index order of q->items. The click handlers and PreparePopup address items
// by position: 0 edit, 2 to 4 clipboard, 6 to 8 styles, 11 bullets, 12 paragraph, 13 tabs, 15 and
// 16 find and replace, 18 insert object.
const TPopupItem kPopupItems[] = {
    { "EditCaption", rpoPopupEdit },
    { nullptr, -1 },
    { "CutCaption", rpoPopupCut },
    { "CopyCaption", rpoPopupCopy },
    { "PasteCaption", rpoPopupPaste },
    { nullptr, -1 },
    { "BoldCaption", rpoPopupBold },
    { "ItalicCaption", rpoPopupItalic },
    { "UnderlineCaption", rpoPopupUnderline },
    { nullptr, -1 },
    { "FontCaption", rpoPopupFont },
    { "BulletStyleCaption", rpoPopupBullet },
    { "ParagraphCaption", rpoPopupParagraph },
    { "TabsCaption", rpoPopupTabs },
    { nullptr, -1 },
    { "FindCaption", rpoPopupFind },
    { "ReplaceCaption", rpoPopupReplace },
    { nullptr, -1 },
    { "InsertObjectCaption", rpoPopupInsertObject },
};
// Compilation fails when the table and kPopupItemCount disagree.
static_assert(std::size(kPopupItems) == kPopupItemCount);
// Looked up on every call, so texts replaced after construction are picked up by Loaded and
// PreparePopup.
const TqxIntlTexts &PopupLabels()
{
    return *qxIntl()->RichEdit()->PopupMenuLabels();
}

// Characters as the window counts them (UTF-16 units) in UTF-8 text.
size_t QStringLength(const std::string &text)
{
    // E.g. "a€" followed by one emoji: 'a' and '€' count 1 each and the emoji, above U+FFFF,
    // counts 2, giving 4.
    size_t units = 0, pos = 0;
    while (pos < text.size())
        units += Utf8Next(text, pos) > 0xFFFF ? 2 : 1;
    return units;
}

} // namespace

// ---- Print margins and the memory stream -----------------------------------------------------

void TqxPrintMargins::Assign(const TPersistent *source)
{
    // Assigning from any other type leaves the margins unchanged.
    if (const auto *other = dynamic_cast<const TqxPrintMargins *>(source)) {
        top_ = other->top_;
        bottom_ = other->bottom_;
        left_ = other->left_;
        right_ = other->right_;
    }
}

void *TqxRichMemoryStream::Realloc(int64_t &newCapacity)
{
    // A positive request is rounded up to the next step and written back to the caller. E.g.
    // 200000 becomes 262144.
    if (newCapacity > 0)
        newCapacity = (newCapacity + kStreamStep - 1) / kStreamStep * kStreamStep;
    // An unchanged capacity keeps the current block.
    if (newCapacity == Capacity())
        return Memory();
    // A capacity of zero frees the block and returns null.
    if (newCapacity == 0) {
        std::free(Memory());
        return nullptr;
    }
    void *block = std::realloc(Memory(), static_cast<size_t>(newCapacity));
    // A failed realloc leaves the old block in place and throws.
    if (!block)
        throw EStreamError("Out of memory while expanding memory stream");
    return block;
}

// ---- The control's private side ----------------------------------------------------------------


TqxCustomRichEdit::TqxCustomRichEdit(TComponent *owner)
    : TCustomRichEdit(owner)
    , q(std::make_unique<QxImpl>())
{
    // Both option sets start from fixed bit sets. SetPopupOptions and SetEditorOptions replace
    // them whole.
    q->popupOptions = TqxRichEditPopupOptions::FromBits(16271);
    q->editorOptions = TqxRichEditOptions::FromBits(8188);
    SetWordWrap(true);
    // Menus and dialogs are created only at run time. In the designer, q->popup and the dialogs
    // stay null, which Loaded, WMContextMenu, PreparePopup, OpenFindDialog and ExecuteFontDialog
    // all test.
    if (!ComponentState().Contains(csDesigning)) {
        q->popup = new TPopupMenu(this);
        for (int i = 0; i < kPopupItemCount; ++i) {
            auto *item = new TMenuItem(q->popup);
            // Separators take the caption "-". The other captions are looked up now and again in
            // Loaded.
            item->SetCaption(kPopupItems[i].label ? PopupLabels().Text(kPopupItems[i].label) : "-");
            q->popup->Items()->Add(item);
            q->items[i] = item;
        }
        // Attaches a parameterless action to the item at the given index of kPopupItems.
        auto on = [this](int index, auto action) { q->items[index]->OnClick = [action](TObject *) { action(); }; };
        on(0, [this] { Execute(); });
        on(2, [this] { Perform(WM_CUT, 0, 0); });
        on(3, [this] { Perform(WM_COPY, 0, 0); });
        on(4, [this] { Perform(WM_PASTE, 0, 0); });
        // The check mark that PreparePopup sets from the selection gives the current state, so a
        // click toggles it. PrepareModify runs first.
        on(6, [this] { PrepareModify(), SetSelectionBold(!q->items[6]->Checked()); });
        on(7, [this] { PrepareModify(), SetSelectionItalic(!q->items[7]->Checked()); });
        on(8, [this] { PrepareModify(), SetSelectionUnderline(!q->items[8]->Checked()); });
        on(11, [this] { SetBullets(!q->items[11]->Checked()); });
        on(12, [this] { ExecuteParagraphDialog(); });
        on(13, [this] { ExecuteTabDialog(); });
        on(15, [this] { ExecuteFindDialog(); });
        on(16, [this] { ExecuteReplaceDialog(); });
        on(18, [this] { InsertObjectDialog(); });
        q->popup->OnPopup = [this](TObject *) { PreparePopup(); };
        q->findDialog = new TFindDialog(this);
        // Neither dialog offers a search direction, since FindTextPos always searches forward.
        q->findDialog->SetOptions(TFindOptions { frHideUpDown, frReplace, frReplaceAll });
        q->replaceDialog = new TReplaceDialog(this);
        q->replaceDialog->SetOptions(TFindOptions { frHideUpDown });
        // Both dialogs share one find path: their text and options are copied into q before each
        // search, and closing either one restores the selection's hiding state through EndFind.
        for (TFindDialog *dialog : { q->findDialog, static_cast<TFindDialog *>(q->replaceDialog) }) {
            dialog->OnFind = [this, dialog](TObject *) {
                TakeFindOptions(dialog);
                FindNextMatch();
            };
            dialog->OnClose = [this](TObject *) { EndFind(); };
        }
        // Replace also takes the replacement text and runs the search in replacing mode.
        q->replaceDialog->OnReplace = [this](TObject *) {
            TakeFindOptions(q->replaceDialog);
            q->replaceText = q->replaceDialog->ReplaceText();
            ReplaceMatch();
        };
        q->fontDialog = new TFontDialog(this);
        q->fontDialog->SetDevice(fdBoth);
    }
    // The screen resolution is captured once, at construction.
    q->screenPixelsPerInch = Screen->PixelsPerInch();
    // The OLE callback is made for every instance. CreateWnd installs it unless OLE is disabled.
    q->callback = TComPtr<IRichEditOleCallback>(new TRichEditOleCallback(this));
    q->printJobName = Application->Title();
    q->lines = std::make_unique<TqxRichEditStrings>(this);
}

TqxCustomRichEdit::~TqxCustomRichEdit()
{
    // The handle goes while q is still alive, because DestroyWnd reads q->saved, q->lines and
    // q->ole.
    if (HandleAllocated())
        DestroyHandle();
}

bool TqxCustomRichEdit::ProgrammaticChange() const
{
    // Reads the count kept for the TProgrammaticChange scopes used around window creation, content
    // reloads and copying.
    return q->programmatic > 0;
}

TStrings *TqxCustomRichEdit::Lines() const
{
    return q->lines.get();
}
int TqxCustomRichEdit::RichEditVersion() const
{
    // 1 for resources without RichEditVersion and 2 once written. CreateParams, SetParagraph and
    // GetParagraphFormat depend on it.
    return q->version;
}

TqxPrintMargins *TqxCustomRichEdit::PrintMargins() const
{
    return q->margins.get();
}
void TqxCustomRichEdit::SetPrintMargins(TqxPrintMargins *margins)
{
    // Copies the values, since the control keeps its own margins object.
    q->margins->Assign(margins);
}
int TqxCustomRichEdit::PaperSize() const
{
    return q->paperSize;
}
void TqxCustomRichEdit::SetPaperSize(int value)
{
    q->paperSize = value;
    // The printer takes the new size, and the format rect is recomputed, only when the edit is
    // sized to the printer and sits on a form.
    if (GetParentForm(this) && q->editWidth == rewPrinterSize) {
        ApplyPaperSize();
        UpdateFormatRect();
    }
}
void TqxCustomRichEdit::ApplyPaperSize()
{
    Printer()->SetPaperSize(q->paperSize);
}
TqxRichEditWidth TqxCustomRichEdit::EditWidth() const
{
    return q->editWidth;
}
void TqxCustomRichEdit::SetEditWidth(TqxRichEditWidth width)
{
    // Nothing is recomputed here. The new width takes effect on the next resize, selection change
    // or paper size change.
    q->editWidth = width;
}
TqxMeasurementUnits TqxCustomRichEdit::MeasurementUnits() const
{
    return q->units;
}
void TqxCustomRichEdit::SetMeasurementUnits(TqxMeasurementUnits units)
{
    q->units = units;
}
std::string TqxCustomRichEdit::PrintJobName() const
{
    return q->printJobName;
}
void TqxCustomRichEdit::SetPrintJobName(const std::string &name)
{
    q->printJobName = name;
}
int TqxCustomRichEdit::LeftInset() const
{
    return q->leftInset;
}
void TqxCustomRichEdit::SetLeftInset(int pixels)
{
    // Becomes the left edge of the format rect on the next UpdateFormatRect.
    q->leftInset = pixels;
}
int TqxCustomRichEdit::ScreenPixelsPerInch() const
{
    return q->screenPixelsPerInch;
}
bool TqxCustomRichEdit::ReadOnly() const
{
    return TCustomEdit::ReadOnly();
}
void TqxCustomRichEdit::SetReadOnly(bool readOnly)
{
    TCustomEdit::SetReadOnly(readOnly);
}
TqxRichEditOleOptions TqxCustomRichEdit::OleOptions() const
{
    return q->oleOptions;
}
void TqxCustomRichEdit::SetOleOptions(TqxRichEditOleOptions options)
{
    // An equal value does nothing. A change recreates the window, because CreateWnd decides
    // whether to fetch the OLE interface and install the callback.
    if (options == q->oleOptions)
        return;
    q->oleOptions = options;
    RecreateWnd();
}
TqxRichEditPopupOptions TqxCustomRichEdit::PopupOptions() const
{
    return q->popupOptions;
}
void TqxCustomRichEdit::SetPopupOptions(TqxRichEditPopupOptions options)
{
    // Read by PreparePopup each time the menu opens.
    q->popupOptions = options;
}
TqxRichEditOptions TqxCustomRichEdit::EditorOptions() const
{
    return q->editorOptions;
}
void TqxCustomRichEdit::SetEditorOptions(TqxRichEditOptions options)
{
    q->editorOptions = options;
}
TqxFormPosition *TqxCustomRichEdit::EditorPosition() const
{
    return q->editorPosition.get();
}
void TqxCustomRichEdit::SetEditorPosition(TqxFormPosition *position)
{
    q->editorPosition->Assign(position);
}
std::string TqxCustomRichEdit::EditorCaption() const
{
    return q->editorCaption;
}
void TqxCustomRichEdit::SetEditorCaption(const std::string &caption)
{
    q->editorCaption = caption;
}
bool TqxCustomRichEdit::AutoURLDetect() const
{
    return q->autoUrlDetect;
}
void TqxCustomRichEdit::SetAutoURLDetect(bool detect)
{
    q->autoUrlDetect = detect;
    // Switches detection in the window, then adds or removes link notifications in its event mask,
    // so WndProc gets EN_LINK only while detection is on.
    Perform(EM_AUTOURLDETECT, detect ? 1 : 0, 0);
    LRESULT mask = Perform(EM_GETEVENTMASK, 0, 0);
    Perform(EM_SETEVENTMASK, 0, detect ? mask | ENM_LINK : mask & ~static_cast<LRESULT>(ENM_LINK));
}
TSpeedButton *TqxCustomRichEdit::UserSpeedButton1() const
{
    return q->userButton1;
}
void TqxCustomRichEdit::SetUserSpeedButton1(TSpeedButton *button)
{
    q->userButton1 = button;
    if (button) {
        // FreeNotification lets Notification clear the pointer when the button is destroyed. The
        // button starts hidden.
        button->FreeNotification(this);
        button->Hide();
    }
}
TSpeedButton *TqxCustomRichEdit::UserSpeedButton2() const
{
    return q->userButton2;
}
void TqxCustomRichEdit::SetUserSpeedButton2(TSpeedButton *button)
{
    q->userButton2 = button;
    if (button) {
        button->FreeNotification(this);
        button->Hide();
    }
}
int TqxCustomRichEdit::TransferMode() const
{
    return q->transferMode;
}
void TqxCustomRichEdit::SetTransferMode(int mode)
{
    q->transferMode = mode;
}
bool TqxCustomRichEdit::Switch(int index) const
{
    // Indices outside 0 to 6 read as off. Switch 0 stops WndProc from forcing finds forward, and
    // switch 1 keeps the older window class in CreateParams.
    return index >= 0 && index < 7 && q->switches[index];
}

void TqxCustomRichEdit::Notification(TComponent *component, TOperation operation)
{
    TCustomRichEdit::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == q->userButton1)
        q->userButton1 = nullptr;
    if (component == q->userButton2)
        q->userButton2 = nullptr;
}

// ---- Measurements -----------------------------------------------------------------------------

int TqxCustomRichEdit::MeasurementToTwips(const std::string &text) const
{
    // Strips trailing spaces, apostrophes, and C and M in either case, so "2.5 cm" and "1''" both
    // parse. The unit comes from MeasurementUnits, not from the suffix. Inches times 1440 give
    // twips, and centimetres are first scaled by kInchesPerCentimetre. E.g. "1''" gives 1440, and
    // "2 cm" gives 1135.199, truncated to 1135.
    std::string number = text;
    while (!number.empty() && std::strchr(" 'CMcm", number.back()))
        number.pop_back();
    double value = number.empty() ? 0 : StrToFloat(number);
    value *= 1440;
    if (q->units == muCentimeters)
        value *= kInchesPerCentimetre;
    return static_cast<int>(std::trunc(value));
}

double TqxCustomRichEdit::TwipsToMeasurement(int twips) const
{
    // Twips become inches or centimetres rounded to two decimals. E.g. 1134 twips is 0.7875
    // inches, shown as 0.79, or 1.99789 cm, shown as 2.
    double value = twips / 1440.0;
    if (q->units == muCentimeters)
        value *= kCentimetresPerInch;
    return std::round(value * 100) / 100;
}

std::string TqxCustomRichEdit::FormatMeasurement(double value) const
{
    // Inches get two apostrophes as their mark and centimetres get " cm". MeasurementToTwips
    // strips both.
    return FloatToStr(value) + (q->units == muCentimeters ? " cm" : "''");
}

std::string TqxCustomRichEdit::FormatRoundedMeasurement(int step, double value) const
{
    // Step 0 means 20 per centimetre or 8 per inch. The value is pushed away from zero by
    // 1/(1.5·step), cut to thousandths, then cut down to a multiple of 1000/step. E.g. step 8 and
    // 0.3: 0.3833 gives 383, and 383 − 383 % 125 = 375, which is 0.375.
    if (step == 0)
        step = q->units == muCentimeters ? 20 : 8;
    double bias = 1.0 / (1.5 * step);
    value += value < 0 ? -bias : bias;
    auto thousandths = static_cast<int64_t>(std::trunc(value * 1000));
    thousandths -= thousandths % (1000 / step);
    return FormatMeasurement(thousandths * 0.001);
}

// ---- Window --------------------------------------------------------------------------------------

void TqxCustomRichEdit::CreateParams(TCreateParams &params)
{
    TCustomRichEdit::CreateParams(params);
    // Version 1 keeps the base parameters untouched. From version 2 on, the class, the scroll bars
    // and ES_NOHIDESEL come from the properties.
    if (q->version < 2)
        return;
    // The newer class is used when RichEdit20Loaded reports it and switch 1 is off.
    params.WinClassName = RichEdit20Loaded() && !q->switches[1] ? "RICHEDIT20A" : "RICHEDIT";
    TScrollStyle bars = ScrollBars();
    if (bars == ssVertical || bars == ssBoth)
        params.Style |= WS_VSCROLL;
    if (bars == ssHorizontal || bars == ssBoth)
        params.Style |= WS_HSCROLL;
    if (!HideSelection())
        params.Style |= ES_NOHIDESEL;
}

void TqxCustomRichEdit::CreateWnd()
{
    // A new window has no format rect yet, so UpdateFormatRect must not treat its first send as a
    // repeat.
    q->lastFormatRect = TRect {};
    q->formatRectSent = false;
    {
        // Creation runs as a programmatic change, so handlers that test ProgrammaticChange can
        // tell its events apart.
        TProgrammaticChange change(this);
        TCustomRichEdit::CreateWnd();
    }
    // Unless OLE is disabled, the window must give an OLE interface and take the callback. Failing
    // either throws out of window creation.
    if (!q->oleOptions.Contains(reoDisableOLE)) {
        IRichEditOle *ole = nullptr;
        if (!RichEditGetOleInterface(this, &ole) || !ole)
            throw Exception("Unable to get interface");
        q->ole = TComPtr<IRichEditOle>(ole);
        ole->Release();
        if (!RichEditSetOleCallback(this, q->callback.Get()))
            throw Exception("Unable to set callback");
    }
    // Content saved by DestroyWnd is reloaded from the start of the stream. A positive MaxLength
    // is raised by one during the load and restored afterwards; a zero or negative limit is left
    // alone.
    if (q->contentSaved && q->saved) {
        TProgrammaticChange change(this);
        q->saved->SetPosition(0);
        int limit = MaxLength();
        if (limit > 0)
            SetMaxLength(limit + 1);
        q->lines->LoadFromStream(*q->saved);
        if (limit > 0)
            SetMaxLength(limit);
        q->contentSaved = false;
    }
    // A new window starts without URL detection, so it is turned on again here together with link
    // notifications.
    if (q->autoUrlDetect) {
        Perform(EM_AUTOURLDETECT, 1, 0);
        Perform(EM_SETEVENTMASK, 0, Perform(EM_GETEVENTMASK, 0, 0) | ENM_LINK);
    }
}

void TqxCustomRichEdit::DestroyWnd()
{
    // Unless the control is being destroyed or reparented, its content is saved to q->saved for
    // CreateWnd. An existing stream is reused after being cut to size 0.
    if (!ComponentState().Contains(csDestroying) && !q->reparenting) {
        if (!q->saved)
            q->saved = std::make_unique<TqxRichMemoryStream>();
        else
            q->saved->SetSize(0);
        q->lines->SaveToStream(*q->saved);
        q->contentSaved = true;
        TProgrammaticChange change(this);
        TCustomRichEdit::Clear();
    }
    // The OLE interface is released before the window it belongs to.
    q->ole.Reset();
    TCustomRichEdit::DestroyWnd();
}

void TqxCustomRichEdit::Loaded()
{
    TCustomRichEdit::Loaded();
    if (ComponentState().Contains(csDesigning))
        return;
    // A control loaded as hidden also hides a handle that already exists.
    if (!Visible() && HandleAllocated())
        Hide();
    // A localisation component on the form has put its texts in place by now.
    for (int i = 0; q->popup && i < kPopupItemCount; ++i)
        if (kPopupItems[i].label)
            q->items[i]->SetCaption(PopupLabels().Text(kPopupItems[i].label));
}

void TqxCustomRichEdit::WMSize(TMessage &message)
{
    TCustomRichEdit::WMSize(message);
    // With window-sized editing, the format rect follows every resize.
    if (q->editWidth == rewWindowSize)
        UpdateFormatRect();
}

void TqxCustomRichEdit::UpdateFormatRect()
{
    auto verticalBar = [this] { return ScrollBars() == ssVertical || ScrollBars() == ssBoth; };
    // Sized to the printer, the rect spans the page width less the left and right margins at
    // screen resolution, plus the inset and 4 pixels, less the thumb width and 5 when a vertical
    // bar shows. Its height is the page height at screen resolution. E.g. an 8.5-inch page, 1-inch
    // margins, 96 ppi and inset 0 give (8.5 − 2)·96 + 4 = 628.
    if (q->editWidth == rewPrinterSize) {
        HDC dc = Printer()->Handle();
        double pageInches = static_cast<double>(GetDeviceCaps(dc, PHYSICALWIDTH)) / GetDeviceCaps(dc, LOGPIXELSX);
        // The margins are in MeasurementUnits, so their sum goes through MeasurementToTwips and
        // back to inches.
        double marginInches
            = MeasurementToTwips(FloatToStr(q->margins->Left() + q->margins->Right())) / 1440.0;
        int ppi = Screen->PixelsPerInch();
        TRect rect;
        rect.Left = q->leftInset;
        rect.Top = 0;
        rect.Right = static_cast<int>(std::trunc((pageInches - marginInches) * ppi)) + q->leftInset + 4;
        if (verticalBar())
            rect.Right -= kScrollThumb + 5;
        // A vertical resolution below 1 counts as 1.
        rect.Bottom = GetDeviceCaps(dc, PHYSICALHEIGHT) * ppi / std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
        Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
        q->lastFormatRect = rect;
        q->formatRectSent = true;
        return;
    }
    // Sized to the window, the rect needs a visible window. It starts 2 pixels down at the inset
    // and is 4 pixels narrower than the control, less the thumb width when a vertical bar shows.
    if (!HandleAllocated() || !Visible())
        return;
    TRect rect { q->leftInset, 2, Width() - 4 - (verticalBar() ? kScrollThumb : 0), Height() };
    // An unchanged rect is not sent again. The printer path above always sends.
    if (q->formatRectSent && rect == q->lastFormatRect)
        return;
    Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    q->lastFormatRect = rect;
    q->formatRectSent = true;
}

// ---- Persistence in form resources ---------------------------------------------------------------

void TqxCustomRichEdit::DefineProperties(TFiler &filer)
{
    // RichEditVersion is always written as 2, and writing switches the control to 2. Reading a
    // different value recreates an existing window, because CreateParams depends on it.
    filer.DefineProperty(
        "RichEditVersion",
        [this](TReader &reader) {
            int version = static_cast<int>(reader.ReadInteger());
            bool changed = version != q->version;
            q->version = version;
            if (changed && HandleAllocated())
                RecreateWnd();
        },
        [this](TWriter &writer) {
            q->version = 2;
            writer.WriteInteger(2);
        },
        true);
    TCustomRichEdit::DefineProperties(filer);
    // Data holds a 32-bit length followed by that many bytes of saved Lines. It is written only
    // while no field is bound.
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream &stream) {
            // Switches to rich mode, so the bytes load as RTF.
            SetPlainText(false);
            int32_t length = 0;
            stream.ReadBuffer(&length, sizeof length);
            if (length > 0) {
                // A length past the stream's end throws rather than reading short. A zero or
                // negative length loads nothing but still marks Data as read.
                if (length > stream.Size() - stream.Position())
                    throw EReadError("Stream read error");
                TqxRichMemoryStream content;
                content.CopyFrom(stream, length);
                content.SetPosition(0);
                q->lines->LoadFromStream(content);
            }
            q->dataRead = true;
        },
        [this](TStream &stream) {
            TqxRichMemoryStream content;
            q->lines->SaveToStream(content);
            auto length = static_cast<int32_t>(content.Size());
            stream.WriteBuffer(&length, sizeof length);
            stream.WriteBuffer(content.Memory(), length);
        },
        GetBoundField() == nullptr);
}

// Reading starts as version 1 and in plain mode, so any Lines in the resource arrive verbatim.
// Without Data, that text is reloaded in rich mode only when IsRtf accepts its bytes. Either way
// the control ends in rich mode, and the cursor is restored even on exceptions.
void TqxCustomRichEdit::ReadState(TReader &reader)
{
    q->version = 1; // a resource without "RichEditVersion" is of version 1
    q->dataRead = false;
    TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    try {
        SetPlainText(true);
        TCustomRichEdit::ReadState(reader);
        if (!q->dataRead) {
            // Text stored in Lines is RTF when it reads as RTF.
            TqxRichMemoryStream content;
            q->lines->SaveToStream(content);
            SetPlainText(false);
            content.SetPosition(0);
            std::string bytes(static_cast<size_t>(content.Size()), '\0');
            content.ReadBuffer(bytes.data(), content.Size());
            if (IsRtf(bytes)) {
                content.SetPosition(0);
                q->lines->LoadFromStream(content);
            }
        }
        SetPlainText(false);
    } catch (...) {
        Screen->SetCursor(cursor);
        throw;
    }
    Screen->SetCursor(cursor);
}

// ---- Lines ------------------------------------------------------------------------------------------

TqxRichEditStrings::TqxRichEditStrings(TqxCustomRichEdit *edit)
    : edit_(edit)
{
}

// Reads one line through EM_GETLINE. The size is written into the buffer's first bytes, and each
// character gets 4 bytes plus 8 spare, so UTF-8 text fits. A trailing CR LF or CR is cut off, and
// a negative index or a missing line gives an empty string.
std::string TqxRichEditStrings::Get(int index) const
{
    // The buffer is as long as the line: a fixed one would cut long lines.
    LRESULT start = edit_->Perform(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (index < 0 || start < 0)
        return {};
    LRESULT length = edit_->Perform(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
    std::string buffer(static_cast<size_t>(length) * 4 + 8, '\0');
    auto size = static_cast<uint32_t>(buffer.size());
    std::memcpy(buffer.data(), &size, sizeof size);
    LRESULT copied = edit_->Perform(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max<LRESULT>(0, copied)));
    if (buffer.size() >= 2 && buffer.compare(buffer.size() - 2, 2, "\r\n") == 0)
        buffer.resize(buffer.size() - 2);
    else if (!buffer.empty() && buffer.back() == '\r')
        buffer.pop_back();
    return buffer;
}

int TqxRichEditStrings::GetCount() const
{
    // A final empty line is not counted. E.g. "a\r\nb\r\n" shows 3 lines to the window but counts
    // 2, and an empty control counts 0.
    auto count = static_cast<int>(edit_->Perform(EM_GETLINECOUNT, 0, 0));
    if (count > 0) {
        LRESULT start = edit_->Perform(EM_LINEINDEX, static_cast<WPARAM>(count - 1), 0);
        if (edit_->Perform(EM_LINELENGTH, static_cast<WPARAM>(start), 0) == 0)
            --count;
    }
    return count;
}

void TqxRichEditStrings::Put(int index, const std::string &s)
{
    if (index < 0)
        return;
    // Replaces the line's text without its break, by selecting the text and replacing the
    // selection. Invalid indices are ignored.
    LRESULT start = edit_->Perform(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    if (start < 0)
        return;
    CHARRANGE range { static_cast<int32_t>(start),
        static_cast<int32_t>(start + edit_->Perform(EM_LINELENGTH, static_cast<WPARAM>(start), 0)) };
    edit_->Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    edit_->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

void TqxRichEditStrings::Insert(int index, const std::string &s)
{
    if (index < 0)
        return;
    LRESULT start = edit_->Perform(EM_LINEINDEX, static_cast<WPARAM>(index), 0);
    std::string text;
    // For an existing line, the text plus CR LF goes in at its start. Past the end, CR LF plus the
    // text is appended after the previous line. Nothing happens at index 0, or when that previous
    // line is missing or empty.
    if (start >= 0) {
        text = s + "\r\n";
    } else {
        start = edit_->Perform(EM_LINEINDEX, static_cast<WPARAM>(index - 1), 0);
        if (index == 0 || start < 0)
            return;
        LRESULT length = edit_->Perform(EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        if (length == 0)
            return;
        start += length;
        text = "\r\n" + s;
    }
    CHARRANGE range { static_cast<int32_t>(start), static_cast<int32_t>(start) };
    edit_->Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    edit_->Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Deleting, clearing and whole-text loading and saving go to the base control's own Lines.
void TqxRichEditStrings::Delete(int index)
{
    edit_->TCustomRichEdit::Lines()->Delete(index);
}
void TqxRichEditStrings::Clear()
{
    edit_->TCustomRichEdit::Lines()->Clear();
}
void TqxRichEditStrings::LoadFromFile(const std::string &fileName)
{
    edit_->TCustomRichEdit::Lines()->LoadFromFile(fileName);
}
void TqxRichEditStrings::LoadFromStream(TStream &stream)
{
    edit_->TCustomRichEdit::Lines()->LoadFromStream(stream);
}
void TqxRichEditStrings::SaveToFile(const std::string &fileName) const
{
    edit_->TCustomRichEdit::Lines()->SaveToFile(fileName);
}
void TqxRichEditStrings::SaveToStream(TStream &stream) const
{
    edit_->TCustomRichEdit::Lines()->SaveToStream(stream);
}

void TqxRichEditStrings::AddStrings(const TStrings &strings)
{
    // Selection-change events are muted while lines are added one by one, and the handler comes
    // back even when adding throws.
    TNotifyEvent saved = edit_->OnSelectionChange;
    edit_->OnSelectionChange = TNotifyEvent {};
    try {
        TStrings::AddStrings(strings);
    } catch (...) {
        edit_->OnSelectionChange = saved;
        throw;
    }
    edit_->OnSelectionChange = saved;
}

void TqxRichEditStrings::SetUpdateState(bool updating)
{
    // Ending an update repaints and announces the text change once. Beginning an update does
    // nothing.
    if (!updating) {
        edit_->Refresh();
        edit_->Perform(CM_TEXTCHANGED, 0, 0);
    }
}

void TqxRichEditStrings::SetText(const std::string &text)
{
    // Change notifications are masked out while the text is replaced, and the old mask comes back
    // even on exceptions.
    LRESULT mask = edit_->Perform(EM_GETEVENTMASK, 0, 0);
    edit_->Perform(EM_SETEVENTMASK, 0, mask & ~static_cast<LRESULT>(ENM_CHANGE));
    try {
        TStrings::SetText(text);
    } catch (...) {
        edit_->Perform(EM_SETEVENTMASK, 0, mask);
        throw;
    }
    edit_->Perform(EM_SETEVENTMASK, 0, mask);
}

// ---- Streaming in ------------------------------------------------------------------------------

namespace
{

// Feeds the window from a stream with line breaks made CR LF. A CR at the
// end of a chunk waits for the next one (its LF may start it), and the
// bytes of \binN in RTF pass untouched, however the chunks cut them.
struct TStreamFeed {
    TStream *source = nullptr;
    bool rtf = false;
    // Set for a preview load, which delivers one chunk only.
    bool firstChunkOnly = false;
    // Set once that chunk has gone out.
    bool delivered = false;
    // A CR seen last and not yet written.
    bool pendingCR = false;
    // Set once the source gives nothing more.
    bool ended = false;
    // The RTF scanner
    enum { Text, Backslash, Word, Number } state = Text;
    std::string word;
    // The digits after \bin, capped at 2^40 to stay in range.
    int64_t number = 0;
    // Binary bytes still to pass through unchanged.
    int64_t binaryLeft = 0;

    // Tracks control words only far enough to spot \binN. A backslash and letters form a word,
    // kept to 32 letters, and digits right after "bin" start the count. E.g. "\bin5 " leaves 5
    // bytes to pass, while "\bin5x" counts x as the first of them and leaves 4.
    void Scan(char c)
    {
        switch (state) {
        case Text:
            if (c == '\\')
                state = Backslash;
            return;
        case Backslash:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
                state = Word, word.assign(1, c);
            else
                state = Text;
            return;
        case Word:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                if (word.size() < 32)
                    word += c;
                return;
            }
            if (c >= '0' && c <= '9' && word == "bin") {
                state = Number, number = c - '0';
                return;
            }
            state = c == '\\' ? Backslash : Text;
            return;
        case Number:
            if (c >= '0' && c <= '9') {
                number = std::min<int64_t>(number * 10 + (c - '0'), int64_t(1) << 40);
                return;
            }
            // The delimiter: a space belongs to the word, anything else is data.
            binaryLeft = number;
            state = Text;
            if (c != ' ' && binaryLeft > 0)
                --binaryLeft;
            return;
        }
    }

    // Normalises input into out.
    void Normalise(const char *input, size_t count, std::string &out)
    {
        for (size_t i = 0; i < count; ++i) {
            char c = input[i];
            // Binary bytes are copied before any CR or LF handling, so CR and LF bytes inside the
            // data are not rewritten.
            if (binaryLeft > 0) {
                --binaryLeft;
                out += c;
                continue;
            }
            // A held CR always becomes CR LF, and an LF right after it is absorbed. So CR, LF and
            // CR LF each become one CR LF.
            if (pendingCR) {
                pendingCR = false;
                out += "\r\n";
                if (c == '\n')
                    continue;
            }
            if (c == '\r') {
                pendingCR = true;
                continue;
            }
            if (c == '\n') {
                out += "\r\n";
                // A line break also ends a control word. Digits after \bin end there and start the
                // binary count without using up a byte, unlike the non-space delimiter in Scan.
                if (rtf)
                    state = state == Number ? (binaryLeft = number, Text) : (state == Word ? Text : state);
                continue;
            }
            out += c;
            if (rtf)
                Scan(c);
        }
    }
};

// Callback for EM_STREAMIN. It reads at most half the room less one, so that a worst case of every
// byte doubling plus a held CR still fits. E.g. cb 4096 reads up to 2047 bytes, which yields at
// most 4096. It returns 0 with no bytes at the end, and 1 when reading throws.
uint32_t FeedCallback(uintptr_t cookie, uint8_t *buffer, int32_t cb, int32_t *pcb)
{
    auto *feed = reinterpret_cast<TStreamFeed *>(cookie);
    *pcb = 0;
    // After the end, or after the single preview chunk, no bytes are given, which stops the
    // stream.
    if (feed->ended || (feed->firstChunkOnly && feed->delivered))
        return 0;
    std::string out;
    try {
        // Half the room, less one for a CR kept back from the last chunk.
        int64_t want = std::max(1, cb / 2 - 1);
        std::string input(static_cast<size_t>(want), '\0');
        int64_t got = feed->source->Read(input.data(), want);
        if (got <= 0) {
            feed->ended = true;
            if (feed->pendingCR)
                out = "\r\n", feed->pendingCR = false;
        } else {
            feed->Normalise(input.data(), static_cast<size_t>(got), out);
        }
    } catch (const Exception &) {
        // A nonzero result stops the stream. StreamInContent sees it in dwError.
        return 1;
    }
    if (feed->firstChunkOnly) {
        // Only the beginning: the first group behind the first \pard is
        // closed at once and the text ends there.
        size_t pard = out.find("\\pard");
        size_t brace = pard == std::string::npos ? pard : out.find('{', pard);
        // E.g. "…\pard\f0{\b Hi}" becomes "…\pard\f0}". Without \pard, or without a brace after
        // it, the chunk passes unchanged.
        if (brace != std::string::npos) {
            out[brace] = '}';
            out.resize(brace + 1);
        }
        feed->delivered = true;
    }
    // The copy never goes past cb.
    size_t n = std::min(out.size(), static_cast<size_t>(cb));
    std::memcpy(buffer, out.data(), n);
    *pcb = static_cast<int32_t>(n);
    return 0;
}

} // namespace

void TqxCustomRichEdit::StreamInContent(TStream &stream, bool firstChunkOnly, bool selection)
{
    int64_t start = stream.Position();
    auto load = [&](WPARAM format) {
        TStreamFeed feed;
        feed.source = &stream;
        feed.rtf = format == SF_RTF;
        feed.firstChunkOnly = firstChunkOnly;
        EDITSTREAM edit;
        edit.dwCookie = reinterpret_cast<uintptr_t>(&feed);
        edit.pfnCallback = FeedCallback;
        Perform(EM_STREAMIN, format | (selection ? SFF_SELECTION : 0), reinterpret_cast<LPARAM>(&edit));
        // dwError carries the callback's nonzero result or a failure the window reports.
        return edit.dwError;
    };
    // Loads in the current mode. A failed RTF load of the whole text is retried as plain text from
    // the same stream position; a failed selection load or plain load throws.
    WPARAM format = PlainText() ? SF_TEXT : SF_RTF;
    if (load(format) == 0)
        return;
    if (format == SF_RTF && !selection) {
        stream.SetPosition(start);
        if (load(SF_TEXT) == 0)
            return;
    }
    throw EOutOfResources("Failed to Load Stream");
}

// ---- Formatting ------------------------------------------------------------------------------------

void TqxCustomRichEdit::SetParagraph(uint32_t flags, const std::string &alignment, int lineSpacingRule,
    int lineSpacing, int spaceAfter, int spaceBefore, const int *tabs, int tabCount, int startIndent,
    int rightIndent, int offset, bool numbering)
{
    // Bits 0 to 8 of flags select, in order, alignment, numbering, offset, right indent, start
    // indent, tabs, space before, space after and line spacing. E.g. SetBullets passes 2|4, which
    // selects numbering and offset.
    PrepareModify();
    PARAFORMAT2 format;
    // A version-1 window is given the size of the older PARAFORMAT.
    if (q->version < 2)
        format.cbSize = sizeof(PARAFORMAT);
    static const uint32_t masks[] = { PFM_ALIGNMENT, PFM_NUMBERING, PFM_OFFSET, PFM_RIGHTINDENT, PFM_STARTINDENT,
        PFM_TABSTOPS, PFM_SPACEBEFORE, PFM_SPACEAFTER, PFM_LINESPACING };
    format.dwMask = 0;
    for (int bit = 0; bit < 9; ++bit)
        if (flags & (1u << bit))
            format.dwMask |= masks[bit];
    if (numbering)
        format.wNumbering = PFN_BULLET;
    format.dxStartIndent = startIndent;
    format.dxRightIndent = rightIndent;
    format.dxOffset = offset;
    format.dySpaceBefore = spaceBefore;
    format.dySpaceAfter = spaceAfter;
    // Rules 1 and 2 become rule 5, which counts twentieths of a line: 30 gives one and a half
    // lines and 40 gives two. Other rules pass lineSpacing unchanged.
    if (lineSpacingRule == 1)
        format.bLineSpacingRule = 5, format.dyLineSpacing = 30;
    else if (lineSpacingRule == 2)
        format.bLineSpacingRule = 5, format.dyLineSpacing = 40;
    else
        format.bLineSpacingRule = static_cast<uint8_t>(lineSpacingRule), format.dyLineSpacing = lineSpacing;
    const TqxIntlTexts &names = *qxIntl()->RichEdit()->ParagraphDialog();
    // Alignment arrives as the paragraph dialog's localised caption. Anything other than the left
    // or right text, an empty string included, centres.
    format.wAlignment = alignment == names.Text("AlignLeft") ? PFA_LEFT
        : alignment == names.Text("AlignRight")              ? PFA_RIGHT
                                                             : PFA_CENTER;
    // At most MAX_TAB_STOPS tabs are copied, and a negative count copies none.
    format.cTabCount = static_cast<int16_t>(std::clamp(tabCount, 0, MAX_TAB_STOPS));
    for (int i = 0; i < format.cTabCount; ++i)
        format.rgxTabs[i] = tabs[i];
    Perform(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

void TqxCustomRichEdit::GetParagraphIndents(int &offset, int &rightIndent, int &startIndent)
{
    // Without a window, all three stay 0.
    offset = rightIndent = startIndent = 0;
    if (!HandleAllocated())
        return;
    PARAFORMAT format;
    Perform(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    offset = format.dxOffset;
    rightIndent = format.dxRightIndent;
    startIndent = format.dxStartIndent;
}

PARAFORMAT2 TqxCustomRichEdit::GetParagraphFormat()
{
    PARAFORMAT2 format;
    if (q->version < 2)
        format.cbSize = sizeof(PARAFORMAT);
    Perform(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
    return format;
}

void TqxCustomRichEdit::SetBullets(bool on)
{
    PrepareModify();
    // Bullets turn numbering on with a 720-twip (half-inch) hanging offset. Turning them off
    // clears numbering only.
    if (on)
        SetParagraph(2 | 4, "", 0, 0, 0, 0, nullptr, 0, 0, 0, 720, true);
    else
        Paragraph()->SetNumbering(nsNone);
}

void TqxCustomRichEdit::SetSelectionBold(bool on)
{
    // Changes this one style and keeps the selection's other styles.
    TFontStyles style = SelAttributes()->Style();
    on ? style.Include(fsBold) : style.Exclude(fsBold);
    SelAttributes()->SetStyle(style);
}
void TqxCustomRichEdit::SetSelectionItalic(bool on)
{
    TFontStyles style = SelAttributes()->Style();
    on ? style.Include(fsItalic) : style.Exclude(fsItalic);
    SelAttributes()->SetStyle(style);
}
void TqxCustomRichEdit::SetSelectionUnderline(bool on)
{
    TFontStyles style = SelAttributes()->Style();
    on ? style.Include(fsUnderline) : style.Exclude(fsUnderline);
    SelAttributes()->SetStyle(style);
}

void TqxCustomRichEdit::SetSelectionFont(const std::string &name, int size, TColor color, TFontStyles style)
{
    CHARFORMAT format;
    format.dwMask = 0xE800000F;
    format.dwEffects = (style.Contains(fsBold) ? CFE_BOLD : 0) | (style.Contains(fsItalic) ? CFE_ITALIC : 0)
        | (style.Contains(fsUnderline) ? CFE_UNDERLINE : 0) | (style.Contains(fsStrikeOut) ? CFE_STRIKEOUT : 0);
    // Points become twips: size 12 gives 240.
    format.yHeight = size * 20;
    // Only the low 24 bits of the colour are kept.
    format.crTextColor = static_cast<uint32_t>(color) & 0xFFFFFF;
    // The name is cut to fit the face-name field, stepping back over UTF-8 continuation bytes so
    // that no character is split.
    size_t length = std::min(name.size(), sizeof format.szFaceName - 1);
    while (length > 0 && length < name.size() && (name[length] & 0xC0) == 0x80)
        --length;
    std::memcpy(format.szFaceName, name.data(), length);
    format.bCharSet = static_cast<uint8_t>(FontCharset(name));
    Perform(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

int TqxCustomRichEdit::FontCharset(const std::string &) const
{
    // Fonts here carry no Windows character set; every family reports the
    // control font's, which is what the lookup would find first.
    return Font()->Charset();
}

// EM_CANPASTE is asked with read-only lifted for a moment and then restored, so the answer does
// not depend on read-only. Callers such as PreparePopup check read-only themselves.
bool TqxCustomRichEdit::CanPaste()
{
    bool readOnly = TCustomEdit::ReadOnly();
    if (readOnly)
        Perform(EM_SETREADONLY, 0, 0);
    bool can = Perform(EM_CANPASTE, 0, 0) != 0;
    if (readOnly)
        Perform(EM_SETREADONLY, 1, 0);
    return can;
}

void TqxCustomRichEdit::CopyContentTo(TqxCustomRichEdit *target)
{
    if (!target)
        return;
    // Blob content that is not shown yet comes straight from the field. Transfer mode 1 copies
    // through a temporary file and any other mode through a memory stream. The hourglass is
    // restored on every exit.
    TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    TProgrammaticChange change(this);
    auto restore = [&] { Screen->SetCursor(cursor); };
    try {
        // Content not shown yet (a deferred blob shows its label) comes
        // straight from the field.
        if (auto *blob = dynamic_cast<TBlobField *>(GetBoundField()); blob && !IsRichTextLoaded()) {
            qxLoadRichContentFromBlob(target, blob);
            return restore();
        }
        if (q->transferMode == 1) {
            std::string folder = GetTempPath();
            std::string file = folder + "_QX.TMP";
            // If no temporary name can be made, a message is shown and nothing is copied.
            if (GetTempFileName(folder, "_QX", 0, file) == 0) {
                Application->MessageBox("Fail to create temporary file.", Application->Title(), MB_OK);
                return restore();
            }
            q->lines->SaveToFile(file);
            target->Lines()->LoadFromFile(file);
            DeleteFile(file);
        } else {
            TqxRichMemoryStream content;
            q->lines->SaveToStream(content);
            content.SetPosition(0);
            // The target's limit is raised by one during the load, as in CreateWnd.
            int limit = target->MaxLength();
            if (limit > 0)
                target->SetMaxLength(limit + 1);
            target->Lines()->LoadFromStream(content);
            if (limit > 0)
                target->SetMaxLength(limit);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- Printing --------------------------------------------------------------------------------------

namespace
{

// The page less the print margins, in twips of the device.
TRect MarginRect(const TqxCustomRichEdit &edit, HDC dc)
{
    // Resolutions below 1 count as 1.
    int dpiX = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dpiY = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    // Page size and unprintable offsets in twips. E.g. 5100 pixels at 600 dpi is 12240 twips.
    int width = GetDeviceCaps(dc, PHYSICALWIDTH) * 1440 / dpiX;
    int height = GetDeviceCaps(dc, PHYSICALHEIGHT) * 1440 / dpiY;
    int offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX) * 1440 / dpiX;
    int offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY) * 1440 / dpiY;
    // Margins are in MeasurementUnits and are measured from the paper's edge.
    int left = edit.MeasurementToTwips(FloatToStr(edit.PrintMargins()->Left()));
    int right = edit.MeasurementToTwips(FloatToStr(edit.PrintMargins()->Right()));
    int top = edit.MeasurementToTwips(FloatToStr(edit.PrintMargins()->Top()));
    int bottom = edit.MeasurementToTwips(FloatToStr(edit.PrintMargins()->Bottom()));
    TRect rc;
    // The unprintable offset is taken off each margin, every side stays on the page, and Right and
    // Bottom never fall below Left and Top. E.g. 1-inch margins, a 360-twip offset and width 12240
    // give Left 1080 and Right 10440.
    rc.Left = std::min(std::max(0, left - offsetX), width - 2 * offsetX);
    rc.Right = std::min(std::max(rc.Left, width - right - offsetX), width - 2 * offsetX);
    rc.Top = std::min(std::max(0, top - offsetY), height - offsetY);
    rc.Bottom = std::min(std::max(rc.Top, height - bottom - offsetY), height - 2 * offsetY);
    return rc;
}

} // namespace

void TqxCustomRichEdit::Print(const std::string &title)
{
    // When the edit is laid out for the printer, the printer gets the paper size first.
    if (q->editWidth == rewPrinterSize)
        ApplyPaperSize();
    TPrinter *printer = Printer();
    printer->SetTitle(title);
    printer->BeginDoc();
    HDC dc = printer->Handle();
    FORMATRANGE range;
    range.hdc = range.hdcTarget = dc;
    int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    // An empty PageRect falls back to the printer's page. Pixels become twips at the printer's
    // resolution, and WndProc replaces rc with the margin rect on every EM_FORMATRANGE.
    TRect page = PageRect();
    if (page.Right <= page.Left || page.Bottom <= page.Top)
        page = Rect(0, 0, printer->PageWidth(), printer->PageHeight());
    range.rc = range.rcPage = Rect(page.Left * 1440 / dpiX, page.Top * 1440 / dpiY, page.Right * 1440 / dpiX,
        page.Bottom * 1440 / dpiY);
    auto length = static_cast<int>(Perform(WM_GETTEXTLENGTH, 0, 0));
    try {
        // Margins that leave no room would print blank pages.
        if (TRect room = MarginRect(*this, dc); room.Right <= room.Left || room.Bottom <= room.Top)
            throw EPrinter("The print margins leave no room on the page");
        // Measure, then render page by page up to where measuring ended.
        int end = 0;
        // The first pass only measures, page by page from 0. It stops at -1, at a position that
        // does not advance, or at the text length, and end keeps the last position that advanced.
        for (range.chrg = { 0, -1 };;) {
            auto next = static_cast<int>(Perform(EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&range)));
            if (next == -1 || next <= range.chrg.cpMin) {
                end = next == -1 ? end : next;
                break;
            }
            end = next;
            if (next >= length)
                break;
            range.chrg.cpMin = next;
        }
        // A null EM_FORMATRANGE frees the window's cached format data, here between passes, after
        // printing and on failure.
        Perform(EM_FORMATRANGE, 0, 0);
        // The second pass renders, starting a new page after each one until rendering reaches end.
        for (range.chrg = { 0, -1 };;) {
            auto next = static_cast<int>(Perform(EM_FORMATRANGE, 1, reinterpret_cast<LPARAM>(&range)));
            if (next <= range.chrg.cpMin || next >= end || next == -1)
                break;
            printer->NewPage();
            range.chrg.cpMin = next;
        }
    } catch (...) {
        Perform(EM_FORMATRANGE, 0, 0);
        printer->Abort();
        throw;
    }
    Perform(EM_FORMATRANGE, 0, 0);
    printer->EndDoc();
}

// ---- Messages, keys and mouse ------------------------------------------------------------------

void TqxCustomRichEdit::WndProc(TMessage &message)
{
    switch (message.Msg) {
    case EM_FINDTEXT:
    case EM_FINDTEXTEX:
        // Unless switch 0 is set, every find sent to the window searches forward.
        if (!q->switches[0])
            message.WParam |= FR_DOWN;
        break;
    case EM_FORMATRANGE:
        // Every EM_FORMATRANGE with a device gets the margin rect in place of its own rc, whoever
        // sends it.
        if (auto *range = reinterpret_cast<FORMATRANGE *>(message.LParam); range && range->hdc)
            range->rc = MarginRect(*this, range->hdc);
        break;
    case CN_NOTIFY:
        // On a link, a button-down marks it pressed. The matching button-up fetches the link text,
        // lets OnURLOpen handle or decline it, and otherwise opens it. EN_LINK never reaches the
        // base class.
        if (auto *header = reinterpret_cast<NMHDR *>(message.LParam); header && header->code == EN_LINK) {
            auto *link = reinterpret_cast<ENLINK *>(header);
            if (link->msg == WM_LBUTTONDOWN) {
                q->linkDown = true;
            } else if (link->msg == WM_LBUTTONUP && q->linkDown) {
                q->linkDown = false;
                // Each character gets 4 bytes plus 8 spare, and the text is cut at its first NUL.
                std::string url(static_cast<size_t>(link->chrg.cpMax - link->chrg.cpMin) * 4 + 8, '\0');
                TEXTRANGE text;
                text.chrg = link->chrg;
                text.lpstrText = url.data();
                Perform(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&text));
                url.resize(std::strlen(url.c_str()));
                bool useDefault = true;
                DoURLOpen(url, useDefault);
                if (useDefault)
                    OpenLink(url);
                message.Result = 1;
            }
            return;
        }
        break;
    default:
        break;
    }
    TCustomRichEdit::WndProc(message);
}

void TqxCustomRichEdit::OpenLink(const std::string &url)
{
    // Handed to the desktop's opener as one argument, never to a shell; text
    // that could pass for an option is not a link.
    if (url.empty() || url[0] == '-')
        return;
    // The hourglass shows while the opener is started.
    TCursor cursor = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
    StartProgram("xdg-open", { url });
    Screen->SetCursor(cursor);
}

void TqxCustomRichEdit::KeyDown(uint16_t &key, TShiftState shift)
{
    TCustomRichEdit::KeyDown(key, shift);
    // F2 opens the editor form when the popup offers Edit. Shift+Insert and Ctrl+V are dropped
    // when nothing can be pasted.
    if (key == VK_F2 && q->popupOptions.Contains(rpoPopupEdit)) {
        Execute();
        key = 0;
    } else if (((key == VK_INSERT && shift.Contains(ssShift)) || (key == 'V' && shift.Contains(ssCtrl)))
        && !CanPaste()) {
        key = 0;
    }
}

void TqxCustomRichEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Re-entrant calls return at once. The flag is cleared even on exceptions.
    if (q->mouseUpRunning)
        return;
    q->mouseUpRunning = true;
    try {
        // A right button-up sends a left click at the mouse position. If that click leaves an
        // empty selection, the selection from before the click is put back.
        if (button == mbRight) {
            CHARRANGE before;
            Perform(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&before));
            Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
            Perform(WM_LBUTTONUP, 0, MakeLParam(x, y));
            CHARRANGE after;
            Perform(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&after));
            if (after.cpMin == after.cpMax)
                Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&before));
        }
        // The base class always sees the left button.
        TCustomRichEdit::MouseUp(mbLeft, shift, x, y);
    } catch (...) {
        q->mouseUpRunning = false;
        throw;
    }
    q->mouseUpRunning = false;
    // Any pending link press is forgotten after a completed mouse-up.
    q->linkDown = false;
}

void TqxCustomRichEdit::SelectionChange()
{
    TCustomRichEdit::SelectionChange();
    // With window-sized editing, the format rect is refreshed on selection changes while the edit
    // has focus.
    if (Focused() && q->editWidth == rewWindowSize)
        UpdateFormatRect();
}

void TqxCustomRichEdit::CMFontChanged(TMessage &message)
{
    TCustomRichEdit::CMFontChanged(message);
    // The default character attributes follow the control font, each set only when it differs.
    TTextAttributes *attributes = DefAttributes();
    TFont *font = Font();
    if (attributes->Name() != font->Name())
        attributes->SetName(font->Name());
    if (attributes->Size() != font->Size())
        attributes->SetSize(font->Size());
    if (attributes->Style() != font->Style())
        attributes->SetStyle(font->Style());
    if (attributes->Color() != font->Color())
        attributes->SetColor(font->Color());
    if (attributes->Charset() != font->Charset())
        attributes->SetCharset(font->Charset());
}

// ---- The popup menu ------------------------------------------------------------------------------

TPopupMenu *TqxCustomRichEdit::BuiltInPopupMenu() const
{
    return q->popup;
}

void TqxCustomRichEdit::WMContextMenu(TMessage &message)
{
    // The built-in menu serves when no PopupMenu is set; it is not the
    // property's value, so a form resource never names it.
    if (!q->popup)
        return TCustomRichEdit::WMContextMenu(message);
    q->popup->SetPopupComponent(this);
    // The position comes from the message's low and high words read as signed numbers, so negative
    // coordinates stay negative.
    q->popup->Popup(LoWordSigned(message.LParam), HiWordSigned(message.LParam));
}

void TqxCustomRichEdit::PreparePopup()
{
    if (!q->popup)
        return;
    TqxRichEditPopupOptions options = q->popupOptions;
    bool readOnly = ReadOnly();
    // A read-only edit keeps only a fixed subset of the options.
    if (readOnly)
        options = options * TqxRichEditPopupOptions::FromBits(0xC80F);
    // Item 0 reads View when read-only and Edit otherwise.
    q->items[0]->SetCaption(PopupLabels().Text(readOnly ? "ViewCaption" : "EditCaption"));
    auto has = [&](TqxRichEditPopupOption option) { return options.Contains(option); };
    auto any = [&](std::initializer_list<TqxRichEditPopupOption> list) {
        return std::any_of(list.begin(), list.end(), has);
    };
    // Each non-separator item shows when its option is in the set.
    for (int i = 0; i < kPopupItemCount; ++i)
        if (kPopupItems[i].option >= 0)
            q->items[i]->SetVisible(has(static_cast<TqxRichEditPopupOption>(kPopupItems[i].option)));
    // No object server exists on this machine, so inserting one is never offered.
    bool insertAllowed = false;
    // Separators show only between groups that both have something visible. fromBold tells whether
    // anything follows the clipboard group, and fromFont whether anything follows the style group.
    bool fromBold = any({ rpoPopupBold, rpoPopupItalic, rpoPopupUnderline, rpoPopupFont, rpoPopupBullet,
        rpoPopupParagraph, rpoPopupTabs, rpoPopupFind, rpoPopupReplace, rpoPopupInsertObject });
    bool fromFont = any({ rpoPopupFont, rpoPopupBullet, rpoPopupParagraph, rpoPopupTabs, rpoPopupFind,
        rpoPopupReplace, rpoPopupInsertObject });
    q->items[1]->SetVisible(has(rpoPopupEdit) && (options.Bits() & ~1u) != 0);
    q->items[5]->SetVisible(any({ rpoPopupCut, rpoPopupCopy, rpoPopupPaste }) && fromBold);
    q->items[9]->SetVisible(any({ rpoPopupBold, rpoPopupItalic, rpoPopupUnderline }) && fromFont);
    q->items[14]->SetVisible(any({ rpoPopupFont, rpoPopupBullet, rpoPopupParagraph, rpoPopupTabs })
        && (insertAllowed || any({ rpoPopupFind, rpoPopupReplace })));
    q->items[17]->SetVisible(insertAllowed && any({ rpoPopupFind, rpoPopupReplace }));
    q->items[18]->SetVisible(insertAllowed);
    // Cut needs a selection and a writable edit, Copy needs only a selection, and Paste needs
    // pasteable content and a writable edit.
    bool selected = SelLength() > 0;
    q->items[2]->SetEnabled(selected && !readOnly);
    q->items[3]->SetEnabled(selected);
    q->items[4]->SetEnabled(CanPaste() && !readOnly);
    // Check marks mirror the selection, so the toggle handlers flip them.
    TFontStyles style = SelAttributes()->Style();
    q->items[6]->SetChecked(style.Contains(fsBold));
    q->items[7]->SetChecked(style.Contains(fsItalic));
    q->items[8]->SetChecked(style.Contains(fsUnderline));
    q->items[11]->SetChecked(Paragraph()->Numbering() == nsBullet);
}

// ---- Find and replace ----------------------------------------------------------------------------

std::string TqxCustomRichEdit::FindTextValue() const
{
    return q->lastFindText;
}
void TqxCustomRichEdit::SetFindTextValue(const std::string &text)
{
    q->lastFindText = text;
}
std::string TqxCustomRichEdit::ReplaceTextValue() const
{
    return q->replaceText;
}
void TqxCustomRichEdit::SetReplaceTextValue(const std::string &text)
{
    q->replaceText = text;
}
TqxFindOptions TqxCustomRichEdit::FindOptions() const
{
    return q->findOptions;
}
void TqxCustomRichEdit::SetFindOptions(TqxFindOptions options)
{
    q->findOptions = options;
}

void TqxCustomRichEdit::BeginFind()
{
    std::string selected = SelText();
    // A selection within one line becomes the search text. The search starts at the caret and the
    // selection stays visible during the search.
    if (!selected.empty() && selected.find('\r') == std::string::npos)
        q->lastFindText = selected;
    q->wrapped = false;
    q->searchStart = SelStart();
    // The hiding state is saved only once, so repeated BeginFind calls keep the first value for
    // EndFind.
    if (!q->savedHideSelection)
        q->savedHideSelection = HideSelection();
    SetHideSelection(false);
}

void TqxCustomRichEdit::EndFind()
{
    if (q->savedHideSelection)
        SetHideSelection(*q->savedHideSelection);
    q->savedHideSelection.reset();
}

int TqxCustomRichEdit::FindTextPos(const std::string &text, int start, TqxFindOptions options, int length)
{
    // Always searches forward; whole word and match case come from the options.
    WPARAM flags = FR_DOWN;
    if (options.Contains(qfoWholeWord))
        flags |= FR_WHOLEWORD;
    if (options.Contains(qfoMatchCase))
        flags |= FR_MATCHCASE;
    return FindText(text, start, length, flags);
}

void TqxCustomRichEdit::FindNextMatch()
{
    const std::string &text = q->lastFindText;
    if (text.empty())
        return;
    // Lengths count UTF-16 units, as the window's positions do.
    auto findLength = static_cast<int>(QStringLength(text));
    bool replacing = q->replacing;
    while (true) {
        int caret = SelStart();
        bool replaced = false;
        // In replace mode, a selection that exactly covers a match at the caret is replaced first
        // and the caret moves past the replacement. After a wrap, searchStart shifts by the change
        // in length. E.g. replacing "ab" with "xyz" at 10 puts the caret at 13 and, once wrapped,
        // moves searchStart up by 1.
        if (replacing && FindTextPos(text, caret, q->findOptions, findLength) == caret && SelLength() == findLength) {
            auto replaceLength = static_cast<int>(QStringLength(q->replaceText));
            Perform(EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(q->replaceText.c_str()));
            if (q->wrapped)
                q->searchStart += replaceLength - findLength;
            caret += replaceLength;
            SetSelStart(caret);
            replaced = true;
        }
        // A match may start right behind a replacement, or at the caret when
        // nothing is selected yet: search from there, not one further.
        int from = replaced || SelLength() == 0 ? caret : caret + 1;
        auto total = static_cast<int>(Perform(WM_GETTEXTLENGTH, 0, 0));
        int hit = FindTextPos(text, from, q->findOptions, std::max(0, total - from));
        // Once wrapped, the search ends where it began: a match there was
        // found (or replaced) on the first round already.
        if (q->wrapped && hit >= q->searchStart)
            hit = -1;
        // With no hit, the search wraps to the start once, but only when the caret is past 0. A
        // hit at or beyond searchStart counts as none.
        if (!q->wrapped && hit < 0 && caret > 0) {
            hit = FindTextPos(text, 0, q->findOptions, total);
            q->wrapped = true;
            if (hit >= q->searchStart)
                hit = -1;
        }
        if (hit >= 0) {
            CHARRANGE range { hit, hit + findLength };
            Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
            // Replace All loops, and the next round replaces the match just selected.
            if (replacing && q->findOptions.Contains(qfoReplaceAll))
                continue;
            return;
        }
        Application->MessageBox(qxIntl()->UserMessages()->Text("LocateNoMoreMatches"), Application->Title(),
            MB_OK | MB_ICONINFORMATION);
        // With no more matches, a message shows and the next search starts afresh from the
        // selection.
        q->searchStart = SelStart();
        q->wrapped = false;
        return;
    }
}

void TqxCustomRichEdit::ReplaceMatch()
{
    q->replacing = true;
    try {
        FindNextMatch();
    } catch (...) {
        q->replacing = false;
        throw;
    }
    // replacing is cleared even when FindNextMatch throws.
    q->replacing = false;
}

// ---- The virtual operations of this level --------------------------------------------------------

void TqxCustomRichEdit::PrepareModify()
{
}
void TqxCustomRichEdit::StoreContent()
{
}
bool TqxCustomRichEdit::IsRichTextLoaded() const
{
    return true;
}
// No field is bound at this level, so DefineProperties always writes Data and CopyContentTo never
// takes the blob path.
TField *TqxCustomRichEdit::GetBoundField() const
{
    return nullptr;
}
void TqxCustomRichEdit::DoURLOpen(const std::string &url, bool &useDefault)
{
    // Without a handler, useDefault stays true and WndProc opens the link itself.
    if (OnURLOpen)
        OnURLOpen(this, url, useDefault);
}
bool TqxCustomRichEdit::InsertObjectDialog()
{
    // Inserting needs an object server, and this machine has none.
    return false;
}
bool TqxCustomRichEdit::Execute()
{
    return qxExecuteRichEditForm(this);
}

TFindDialog *TqxCustomRichEdit::FindDialog() const
{
    return q->findDialog;
}
TReplaceDialog *TqxCustomRichEdit::ReplaceDialog() const
{
    return q->replaceDialog;
}
TFontDialog *TqxCustomRichEdit::FontDialog() const
{
    return q->fontDialog;
}

void TqxCustomRichEdit::TakeFindOptions(TFindDialog *dialog)
{
    // The options are rebuilt rather than merged: only match case, whole word and replace all
    // carry over.
    q->lastFindText = dialog->FindText();
    TFindOptions options = dialog->Options();
    TqxFindOptions find;
    if (options.Contains(frMatchCase))
        find.Include(qfoMatchCase);
    if (options.Contains(frWholeWord))
        find.Include(qfoWholeWord);
    if (options.Contains(frReplaceAll))
        find.Include(qfoReplaceAll);
    q->findOptions = find;
}

void TqxCustomRichEdit::OpenFindDialog(TFindDialog *dialog)
{
    if (!dialog)
        return;
    // BeginFind may set lastFindText to the selection. The dialog shows that selection or the
    // previous text, and lastFindText is restored, so only a search started from the dialog
    // changes it.
    std::string previous = q->lastFindText;
    BeginFind();
    std::string selected = SelText();
    dialog->SetFindText(
        !selected.empty() && selected.find('\r') == std::string::npos ? selected : previous);
    q->lastFindText = previous;
    dialog->Execute();
}

void TqxCustomRichEdit::ExecuteFindDialog()
{
    OpenFindDialog(q->findDialog);
}

void TqxCustomRichEdit::ExecuteReplaceDialog()
{
    OpenFindDialog(q->replaceDialog);
}

bool TqxCustomRichEdit::ExecuteFontDialog()
{
    if (!q->fontDialog)
        return false;
    // The dialog starts from the selection's attributes.
    TFont *font = q->fontDialog->Font();
    TTextAttributes *attributes = SelAttributes();
    font->SetName(attributes->Name());
    font->SetStyle(attributes->Style());
    font->SetColor(attributes->Color());
    font->SetSize(attributes->Size());
    font->SetPitch(attributes->Pitch());
    TFontDialogOptions options = q->fontDialog->Options();
    // WYSIWYG fonts are offered only when the edit is sized to the printer.
    if (q->editWidth == rewPrinterSize)
        options.Include(fdWysiwyg);
    else
        options.Exclude(fdWysiwyg);
    q->fontDialog->SetOptions(options);
    // Cancel leaves the selection unchanged. OK applies name, size, colour and style, but not
    // pitch.
    if (!q->fontDialog->Execute())
        return false;
    PrepareModify();
    SetSelectionFont(font->Name(), font->Size(), font->Color(), font->Style());
    return true;
}
bool TqxCustomRichEdit::ExecuteParagraphDialog()
{
    return qxExecuteParagraphDialog(this);
}
bool TqxCustomRichEdit::ExecuteTabDialog()
{
    return qxExecuteTabDialog(this);
}
void TqxCustomRichEdit::DoInitDialog(TForm *form)
{
    OnInitDialog(form);
}
void TqxCustomRichEdit::DoCloseDialog(TForm *form)
{
    OnCloseDialog(form);
}
void TqxCustomRichEdit::DoCreateDialog(TForm *form)
{
    OnCreateDialog(form);
}
