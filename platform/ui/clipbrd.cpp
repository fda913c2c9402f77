/*
 * Connects TClipboard to Qt's application clipboard. Each call first runs Application->Initialize,
 * which Qt's clipboard object needs. Text is read and written as UTF-8, and written text has its
 * CR LF pairs reduced to LF by ClipboardLineEnds.
 */
#include "platform/ui/clipbrd.h"

#include "platform/ui/forms.h"
#include "platform/ui/graphics_p.h"
#include "platform/ui/qtbridge_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace
{
QClipboard *System()
{
    Application->Initialize();
    return QGuiApplication::clipboard();
}
} // namespace

std::string TClipboard::AsText() const
{
    const QMimeData *data = System()->mimeData();
    return data && data->hasText() ? data->text().toStdString() : std::string();
}

void TClipboard::SetAsText(const std::string &text)
{
    System()->setText(QtString(ClipboardLineEnds(text)));
}

bool TClipboard::HasFormat(uint16_t format) const
{
    const QMimeData *data = System()->mimeData();
    if (!data)
        return false;
    // Both text formats ask the same question; any format other than the text and bitmap ones
    // answers false.
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return data->hasText();
    if (format == CF_BITMAP)
        return data->hasImage();
    return false;
}

void TClipboard::Clear()
{
    System()->clear();
}

void TClipboard::Assign(const TBitmap &bitmap)
{
    System()->setImage(TGraphicAccess::Image(const_cast<TBitmap &>(bitmap)));
}

TClipboard *Clipboard()
{
    // Function-local static, so the first call creates the one object and every later call gets
    // the same address.
    static TClipboard clipboard;
    return &clipboard;
}

std::string ClipboardLineEnds(std::string text)
{
    // Compacts in place: each CR directly followed by LF is dropped and every other character is
    // kept. "a\r\nb\rc" becomes "a\nb\rc".
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n')
            text[kept++] = text[i];
    text.resize(kept);
    return text;
}
