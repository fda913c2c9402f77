/*
 * Reads and writes published properties of components found only at run time, by property name, so
 * callers can handle any dataset or control that publishes them. Each getter returns null, empty
 * or zero when the object is null or lacks a property of the expected kind. The picture-mask list
 * stores one tab-separated line per field. The validity picture source is shared state: once it is
 * set, the picture functions prefer a table's own picture over the stored mask.
 */
#include "controls/base/Qxcommon.h"

#include "controls/base/Qxpict.h"
#include "platform/classes/typinfo.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/ui/controls.h"

namespace {

// Null unless the object publishes a strings-kind property of this name, so callers only need to
// test the result for null.
TStrings *ListProp(const TObject *o, const char *name)
{
    return o && PropIsType(o, name, pkStrings) ? static_cast<TStrings *>(GetObjectProp(o, name)) : nullptr;
}

// Same rule for component-kind properties; the returned object may itself be null when the
// property is unset.
TObject *ObjectProp(const TObject *o, const char *name)
{
    return o && PropIsType(o, name, pkComponent) ? GetObjectProp(o, name) : nullptr;
}

// Set by qxSetValidityPictureSource; while it is null, the picture-mask functions never consult
// table pictures and use only the stored lines.
TqxValidityPictureSource validityPictures = nullptr;

} // namespace

TqxInvalidValueEvent qxGetInvalidValueEvent(const TObject *dataset)
{
    return GetEventProp<TDataSet *, TField *>(dataset, "OnInvalidValue");
}

TStrings *qxGetPictureMasksList(const TObject *c) { return ListProp(c, "PictureMasks"); }
TStrings *qxGetControlTypeList(const TObject *c) { return ListProp(c, "ControlType"); }
TStrings *qxGetLookupFieldsList(const TObject *c) { return ListProp(c, "LookupFields"); }
TStrings *qxGetLookupLinksList(const TObject *c) { return ListProp(c, "LookupLinks"); }

// Checks only that the property is published, not its kind; returns 0 for a null object or a
// missing property.
int64_t qxGetValidateWithMask(const TObject *c)
{
    return c && IsPublishedProp(c, "ValidateWithMask") ? GetOrdProp(c, "ValidateWithMask") : 0;
}

std::string qxGetDatabaseName(const TObject *c)
{
    return c && PropIsType(c, "DatabaseName", pkString) ? GetStrProp(c, "DatabaseName") : std::string();
}

TObject *qxGetDataSourceProp(const TObject *c) { return ObjectProp(c, "DataSource"); }
TObject *qxGetMasterSourceProp(const TObject *c) { return ObjectProp(c, "MasterSource"); }

// Only TWinControl descendants with a string-kind DataField are read; anything else yields an
// empty name rather than an error.
std::string qxGetDataFieldProp(const TObject *control)
{
    if (!control || !control->InheritsFrom(TWinControl::Class) || !PropIsType(control, "DataField", pkString))
        return {};
    return GetStrProp(control, "DataField");
}

// True only when the property was written; a non-window control or one without a component-kind
// DataSource is left untouched.
bool qxSetDataSourceProp(TObject *control, TObject *source)
{
    if (!control || !control->InheritsFrom(TWinControl::Class) || !PropIsType(control, "DataSource", pkComponent))
        return false;
    SetObjectProp(control, "DataSource", source);
    return true;
}

bool qxSetDataFieldProp(TObject *control, const std::string &field)
{
    if (!control || !control->InheritsFrom(TWinControl::Class) || !PropIsType(control, "DataField", pkString))
        return false;
    SetStrProp(control, "DataField", field);
    return true;
}

// The set is returned truncated to its low byte; a dataset without the property reports no
// options.
uint8_t qxGetFilterOptions(const TObject *dataset)
{
    return dataset && PropIsType(dataset, "OnFilterOptions", pkSet)
        ? static_cast<uint8_t>(GetOrdProp(dataset, "OnFilterOptions"))
        : 0;
}

void qxSetFilterEnabled(TObject *dataset, bool enabled)
{
    if (!dataset || !PropIsType(dataset, "OnFilterOptions", pkSet))
        return;
    int64_t bits = GetOrdProp(dataset, "OnFilterOptions");
    // Changes only bit 0 of the set and keeps the other members: bits 6 enabled gives 7, and bits
    // 7 disabled gives 6.
    SetOrdProp(dataset, "OnFilterOptions", enabled ? bits | 1 : bits & ~int64_t(1));
}

// Walks from the class itself up through every parent, comparing names without regard to case, so
// a class matches its own name; a null class gives false.
bool qxInheritsFromName(const TMetaClass *cls, const std::string &name)
{
    for (; cls; cls = cls->ClassParent())
        if (SameText(cls->ClassName(), name))
            return true;
    return false;
}

bool qxIsLibraryDataSet(const TObject *dataset)
{
    if (!dataset)
        return false;
    // The answer belongs to the class, and a grid asks it for every cell it
    // paints: the last class asked keeps its answer.
    thread_local const TMetaClass *lastClass = nullptr;
    thread_local bool lastAnswer = false;
    const TMetaClass *cls = dataset->ClassType();
    if (cls == lastClass)
        return lastAnswer;
    // True when the instance publishes ControlType or its class descends by name from any of the
    // listed classes; the cached answer is then reused for every later object of the same class on
    // this thread.
    bool answer = IsPublishedProp(dataset, "ControlType");
    for (const char *name : {"TqxTable", "TqxQuery", "TqxQBE", "TqxStoredProc", "TqxClientDataSet"})
        answer = answer || qxInheritsFromName(cls, name);
    lastClass = cls;
    lastAnswer = answer;
    return answer;
}

// Items are numbered from 1, and 0 or below gives the first. For "a;b;c" with ';' number 2 skips
// one separator (start 2), finds the next at 3 and returns "b"; number 4 runs out of separators
// and returns an empty string.
std::string qxItem(const std::string &line, char separator, int number)
{
    size_t start = 0;
    for (int i = 1; i < number; ++i) {
        size_t next = line.find(separator, start);
        if (next == std::string::npos)
            return {};
        start = next + 1;
    }
    if (start > line.size())
        return {};
    size_t end = line.find(separator, start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Counts separators plus one, so "a;b;" gives 3, with an empty last item; an empty line gives 0.
int qxItemCount(const std::string &line, char separator)
{
    if (line.empty())
        return 0;
    int n = 1;
    for (char c : line)
        n += c == separator;
    return n;
}

// The key is compared case-insensitively with the first tab-separated item of each line; the first
// match wins, and index stays -1 when there is no match or no list.
bool qxFindKeyedLine(const TStrings *list, const std::string &key, int &index)
{
    index = -1;
    if (!list)
        return false;
    const std::string upper = AnsiUpperCase(key);
    for (int i = 0; i < list->Count(); ++i)
        if (AnsiUpperCase(qxItem(list->Strings(i), '\t', 1)) == upper) {
            index = i;
            return true;
        }
    return false;
}

// Lines read "field;type;parameters". Field names compare case-sensitively, and because the loop
// never stops early the last matching line wins: "Name;Combo;a;b" gives type "Combo" and
// parameters "a;b".
void qxFindControlTypeEntry(
    const TObject *component, const std::string &fieldName, std::string &controlType, std::string &parameters)
{
    controlType.clear();
    parameters.clear();
    const TStrings *list = qxGetControlTypeList(component);
    if (!list)
        return;
    for (int i = 0; i < list->Count(); ++i) {
        const std::string line = list->Strings(i);
        if (qxItem(line, ';', 1) != fieldName)
            continue;
        controlType = qxItem(line, ';', 2);
        // Parameters are everything after the second semicolon, so they may contain further
        // semicolons; a line with only one semicolon gives empty parameters.
        size_t second = line.find(';', line.find(';') + 1);
        parameters = second == std::string::npos ? std::string() : line.substr(second + 1);
    }
}

bool qxIsEditControlType(const std::string &type)
{
    return SameText(type, "CustomEdit") || SameText(type, "LookupCombo") || SameText(type, "Combo");
}

void qxSetValidityPictureSource(TqxValidityPictureSource source) { validityPictures = source; }

// With no stored line, autoFill and use both default to true and the mask is empty. A stored line
// supplies its mask and its two "T" flags, where anything other than "T" counts as false.
void qxGetPictureMaskEntry(const TObject *dataset, const std::string &fieldName, bool useTablePictures,
    bool &autoFill, bool &use, std::string &mask)
{
    mask.clear();
    autoFill = use = true;
    const TStrings *list = qxGetPictureMasksList(dataset);
    int index;
    bool had = qxFindKeyedLine(list, fieldName, index);
    if (had) {
        const std::string line = list->Strings(index);
        mask = qxItem(line, '\t', 2);
        autoFill = qxItem(line, '\t', 3) == "T";
        use = qxItem(line, '\t', 4) == "T";
    }
    std::string picture;
    // A table's own non-empty picture replaces the mask returned. When a non-empty mask was
    // stored, the stored line is rewritten with the picture, keeping the stored use and autoFill.
    if (useTablePictures && validityPictures && qxInheritsFromName(dataset->ClassType(), "TqxTable")
        && validityPictures(dataset, fieldName, picture) && !picture.empty()) {
        if (had && !mask.empty())
            qxSetPictureMaskEntry(const_cast<TObject *>(dataset), fieldName, picture, true, true, true, use, autoFill);
        mask = picture;
    }
}

// Each keep flag takes the argument's value; a cleared flag takes the value already stored in the
// field's line. The flags matter only when a line exists, because a new line always takes the
// arguments.
void qxSetPictureMaskEntry(TObject *dataset, const std::string &fieldName, const std::string &mask, bool keepMask,
    bool keepAutoFill, bool keepUse, bool use, bool autoFill)
{
    TStrings *list = qxGetPictureMasksList(dataset);
    if (!list)
        return;
    std::string m = mask;
    std::string picture;
    // A table picture overrides the mask argument before the stored line is considered, so a
    // picture is stored unless keepMask is false.
    if (validityPictures && qxInheritsFromName(dataset->ClassType(), "TqxTable")
        && validityPictures(dataset, fieldName, picture) && !picture.empty())
        m = picture;
    int index;
    if (qxFindKeyedLine(list, fieldName, index)) {
        const std::string line = list->Strings(index);
        if (!keepMask)
            m = qxItem(line, '\t', 2);
        if (!keepAutoFill)
            autoFill = qxItem(line, '\t', 3) == "T";
        if (!keepUse)
            use = qxItem(line, '\t', 4) == "T";
        // An empty resulting mask removes the field's line, and no line is added when none
        // existed; otherwise the line becomes "field\tmask\tT|F\tT|F".
        if (m.empty())
            list->Delete(index);
        else
            list->SetStrings(index, fieldName + "\t" + m + "\t" + (autoFill ? "T" : "F") + "\t" + (use ? "T" : "F"));
    } else if (!m.empty())
        list->Add(fieldName + "\t" + m + "\t" + (autoFill ? "T" : "F") + "\t" + (use ? "T" : "F"));
}

// An empty mask accepts any text. Otherwise only a complete match counts, and the validator works
// on a copy, so the caller's text is not changed.
bool qxTextMatchesPicture(const std::string &mask, const std::string &text)
{
    if (mask.empty())
        return true;
    TqxPictureValidator validator(mask, false);
    std::string t = text;
    return validator.MatchPicture(t, false) == prComplete;
}

// Separators go only between lines: ["a","b"] gives "a b" when blank-separated and "a\r\nb"
// otherwise; an empty list gives "".
std::string qxStringsToPChar(const TStrings *lines, bool blankSeparated)
{
    std::string text;
    for (int i = 0; i < lines->Count(); ++i)
        text += (i ? (blankSeparated ? " " : "\r\n") : "") + lines->Strings(i);
    return text;
}

// Integer arithmetic truncates: 10 at 144 gives 15, while 7 at 120 gives 840/96 = 8 rather than
// 8.75.
int qxScaleByPixelsPerInch(int value, int pixelsPerInch) { return value * pixelsPerInch / 96; }

bool qxIsCharKey(uint16_t key)
{
    return key == 8 || key == 32 || key == 46 || (key >= 0x30 && key <= 0x6F) || key > 145;
}
