/*
 * Edits a date or time value one part at a time (day, month, year, hour, minute, second, am/pm
 * marker, day or month name) inside a text box reached through TqxDateTimeTextHost. ReadFormat
 * splits the expanded display format into pieces. LocatePart turns a part number into a character
 * span of the shown text. CountParts and VisiblePartCount bound Part. KeyDown hands keys to
 * EditKey, which maps them and then changes a copy of the value in Fields: through Impl::Digit,
 * Step, Lowest, Highest or Letter. Impl::Compose writes that copy back into Value only when it is
 * a valid date within the limits, then redraws and reselects the part. Value, Part, Typing and
 * Cleared are shared by all of these.
 */
#include "controls/widgets/qxdttext.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/base/Qxdate.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf8.h"
#include "platform/ui/services.h"

namespace {

// ---- Reading a display format ----------------------------------------------
//
// A format reads as a row of pieces: literal characters and tokens. A token
// starts at a letter: runs of d, m, h, n, s, y (any case) and the am/pm
// markers "a/p", "am/pm" and "ampm"; an m run right after an hour and the
// time separator is the minute. Quoted text is literal, as FormatDateTime
// writes it. A token that would start at the very last character of the
// format is no part to edit: the old picker never looked there, and a
// format's parts count the same as they always did. The text still shows
// it, so what the format shows is read to the end.

enum class PieceKind { Literal, AmPm, Hour, Minute, Second, Day, DayName, Month, MonthName, Year2, Year4, Other };

// One piece of a format. Kind and Token describe a token, while LiteralChars counts only for
// Literal pieces.
struct Piece {
    PieceKind Kind = PieceKind::Literal;
    // A minute written with m is stored as an n run, so "hh:mm" gives the token "nn".
    std::string Token;     // lower case
    int LiteralChars = 0;  // characters a literal adds to the text
};

// Folds only ASCII A-Z; every other code point comes back unchanged.
char32_t LowerAscii(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

bool IsTimePiece(PieceKind kind)
{
    return kind == PieceKind::AmPm || kind == PieceKind::Hour || kind == PieceKind::Minute || kind == PieceKind::Second;
}

bool IsDatePiece(PieceKind kind)
{
    return kind == PieceKind::Day || kind == PieceKind::DayName || kind == PieceKind::Month ||
           kind == PieceKind::MonthName || kind == PieceKind::Year2 || kind == PieceKind::Year4;
}

// Only the text side is folded, so word must already be lower case. For example, "AM/PM" at
// position 0 matches U"am/pm". A word that would run past the end never matches.
bool MatchesNoCase(const std::u32string &text, size_t at, std::u32string_view word)
{
    if (at + word.size() > text.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (LowerAscii(text[at + k]) != word[k])
            return false;
    return true;
}

std::vector<Piece> ReadFormat(const std::string &format, char32_t timeSeparator, bool toTheEnd = false)
{
    // Works on code points, so a multibyte character in a literal counts as one character, the
    // same way CharCount counts the shown text.
    const std::u32string f = Utf8ToCodePoints(format);
    std::vector<Piece> pieces;
    // Adjacent literal characters merge into one Literal piece, so LocatePart adds their width in
    // one step.
    const auto literal = [&](int chars) {
        if (!pieces.empty() && pieces.back().Kind == PieceKind::Literal)
            pieces.back().LiteralChars += chars;
        else
            pieces.push_back({ PieceKind::Literal, {}, chars });
    };
    // Example: "d/m/y" has five characters and stop is 4. The y at index 4 is never read, so the
    // pieces are Day, Literal 1, Month, Literal 1. With toTheEnd a Year2 follows. A run that
    // starts before stop still extends to the end.
    const size_t stop = toTheEnd ? f.size() : f.size() - std::min<size_t>(f.size(), 1);
    size_t i = 0;
    while (i < stop) {
        const char32_t c = f[i];
        const char32_t letter = LowerAscii(c);
        // The quotes themselves add nothing. 'at' adds 2 characters. An unclosed quote runs to the
        // end of the format, and i then passes stop, which ends the loop.
        if (c == U'\'' || c == U'"') {
            size_t end = i + 1;
            while (end < f.size() && f[end] != c)
                ++end;
            literal(static_cast<int>(end - i - 1));
            i = end + 1;
            continue;
        }
        if (letter == U'a') {
            if (MatchesNoCase(f, i, U"a/p")) {
                pieces.push_back({ PieceKind::AmPm, "a/p", 0 });
                i += 3;
            } else if (MatchesNoCase(f, i, U"am/pm")) {
                pieces.push_back({ PieceKind::AmPm, "am/pm", 0 });
                i += 5;
            } else if (MatchesNoCase(f, i, U"ampm")) {
                pieces.push_back({ PieceKind::AmPm, "ampm", 0 });
                i += 4;
            } else {
                literal(1);
                ++i;
            }
            continue;
        }
        if (letter != U'd' && letter != U'm' && letter != U'h' && letter != U'n' && letter != U's' && letter != U'y') {
            literal(1);
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < f.size() && LowerAscii(f[i + n]) == letter)
            ++n;
        Piece piece;
        piece.Token.assign(n, static_cast<char>(letter));
        switch (letter) {
        case U'd':
            // One or two d's give the day, three or four the day name, and five or more Other,
            // which is never counted as a part.
            piece.Kind = n <= 2 ? PieceKind::Day : n <= 4 ? PieceKind::DayName : PieceKind::Other;
            break;
        case U'm': {
            // An m run is a minute only directly after an h and ':' or the time separator. For
            // "hh:mm", the m at index 3 sees ':' and then h. An m run of three or more is still a
            // month name.
            const bool afterHour = i >= 2 && (f[i - 1] == U':' || f[i - 1] == timeSeparator) && LowerAscii(f[i - 2]) == U'h';
            if (afterHour && n <= 2) {
                piece.Kind = PieceKind::Minute;
                piece.Token.assign(n, 'n');
            } else {
                piece.Kind = n <= 2 ? PieceKind::Month : PieceKind::MonthName;
            }
            break;
        }
        case U'h':
            piece.Kind = PieceKind::Hour;
            break;
        case U'n':
            piece.Kind = PieceKind::Minute;
            break;
        case U's':
            piece.Kind = PieceKind::Second;
            break;
        default:
            // One or two y's give Year2; three or more give Year4, so "yyy" is edited as a
            // four-digit year.
            piece.Kind = n <= 2 ? PieceKind::Year2 : PieceKind::Year4;
            break;
        }
        pieces.push_back(piece);
        i += n;
    }
    return pieces;
}

int CharCount(const std::string &text) { return static_cast<int>(Utf8Length(text)); }

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// A token of two or more letters pads to two digits: 5 becomes "05" for "dd" and "5" for "d".
std::string Digits(int value, const std::string &token) { return token.size() >= 2 ? TwoDigits(value) : std::to_string(value); }

// Monday-based day number (0 = Monday .. 6 = Sunday).
int MondayBased(TDateTime date) { return (DayOfWeek(date) + 5) % 7; }

// Truncates toward zero: 0.75 gives 0 and -1.25 gives -1, so the whole-day part keeps the value's
// sign.
int FloorDays(TDateTime value) { return static_cast<int>(std::trunc(value)); }

char32_t FirstLetter(const std::string &text)
{
    // The whole text is upper-cased with AnsiUpperCase before the first code point is taken. An
    // empty text gives 0.
    const std::string upper = AnsiUpperCase(text);
    size_t pos = 0;
    return upper.empty() ? 0 : Utf8Next(upper, pos);
}

// Goes through UTF-8 so that a non-ASCII letter is upper-cased by the same AnsiUpperCase rule as
// the locale's names in Letter.
char32_t UpperLetter(char32_t c) { return FirstLetter(CodePointToUtf8(c)); }

bool IsDigitKey(uint16_t key) { return (key >= '0' && key <= '9') || (key >= VK_NUMPAD0 && key <= VK_NUMPAD9); }

// Backspace, Space, '0'..'o', the apostrophe and period keys and the keys past
// Scroll Lock: the keys that type.
bool IsCharacterKey(uint16_t key)
{
    return key == VK_BACK || key == VK_SPACE || (key >= '0' && key <= 'o') || key == 0xDE || key == VK_OEM_PERIOD || key > 145;
}

// The fields of a moment while a part is edited.
struct Fields {
    // The defaults are 30 December 1899 at midnight, the TDateTime value 0.
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MSec = 0;

    static Fields Of(TDateTime value)
    {
        Fields f;
        uint16_t y, mo, d, h, mi, s, ms;
        DecodeDate(value, y, mo, d);
        DecodeTime(value, h, mi, s, ms);
        f.Year = y, f.Month = mo, f.Day = d, f.Hour = h, f.Minute = mi, f.Second = s, f.MSec = ms;
        return f;
    }
    void SetDate(TDateTime date)
    {
        uint16_t y, mo, d;
        DecodeDate(date, y, mo, d);
        Year = y, Month = mo, Day = d;
    }
    int MonthLength() const { return DaysInAMonth(static_cast<uint16_t>(Year), static_cast<uint16_t>(Month)); }
    // A month outside the year is left for TryDate to refuse.
    void CutDay()
    {
        // DaysInAMonth is asked only for a month from 1 to 12.
        if (Month >= 1 && Month <= 12)
            Day = std::min(Day, MonthLength());
    }
    bool TryDate(TDateTime &date) const { return qxTryEncodeDate(Year, Month, Day, date); }
    // The date with the day cut to the month's length.
    TDateTime Date() const
    {
        // Works on a copy so the caller's day is not cut. If the fields do not encode, the result
        // is 0.
        Fields f = *this;
        f.CutDay();
        TDateTime date = 0;
        f.TryDate(date);
        return date;
    }
};

bool IsLeap(int year) { return year >= 1 && year <= 9999 && IsLeapYear(static_cast<uint16_t>(year)); }

// Example: 2023 gives 2024. When no leap year is left up to 9999 the result is 10000, which the
// date encoders then refuse.
int NextLeapYear(int year)
{
    int y = year + 1;
    while (y <= 9999 && !IsLeap(y))
        ++y;
    return y;
}

// The date moved by whole months, the day cut to the new month's length;
// false past the year 9999 or before the year 1.
bool AddMonths(const Fields &from, int months, Fields &to)
{
    // Months are counted from year 0 so that division gives the year back. For example, 31 January
    // 2024 plus 1 gives index 24289, which is February 2024 with the day cut to 29. Going below
    // January of year 1 gives year 0, and false.
    const int index = from.Year * 12 + (from.Month - 1) + months;
    to = from;
    to.Year = index / 12;
    to.Month = index % 12 + 1;
    if (to.Year < 1 || to.Year > 9999)
        return false;
    to.CutDay();
    return true;
}

} // namespace

// ---- The engine ------------------------------------------------------------

struct TqxDateTimeText::Impl {
    // References back to the owning TqxDateTimeText and its host. The owner's constructor builds
    // Impl with itself, so Impl never outlives them.
    TqxDateTimeText &q;
    TqxDateTimeTextHost &host;

    // Every token the text shows, the last character's too.
    std::vector<Piece> ShownPieces() const
    {
        // Reads to the end, unlike CountParts and LocatePart, so Shows and Precedes also see a
        // token in the format's last character.
        return ReadFormat(q.ExpandDisplayFormat(), FormatSettings.TimeSeparator, true);
    }

    bool Counts(PieceKind kind) const
    {
        // Time pieces count only for time or date-time values, and date pieces only for date or
        // date-time values. Literal and Other never count.
        if (IsTimePiece(kind))
            return q.IsTimeKind() || q.IsDateTimeKind();
        if (IsDatePiece(kind))
            return q.IsDateKind() || q.IsDateTimeKind();
        return false;
    }

    // Day names stand for the day, month names for the month, and both year
    // tokens for the year.
    static PieceKind Family(PieceKind kind)
    {
        return kind == PieceKind::DayName     ? PieceKind::Day
               : kind == PieceKind::MonthName ? PieceKind::Month
               : kind == PieceKind::Year4     ? PieceKind::Year2
                                              : kind;
    }

    bool Shows(PieceKind family) const
    {
        for (const Piece &piece : ShownPieces())
            if (Family(piece.Kind) == family)
                return true;
        return false;
    }

    // Whether one kind of part stands before another in the format; false
    // when either is not there, so that a part the format hides never moves.
    // A day name is not typed into: only the day number decides the order.
    bool Precedes(PieceKind first, PieceKind second) const
    {
        // Returns at the first piece of the second kind. Example: for "dd/mm/yyyy", Precedes(Day,
        // Month) is true and Precedes(Month, Day) is false.
        bool seenFirst = false;
        for (const Piece &piece : ShownPieces()) {
            if (piece.Kind == PieceKind::DayName)
                continue;
            const PieceKind kind = Family(piece.Kind);
            if (kind == first)
                seenFirst = true;
            else if (kind == second)
                return seenFirst;
        }
        return false;
    }

    // Whether going from one date to another moves a day, month or year the
    // format does not show; a day cut to a shorter month does not count.
    bool MovesHiddenPart(const Fields &from, const Fields &to) const
    {
        // A time value has no date parts to keep, so nothing can move.
        if (q.IsTimeKind())
            return false;
        // Example: format "mm/yyyy" moving from 31 January to February gives day 29, which equals
        // min(31, 29), so it is not a hidden move. A year change under a format with no year is
        // one.
        return (!Shows(PieceKind::Year2) && to.Year != from.Year) ||
               (!Shows(PieceKind::Month) && to.Month != from.Month) ||
               (!Shows(PieceKind::Day) && to.Day != std::min(from.Day, to.MonthLength()));
    }

    bool InLimits(TDateTime date) const
    {
        // Only whole days are compared, so any time on the limit days is allowed.
        const int days = FloorDays(date);
        return days <= FloorDays(q.UpperLimit()) && days >= FloorDays(q.LowerLimit());
    }

    TDateTime ClampToLimits(TDateTime date) const
    {
        // On clamping, the limit day comes back truncated, so the time of day is dropped.
        if (FloorDays(date) > FloorDays(q.UpperLimit()))
            return std::trunc(q.UpperLimit());
        if (FloorDays(date) < FloorDays(q.LowerLimit()))
            return std::trunc(q.LowerLimit());
        return date;
    }

    int EpochYear(int twoDigits) const
    {
        // Example: Epoch 1950 gives the century 1900 and the pivot 50, so 49 becomes 2049 and 50
        // becomes 1950.
        const int century = 100 * (q.Epoch / 100);
        return twoDigits < q.Epoch % 100 ? twoDigits + century + 100 : twoDigits + century;
    }

    // Step 5 of every edit: the fields become the value when they stay within
    // the limits; otherwise the text is shown again unchanged.
    void Compose(Fields f)
    {
        // CutDay comes first, so a day left too large by a month change shrinks instead of making
        // TryDate fail.
        f.CutDay();
        TDateTime date = 0, time = 0;
        if (!f.TryDate(date) ||
            !qxTryEncodeTime(f.Hour, f.Minute, f.Second, f.MSec, time)) {
            q.ShowText();
            q.SelectCurrentPart();
            return;
        }
        const bool hadTime = q.Value != std::trunc(q.Value);
        // A date before day 0 carries its time with the sign of the whole value, so the time is
        // subtracted there.
        TDateTime value = date >= 0 ? date + time : date - time;
        // A time value keeps only the time, and the day limits and hidden parts are not checked
        // for it.
        if (q.IsTimeKind()) {
            value = time;
        } else if (!InLimits(value) || (q.Value != 0 && MovesHiddenPart(Fields::Of(q.Value), f))) {
            q.ShowText();
            q.SelectCurrentPart();
            return;
        }
        q.Value = value;
        q.Cleared = false;
        host.SetModified(true);
        q.ShowText();
        // Under the "c" format a midnight time is not shown. When the time drops to 0, Part is
        // pulled back within the parts that are still visible.
        if (q.IsCFormat() && hadTime && time == 0)
            q.Part = std::max(1, std::min(q.Part, q.VisiblePartCount()));
        q.SelectCurrentPart();
    }

    // Only beeps. Each caller decides whether Typing stays on.
    void Refuse() { MessageBeep(0); }

    // The text ShowText gives the value.
    std::string TextOfValue() const
    {
        // A modified value is formatted from Value. Otherwise a bound field, or an unbound nonzero
        // value outside the source-without-field case, shows ShownText, and anything else shows an
        // empty text.
        if (host.Modified())
            return q.FormatValue(q.Value);
        if (host.FieldKind() != TqxDTFieldKind::None || (!host.HasSourceWithoutField() && q.Value != 0))
            return q.ShownText();
        return {};
    }

    // ---- Checks of digit entry

    bool CheckDay(Fields &f, int day) const
    {
        // Example: with "dd/mm/yyyy" in February, typing 30 moves the month forward until the day
        // fits (March), because the day comes first. If the month came first, CutDay would make it
        // 28 or 29 instead. The result is only the limit test, and f changes even when it is
        // false.
        if (day < 1 || day > 31)
            return false;
        f.Day = day;
        if (f.Day > f.MonthLength() && Precedes(PieceKind::Day, PieceKind::Month))
            while (f.Month < 12 && f.Day > f.MonthLength())
                ++f.Month;
        if (f.Month == 2 && f.Day == 29 && !IsLeap(f.Year) && Precedes(PieceKind::Day, PieceKind::Year2))
            f.Year = NextLeapYear(f.Year);
        f.CutDay();
        return InLimits(f.Date());
    }

    bool CheckMonth(Fields &f, int month) const
    {
        if (month < 1 || month > 12)
            return false;
        f.Month = month;
        // Example: 29 January 2023 with the month typed before the year; choosing 2 makes it 29
        // February 2024 rather than cutting the day.
        if (f.Month == 2 && f.Day == 29 && !IsLeap(f.Year) && Precedes(PieceKind::Month, PieceKind::Year2))
            f.Year = NextLeapYear(f.Year);
        f.CutDay();
        return InLimits(f.Date());
    }

    bool CheckYear(Fields &f, int year) const
    {
        TDateTime date = 0;
        // The whole date is checked with the year's month and day, so 29 February in a non-leap
        // year is refused. f changes only on success.
        if (year < 1 || year > 9999 || !qxTryEncodeDate(year, f.Month, f.Day, date) || !InLimits(date))
            return false;
        f.Year = year;
        return true;
    }

    bool CheckHour(Fields &f, int hour) const
    {
        // Any a in the format counts as twelve-hour, as FormatHasAmPm reads it.
        const bool twelve = FormatHasAmPm(q.ExpandDisplayFormat());
        if (hour < 0 || hour > (twelve ? 12 : 23))
            return false;
        // On the twelve-hour clock the am/pm half is kept. Example: at 15:00, typing 7 gives 19
        // and typing 12 gives 12. In the morning, typing 12 gives 0.
        f.Hour = twelve ? hour % 12 + (f.Hour >= 12 ? 12 : 0) : hour;
        return true;
    }

    bool CheckPart(PieceKind kind, Fields &f, int value) const
    {
        switch (kind) {
        case PieceKind::Day:
            return CheckDay(f, value);
        case PieceKind::Month:
            return CheckMonth(f, value);
        case PieceKind::Year2:
            return CheckYear(f, EpochYear(value));
        case PieceKind::Year4:
            // A four-digit year of 0 is refused here, while Year2 goes through EpochYear.
            return value != 0 && CheckYear(f, value);
        case PieceKind::Hour:
            return CheckHour(f, value);
        case PieceKind::Minute:
            // Digits are never negative, so only the upper bound 59 is checked.
            if (value > 59)
                return false;
            f.Minute = value;
            return true;
        case PieceKind::Second:
            if (value > 59)
                return false;
            f.Second = value;
            return true;
        default:
            return false;
        }
    }

    // Whether a first digit can still be followed by a second one.
    bool WaitsForMore(PieceKind kind, int digit) const
    {
        // Example: a day digit of 3 waits for 30 or 31, while 4 can only be day 4 and is taken at
        // once. Hours wait on 1 on the twelve-hour clock and on 2 otherwise. Years always wait.
        switch (kind) {
        case PieceKind::Day:
            return digit <= 3;
        case PieceKind::Month:
            return digit <= 1;
        case PieceKind::Hour:
            return digit <= (FormatHasAmPm(q.ExpandDisplayFormat()) ? 1 : 2);
        case PieceKind::Minute:
        case PieceKind::Second:
            return digit <= 5;
        default:
            return true;
        }
    }

    // Replaces the characters [start, start + length) of the edit's text.
    void ReplaceText(int start, int length, const std::string &with)
    {
        // Start and length are in code points and are clamped to the text, so a span past the end
        // only appends.
        std::u32string text = Utf8ToCodePoints(host.Text());
        const size_t from = std::min<size_t>(static_cast<size_t>(std::max(start, 0)), text.size());
        const size_t count = std::min<size_t>(static_cast<size_t>(std::max(length, 0)), text.size() - from);
        text.replace(from, count, Utf8ToCodePoints(with));
        host.SetText(CodePointsToUtf8(text));
    }

    // The number written in the edit from a part's start up to the caret.
    int TypedNumber(int start, int count) const
    {
        const std::u32string text = Utf8ToCodePoints(host.Text());
        int number = 0;
        // Reads count characters from start, skips anything that is not a digit, and stops at the
        // end of the text. For example, "2" then "0" reads 20.
        for (int k = start; k < start + count && k < static_cast<int>(text.size()); ++k)
            if (text[static_cast<size_t>(k)] >= U'0' && text[static_cast<size_t>(k)] <= U'9')
                number = number * 10 + static_cast<int>(text[static_cast<size_t>(k)] - U'0');
        return number;
    }

    void AdvanceAfterDigit()
    {
        // Moves on only after a finished number, and only while AutoAdvance is on and a later part
        // exists.
        if (!q.Typing && q.AutoAdvance && q.Part < q.VisiblePartCount()) {
            ++q.Part;
            q.SelectCurrentPart();
        }
    }

    void Digit(int digit, const TqxDTPart &part, PieceKind kind, Fields f)
    {
        const bool wasTyping = q.Typing;
        q.Typing = false;
        if (kind == PieceKind::Year4) {
            // A four-digit year collects its first three digits as text. The caret position minus
            // the part start gives how many are typed, clamped to 0..3.
            const int typed = wasTyping ? std::clamp(host.SelStart() - part.Start, 0, 3) : 0;
            if (typed < 3) {
                if (typed == 0)
                    ReplaceText(part.Start, part.Length, std::to_string(digit));
                else
                    ReplaceText(part.Start + typed, 0, std::to_string(digit));
                host.SetSelection(part.Start + typed + 1, 0);
                q.Typing = true;
                return;
            }
            // The fourth digit completes the year. Example: "202" then 4 gives 202 * 10 + 4 =
            // 2024. A year of 0 is not refused: the old year stays and Compose redraws.
            const int year = TypedNumber(part.Start, 3) * 10 + digit;
            if (year != 0 && !CheckYear(f, year)) {
                Refuse();
                // After a refused year the three typed digits stay, so another fourth digit can be
                // tried.
                q.Typing = true;
                return;
            }
            Compose(f);
            AdvanceAfterDigit();
            return;
        }
        if (!wasTyping) {
            if (WaitsForMore(kind, digit)) {
                // With a MinDate set, a first year digit is refused when the whole decade it
                // starts, in the century of Date() (the 1800s when that value is negative), ends
                // before MinDate.
                if (kind == PieceKind::Year2 && q.MinDate != 0) {
                    const int decadeEnd = (FloorDays(Date()) >= 0 ? Fields::Of(Date()).Year / 100 : 18) * 100 + digit * 10 + 9;
                    TDateTime last = 0;
                    if (qxTryEncodeDate(decadeEnd, 12, 31, last) && FloorDays(last) < FloorDays(q.MinDate)) {
                        Refuse();
                        return;
                    }
                }
                // The first digit replaces the whole part, and the caret stays after it for the
                // second digit.
                ReplaceText(part.Start, part.Length, std::to_string(digit));
                host.SetSelection(part.Start + 1, 0);
                q.Typing = true;
                return;
            }
            if (!CheckPart(kind, f, digit)) {
                Refuse();
                return;
            }
            Compose(f);
            AdvanceAfterDigit();
            return;
        }
        // The second digit joins the first one already in the text. Example: 1 then 2 gives 12.
        const int value = TypedNumber(part.Start, 1) * 10 + digit;
        // "00" for a day or month leaves f unchanged; Compose only redraws the old value.
        if (value == 0 && (kind == PieceKind::Day || kind == PieceKind::Month)) {
            Compose(f);
            AdvanceAfterDigit();
            return;
        }
        if (!CheckPart(kind, f, value)) {
            Refuse();
            // Typing stays on, so the first digit remains and another second digit can be tried.
            q.Typing = true;
            return;
        }
        Compose(f);
        AdvanceAfterDigit();
    }

    // ---- Home, End, Up, Down

    int FirstDay() const { return host.FirstDayOfWeek(); }
    // The host's first day of the week is compared with MondayBased, so both are 0 = Monday; the
    // last day is six further on.
    int LastDay() const { return (host.FirstDayOfWeek() + 6) % 7; }

    void Lowest(PieceKind kind, Fields &f) const
    {
        // Home: each part goes to its lowest value, but never below the lower limit when the other
        // parts already equal the limit's.
        const Fields low = Fields::Of(q.LowerLimit());
        switch (kind) {
        case PieceKind::AmPm:
            if (f.Hour >= 12)
                f.Hour -= 12;
            break;
        case PieceKind::Day:
            // Example: with a lower limit of 15 March 2024 and f in March 2024, the day becomes
            // 15; in any other month it becomes 1.
            f.Day = f.Year == low.Year && f.Month == low.Month ? low.Day : 1;
            break;
        case PieceKind::DayName: {
            const TDateTime date = f.Date();
            // Goes back to the first day of this week, but not before the lower limit's day.
            const int back = (MondayBased(date) - FirstDay() + 7) % 7;
            f.SetDate(std::max(std::trunc(q.LowerLimit()), date - back));
            break;
        }
        case PieceKind::Hour:
            f.Hour = 0;
            break;
        case PieceKind::Minute:
            f.Minute = 0;
            break;
        case PieceKind::Second:
            f.Second = 0;
            break;
        case PieceKind::Month:
        case PieceKind::MonthName:
            // In the limit's year, the month is the limit's own, or the next one when the day
            // would fall before the limit's day.
            f.Month = f.Year == low.Year ? low.Month + (f.Day < low.Day ? 1 : 0) : 1;
            break;
        case PieceKind::Year2:
        case PieceKind::Year4:
            f.Year = low.Year + ((f.Month < low.Month || (f.Month == low.Month && f.Day < low.Day)) ? 1 : 0);
            break;
        default:
            break;
        }
    }

    void Highest(PieceKind kind, Fields &f) const
    {
        // End: the mirror of Lowest, going to the highest values allowed by the upper limit.
        const Fields high = Fields::Of(q.UpperLimit());
        switch (kind) {
        case PieceKind::AmPm:
            if (f.Hour < 12)
                f.Hour += 12;
            break;
        case PieceKind::Day:
            f.Day = f.Year == high.Year && f.Month == high.Month ? high.Day : f.MonthLength();
            break;
        case PieceKind::DayName: {
            const TDateTime date = f.Date();
            const int ahead = (LastDay() - MondayBased(date) + 7) % 7;
            f.SetDate(std::min(std::trunc(q.UpperLimit()), date + ahead));
            break;
        }
        case PieceKind::Hour:
            // The hour goes to 23 even on a twelve-hour clock, which shows it as 11 PM.
            f.Hour = 23;
            break;
        case PieceKind::Minute:
            f.Minute = 59;
            break;
        case PieceKind::Second:
            f.Second = 59;
            break;
        case PieceKind::Month:
        case PieceKind::MonthName:
            f.Month = f.Year == high.Year ? high.Month - (f.Day > high.Day ? 1 : 0) : 12;
            break;
        case PieceKind::Year2:
        case PieceKind::Year4:
            f.Year = high.Year - ((f.Month > high.Month || (f.Month == high.Month && f.Day > high.Day)) ? 1 : 0);
            break;
        default:
            break;
        }
    }

    // Up (+1) or Down (-1) within a part; false when nothing changes.
    bool Step(PieceKind kind, Fields &f, int step) const
    {
        // Time parts wrap around and always succeed. Example: minute 59 up gives 0, and hour 0
        // down gives 23.
        const TDateTime date = f.Date();
        switch (kind) {
        case PieceKind::AmPm:
            f.Hour = f.Hour >= 12 ? f.Hour - 12 : f.Hour + 12;
            return true;
        case PieceKind::Hour:
            f.Hour = (f.Hour + step + 24) % 24;
            return true;
        case PieceKind::Minute:
            f.Minute = (f.Minute + step + 60) % 60;
            return true;
        case PieceKind::Second:
            f.Second = (f.Second + step + 60) % 60;
            return true;
        case PieceKind::Day:
            if (step > 0) {
                // Up is refused when the next day passes the upper limit. Otherwise the last day
                // of the month wraps to the 1st of that same month, because only the day is taken
                // from date + 1.
                if (FloorDays(date + 1) > FloorDays(q.UpperLimit()))
                    return false;
                f.Day = Fields::Of(date + 1).Day; // the last day wraps to the 1st of the same month
                return InLimits(f.Date());
            } else {
                // Down from the 1st wraps to the month's last day, and the result is then clamped
                // into the limits.
                f.Day = f.Day > 1 ? f.Day - 1 : f.MonthLength();
            }
            f.SetDate(ClampToLimits(f.Date()));
            return true;
        case PieceKind::DayName: {
            const int weekDay = MondayBased(date);
            TDateTime moved;
            if (step > 0)
                moved = weekDay == LastDay() ? date - 6 : date + 1;
            else
                moved = weekDay == FirstDay() ? date + 6 : date - 1;
            f.SetDate(ClampToLimits(moved));
            return true;
        }
        case PieceKind::Month:
        case PieceKind::MonthName: {
            Fields moved;
            // AddMonths is used only for its range test and its month. The year is not taken, so
            // December up becomes January of the same year. It fails only past 9999 or before year
            // 1.
            if (!AddMonths(f, step, moved))
                return false;
            f.Month = moved.Month;
            f.CutDay();
            f.SetDate(ClampToLimits(f.Date()));
            return true;
        }
        case PieceKind::Year2:
        case PieceKind::Year4: {
            Fields moved;
            // Twelve months per step, so the 1..9999 range test of AddMonths applies. A day cut to
            // February happens for 29 February.
            if (!AddMonths(f, 12 * step, moved))
                return false;
            f.Year = moved.Year;
            f.CutDay();
            f.SetDate(ClampToLimits(f.Date()));
            return true;
        }
        default:
            return false;
        }
    }

    // ---- Letters

    bool Letter(PieceKind kind, Fields &f, char32_t letter, const std::string &token) const
    {
        // Letters are matched against the locale's names upper-cased by FirstLetter, and the
        // caller upper-cases the typed letter the same way.
        const auto begins = [letter](const std::string &name) { return FirstLetter(name) == letter; };
        const TFormatSettings &fs = FormatSettings;
        if (kind == PieceKind::MonthName) {
            for (int k = 1; k <= 12; ++k) {
                // The search starts at the month after the current one, and k = 12 reaches the
                // current month last. Example with English names: in January, J goes to June, and
                // pressing J again goes to July. A month outside the limits is skipped.
                const int month = (f.Month - 1 + k) % 12;
                if (!begins(fs.ShortMonthNames[static_cast<size_t>(month)]) &&
                    !begins(fs.LongMonthNames[static_cast<size_t>(month)]))
                    continue;
                Fields moved = f;
                moved.Month = month + 1;
                moved.CutDay();
                if (InLimits(moved.Date())) {
                    f = moved;
                    return true;
                }
            }
            return false;
        }
        if (kind == PieceKind::DayName) {
            const TDateTime date = f.Date();
            // Position counted from the host's first day of the week. Candidates are the other
            // days of this same week, starting after the current one, so the date never leaves the
            // week.
            const int current = (MondayBased(date) - FirstDay() + 7) % 7; // position in the week
            for (int k = 1; k <= 7; ++k) {
                const int position = (current + k) % 7;
                const TDateTime candidate = date - current + position;
                if (!InLimits(candidate))
                    continue;
                // DayOfWeek counts from 1 = Sunday, which is the order of the locale's day-name
                // arrays.
                const size_t sundayBased = static_cast<size_t>(DayOfWeek(candidate) - 1);
                if (begins(fs.ShortDayNames[sundayBased]) || begins(fs.LongDayNames[sundayBased])) {
                    f.SetDate(candidate);
                    return true;
                }
            }
            return false;
        }
        if (kind == PieceKind::AmPm) {
            const bool pm = f.Hour >= 12;
            char32_t toPm = U'P', toAm = U'A';
            // "a/p" and "am/pm" match the letters A and P, while "ampm" uses the first letters of
            // the locale's AM and PM strings. A letter for the half already in force changes
            // nothing and returns false.
            if (token == "ampm") {
                toPm = FirstLetter(fs.TimePMString);
                toAm = FirstLetter(fs.TimeAMString);
            }
            if (letter == toPm && !pm)
                f.Hour += 12;
            else if (letter == toAm && pm)
                f.Hour -= 12;
            else
                return false;
            return true;
        }
        return false;
    }
};

TqxDateTimeText::TqxDateTimeText(TqxDateTimeTextHost &host)
    : host_(host)
    , d(std::make_unique<Impl>(Impl { *this, host }))
{
}

TqxDateTimeText::~TqxDateTimeText() = default;

// ---- Kinds and limits --------------------------------------------------------

bool TqxDateTimeText::IsTimeKind() const
{
    // A date-time field counts as a time when its expanded format has no date parts. An unbound
    // editor follows UnboundDataType.
    switch (host_.FieldKind()) {
    case TqxDTFieldKind::Time:
        return true;
    case TqxDTFieldKind::DateTime:
        return !FormatHasDateParts(ExpandDisplayFormat());
    case TqxDTFieldKind::Date:
        return false;
    case TqxDTFieldKind::None:
        break;
    }
    return UnboundDataType == qxDTEdtTime;
}

bool TqxDateTimeText::IsDateKind() const
{
    const TqxDTFieldKind kind = host_.FieldKind();
    return kind == TqxDTFieldKind::Date || (kind == TqxDTFieldKind::None && UnboundDataType == qxDTEdtDate);
}

bool TqxDateTimeText::IsDateOnly() const
{
    if (IsDateKind())
        return true;
    // A date-time field counts as date-only when its format has none of the time letters that
    // FormatHasTimeLetter looks for.
    return host_.FieldKind() == TqxDTFieldKind::DateTime && !FormatHasTimeLetter(ExpandDisplayFormat());
}

bool TqxDateTimeText::IsDateTimeKind() const
{
    const TqxDTFieldKind kind = host_.FieldKind();
    return kind == TqxDTFieldKind::DateTime || (kind == TqxDTFieldKind::None && UnboundDataType == qxDTEdtDateTime);
}

TDateTime TqxDateTimeText::UpperLimit() const
{
    // A MaxDate whose whole-day part is 0 means no limit, and 31 December 9999 is used instead.
    // The time of MaxDate is dropped.
    return FloorDays(MaxDate) != 0 ? std::trunc(MaxDate) : EncodeDate(9999, 12, 31);
}

TDateTime TqxDateTimeText::LowerLimit() const
{
    // A MinDate with a whole-day part of 0 means 31 December 1899. Unlike UpperLimit, MinDate
    // keeps its time, which Lowest and the day comparisons ignore.
    return FloorDays(MinDate) != 0 ? MinDate : EncodeDate(1899, 12, 31);
}

TDateTime TqxDateTimeText::WithinLimits(TDateTime moment) const
{
    // Returns MaxDate or MinDate themselves, with their time, rather than a truncated day.
    if (FloorDays(MaxDate) != 0 && FloorDays(moment) > FloorDays(MaxDate))
        return MaxDate;
    if (FloorDays(MinDate) != 0 && FloorDays(moment) < FloorDays(MinDate))
        return MinDate;
    return moment;
}

// ---- Formats and texts -----------------------------------------------------------

std::string TqxDateTimeText::ResolveDisplayFormat(bool withDefaults) const
{
    // The editor's own format wins over the field's. Defaults apply only when both are empty and
    // withDefaults is set.
    std::string format = DisplayFormat;
    if (format.empty())
        format = host_.FieldDisplayFormat();
    if (!format.empty() || !withDefaults)
        return format;
    const TFormatSettings &fs = FormatSettings;
    // The kind of a date-time field follows from its format, so it is asked
    // after the format: a field of that type with no format shows both.
    const TqxDTFieldKind field = host_.FieldKind();
    const bool timeKind = field == TqxDTFieldKind::Time || (field == TqxDTFieldKind::None && UnboundDataType == qxDTEdtTime);
    if (timeKind)
        return DateFormat == dfLong ? fs.LongTimeFormat : fs.ShortTimeFormat;
    if (IsDateKind())
        return DateFormat == dfLong ? fs.LongDateFormat : fs.ShortDateFormat;
    // A date-time value with the short setting uses "c", which ExpandDisplayFormat later spells
    // out.
    return DateFormat == dfLong ? fs.LongDateFormat + " " + fs.LongTimeFormat : "c";
}

std::string TqxDateTimeText::ExpandDisplayFormat() const
{
    const TFormatSettings &fs = FormatSettings;
    std::string format = ResolveDisplayFormat(true);
    // Longer tokens come before their prefixes, "dddddd" before "ddddd" and "tt" before "t", so a
    // longer token is not split by the shorter replacement.
    const std::pair<std::string, std::string> replacements[] = {
        { "c", fs.ShortDateFormat + " " + fs.LongTimeFormat },
        { "dddddd", fs.LongDateFormat },
        { "ddddd", fs.ShortDateFormat },
        { "tt", fs.LongTimeFormat },
        { "t", fs.ShortTimeFormat },
    };
    for (const auto &[from, to] : replacements)
        format = StringReplace(format, from, to, rfReplaceAll);
    return format;
}

std::string TqxDateTimeText::FormatValue(TDateTime value) const
{
    if (host_.HasSourceWithoutField())
        return {};
    // Under a date kind, a value whose whole-day part is 0 shows as empty text, so 0 stands for no
    // value.
    if (FloorDays(value) == 0 && !IsTimeKind())
        return {};
    const bool noFormat = DisplayFormat.empty() && host_.FieldDisplayFormat().empty();
    // With no format set and the long setting, a value without a time shows just the long date
    // rather than the date with a time.
    if (noFormat && DateFormat == dfLong && value == std::trunc(value) && !IsTimeKind())
        return FormatDateTime(FormatSettings.LongDateFormat, value);
    return FormatDateTime(ResolveDisplayFormat(true), value);
}

std::string TqxDateTimeText::ShownText() const
{
    if (host_.HasSourceWithoutField())
        return {};
    // A null field shows nothing, except while the calendar is dropped.
    if (host_.FieldKind() != TqxDTFieldKind::None && host_.FieldIsNull() && !host_.CalendarDropped())
        return {};
    if (host_.FieldKind() == TqxDTFieldKind::None && Value == 0 && Cleared)
        return {};
    return FormatValue(Value);
}

void TqxDateTimeText::ShowText()
{
    // The text comes from TextOfValue, so a modified value is always formatted from Value even
    // while a field is bound.
    host_.SetText(d->TextOfValue());
    host_.Repaint();
}

bool TqxDateTimeText::IsCFormat() const
{
    // Decided by the format in force, so that a picker's own format on a
    // date-time field is not mistaken for the field's.
    return ResolveDisplayFormat(true) == "c";
}

// ---- Parts ---------------------------------------------------------------------------

int TqxDateTimeText::CountParts(const std::string &expandedFormat) const
{
    int count = 0;
    // ReadFormat is called without toTheEnd here, so a token in the format's last character is not
    // counted as a part.
    for (const Piece &piece : ReadFormat(expandedFormat, FormatSettings.TimeSeparator))
        if (d->Counts(piece.Kind))
            ++count;
    return count;
}

TqxDTPart TqxDateTimeText::LocatePart(int part, TDateTime value) const
{
    const TFormatSettings &fs = FormatSettings;
    const std::string format = ExpandDisplayFormat();
    const bool twelveHour = FormatHasAmPm(format);
    const Fields f = Fields::Of(value);
    int position = 0, editable = 0;
    // Walks the pieces and adds up the characters each one shows for value, stopping at the
    // requested editable part. Example: "dd/mm/yyyy" for 5 March 2024, part 2: "05" adds 2, the
    // slash 1, giving {3, "mm", 2}. A part number out of range gives the default TqxDTPart.
    for (const Piece &piece : ReadFormat(format, fs.TimeSeparator)) {
        if (piece.Kind == PieceKind::Literal) {
            position += piece.LiteralChars;
            continue;
        }
        std::string text;
        int length = -1;
        switch (piece.Kind) {
        case PieceKind::Day:
            text = Digits(f.Day, piece.Token);
            break;
        case PieceKind::DayName:
            // A three-letter token shows the short name and any other length the long one, whose
            // character count becomes the part's length.
            text = piece.Token.size() == 3 ? fs.ShortDayNames[static_cast<size_t>(DayOfWeek(f.Date()) - 1)]
                                           : fs.LongDayNames[static_cast<size_t>(DayOfWeek(f.Date()) - 1)];
            break;
        case PieceKind::Month:
            text = Digits(f.Month, piece.Token);
            break;
        case PieceKind::MonthName:
            text = piece.Token.size() == 3 ? fs.ShortMonthNames[static_cast<size_t>(f.Month - 1)]
                                           : fs.LongMonthNames[static_cast<size_t>(f.Month - 1)];
            break;
        case PieceKind::Minute:
            text = Digits(f.Minute, piece.Token);
            break;
        case PieceKind::Second:
            text = Digits(f.Second, piece.Token);
            break;
        case PieceKind::Hour: {
            // The twelve-hour clock reads 0 as 12; the 24-hour one shows 0.
            int hour = f.Hour;
            if (twelveHour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            text = Digits(hour, piece.Token);
            break;
        }
        case PieceKind::Year2:
            text = TwoDigits(f.Year % 100);
            break;
        case PieceKind::Year4:
            text = std::to_string(f.Year);
            // Pads to four digits, so year 5 shows as "0005".
            text.insert(0, text.size() < 4 ? 4 - text.size() : 0, '0');
            break;
        case PieceKind::AmPm:
            // "a/p" shows one character, "am/pm" two, and "ampm" the locale's AM or PM string.
            if (piece.Token == "a/p")
                length = 1;
            else if (piece.Token == "am/pm")
                length = 2;
            else
                length = CharCount(f.Hour < 12 ? fs.TimeAMString : fs.TimePMString);
            break;
        default:
            break;
        }
        if (length < 0)
            length = CharCount(text);
        if (d->Counts(piece.Kind) && ++editable == part)
            return { position, piece.Token, length };
        position += length;
    }
    return {};
}

int TqxDateTimeText::VisiblePartCount() const
{
    const int count = CountParts(ExpandDisplayFormat());
    // Only the "c" format can hide parts: it shows no time at midnight. Parts that start at or
    // past the end of the shown text are not visible. Example: "05/03/2024" is 10 characters and
    // the hour starts at 11, so 3 parts are visible.
    if (!IsCFormat())
        return count;
    const int shown = CharCount(host_.Text());
    int visible = 0;
    while (visible < count && LocatePart(visible + 1, Value).Start < shown)
        ++visible;
    return visible;
}

void TqxDateTimeText::SelectCurrentPart()
{
    // Nothing to select in empty text, so the caret stays where it is.
    if (host_.Text().empty())
        return; // no part to mark; the caret stays
    // Read-only shows everything selected, and a dropped calendar clears the selection. Otherwise
    // the current part's span is selected and the caret is hidden.
    if (!host_.CanEdit()) {
        host_.SetSelection(0, CharCount(host_.Text()));
    } else if (host_.CalendarDropped()) {
        host_.SetSelection(0, 0);
    } else {
        const TqxDTPart part = LocatePart(Part, Value);
        host_.SetSelection(part.Start, part.Length);
    }
    host_.SetCaretVisible(false);
}

void TqxDateTimeText::SelectPartAt(int x, const std::function<int(const std::string &)> &textWidth)
{
    // textWidth gives the pixel width of a prefix of the text. The first part whose right edge
    // passes x is chosen, or the one that reaches the end of the text.
    const std::u32string text = Utf8ToCodePoints(host_.Text());
    if (text.empty())
        return;
    // A half-typed number is committed first, because parts are located from Value and the number
    // would otherwise be lost.
    CommitTyping();
    const int count = CountParts(ExpandDisplayFormat());
    const bool cFormat = IsCFormat();
    for (int n = 1; n <= count; ++n) {
        const TqxDTPart part = LocatePart(n, Value);
        const size_t end = std::min(text.size(), static_cast<size_t>(part.Start + part.Length));
        const std::string upToPart = CodePointsToUtf8(text.substr(0, end));
        if (end >= text.size() || textWidth(upToPart) > x || (cFormat && end == text.size())) {
            Part = n;
            break;
        }
    }
    SelectCurrentPart();
}

// ---- Editing ---------------------------------------------------------------------

void TqxDateTimeText::KeyDown(uint16_t &key, TShiftState shift, char32_t typed)
{
    // EditKey sets key to 0 for a key it has handled.
    EditKey(key, shift, typed);
    // A key that was refused, or swallowed half-way through typed digits,
    // must not leave those digits standing for a value they are not, nor
    // the bare caret they were typed at: the selection marks the part.
    if (Typing)
        return;
    if (host_.Text() != d->TextOfValue()) {
        ShowText();
        SelectCurrentPart();
    } else if (key == 0) {
        SelectCurrentPart();
    }
}

void TqxDateTimeText::EditKey(uint16_t &key, TShiftState shift, char32_t typed)
{
    const bool alt = shift.Contains(ssAlt) || GetKeyState(VK_MENU) < 0;
    const TFormatSettings &fs = FormatSettings;

    // A key that types starts the editing of a value.
    if (!alt && IsCharacterKey(key)) {
        // A typed key while the whole text is selected starts at the first part.
        const int textLength = CharCount(host_.Text());
        if (textLength > 0 && host_.SelStart() == 0 && host_.SelLength() == textLength) {
            Part = 1;
            SelectCurrentPart();
        }
        const bool noValue = Value == 0 || (IsTimeKind() && Value == std::trunc(Value));
        // Empty text with no value starts a value. A time begins at 0 for a digit (so a typed hour
        // starts from midnight) or at Time() for other keys, and a date begins at today clamped
        // into the limits.
        if (textLength == 0 && noValue) {
            host_.BeginEdit();
            if (IsTimeKind()) {
                Value = IsDigitKey(key) ? 0 : Time();
            } else {
                Value = WithinLimits(::Date());
            }
            Cleared = false;
            host_.SetModified(true);
            ShowText();
            Part = 1;
            SelectCurrentPart();
        }
    }

    if (!alt) {
        // Keys are remapped before the switch: '+' and '=' act as Up, '-' as Down, numpad digits
        // as digits, and a separator as Right.
        if (typed == U'+' || typed == U'=') {
            key = VK_UP;
        } else if (typed == U'-') {
            key = VK_DOWN;
        } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
            key = static_cast<uint16_t>('0' + (key - VK_NUMPAD0));
        } else if (typed != 0 && (typed == fs.DateSeparator || typed == fs.TimeSeparator)) {
            // With AutoAdvance the part has already moved after its last digit, so a separator
            // typed next is swallowed rather than moving again.
            if (AutoAdvance && !Typing) {
                key = 0;
                return;
            }
            key = VK_RIGHT;
        }
    }

    // Navigation keys on an empty value first seed today's date within the limits, so they have
    // something to move.
    if (Value == 0 && (key == VK_END || key == VK_HOME || key == VK_UP || key == VK_DOWN))
        Value = WithinLimits(::Date());
    Fields f = Fields::Of(Value);
    const TqxDTPart part = LocatePart(Part, Value);
    PieceKind kind = PieceKind::Literal;
    {
        int n = 0;
        // Finds the current part's kind by counting the same way CountParts does, so Part numbers
        // match LocatePart's.
        for (const Piece &piece : ReadFormat(ExpandDisplayFormat(), fs.TimeSeparator))
            if (d->Counts(piece.Kind) && ++n == Part)
                kind = piece.Kind;
    }

    switch (key) {
    case VK_BACK:
    case VK_DELETE:
        if (Typing) {
            // The last typed digit goes; the part keeps waiting for digits.
            const int caret = host_.SelStart();
            // Removes only the digit before the caret and never goes into the part's start, so the
            // part keeps waiting for digits.
            if (caret > part.Start) {
                d->ReplaceText(caret - 1, 1, {});
                host_.SetSelection(caret - 1, 0);
            }
            key = 0;
            return;
        }
        // Delete clears as little as the format allows: a date-time field edited as a time keeps
        // its date, and a date-only value clears to 0.
        if (IsTimeKind() && host_.FieldKind() == TqxDTFieldKind::DateTime) {
            Value = std::trunc(Value);
        } else if (IsDateOnly()) {
            Value = 0;
            Part = 1;
            host_.SetCaretVisible(true);
        } else if (IsCFormat() && VisiblePartCount() == CountParts(ExpandDisplayFormat()) && IsTimePiece(kind)) {
            Value = std::trunc(Value);
        } else {
            Value = 0;
        }
        Cleared = Value == 0;
        host_.SetModified(true);
        ShowText();
        // Part is clamped to the parts that remain visible, and at least 1 for an empty text.
        Part = std::max(1, std::min(Part, std::max(1, VisiblePartCount())));
        if (Value != 0)
            SelectCurrentPart();
        key = 0;
        return;

    case VK_SPACE:
    case VK_RIGHT: {
        const int count = CountParts(ExpandDisplayFormat());
        CommitTyping();
        if (Part < count) {
            // Under "c" a midnight time is not shown. Moving right into that hidden time adds the
            // current time of day so that the time parts appear and can be edited.
            if (IsCFormat() && FloorDays(Value) != 0 && LocatePart(Part + 1, Value).Start >= CharCount(host_.Text())) {
                const TDateTime now = Time();
                Value = Value >= 0 ? std::trunc(Value) + now : std::trunc(Value) - now;
                host_.SetModified(true);
                ShowText();
            }
            // Part never passes the visible count, so Right at the last visible part stays put.
            Part = std::max(1, std::min(Part + 1, VisiblePartCount()));
        }
        SelectCurrentPart();
        if (key == VK_RIGHT)
            key = 0;
        return;
    }

    case VK_LEFT:
        CommitTyping();
        Part = std::max(1, Part - 1);
        SelectCurrentPart();
        key = 0;
        return;

    case VK_HOME:
    case VK_END:
        Typing = false;
        // Home and End drop a half-typed number without committing it, then set the part's extreme
        // value.
        if (key == VK_HOME)
            d->Lowest(kind, f);
        else
            d->Highest(kind, f);
        d->Compose(f);
        key = 0;
        return;

    case VK_UP:
    case VK_DOWN:
        Typing = false;
        // A step that changes nothing only reselects the part, leaving Value and the text as they
        // are.
        if (d->Step(kind, f, key == VK_UP ? 1 : -1))
            d->Compose(f);
        else
            SelectCurrentPart();
        key = 0;
        return;

    case VK_F2:
        // F2 commits a half-typed number but leaves the key for the host.
        CommitTyping();
        SelectCurrentPart();
        return;

    default:
        break;
    }

    if (key >= '0' && key <= '9' && !alt) {
        // Parts that cannot take digits only beep.
        if (kind == PieceKind::AmPm || kind == PieceKind::DayName || kind == PieceKind::MonthName ||
            kind == PieceKind::Literal) {
            MessageBeep(0);
        } else {
            d->Digit(key - '0', part, kind, f);
        }
        key = 0;
        return;
    }

    // Any key A-Z, or a typed character above 128, is treated as a letter for the name and am/pm
    // parts.
    const bool letter = (key >= 'A' && key <= 'Z') || typed > 128;
    if (letter && !alt) {
        const char32_t upper = UpperLetter(typed != 0 ? typed : static_cast<char32_t>(key));
        Typing = false;
        if (d->Letter(kind, f, upper, part.Token))
            d->Compose(f);
        key = 0;
    }
}

void TqxDateTimeText::CommitTyping()
{
    // Nothing is pending unless Typing is on, and nothing is committed while the calendar is
    // dropped.
    if (!Typing || host_.CalendarDropped())
        return;
    Typing = false;
    int n = 0;
    PieceKind kind = PieceKind::Literal;
    for (const Piece &piece : ReadFormat(ExpandDisplayFormat(), FormatSettings.TimeSeparator))
        if (d->Counts(piece.Kind) && ++n == Part)
            kind = piece.Kind;
    if (kind == PieceKind::AmPm || kind == PieceKind::DayName || kind == PieceKind::MonthName || kind == PieceKind::Literal)
        return;
    const TqxDTPart part = LocatePart(Part, Value);
    Fields f = Fields::Of(Value);
    // The number of typed digits is the caret position minus the part start. Example: a day part
    // with "3" typed and the caret one character in gives Day = 3.
    const int typed = std::max(0, host_.SelStart() - part.Start);
    const int number = d->TypedNumber(part.Start, typed);
    const bool isYear = kind == PieceKind::Year2 || kind == PieceKind::Year4;
    if (kind != PieceKind::Year4 && typed > 0) {
        switch (kind) {
        case PieceKind::Day:
            // A day or month of 0 keeps the old value. A month above 12 becomes 12, and minutes
            // and seconds are cut to 59.
            if (number != 0)
                f.Day = number;
            break;
        case PieceKind::Month:
            if (number != 0)
                f.Month = std::min(number, 12);
            break;
        case PieceKind::Year2:
            f.Year = d->EpochYear(number);
            break;
        case PieceKind::Hour:
            d->CheckHour(f, number);
            break;
        case PieceKind::Minute:
            f.Minute = std::min(number, 59);
            break;
        case PieceKind::Second:
            f.Second = std::min(number, 59);
            break;
        default:
            break;
        }
    } else if (isYear) {
        // For a four-digit year, three typed digits are used as they stand: "202" gives year 202.
        // Fewer typed digits go through EpochYear.
        f.Year = typed == 3 ? number : d->EpochYear(typed == 0 ? 0 : number);
    } else if (kind == PieceKind::Minute) {
        f.Minute = 0;
    } else if (kind == PieceKind::Second) {
        f.Second = 0;
    }
    // A year below 1 falls back to the value's own year, so Compose is not handed year 0.
    if (f.Year < 1)
        f.Year = Fields::Of(Value).Year;
    d->Compose(f);
}

void TqxDateTimeText::Paste(const std::string &text)
{
    if (!host_.CanEdit())
        return;
    host_.BeginEdit();
    const std::string old = host_.Text();
    // The whole text is replaced by the pasted text while it is parsed.
    host_.SetSelection(0, CharCount(old));
    host_.SetText(text);
    try {
        // A parsed time of 0, or a date whose whole-day part is 0, leaves Value unchanged.
        if (IsTimeKind()) {
            const TDateTime time = qxTextToTime(text);
            if (time != 0)
                Value = time;
        } else {
            TDateTime value = qxTextToDateTime(text);
            if (FloorDays(value) == 0)
                value = qxTextToDate(text);
            if (FloorDays(value) != 0)
                Value = value;
        }
    } catch (const Exception &) {
        host_.SetText(old);
    }
    // Whatever the parse gave, the text is shown again from Value and marked modified.
    Cleared = false;
    host_.SetModified(true);
    ShowText();
    SelectCurrentPart();
}

void TqxDateTimeText::Cut()
{
    if (!host_.CanEdit())
        return;
    host_.BeginEdit();
    // An empty text with Cleared set keeps ShownText empty for an unbound editor whose Value is 0.
    Value = 0;
    Part = 1;
    Cleared = true;
    Typing = false;
    host_.SetText({});
    host_.SetCaretVisible(true);
    host_.SetModified(true);
}

// ---- Format letters --------------------------------------------------------------

bool FormatHasAmPm(const std::string &format)
{
    // Any a or A anywhere in the format counts, quoted text included.
    return format.find_first_of("aA") != std::string::npos;
}

bool FormatHasDateParts(const std::string &format)
{
    // Uses ReadFormat without toTheEnd, so a date token in the format's last character alone is
    // not seen.
    for (const Piece &piece : ReadFormat(format, FormatSettings.TimeSeparator))
        if (piece.Kind == PieceKind::Day || piece.Kind == PieceKind::DayName || piece.Kind == PieceKind::Month ||
            piece.Kind == PieceKind::MonthName || piece.Kind == PieceKind::Year2 || piece.Kind == PieceKind::Year4)
            return true;
    return false;
}

bool FormatHasTimeLetter(const std::string &format)
{
    // The letters are checked case-insensitively. T and C count because they expand into time
    // formats.
    return UpperCase(format).find_first_of("HNSTC") != std::string::npos;
}

char32_t qxKeyCharacter(uint16_t key, TShiftState shift)
{
    const bool shifted = shift.Contains(ssShift);
    // Only Shift decides letter case here; Caps Lock is not consulted.
    if (key >= 'A' && key <= 'Z')
        return shifted ? key : key + 32;
    if (key >= '0' && key <= '9') {
        // Shifted digits follow the US layout's symbols from 0 to 9.
        static constexpr char32_t shiftedDigits[] = U")!@#$%^&*(";
        return shifted ? shiftedDigits[key - '0'] : key;
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9)
        return U'0' + (key - VK_NUMPAD0);
    switch (key) {
    case VK_SPACE:
        return U' ';
    case VK_MULTIPLY:
        return U'*';
    case VK_ADD:
        return U'+';
    case VK_SUBTRACT:
        return U'-';
    case VK_DECIMAL:
        return U'.';
    case VK_DIVIDE:
        return U'/';
    case VK_OEM_1:
        return shifted ? U':' : U';';
    case VK_OEM_PLUS:
        return shifted ? U'+' : U'=';
    case VK_OEM_COMMA:
        return shifted ? U'<' : U',';
    case VK_OEM_MINUS:
        return shifted ? U'_' : U'-';
    case VK_OEM_PERIOD:
        return shifted ? U'>' : U'.';
    case VK_OEM_2:
        return shifted ? U'?' : U'/';
    // A key with no character here gives 0.
    default:
        return 0;
    }
}
